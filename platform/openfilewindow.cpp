// SPDX-License-Identifier: MIT
#include "openfilewindow.h"

#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "foldermodel.h"

namespace chromapane {

// Lets the user browse folders and pick one file, keeping paths as raw bytes and decoding them
// just for display. Folder changes go through GoTo, which cleans the path, updates the folder box
// and has Relist read and filter the entries. What the list shows depends on three things Relist
// reads afresh: the folder, the masks (typed ones before the chosen filter's) and whether the name
// box starts with a dot. A choice made in the list or by the Open button ends in AcceptPath, which
// stores the path and closes the dialog.
Q_LOGGING_CATEGORY(LogOpenFile, "chromapane.openfile")

namespace {
constexpr int kWindowWidth = 560;
constexpr int kWindowHeight = 400;

// The type is tested before the cast, which is valid for key events alone. Key_Return is the main
// key, Key_Enter the keypad's.
bool IsEnterKey(const QEvent* Event) {
  if (Event->type() != QEvent::KeyPress) return false;
  const int Key = static_cast<const QKeyEvent*>(Event)->key();
  return Key == Qt::Key_Return || Key == Qt::Key_Enter;
}

bool IsKey(const QEvent* Event, Qt::Key Key) {
  return Event->type() == QEvent::KeyPress && static_cast<const QKeyEvent*>(Event)->key() == Key;
}

// The '&' letter in Text becomes a shortcut that moves the focus to Buddy, so "Look &in:" reaches
// the folder box with Alt+I.
QLabel* BuddyLabel(const QString& Text, QWidget* Buddy) {
  auto* Label = new QLabel(Text);
  Label->setBuddy(Buddy);
  return Label;
}
}  // namespace

// The order matters: LayOut and Connect use the widgets MakeWidgets creates, and GoTo comes after
// them because its listing reads the name and filter boxes and fills the model and error line.
TOpenFileWindow::TOpenFileWindow(QWidget* Parent, const TOpenFileSetup& Setup)
    : QDialog(Parent), FDefaultExt(Setup.DefaultExt), FFilters(Setup.Filters) {
  setObjectName(QStringLiteral("openFileWindow"));
  setWindowTitle(Setup.Title);
  MakeWidgets(Setup);
  LayOut();
  Connect();
  resize(kWindowWidth, kWindowHeight);
  GoTo(Setup.Folder);
  FNameBox->setFocus();
}

void TOpenFileWindow::MakeWidgets(const TOpenFileSetup& Setup) {
  FFolderBox = new QLineEdit;
  FFolderBox->setObjectName(QStringLiteral("folderEdit"));
  FUpButton = new QToolButton;
  FUpButton->setObjectName(QStringLiteral("upButton"));
  FUpButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
  FUpButton->setToolTip(QStringLiteral("Up one level (Alt+Up)"));
  FUpButton->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
  FEntries = new TFolderModel(this, style()->standardIcon(QStyle::SP_DirIcon),
                              style()->standardIcon(QStyle::SP_FileIcon));
  FList = new QListView;
  FList->setObjectName(QStringLiteral("entryList"));
  FList->setModel(FEntries);
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Lets the view measure one entry and use that size for the rest, which keeps large folders
  // quick to lay out.
  FList->setUniformItemSizes(true);
  FErrorLine = new QLabel;
  FErrorLine->setObjectName(QStringLiteral("errorLine"));
  FErrorLine->setWordWrap(true);
  FErrorLine->hide();
  FNameBox = new QLineEdit;
  FNameBox->setObjectName(QStringLiteral("fileNameEdit"));
  FFilterBox = new QComboBox;
  FFilterBox->setObjectName(QStringLiteral("filterCombo"));
  for (const TFilterChoice& Choice : Setup.Filters) FFilterBox->addItem(Choice.Description);
  // Set before Connect runs, so this does not start a listing while FFolder is still empty.
  FFilterBox->setCurrentIndex(Setup.FilterIndex);
  FOpenButton = new QPushButton(QStringLiteral("&Open"));
  FOpenButton->setObjectName(QStringLiteral("openButton"));
  FOpenButton->setDefault(true);
  FCancelButton = new QPushButton(QStringLiteral("Cancel"));
  FCancelButton->setObjectName(QStringLiteral("cancelButton"));
  // A focused auto-default button takes over as the dialog's default; with this off, Open stays
  // the default while Cancel has the focus.
  FCancelButton->setAutoDefault(false);
}

void TOpenFileWindow::LayOut() {
  auto* FolderRow = new QHBoxLayout;
  FolderRow->addWidget(BuddyLabel(QStringLiteral("Look &in:"), FFolderBox));
  FolderRow->addWidget(FFolderBox, 1);
  FolderRow->addWidget(FUpButton);
  auto* Choices = new QGridLayout;
  Choices->addWidget(BuddyLabel(QStringLiteral("File &name:"), FNameBox), 0, 0);
  Choices->addWidget(FNameBox, 0, 1);
  Choices->addWidget(FOpenButton, 0, 2);
  Choices->addWidget(BuddyLabel(QStringLiteral("Files of &type:"), FFilterBox), 1, 0);
  Choices->addWidget(FFilterBox, 1, 1);
  Choices->addWidget(FCancelButton, 1, 2);
  // The widgets were made without a parent; this layout, installed on the dialog, gives them one,
  // and with it their owner.
  auto* Whole = new QVBoxLayout(this);
  Whole->addLayout(FolderRow);
  Whole->addWidget(FList, 1);
  Whole->addWidget(FErrorLine);
  Whole->addLayout(Choices);
}

void TOpenFileWindow::Connect() {
  // Enter in the folder box and on a list entry acts there; it must not also
  // press the default button.
  FFolderBox->installEventFilter(this);
  FList->installEventFilter(this);
  connect(FUpButton, &QToolButton::clicked, this, &TOpenFileWindow::GoUp);
  // setModel gives the view a new selection model, so this connection has to follow it; setting
  // another model later would leave it on the old one.
  connect(FList->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TOpenFileWindow::EntryBecameCurrent);
  connect(FList, &QListView::activated, this, &TOpenFileWindow::EntryActivated);
  connect(FNameBox, &QLineEdit::textChanged, this, &TOpenFileWindow::NameEdited);
  connect(FFilterBox, &QComboBox::currentIndexChanged, this, [this] {
    // Typed masks win over the filter box in CurrentMasks, so they must go before Relist for the
    // new filter to take effect.
    FTypedMasks.clear();
    Relist();
  });
  connect(FOpenButton, &QPushButton::clicked, this, &TOpenFileWindow::OpenPressed);
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

bool TOpenFileWindow::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FFolderBox && IsEnterKey(Event)) {
    GoToTypedFolder();
    return true;
  }
  if (Watched == FList && IsEnterKey(Event)) {
    EntryActivated(FList->currentIndex());
    return true;
  }
  if (Watched == FList && IsKey(Event, Qt::Key_Backspace)) {
    GoUp();
    return true;
  }
  return QDialog::eventFilter(Watched, Event);
}

void TOpenFileWindow::GoTo(const QByteArray& Folder) {
  FFolder = CleanPath(Folder);
  FFolderBox->setText(DisplayName(FFolder));
  // At the top, where a folder is its own parent, there is nowhere to go up to.
  FUpButton->setEnabled(FFolder != ParentFolder(FFolder));
  Relist();
}

void TOpenFileWindow::Relist() {
  // Remembered so that NameEdited can tell when the listing no longer fits the typed text.
  FListsHidden = ShowsHidden();
  TFolderListing Listing = ListFolder(FFolder, FListsHidden);
  const QList<QByteArray> Masks = CurrentMasks();
  // Masks apply to files alone; folders stay listed so that the user can still walk through them.
  Listing.Entries.removeIf([&Masks](const TFolderEntry& Entry) {
    return !Entry.IsFolder && !MatchesAnyMask(Entry.Name, Masks);
  });
  // The new listing has no chosen entry yet, so text left in the name box counts as typed from
  // here on.
  FEntryName.clear();
  FEntries->SetEntries(std::move(Listing.Entries));
  ShowError(Listing.Error);
}

void TOpenFileWindow::ShowError(const QString& Error) {
  if (!Error.isEmpty()) qCInfo(LogOpenFile).noquote() << Error;
  FErrorLine->setText(Error);
  FErrorLine->setVisible(!Error.isEmpty());
}

void TOpenFileWindow::GoUp() {
  GoTo(ParentFolder(FFolder));
}

void TOpenFileWindow::GoToTypedFolder() {
  const QString Text = FFolderBox->text();
  // The box shows the folder decoded; unchanged, it stands for the exact bytes.
  GoTo(Text == DisplayName(FFolder) ? FFolder : JoinPath(FFolder, QFile::encodeName(Text)));
}

void TOpenFileWindow::NameEdited() {
  // Reads the folder again just when the leading dot comes or goes: typing "." into an empty box
  // relists, going on to ".ba" does not, and deleting it all relists once more.
  if (ShowsHidden() != FListsHidden) Relist();
}

void TOpenFileWindow::EntryBecameCurrent(const QModelIndex& Index) {
  // Moving onto a folder leaves the name box as it is, so a name typed there survives browsing.
  if (!Index.isValid() || Index.data(FolderRole).toBool()) return;
  FEntryName = Index.data(NameRole).toByteArray();
  FNameBox->setText(DisplayName(FEntryName));
}

void TOpenFileWindow::EntryActivated(const QModelIndex& Index) {
  if (!Index.isValid()) return;
  const QByteArray Path = JoinPath(FFolder, Index.data(NameRole).toByteArray());
  if (Index.data(FolderRole).toBool()) {
    GoTo(Path);
  } else {
    AcceptPath(Path);
  }
}

void TOpenFileWindow::OpenPressed() {
  if (FNameBox->text().isEmpty()) {
    // With no name typed, Open acts on the current list entry; without one the index is invalid
    // and nothing happens.
    EntryActivated(FList->currentIndex());
    return;
  }
  const TOpenStep Step = ResolveOpenInput(FFolder, TypedName(), FDefaultExt);
  switch (Step.Action) {
    case TOpenAction::EnterFolder:
      // Emptied before GoTo, so that a text with a leading dot does not make the new folder list
      // its hidden names.
      FNameBox->clear();
      GoTo(Step.Path);
      break;
    case TOpenAction::ApplyMask:
      // Set before GoTo, whose Relist filters by it; it then holds in other folders too, until
      // another filter is chosen.
      FTypedMasks = {Step.Mask};
      GoTo(Step.Path);
      break;
    case TOpenAction::Accept:
      AcceptPath(Step.Path);
      break;
  }
}

void TOpenFileWindow::AcceptPath(const QByteArray& Path) {
  // Stored before accept(), since slots run by its signals may already ask for the path.
  FChosenPath = CleanPath(Path);
  accept();
}

// The name box as bytes: the entry chosen in the list keeps its own bytes, any
// other text is encoded as the system encodes file names.
QByteArray TOpenFileWindow::TypedName() const {
  const QString Text = FNameBox->text();
  // Bytes that do not decode cleanly would not come back the same from encodeName, and the path
  // would then name another file.
  if (!FEntryName.isEmpty() && Text == DisplayName(FEntryName)) return FEntryName;
  return QFile::encodeName(Text);
}

QList<QByteArray> TOpenFileWindow::CurrentMasks() const {
  if (!FTypedMasks.isEmpty()) return FTypedMasks;
  // value() gives an empty choice for an index out of range, such as the -1 of a box without
  // filters, so the masks are then empty.
  return FFilters.value(FFilterBox->currentIndex()).Masks;
}

// Names that begin with '.' are listed once the user starts typing one.
bool TOpenFileWindow::ShowsHidden() const {
  return FNameBox->text().startsWith(QLatin1Char('.'));
}

}  // namespace chromapane
