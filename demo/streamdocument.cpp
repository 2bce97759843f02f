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
  FFollower.SetPollInterval(kLivePollMilliseconds);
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
  if (FRemapping) FLoader->Cancel();
  FRemapping = false;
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
  if (FCommand)
    EndText = FCommand->Ended() ? QString::fromStdString(EndStatusText(FCommand->WaitStatus()))
                                : QString();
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
// follower starts from is the size the view read.
void TStreamDocument::ShowSpool() {
  {
    const auto Hold = FSpool->HoldWrites();
    FMappedSize = FSpool->BytesWritten();
    FView->LoadFromFile(FSpool->FileName());
  }
  FFollower.StartFrom(FMappedSize);
  FLive = true;
  FTimer.start();
  emit Changed();
}

void TStreamDocument::Remap() {
  FFollower.Stop();
  FEndAfterRemap = FView->AtEnd();
  const int TopLine = FView->TopDocumentLine();
  {
    const auto Hold = FSpool->HoldWrites();
    FMappedSize = FSpool->BytesWritten();
    FLoader->Open(FSpool->FileName(), TopLine);
  }
  FRemapping = true;
  FLarge = true;
}

bool TStreamDocument::CaughtUp() const {
  return (FLarge ? FMappedSize : FFollower.KnownSize()) >= FSpool->BytesWritten();
}

// A large stream grows by reading the spool again once the last read is done
// and the stream has grown by a part of its size (or ended): lines appended in
// memory to a mapped document would have the whole document measured again on
// this thread, and a read per small growth would read it over and over.
bool TStreamDocument::RemapDue(bool Ended) const {
  const std::int64_t Grown = FSpool->BytesWritten() - FMappedSize;
  if (Grown <= 0) return false;
  if (!FLarge) return FSpool->BytesWritten() >= kRemapBytes;
  return Ended || (Grown >= FMappedSize / kRemapGrowthDivisor &&
                   FSinceRemap.elapsed() >= kRemapIntervalMilliseconds);
}

void TStreamDocument::Poll() {
  if (!FSpool) return;
  if (FRemapping) {
    if (FLoader->Running()) return;
    FRemapping = false;
    FSinceRemap.start();
    if (FEndAfterRemap) FView->ScrollToDocumentLine(FView->DocumentLineCount());
  }
  const bool Ended = FSpool->Finished() && (!FCommand || FCommand->Ended());
  if (RemapDue(Ended)) {
    Remap();
    return;
  }
  if (Ended && CaughtUp()) {
    FLive = false;
    FFollower.Stop();
    FTimer.stop();
  }
  emit Changed();
}

}  // namespace chromapane
