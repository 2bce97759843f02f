// SPDX-License-Identifier: MIT
#include "foldermodel.h"

namespace chromapane {

// Serves a folder's entries to Qt list views, decoding each name and picking its icon only when a
// view asks, from a list that SetEntries swaps whole.
TFolderModel::TFolderModel(QObject* Parent, QIcon FolderIcon, QIcon FileIcon)
    : QAbstractListModel(Parent),
      FFolderIcon(std::move(FolderIcon)),
      FFileIcon(std::move(FileIcon)) {}

void TFolderModel::SetEntries(QList<TFolderEntry> Entries) {
  // The reset pair brackets the swap, so that attached views drop their indexes into the old list.
  beginResetModel();
  FEntries = std::move(Entries);
  endResetModel();
}

int TFolderModel::rowCount(const QModelIndex& Parent) const {
  // Entries have no children, so a valid parent gives 0.
  return Parent.isValid() ? 0 : int(FEntries.size());
}

QVariant TFolderModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= FEntries.size()) return {};
  const TFolderEntry& Entry = FEntries[Index.row()];
  switch (Role) {
    case Qt::DisplayRole:
      return DisplayName(Entry.Name);
    case Qt::DecorationRole:
      return Entry.IsFolder ? FFolderIcon : FFileIcon;
    case kFolderEntryNameRole:
      return Entry.Name;
    case kFolderEntryIsFolderRole:
      return Entry.IsFolder;
    default:
      return {};
  }
}

}  // namespace chromapane
