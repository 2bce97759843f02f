// SPDX-License-Identifier: MIT
#include "folderlisting.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace chromapane {

namespace {
// Lists folders and interprets typed names for a file dialog, keeping names as raw bytes so that
// invalid UTF-8 survives. ListFolder reads and sorts the entries, and the mask functions test
// names against the masks that ParseFilter extracts. ResolveOpenInput joins and cleans a typed
// path, then decides whether it is a mask, a folder or a file. Matching and display share one
// UTF-8 check, so both agree on what a character is.
constexpr char kAllNamesMask[] = "*.*";
constexpr char kSeparator = '/';
constexpr uchar kFirstPrintable = 0x20;
constexpr uchar kDelete = 0x7F;

// The lead bytes of UTF-8 characters longer than one byte, with the length
// they start and the range their second byte must fall in (which rules out
// overlong forms, surrogates and code points past U+10FFFF).
struct TUtf8Lead {
  uchar First, Last;
  int Length;
  uchar SecondLow, SecondHigh;
};
constexpr std::array<TUtf8Lead, 7> kUtf8Leads = {{
    {0xC2, 0xDF, 2, 0x80, 0xBF},
    {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF},
}};
// U+10FFFF is encoded F4 8F BF BF, hence the upper limit 0x8F for the second byte.
constexpr TUtf8Lead kLastPlaneLead = {0xF4, 0xF4, 4, 0x80, 0x8F};

bool IsContinuation(uchar Byte) {
  return (Byte & 0xC0) == 0x80;
}

// Returns null for bytes that cannot start a longer character: continuation bytes, 0xC0, 0xC1 and
// everything from 0xF5 up.
const TUtf8Lead* FindLead(uchar Byte) {
  if (Byte == kLastPlaneLead.First) return &kLastPlaneLead;
  for (const TUtf8Lead& Lead : kUtf8Leads)
    if (Byte >= Lead.First && Byte <= Lead.Last) return &Lead;
  return nullptr;
}

// The length of the valid UTF-8 character at Pos, or 0 when none starts there.
int Utf8CharLength(const QByteArray& Text, qsizetype Pos) {
  const auto Byte = [&Text](qsizetype Index) { return uchar(Text[Index]); };
  if (Byte(Pos) < 0x80) return 1;
  const TUtf8Lead* Lead = FindLead(Byte(Pos));
  // Must come before the reads below, which would otherwise run past the end of a name cut off
  // inside a character.
  if (!Lead || Pos + Lead->Length > Text.size()) return 0;
  // ED A0 80, a surrogate, fails here because after 0xED the second byte may reach only 0x9F.
  if (Byte(Pos + 1) < Lead->SecondLow || Byte(Pos + 1) > Lead->SecondHigh) return 0;
  for (int Index = 2; Index < Lead->Length; ++Index)
    if (!IsContinuation(Byte(Pos + Index))) return 0;
  return Lead->Length;
}

// How far one character reaches from Pos: a UTF-8 character, else one byte.
qsizetype CharStep(const QByteArray& Text, qsizetype Pos) {
  // At least 1, so that callers get past an invalid byte instead of looping on it.
  return std::max(1, Utf8CharLength(Text, Pos));
}

bool IsControl(uchar Byte) {
  return Byte < kFirstPrintable || Byte == kDelete;
}

QString EscapedByte(uchar Byte) {
  return QString::asprintf("\\x%02X", uint(Byte));
}

// Changes ASCII letters only, so the bytes of longer UTF-8 characters stay intact and the result
// does not depend on the locale.
uchar FoldAscii(uchar Byte) {
  return Byte >= 'A' && Byte <= 'Z' ? uchar(Byte - 'A' + 'a') : Byte;
}

bool SameLetter(char Name, char Mask) {
  return FoldAscii(uchar(Name)) == FoldAscii(uchar(Mask));
}

// Orders names in any letter case, and names that differ only in case by bytes.
bool NameBefore(const QByteArray& A, const QByteArray& B) {
  const auto Folded = [](char X, char Y) { return FoldAscii(uchar(X)) < FoldAscii(uchar(Y)); };
  if (std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(), Folded)) return true;
  if (std::lexicographical_compare(B.begin(), B.end(), A.begin(), A.end(), Folded)) return false;
  // Reached when the names are equal but for case: "A.txt" then sorts before "a.txt", which keeps
  // the order definite.
  return A < B;
}

bool EntryBefore(const TFolderEntry& A, const TFolderEntry& B) {
  if (A.IsFolder != B.IsFolder) return A.IsFolder;
  return NameBefore(A.Name, B.Name);
}

// Whether an entry of the open folder Dir leads to a folder; the entry's type
// saves a stat call when the file system reports it.
bool EntryIsFolder(DIR* Dir, const dirent& Entry) {
  if (Entry.d_type == DT_DIR) return true;
  // Only a link or an unreported type needs the stat call below; other types cannot lead to a
  // folder.
  if (Entry.d_type != DT_LNK && Entry.d_type != DT_UNKNOWN) return false;
  struct stat Status;
  // Flag 0 follows links, and d_name is resolved against the open folder. A broken link fails the
  // call and is listed as a file.
  return fstatat(dirfd(Dir), Entry.d_name, &Status, 0) == 0 && S_ISDIR(Status.st_mode);
}

QString ReadError(const QByteArray& Folder, int Error) {
  return QStringLiteral("Cannot read the folder %1: %2")
      .arg(DisplayName(Folder), qt_error_string(Error));
}

struct TCloseDir {
  void operator()(DIR* Dir) const { closedir(Dir); }
};
}  // namespace

TFolderListing ListFolder(const QByteArray& Folder, bool IncludeHidden) {
  TFolderListing Result;
  std::unique_ptr<DIR, TCloseDir> Dir(opendir(Folder.constData()));
  if (!Dir) {
    Result.Error = ReadError(Folder, errno);
    return Result;
  }
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared each round because the stat call for the previous entry may have set it.
    errno = 0;
    const dirent* Entry = readdir(Dir.get());
    if (!Entry) {
      // Entries read before the failure are kept and still sorted, so a result can hold both
      // entries and an error.
      if (errno != 0) Result.Error = ReadError(Folder, errno);
      break;
    }
    // Copies the name, since the next readdir may overwrite the entry.
    const QByteArray Name(Entry->d_name);
    if (Name == "." || Name == "..") continue;
    if (Name.startsWith('.') && !IncludeHidden) continue;
    Result.Entries.append({Name, EntryIsFolder(Dir.get(), *Entry)});
  }
  std::sort(Result.Entries.begin(), Result.Entries.end(), EntryBefore);
  return Result;
}

bool IsFolderPath(const QByteArray& Path) {
  struct stat Status;
  return stat(Path.constData(), &Status) == 0 && S_ISDIR(Status.st_mode);
}

// Lets the last '*' take as little as possible and extends it after each mismatch. For "a1b2b" and
// "*b", the first 'b' matches but "2b" is left over, so the star grows to "a1b2" and the last 'b'
// ends the mask. Returning to the last star is enough; earlier ones never need another try.
bool MatchesMask(const QByteArray& Name, const QByteArray& Mask) {
  if (Mask == kAllNamesMask) return true;
  qsizetype N = 0, M = 0;
  // Where the last '*' was and how much of the name it has taken so far.
  qsizetype AfterStar = -1, StarEnd = 0;
  while (N < Name.size()) {
    if (M < Mask.size() && Mask[M] == '*') {
      AfterStar = ++M;
      StarEnd = N;
    } else if (M < Mask.size() && Mask[M] == '?') {
      // Takes a whole UTF-8 character, so one '?' matches a two-byte letter.
      N += CharStep(Name, N);
      ++M;
    } else if (M < Mask.size() && SameLetter(Name[N], Mask[M])) {
      ++N;
      ++M;
    } else if (AfterStar >= 0) {
      StarEnd += CharStep(Name, StarEnd);
      N = StarEnd;
      M = AfterStar;
    } else {
      return false;
    }
  }
  while (M < Mask.size() && Mask[M] == '*') ++M;
  // The name is used up here, so only trailing stars may remain: "a" matches "a*" but not "a?".
  return M == Mask.size();
}

bool MatchesAnyMask(const QByteArray& Name, const QList<QByteArray>& Masks) {
  if (Masks.isEmpty()) return true;
  return std::any_of(Masks.begin(), Masks.end(),
                     [&Name](const QByteArray& Mask) { return MatchesMask(Name, Mask); });
}

bool HasWildcard(const QByteArray& Text) {
  return Text.contains('*') || Text.contains('?');
}

QList<TFilterChoice> ParseFilter(const QString& Filter) {
  const QStringList Parts = Filter.split(QLatin1Char('|'));
  QList<TFilterChoice> Result;
  // Parts go in pairs, and a last description without masks is dropped: "Text|*.TXT;*.LOG|All"
  // gives one choice with two masks.
  for (qsizetype Index = 0; Index + 1 < Parts.size(); Index += 2) {
    TFilterChoice Choice{Parts[Index].trimmed(), {}};
    for (const QString& Mask : Parts[Index + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
      Choice.Masks << QFile::encodeName(Mask.trimmed());
    Result << Choice;
  }
  return Result;
}

QByteArray JoinPath(const QByteArray& Folder, const QByteArray& Name) {
  if (Name.startsWith(kSeparator) || Folder.isEmpty()) return Name;
  if (Folder.endsWith(kSeparator)) return Folder + Name;
  return Folder + kSeparator + Name;
}

// Works on the text alone, without asking the file system: "/a/./b//../c/" becomes "/a/c".
QByteArray CleanPath(const QByteArray& Path) {
  const QByteArray Absolute = Path.startsWith(kSeparator) ? Path : JoinPath(CurrentFolder(), Path);
  QList<QByteArray> Kept;
  for (const QByteArray& Part : Absolute.split(kSeparator)) {
    if (Part.isEmpty() || Part == ".") continue;
    if (Part == "..") {
      // At the root there is nothing to remove, so "/../a" becomes "/a".
      if (!Kept.isEmpty()) Kept.removeLast();
      continue;
    }
    Kept << Part;
  }
  return kSeparator + Kept.join(kSeparator);
}

QByteArray ParentFolder(const QByteArray& Path) {
  const QByteArray Clean = CleanPath(Path);
  const qsizetype Last = Clean.lastIndexOf(kSeparator);
  // For "/a" the last slash is at 0, and cutting there would leave an empty path instead of "/".
  return Last <= 0 ? QByteArray(1, kSeparator) : Clean.left(Last);
}

QByteArray BaseName(const QByteArray& Path) {
  // Without a slash lastIndexOf gives -1, so mid(0) returns the whole name.
  return Path.mid(Path.lastIndexOf(kSeparator) + 1);
}

QByteArray CurrentFolder() {
  // With a null buffer getcwd allocates one of the needed size by malloc, so free must release it.
  std::unique_ptr<char, decltype(&std::free)> Buffer(getcwd(nullptr, 0), &std::free);
  if (Buffer) return QByteArray(Buffer.get());
  return QFile::encodeName(QDir::currentPath());
}

QString DisplayName(const QByteArray& Name) {
  QString Result;
  qsizetype RunStart = 0, Pos = 0;
  // Appends the bytes from RunStart up to Pos, which hold only complete, printable characters.
  const auto FlushRun = [&] {
    Result += QString::fromUtf8(Name.constData() + RunStart, Pos - RunStart);
  };
  while (Pos < Name.size()) {
    const int Length = Utf8CharLength(Name, Pos);
    if (Length > 0 && !IsControl(uchar(Name[Pos]))) {
      Pos += Length;
      continue;
    }
    // The pending run has to go out before the escape to keep the order; the next run starts after
    // the escaped byte.
    FlushRun();
    Result += EscapedByte(uchar(Name[Pos]));
    RunStart = ++Pos;
  }
  FlushRun();
  return Result;
}

QByteArray WithDefaultExtension(const QByteArray& Name, const QString& DefaultExt) {
  QString Extension = DefaultExt;
  if (Extension.startsWith(QLatin1Char('.'))) Extension.remove(0, 1);
  const QByteArray Bytes = QFile::encodeName(Extension);
  // Only the last part is searched for a dot, so "/a.b/notes" still gets the extension, while
  // ".profile" does not.
  if (Bytes.isEmpty() || HasWildcard(Bytes) || BaseName(Name).contains('.')) return Name;
  return Name + '.' + Bytes;
}

TOpenStep ResolveOpenInput(const QByteArray& Folder, const QByteArray& Name,
                           const QString& DefaultExt) {
  const QByteArray Path = CleanPath(JoinPath(Folder, Name));
  if (HasWildcard(BaseName(Path)))
    return {TOpenAction::ApplyMask, ParentFolder(Path), BaseName(Path)};
  if (IsFolderPath(Path)) return {TOpenAction::EnterFolder, Path, {}};
  // The path need not exist; the caller learns that when opening it.
  return {TOpenAction::Accept, WithDefaultExtension(Path, DefaultExt), {}};
}

}  // namespace chromapane
