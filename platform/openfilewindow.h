// SPDX-License-Identifier: MIT
// The window behind TOpenDialog: a folder's entries listed by their bytes, so
// that every file can be chosen, whether its name is valid UTF-8 or not.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>

#include "folderlisting.h"
#include "foldermodel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QToolButton;

namespace chromapane {

// What an open-file window starts with.
struct TOpenFileSetup {
  QString Title;
  QList<TFilterChoice> Filters;
  // The filter choice selected first, counted from 0.
  int FilterIndex = 0;
  QByteArray Folder;
  // Appended to a typed name that has no extension; a wildcard appends nothing.
  QString DefaultExt;
};

// A modal window that lists a folder and lets the user choose a file from the
// list, or type a name or a path. Its widgets carry object names: folderEdit,
// upButton, entryList, errorLine, fileNameEdit, filterCombo, openButton,
// cancelButton.
class TOpenFileWindow : public QDialog {
  Q_OBJECT

 public:
  // The roles of the list's data beside the name shown: the entry's name as
  // bytes, and whether it is a folder.
  static constexpr int NameRole = kFolderEntryNameRole;
  static constexpr int FolderRole = kFolderEntryIsFolderRole;

  TOpenFileWindow(QWidget* Parent, const TOpenFileSetup& Setup);

  // The folder listed.
  QByteArray Folder() const { return FFolder; }
  // The path of the file chosen, once the window is accepted.
  QByteArray ChosenPath() const { return FChosenPath; }
  // Lists Folder; an unreadable one shows no entries and an error line.
  void GoTo(const QByteArray& Folder);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void MakeWidgets(const TOpenFileSetup& Setup);
  void LayOut();
  void Connect();
  void Relist();
  void ShowError(const QString& Error);
  void GoUp();
  void GoToTypedFolder();
  void NameEdited();
  void EntryBecameCurrent(const QModelIndex& Index);
  void EntryActivated(const QModelIndex& Index);
  void OpenPressed();
  void AcceptPath(const QByteArray& Path);
  QByteArray TypedName() const;
  QList<QByteArray> CurrentMasks() const;
  bool ShowsHidden() const;

  QString FDefaultExt;
  QList<TFilterChoice> FFilters;
  // Masks typed into the name box; they replace the filter's until it changes.
  QList<QByteArray> FTypedMasks;
  QByteArray FFolder;
  // The file entry last made current, by its bytes.
  QByteArray FEntryName;
  QByteArray FChosenPath;
  bool FListsHidden = false;

  QLineEdit* FFolderBox = nullptr;
  QToolButton* FUpButton = nullptr;
  TFolderModel* FEntries = nullptr;
  QListView* FList = nullptr;
  QLabel* FErrorLine = nullptr;
  QLineEdit* FNameBox = nullptr;
  QComboBox* FFilterBox = nullptr;
  QPushButton* FOpenButton = nullptr;
  QPushButton* FCancelButton = nullptr;
};

}  // namespace chromapane
