// SPDX-License-Identifier: MIT
// A folder's entries as a list model for the open-file window.
#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QList>

#include "folderlisting.h"

namespace chromapane {

// The roles of an entry's data beside the name shown: its name as bytes, and
// whether it is a folder.
constexpr int kFolderEntryNameRole = Qt::UserRole;
constexpr int kFolderEntryIsFolderRole = Qt::UserRole + 1;

// A folder's entries as a list shows them: each name decoded for the eyes,
// with its bytes and its folder flag as data. Names are decoded when shown,
// so that a folder of many entries lists at once.
class TFolderModel : public QAbstractListModel {
  Q_OBJECT

 public:
  TFolderModel(QObject* Parent, QIcon FolderIcon, QIcon FileIcon);

  // Replaces the entries listed.
  void SetEntries(QList<TFolderEntry> Entries);

  int rowCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;

 private:
  QList<TFolderEntry> FEntries;
  QIcon FFolderIcon;
  QIcon FFileIcon;
};

}  // namespace chromapane
