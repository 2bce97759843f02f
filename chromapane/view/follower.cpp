// SPDX-License-Identifier: MIT
#include "follower.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace chromapane {

namespace {
// Enough of a file's end to tell how its last line ended ("\r\n" at most).
constexpr std::int64_t kLineEndBytes = 2;
}  // namespace

TFileFollower::TFileFollower(TChromapane* View, QObject* Parent) : QObject(Parent), FView(View) {
  FTimer.setInterval(kPollMilliseconds);
  connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
}

TFileFollower::~TFileFollower() {
  Stop();
}

TFileStamp TFileFollower::StampOf(const std::string& FileName) {
  struct stat Info {};
  if (FileName.empty() || ::stat(FileName.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode)) return {};
  return {std::uint64_t(Info.st_ino), std::int64_t(Info.st_size)};
}

std::string TFileFollower::ReadBytes(const std::string& FileName, std::int64_t Offset,
                                     std::int64_t Count) {
  std::string Bytes;
  const int File = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (File < 0) return Bytes;
  Bytes.resize(std::size_t(std::max<std::int64_t>(0, Count)));
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t Got = ::pread(File, Bytes.data() + Done, Bytes.size() - Done, Offset + Done);
    if (Got <= 0) break;
    Done += std::size_t(Got);
  }
  ::close(File);
  Bytes.resize(Done);
  return Bytes;
}

bool TFileFollower::Start() {
  FFileName = FView->FileName();
  if (FFileName.empty()) return false;
  FKnown = StampOf(FFileName);
  ResetSplitter();
  FTimer.start();
  return true;
}

bool TFileFollower::StartFrom(std::int64_t KnownSize) {
  FFileName = FView->FileName();
  if (FFileName.empty()) return false;
  FKnown = StampOf(FFileName);
  FKnown.Size = KnownSize;
  ResetSplitter();
  FTimer.start();
  return true;
}

void TFileFollower::Stop() {
  FTimer.stop();
  GiveUpTurn();
}

void TFileFollower::GiveUpTurn() {
  // The document itself, not the view's: a follower may outlive its view.
  const std::shared_ptr<TDocument> Document = std::move(FTurnDocument);
  if (!Document) return;
  const bool InStep = Document->Lines()->ContentVersion() == FLinesVersion;
  Document->GiveUpFollowTurn(this, InStep ? FKnown.Size : -1);
}

void TFileFollower::NoteLinesInStep() {
  FLinesVersion = FView->Document()->Lines()->ContentVersion();
}

bool TFileFollower::TakeTurn() {
  const std::shared_ptr<TDocument>& Document = FView->Document();
  if (FTurnDocument == Document) return true;
  GiveUpTurn();  // of a document the view no longer shows
  if (!Document->TakeFollowTurn(this)) return false;
  FTurnDocument = Document;
  // The lines hold the file up to where the follower before this one left it.
  if (const std::int64_t HandedOver = Document->HandedOverSize();
      HandedOver >= 0 && HandedOver != FKnown.Size) {
    FKnown.Size = HandedOver;
    ResetSplitter();
  }
  return true;
}

// The view's last line with the break that ended it in the file, if one did.
void TFileFollower::ResetSplitter() {
  const TLineBreaks Breaks = FView->EscapeMode() == emTerminal ? lbLfOnly : lbCrOrLf;
  std::string Tail;
  const int Lines = FView->DocumentLineCount();
  if (Lines > 0 && !FView->LineFilter().isEmpty()) {
    // Hidden lines: the last line need not be a row of the view.
    Tail = std::string(FView->Document()->Lines()->Strings(Lines - 1));
  } else if (Lines > 0) {
    const int Row = FView->ShowPages() ? RowOfDocumentLine(Lines - 1) : Lines - 1;
    Tail = std::string(FView->Lines()->Strings(Row));
  }
  const std::int64_t From = std::max<std::int64_t>(0, FKnown.Size - kLineEndBytes);
  const std::string End = ReadBytes(FFileName, From, FKnown.Size - From);
  if (End.ends_with("\r\n") || End.ends_with('\n'))
    Tail += '\n';
  else if (End.ends_with('\r'))
    Tail += '\r';
  FSplitter.Reset(Tail, Breaks, NulBytesOf(FView->EscapeMode(), FView->Encoding()));
  NoteLinesInStep();
}

TFollowAction TFileFollower::Poll() {
  // A search reads the view's lines, and an index of the file read again is
  // still adding them: the file's growth comes in after either.
  if (FFileName.empty() || FView->Searching() || FView->Document()->Loading() || !TakeTurn())
    return TFollowAction::None;
  const TFileStamp Now = StampOf(FFileName);
  TFollowAction Action = DecideFollowAction(FKnown, Now);
  // A UTF-16 document's lines are converted text: their bytes are not the file's.
  const TDetectedEncoding Encoding = FView->DocumentEncoding();
  // Nor are a compressed document's: bytes added to the file are read with the rest.
  const bool Converted =
      Encoding == deUtf16Le || Encoding == deUtf16Be || !FView->Document()->SourceFormat().empty();
  if (Action == TFollowAction::Append && Converted) Action = TFollowAction::Reload;
  if (Action == TFollowAction::Append) Append(Now);
  if (Action == TFollowAction::Reload) Reload();
  return Action;
}

void TFileFollower::Append(const TFileStamp& Now) {
  const std::int64_t Count = std::min(Now.Size - FKnown.Size, FMaxReadPerPoll);
  const std::string Bytes = ReadBytes(FFileName, FKnown.Size, Count);
  FKnown.Size += std::int64_t(Bytes.size());
  const TAppendedLines Added = FSplitter.Split(Bytes);
  FView->AppendLines(Added.Lines, Added.ReplacesLast);
  NoteLinesInStep();
}

void TFileFollower::Reload() {
  const bool WasAtEnd = FView->AtEnd();
  // The file's growth is appended to lines read to its known end: the whole
  // file is read before the follower goes on.
  FView->ReloadFileAndWait();
  if (WasAtEnd) FView->ScrollToDocumentLine(FView->DocumentLineCount());
  FKnown = StampOf(FFileName);
  ResetSplitter();
}

}  // namespace chromapane
