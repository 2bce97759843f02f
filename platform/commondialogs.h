// SPDX-License-Identifier: MIT
// The standard dialogs a window keeps as components: file opening and finding text.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <string>

#include "events.h"

class QCheckBox;
class QDialog;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace chromapane {

// A modal dialog that lets the user choose a file to open.
class TOpenDialog : public QObject, public TObject {
  Q_OBJECT
  Q_PROPERTY(QString Title READ Title WRITE SetTitle)
  Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
  Q_PROPERTY(int FilterIndex READ FilterIndex WRITE SetFilterIndex)
  Q_PROPERTY(QString DefaultExt READ DefaultExt WRITE SetDefaultExt)
  Q_PROPERTY(QString InitialDir READ InitialDir WRITE SetInitialDir)

 public:
  explicit TOpenDialog(QObject* Owner = nullptr);

  QString Title() const { return FTitle; }
  void SetTitle(const QString& Value) { FTitle = Value; }
  // Pairs of description and mask separated by '|', as "Text (*.TXT)|*.TXT".
  QString Filter() const { return FFilter; }
  void SetFilter(const QString& Value) { FFilter = Value; }
  // The choice of Filter selected when the dialog opens, counted from 1.
  int FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int Value) { FFilterIndex = Value; }
  // Appended to a typed name that has no extension; a wildcard appends nothing.
  QString DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const QString& Value) { FDefaultExt = Value; }
  QString InitialDir() const { return FInitialDir; }
  void SetInitialDir(const QString& Value) { FInitialDir = Value; }
  // The full path of the file chosen last, decoded for display.
  QString FileName() const { return FFileName; }
  void SetFileName(const QString& Value);
  // The full path of the file chosen last as the system's bytes, exact even
  // when the name is not valid UTF-8.
  QByteArray FileNameBytes() const { return FFileNameBytes; }

  // Shows the dialog modally; true when the user confirmed a file. The dialog
  // lists folders by the bytes of their names, so every file can be chosen.
  bool Execute();

 private:
  QByteArray StartFolder() const;

  QString FTitle;
  QString FFilter;
  int FFilterIndex = 1;
  QString FDefaultExt;
  QString FInitialDir;
  QString FFileName;
  QByteArray FFileNameBytes;
};

// Options of the find dialog.
using TFindOptions = unsigned;
constexpr TFindOptions frDown = 1u << 0;
constexpr TFindOptions frFindNext = 1u << 1;
constexpr TFindOptions frHideMatchCase = 1u << 2;
constexpr TFindOptions frHideWholeWord = 1u << 3;
constexpr TFindOptions frHideUpDown = 1u << 4;
constexpr TFindOptions frMatchCase = 1u << 5;
constexpr TFindOptions frWholeWord = 1u << 6;

// A modeless dialog that asks for a text to find and a direction, and raises
// OnFind for every press of its Find Next button. It keeps the text and the
// choices between uses.
class TFindDialog : public QObject, public TObject {
  Q_OBJECT
  Q_PROPERTY(uint Options READ Options WRITE SetOptions)
  Q_PROPERTY(TNotifyEvent OnFind READ GetOnFind WRITE SetOnFind)

 public:
  // The dialog window belongs to Owner's window when Owner is a widget.
  explicit TFindDialog(QObject* Owner = nullptr);
  ~TFindDialog() override;

  TFindOptions Options() const { return FOptions; }
  void SetOptions(TFindOptions Value);
  // The text to find, 8-bit (code page 1251).
  std::string FindText() const { return FFindText; }
  void SetFindText(const std::string& Value);

  // Shows the dialog (or brings it to the front) and returns at once.
  bool Execute();
  // Hides the dialog.
  void CloseDialog();

  // The dialog window, made on first use.
  QDialog* Window();
  QLineEdit* TextBox();
  QRadioButton* UpButton();
  QRadioButton* DownButton();
  QCheckBox* MatchCaseBox();
  QCheckBox* WholeWordBox();
  QPushButton* FindNextButton();
  QPushButton* CancelButton();

  TNotifyEvent OnFind;
  TNotifyEvent GetOnFind() const { return OnFind; }
  void SetOnFind(TNotifyEvent Value) { OnFind = std::move(Value); }

 private:
  void MakeWindow();
  void ShowOptions();
  void ReadChoices();
  void FindNext();

  TFindOptions FOptions = frDown;
  std::string FFindText;
  QPointer<QDialog> FWindow;
  QLineEdit* FTextBox = nullptr;
  QGroupBox* FDirection = nullptr;
  QRadioButton* FUp = nullptr;
  QRadioButton* FDown = nullptr;
  QCheckBox* FMatchCase = nullptr;
  QCheckBox* FWholeWord = nullptr;
  QPushButton* FFindNext = nullptr;
  QPushButton* FCancel = nullptr;
};

}  // namespace chromapane
