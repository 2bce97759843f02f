// SPDX-License-Identifier: MIT
// Folders and file names as the system's bytes, for a file dialog that lists
// and opens every file, valid UTF-8 or not: listing, masks, paths and the
// decision what a typed name means. No windows here.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace chromapane {

// One entry of a folder: its name as stored and whether it leads to a folder.
struct TFolderEntry {
  QByteArray Name;
  bool IsFolder = false;

  friend bool operator==(const TFolderEntry&, const TFolderEntry&) = default;
};

// A folder's entries, or why they could not be read.
struct TFolderListing {
  QList<TFolderEntry> Entries;
  // Empty when the folder was read.
  QString Error;
};

// The entries of Folder but "." and "..": folders first, each group sorted by
// name in any letter case. Names that begin with '.' only with IncludeHidden.
TFolderListing ListFolder(const QByteArray& Folder, bool IncludeHidden);

// Whether Path names a folder (following symbolic links).
bool IsFolderPath(const QByteArray& Path);

// Whether Name matches Mask: '*' stands for any run, '?' for one character,
// ASCII letters match in any case, and "*.*" matches every name, with an
// extension or without.
bool MatchesMask(const QByteArray& Name, const QByteArray& Mask);
// Whether Name matches one of Masks; no masks match every name.
bool MatchesAnyMask(const QByteArray& Name, const QList<QByteArray>& Masks);
// Whether Text holds '*' or '?'.
bool HasWildcard(const QByteArray& Text);

// One choice of a dialog's filter: what the list shows and the masks it applies.
struct TFilterChoice {
  QString Description;
  QList<QByteArray> Masks;
};
// "Text (*.TXT)|*.TXT|All (*.*)|*.*" as its choices; a mask list may hold
// several masks separated by ';'.
QList<TFilterChoice> ParseFilter(const QString& Filter);

// Name in Folder; Name itself when it is an absolute path.
QByteArray JoinPath(const QByteArray& Folder, const QByteArray& Name);
// Path made absolute (against the current folder) without ".", ".." or
// repeated and trailing slashes. Symbolic links stay as they are.
QByteArray CleanPath(const QByteArray& Path);
// The folder that holds Path; "/" for "/".
QByteArray ParentFolder(const QByteArray& Path);
// The last part of Path.
QByteArray BaseName(const QByteArray& Path);
// The process's current folder.
QByteArray CurrentFolder();

// Name for the eyes: UTF-8 decoded, each byte that is not part of a valid
// UTF-8 character shown as \xNN.
QString DisplayName(const QByteArray& Name);

// Name with "." + DefaultExt appended when its last part has no '.'; a
// DefaultExt that is empty or holds a wildcard appends nothing.
QByteArray WithDefaultExtension(const QByteArray& Name, const QString& DefaultExt);

// What pressing Open with a typed name does.
enum class TOpenAction {
  EnterFolder,  // Path is a folder: list it.
  ApplyMask,    // The name holds a wildcard: list Path's folder through Mask.
  Accept,       // Path is the file to open.
};
struct TOpenStep {
  TOpenAction Action = TOpenAction::Accept;
  QByteArray Path;
  QByteArray Mask;
};
// Reads Name (a name or a path, relative to Folder) as an Open press does.
TOpenStep ResolveOpenInput(const QByteArray& Folder, const QByteArray& Name,
                           const QString& DefaultExt);

}  // namespace chromapane
