// SPDX-License-Identifier: MIT
#include "commondialogs.h"

#include <QFile>

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "cp1251.h"
#include "folderlisting.h"
#include "openfilewindow.h"

namespace chromapane {

namespace {
// Lets a window pick a file through a modal dialog and ask for a search text through a modeless
// one. Opening copies the stored settings into a setup record, runs a fresh window and stores the
// path it returns. Finding keeps one window and moves values both ways: ShowOptions writes the
// stored text and option bits to the widgets, and ReadChoices takes them back when the window
// closes or Find Next is pressed. MakeWindow must have run before either touches a widget.
QWidget* OwnerWidget(QObject* Owner) {
  return qobject_cast<QWidget*>(Owner);
}
}  // namespace

// ---------------------------------------------------------------------------
// TOpenDialog

TOpenDialog::TOpenDialog(QObject* Owner) : QObject(Owner) {}

// Keeps both forms of the name in step; StartFolder works from the bytes, so setting only
// FFileName would leave the next dialog opening in the old folder.
void TOpenDialog::SetFileName(const QString& Value) {
  FFileName = Value;
  FFileNameBytes = QFile::encodeName(Value);
}

// InitialDir, else the folder of the file chosen last, else the current folder.
QByteArray TOpenDialog::StartFolder() const {
  if (!FInitialDir.isEmpty()) return QFile::encodeName(FInitialDir);
  if (!FFileNameBytes.isEmpty()) return ParentFolder(FFileNameBytes);
  return CurrentFolder();
}

bool TOpenDialog::Execute() {
  TOpenFileSetup Setup;
  Setup.Title = FTitle.isEmpty() ? QStringLiteral("Open") : FTitle;
  Setup.Filters = ParseFilter(FFilter);
  const int Choices = int(Setup.Filters.size());
  // FFilterIndex counts from 1 and the setup from 0: with 3 choices, 0 gives 0, 2 gives 1 and 9
  // gives 2. Having no choices is handled apart, because qBound needs a maximum that is not below
  // its minimum.
  Setup.FilterIndex = Choices == 0 ? 0 : qBound(1, FFilterIndex, Choices) - 1;
  Setup.Folder = StartFolder();
  Setup.DefaultExt = FDefaultExt;
  TOpenFileWindow Window(OwnerWidget(parent()), Setup);
  if (Window.exec() != QDialog::Accepted || Window.ChosenPath().isEmpty()) return false;
  FFileNameBytes = Window.ChosenPath();
  FFileName = QFile::decodeName(FFileNameBytes);
  return true;
}

// ---------------------------------------------------------------------------
// TFindDialog

TFindDialog::TFindDialog(QObject* Owner) : QObject(Owner) {}

TFindDialog::~TFindDialog() {
  // The owner's widget, as Qt parent, may have destroyed the window already; the QPointer is then
  // null and the delete does nothing.
  delete FWindow.data();
}

void TFindDialog::SetOptions(TFindOptions Value) {
  FOptions = Value;
  if (FWindow) ShowOptions();
}

void TFindDialog::SetFindText(const std::string& Value) {
  FFindText = Value;
  if (FWindow) ShowOptions();
}

QDialog* TFindDialog::Window() {
  if (!FWindow) MakeWindow();
  return FWindow;
}

// Goes through Window because the widget pointers are plain ones, null before MakeWindow and stale
// once the window is destroyed; a rebuilt window sets them all again.
QLineEdit* TFindDialog::TextBox() {
  return Window() ? FTextBox : nullptr;
}
QRadioButton* TFindDialog::UpButton() {
  return Window() ? FUp : nullptr;
}
QRadioButton* TFindDialog::DownButton() {
  return Window() ? FDown : nullptr;
}
QCheckBox* TFindDialog::MatchCaseBox() {
  return Window() ? FMatchCase : nullptr;
}
QCheckBox* TFindDialog::WholeWordBox() {
  return Window() ? FWholeWord : nullptr;
}
QPushButton* TFindDialog::FindNextButton() {
  return Window() ? FFindNext : nullptr;
}
QPushButton* TFindDialog::CancelButton() {
  return Window() ? FCancel : nullptr;
}

void TFindDialog::MakeWindow() {
  FWindow = new QDialog(OwnerWidget(parent()));
  FWindow->setWindowTitle(QStringLiteral("Find"));
  FWindow->setModal(false);

  FTextBox = new QLineEdit;
  auto* Label = new QLabel(QStringLiteral("Fi&nd what:"));
  Label->setBuddy(FTextBox);
  FWholeWord = new QCheckBox(QStringLiteral("Match &whole word only"));
  FMatchCase = new QCheckBox(QStringLiteral("Match &case"));
  FUp = new QRadioButton(QStringLiteral("&Up"));
  FDown = new QRadioButton(QStringLiteral("&Down"));
  FDirection = new QGroupBox(QStringLiteral("Direction"));
  auto* DirectionRow = new QHBoxLayout(FDirection);
  DirectionRow->addWidget(FUp);
  DirectionRow->addWidget(FDown);
  FFindNext = new QPushButton(QStringLiteral("&Find Next"));
  FFindNext->setDefault(true);
  FCancel = new QPushButton(QStringLiteral("Cancel"));
  // Keeps Cancel from becoming the default button while it has the focus, so Return still means
  // Find Next.
  FCancel->setAutoDefault(false);

  auto* TextRow = new QHBoxLayout;
  TextRow->addWidget(Label);
  TextRow->addWidget(FTextBox);
  auto* Boxes = new QVBoxLayout;
  Boxes->addWidget(FWholeWord);
  Boxes->addWidget(FMatchCase);
  Boxes->addStretch();
  auto* ChoiceRow = new QHBoxLayout;
  ChoiceRow->addLayout(Boxes);
  ChoiceRow->addWidget(FDirection);
  auto* Left = new QVBoxLayout;
  Left->addLayout(TextRow);
  Left->addLayout(ChoiceRow);
  auto* Buttons = new QVBoxLayout;
  Buttons->addWidget(FFindNext);
  Buttons->addWidget(FCancel);
  Buttons->addStretch();
  auto* Whole = new QHBoxLayout(FWindow);
  Whole->addLayout(Left);
  Whole->addLayout(Buttons);

  connect(FTextBox, &QLineEdit::textChanged, FWindow,
          [this](const QString& Text) { FFindNext->setEnabled(!Text.isEmpty()); });
  connect(FFindNext, &QPushButton::clicked, this, &TFindDialog::FindNext);
  connect(FCancel, &QPushButton::clicked, FWindow, &QDialog::reject);
  // Closing keeps what the user typed and chose for the next use.
  connect(FWindow, &QDialog::finished, this, &TFindDialog::ReadChoices);
  ShowOptions();
}

void TFindDialog::ShowOptions() {
  FTextBox->setText(DecodeCp1251(FFindText));
  // setText emits textChanged only when the text differs, so an unchanged text, such as the empty
  // one at first, needs the button set here.
  FFindNext->setEnabled(!FFindText.empty());
  // Qt does not let the checked button of an exclusive pair be unchecked directly; checking the
  // other one clears it, so both are set.
  FDown->setChecked(FOptions & frDown);
  FUp->setChecked(!(FOptions & frDown));
  FMatchCase->setChecked(FOptions & frMatchCase);
  FWholeWord->setChecked(FOptions & frWholeWord);
  FMatchCase->setVisible(!(FOptions & frHideMatchCase));
  FWholeWord->setVisible(!(FOptions & frHideWholeWord));
  FDirection->setVisible(!(FOptions & frHideUpDown));
}

bool TFindDialog::Execute() {
  QDialog* Dialog = Window();
  ShowOptions();
  Dialog->show();
  Dialog->raise();
  Dialog->activateWindow();
  FTextBox->selectAll();
  FTextBox->setFocus();
  return true;
}

void TFindDialog::CloseDialog() {
  if (FWindow && FWindow->isVisible()) FWindow->reject();
}

void TFindDialog::ReadChoices() {
  FFindText = EncodeCp1251(FTextBox->text());
  // Replaces only the three bits the user can change and keeps the rest. With options 17 (frDown
  // and frHideUpDown), choosing Up and Match case gives 16 | 32 = 48.
  FOptions = (FOptions & ~(frDown | frMatchCase | frWholeWord)) |
             (FDown->isChecked() ? frDown : 0) | (FMatchCase->isChecked() ? frMatchCase : 0) |
             (FWholeWord->isChecked() ? frWholeWord : 0);
}

// The window stays open on a press, so the widgets are read first; otherwise OnFind would see the
// text and direction of an earlier use.
void TFindDialog::FindNext() {
  ReadChoices();
  FOptions |= frFindNext;
  RunEventHandler(OnFind, this);
}

}  // namespace chromapane
