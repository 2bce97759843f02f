// SPDX-License-Identifier: MIT
#include "streamdocument.h"

#include <unistd.h>

#include <QFontMetrics>

#include "asyncload.h"
#include "pty.h"
#include "spool.h"
#include "viewertext.h"

namespace chromapane {

namespace {
// A program's terminal when the view has no size yet.
constexpr int kDefaultColumns = 80;
constexpr int kDefaultRows = 24;
const QString kNameSeparator = QStringLiteral(" \u2014 ");
}  // namespace

QString StreamStatusText(const QString& Name, bool IsCommand, bool Live, const QString& EndText,
                         std::int64_t Bytes) {
  QString State;
  if (IsCommand)
    State = EndText.isEmpty() ? QStringLiteral("running") : EndText;
  else if (Live)
    State = QStringLiteral("reading");
  else
    State = FileSizeText(Bytes) + QStringLiteral(" read") +
            (EndText.isEmpty() ? QString() : QStringLiteral(", ") + EndText);
  return Name + kNameSeparator + State;
}

TStreamDocument::TStreamDocument(TChromapane* View, TAsyncLoad* Loader, QObject* Parent)
    : QObject(Parent), FView(View), FLoader(Loader), FFollower(View) {
  FFollower.SetMaxReadPerPoll(kMaxReadPerPoll);
  FTimer.setInterval(kLivePollMilliseconds);
  connect(&FTimer, &QTimer::timeout, this, &TStreamDocument::Poll);
}

TStreamDocument::~TStreamDocument() {
  Close();
}

bool TStreamDocument::OpenStream(int Descriptor, const QString& Name, QString& Error) {
  Close();
  auto Spool = std::make_unique<TStreamSpool>();
  if (Spool->FileName().empty()) {
    Error = QString::fromStdString(Spool->Error());
    ::close(Descriptor);
    return false;
  }
  FOwnSpool = std::move(Spool);
  FSpool = FOwnSpool.get();
  FName = Name;
  FSpool->Start(Descriptor);
  ShowSpool();
  return true;
}

bool TStreamDocument::RunCommand(const std::vector<std::string>& Arguments, QString& Error) {
  int Columns = kDefaultColumns;
  int Rows = kDefaultRows;
  ViewCells(Columns, Rows);
  auto Command = std::make_unique<TPtyCommand>();
  std::string Why;
  if (!Command->Start(Arguments, Columns, Rows, Why)) {
    Error = QString::fromStdString(Why);
    return false;
  }
  // The document shown so far goes only once the program has started.
  Close();
  FCommand = std::move(Command);
  FSpool = FCommand->Output();
  FArguments = Arguments;
  FName = QString::fromStdString(CommandLineText(Arguments));
  ShowSpool();
  return true;
}

void TStreamDocument::Close() {
  FTimer.stop();
  FFollower.Stop();
  if (FRemapping || FGrowing) FLoader->Cancel();
  FRemapping = false;
  FGrowing = false;
  FLarge = false;
  FLive = false;
  FSpool = nullptr;
  FCommand.reset();
  FOwnSpool.reset();
}

void TStreamDocument::ReadAgain() {
  if (!FSpool) return;
  if (FLarge) {
    Remap();
    return;
  }
  FFollower.Stop();
  ShowSpool();
}

bool TStreamDocument::CommandRunning() const {
  return FCommand && FCommand->Running();
}

std::string TStreamDocument::SpoolFileName() const {
  return FSpool ? FSpool->FileName() : std::string();
}

void TStreamDocument::ViewResized() {
  if (!CommandRunning()) return;
  int Columns = kDefaultColumns;
  int Rows = kDefaultRows;
  ViewCells(Columns, Rows);
  FCommand->Resize(Columns, Rows);
}

int TStreamDocument::Interrupt() {
  const int Signal = FCommand ? FCommand->Interrupt() : 0;
  emit Changed();
  return Signal;
}

QString TStreamDocument::StatusText() const {
  if (!FSpool) return {};
  QString EndText = QString::fromStdString(FSpool->Error());
  if (FCommand) {
    EndText = FCommand->Ended() ? QString::fromStdString(EndStatusText(FCommand->WaitStatus()))
                                : QString();
    // A program whose output passed the limit writes on to no reader.
    if (FSpool->LimitReached())
      EndText = (EndText.isEmpty() ? QStringLiteral("running") : EndText) + QStringLiteral(", ") +
                QString::fromStdString(FSpool->Error());
  }
  return StreamStatusText(FName, IsCommand(), FLive, EndText, FSpool->BytesWritten());
}

void TStreamDocument::ViewCells(int& Columns, int& Rows) const {
  const int CellWidth = QFontMetrics(FView->Font()->ToQFont()).horizontalAdvance(QLatin1Char('M'));
  const QSize Area = FView->viewport()->size();
  if (CellWidth > 0 && Area.width() >= CellWidth) Columns = Area.width() / CellWidth;
  if (FView->LineHeight() > 0 && Area.height() >= FView->LineHeight())
    Rows = Area.height() / FView->LineHeight();
}

// The writer waits while the view reads the spool, so that the size the
// follower starts from is the size the view read. The follower reads on the
// stream's own polls, after the look at the size: a stream that arrives fast
// goes to the mapping before a first piece is added in memory.
void TStreamDocument::ShowSpool() {
  // A stream's bytes are shown as they come: compressed ones are no file that
  // can be read anywhere, and a part of one would read as damaged.
  FView->SetDecompress(false);
  {
    const auto Hold = FSpool->HoldWrites();
    FMappedSize = FSpool->BytesWritten();
    FView->LoadFromFile(FSpool->FileName());
  }
  FFollower.StartFrom(FMappedSize);
  FFollower.Stop();
  FLive = true;
  FTimer.start();
  emit Changed();
}

void TStreamDocument::Remap() {
  FFollower.Stop();
  FEndAfterRemap = FView->AtEnd();
  const int TopLine = FView->TopDocumentLine();
  const std::shared_ptr<TDocument> Document = FView->Document();
  const std::int64_t Room = std::min(FSpool->Limit(), kMostGrowthRoom);
  Document->ExpectGrowth(std::size_t(Room));
  {
    const auto Hold = FSpool->HoldWrites();
    FMappedSize = FSpool->BytesWritten();
    FLoader->Open(FSpool->FileName(), TopLine);
  }
  Document->ExpectGrowth(0);  // for a load that did not map the spool
  FRemapping = true;
  FLarge = true;
  FGrowing = FLoader->Running() && Room > FMappedSize;
  FEndTold = false;
  StartFollowingEnd();
}

// The view follows the end when it was there as the stream grew large, and
// again once it is brought back there; it shows the end at most every
// kShowEndMilliseconds: a terminal-mode view reads the state of every line
// before the one it shows.
void TStreamDocument::StartFollowingEnd() {
  FFollowEnd = FEndAfterRemap;
  FEndTop = -1;
  FSinceEndShown.start();
}

void TStreamDocument::ShowEndWhenDue(bool Now) {
  if (FView->AtEnd() || (FEndTop >= 0 && FView->TopDocumentLine() == FEndTop))
    FFollowEnd = true;
  else if (FEndTop >= 0)
    FFollowEnd = false;  // moved away from the end since it was shown
  if (!FFollowEnd || (!Now && FSinceEndShown.elapsed() < kShowEndMilliseconds)) return;
  FView->ScrollToDocumentLine(FView->DocumentLineCount());
  FEndTop = FView->TopDocumentLine();
  FSinceEndShown.start();
}

bool TStreamDocument::FollowGrowth(bool Ended) {
  const std::int64_t Size = FSpool->BytesWritten();
  const bool Told = Size == FMappedSize && FEndTold == Ended;
  if (!Told && !FView->Document()->Grow(std::size_t(Size), Ended)) {
    // Grown past the room mapped, or the text ended early (at a NUL byte), or
    // its load was stopped: the load cannot finish on its own, and the spool
    // is read again as a whole when due.
    FGrowing = false;
    if (FLoader->Running()) FLoader->Cancel();
    FRemapping = false;
    FSinceRemap.start();
    return false;
  }
  FMappedSize = Size;
  FEndTold = Ended;
  const bool Done = Ended && !FLoader->Running();
  ShowEndWhenDue(Done);
  if (Done) {
    FGrowing = FRemapping = false;
    FLive = false;
    FTimer.stop();
  }
  emit Changed();
  return true;
}

bool TStreamDocument::CaughtUp() const {
  return (FLarge ? FMappedSize : FFollower.KnownSize()) >= FSpool->BytesWritten();
}

// A large stream that cannot grow in its mapping grows by reading the spool
// again once the last read is done and the stream has grown by a part of its
// size (or ended): lines appended in memory to a mapped document would have
// the whole document measured again on this thread, and a read per small
// growth would read it over and over.
bool TStreamDocument::RemapDue(bool Ended) const {
  const std::int64_t Grown = FSpool->BytesWritten() - FMappedSize;
  if (Grown <= 0) return false;
  if (!FLarge) return FSpool->BytesWritten() >= kRemapBytes;
  return Ended || (Grown >= FMappedSize / kRemapGrowthDivisor &&
                   FSinceRemap.elapsed() >= kRemapIntervalMilliseconds);
}

void TStreamDocument::Poll() {
  if (!FSpool) return;
  const bool Ended = FSpool->Finished() && (!FCommand || FCommand->Ended());
  if (FGrowing && FollowGrowth(Ended)) return;
  if (FRemapping) {
    if (FLoader->Running()) return;
    FRemapping = false;
    FSinceRemap.start();
    if (FEndAfterRemap) FView->ScrollToDocumentLine(FView->DocumentLineCount());
  }
  if (RemapDue(Ended)) {
    Remap();
    return;
  }
  if (!FLarge) FFollower.Poll();
  if (Ended && CaughtUp()) {
    FLive = false;
    FFollower.Stop();
    FTimer.stop();
  }
  emit Changed();
}

}  // namespace chromapane
