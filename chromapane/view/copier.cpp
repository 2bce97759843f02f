// SPDX-License-Identifier: MIT
#include "copier.h"

#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QLoggingCategory>
#include <QMimeData>
#include <algorithm>

#include "document.h"
#include "errors.h"
#include "htmlexport.h"
#include "plaintext.h"
#include "rowcells.h"
#include "stringlist.h"
#include "testhooks.h"

namespace chromapane {

namespace {
// A copy's worker looks at its stop flag after this many rows.
constexpr int kRowsBetweenStopChecks = 256;
// A copy reserves no more than this up front (a byte array's size limit, less headroom).
constexpr qint64 kMaxReserve = qint64(1) << 30;
// Room left after the stored bytes for the reset that may end them, so that
// adding it moves no bytes.
constexpr qint64 kEndingRoom = 16;
const QString kAnsiMimeType = QStringLiteral("application/x-chromapane-ansi");
const QString kPlainMimeType = QStringLiteral("text/plain;charset=utf-8");

// The stored bytes of cells [First, Last) of Row's line Stored: from the first
// selected cell's byte (the line's start when the selection starts there, so
// that its colour codes come along) to the byte of the first cell after.
std::string_view StoredSpan(std::string_view Stored, const TCellRow& Row, int First, int Last) {
  std::size_t From = 0, To = Stored.size();
  const int Cells = int(Row.Cells.size());
  if (First > 0 && First < Cells && Row.Cells[std::size_t(First)].Offset != kNoOffset)
    From = std::min<std::size_t>(Row.Cells[std::size_t(First)].Offset, Stored.size());
  if (Last < Cells && Row.Cells[std::size_t(Last)].Offset != kNoOffset)
    To = std::min<std::size_t>(Row.Cells[std::size_t(Last)].Offset, Stored.size());
  return From < To ? Stored.substr(From, To - From) : std::string_view();
}
}  // namespace

namespace testhooks {
std::atomic<int> CopySliceLines = 0;
}  // namespace testhooks

// A copy under way: the rows read so far and where to go on.
struct TCopyJob {
  bool Reserved = false;
  TSelection Range;
  int NextLine = 0;
  TColourState Classic;
  TTermState Terminal;
  // Byte arrays rather than strings: the clipboard takes them without a copy,
  // and growing a large one moves no bytes.
  QByteArray Text;
  QByteArray Raw;
  std::optional<THtmlWriter> Html;
  bool ToClipboard = false;
  bool ToPrimary = false;
};

TCopier::TCopier(jobs::TPoster Poster, std::function<void()> Finished)
    : FFinished(std::move(Finished)) {
  FWorker.SetPoster(std::move(Poster));
}

TCopier::~TCopier() {
  Cancel();
}

bool TCopier::CopyingToClipboard(const TSelection& Range) const {
  return FJob && FJob->ToClipboard && FJob->Range == Range;
}

void TCopier::Cancel() {
  FWorker.Cancel();
  FJob.reset();
  FPaused = false;
  LetGoOfLines();
}

void TCopier::Pause() {
  if (!FJob || FPaused) return;
  // A copy that ended meanwhile has its end dropped: Resume ends it again.
  FWorker.Cancel();
  FPaused = true;
}

void TCopier::Resume() {
  if (!FJob || !FPaused) return;
  FPaused = false;
  RunWorker();
}

void TCopier::LetGoOfLines() {
  if (TDocument* Document = std::exchange(FHolding, nullptr)) Document->ReleaseLines();
}

void TCopier::Start(TDocument* Document, const TSelection& Range, const TCopyReading& Reading,
                    bool ToClipboard, bool ToPrimary) {
  Cancel();
  FReading = Reading;
  auto Job = std::make_unique<TCopyJob>();
  Job->Range = Range;
  Job->NextLine = Range.Start().Line;
  Job->ToClipboard = ToClipboard;
  Job->ToPrimary = ToPrimary;
  Job->Classic = Reading.ClassicStart;
  Job->Terminal = Reading.TerminalStart;
  if (ToClipboard) Job->Html.emplace(Reading.Ink);
  FJob = std::move(Job);
  // The worker reads the rows, which every change of them keeps unchanged
  // until it has stopped; lines a background index finds meanwhile wait.
  if (Document) {
    Document->HoldLines();
    FHolding = Document;
  }
  RunWorker();
}

void TCopier::RunWorker() {
  try {
    FWorker.Start([this](const jobs::TJobRun& Run) {
      try {
        if (CopyRows(Run)) Run.Post([this] { Finish(); });
      } catch (...) {
        Run.Post([this, Cause = CurrentExceptionText()] { Abandon(Cause); });
      }
    });
  } catch (...) {
    Abandon(CurrentExceptionText());
  }
}

void TCopier::Abandon(const std::string& Cause) {
  qCWarning(ErrorCategory(TErrorArea::Loading)) << "copy failed:" << Cause.c_str();
  Cancel();
}

bool TCopier::CopyRows(const jobs::TJobRun& Run) {
  TCopyJob& Job = *FJob;
  if (!Job.Reserved) {
    Reserve();
    Job.Reserved = true;
  }
  const TStringList& Lines = *FReading.Lines;
  const TTextPos Start = Job.Range.Start(), End = Job.Range.End();
  TCellRow Row;
  std::string Scratch;
  std::string_view Plain;
  const int Hooked = testhooks::CopySliceLines.load();
  const int StopCheck = Hooked > 0 ? Hooked : kRowsBetweenStopChecks;
  for (; Job.NextLine <= End.Line && Job.NextLine < Lines.Count(); ++Job.NextLine) {
    if ((Job.NextLine - Start.Line) % StopCheck == 0 && Run.Stopped()) return false;
    const std::string_view Stored = Lines.Strings(Job.NextLine);
    if (PlainWholeLine(Stored, Scratch, Plain)) {
      if (Job.NextLine > Start.Line) Job.Text += '\n';
      Job.Text.append(Plain.data(), qsizetype(Plain.size()));
      if (!Job.ToClipboard) continue;
      if (Job.NextLine > Start.Line) Job.Raw += '\n';
      Job.Raw.append(Stored.data(), qsizetype(Stored.size()));
      continue;
    }
    if (FReading.Terminal)
      InterpretTerminalLine(Stored, Job.Terminal, FReading.Options, Row);
    else
      ClassicRowCells(Stored, Job.Classic, FReading.Defaults, FReading.Utf8, Row);
    int First = 0, Last = 0;
    const bool Any = SelectedCells(Job.Range, Job.NextLine, int(Row.Cells.size()), First, Last);
    if (Job.NextLine > Start.Line) Job.Text += '\n';
    if (Any) {
      Scratch.clear();
      AppendCellText(Row, First, Last, Scratch);
      Job.Text.append(Scratch.data(), qsizetype(Scratch.size()));
    }
    if (!Job.ToClipboard) continue;
    if (Job.NextLine > Start.Line) Job.Raw += '\n';
    if (Any) {
      const std::string_view Span = StoredSpan(Stored, Row, First, Last);
      Job.Raw.append(Span.data(), qsizetype(Span.size()));
    }
    if (Job.Html && std::size_t(Job.Text.size()) > FReading.HtmlLimit) Job.Html.reset();
    if (Job.Html) Job.Html->AddRow(Row, Any ? First : 0, Any ? Last : 0);
  }
  return true;
}

void TCopier::Reserve() {
  // Room for the stored bytes up front: growing a large array step by step
  // would move it, and a move of many megabytes stalls the window.
  TCopyJob& Job = *FJob;
  const TStringList& Lines = *FReading.Lines;
  std::size_t Bytes = 0;
  const int Last = std::min(Job.Range.End().Line, Lines.Count() - 1);
  for (int Line = Job.Range.Start().Line; Line <= Last; ++Line)
    Bytes += Lines.Strings(Line).size() + 1;
  const auto Room = qsizetype(std::min<std::size_t>(Bytes, std::size_t(kMaxReserve)));
  Job.Text.reserve(Room);
  if (Job.ToClipboard) Job.Raw.reserve(Room + kEndingRoom);
}

bool TCopier::PlainWholeLine(std::string_view Stored, std::string& Scratch,
                             std::string_view& Text) const {
  const TCopyJob& Job = *FJob;
  const TTextPos Start = Job.Range.Start(), End = Job.Range.End();
  const bool Whole = (Job.NextLine > Start.Line || Start.Column == 0) &&
                     (Job.NextLine < End.Line || End.Column == kLineEnd);
  // The HTML flavour needs the cells' colours; a line-drawing character set
  // in force changes what plain letters show.
  if (!Whole || Job.Html || (FReading.Terminal && Job.Terminal.Charsets != 0)) return false;
  return PlainVisibleText(Stored, Scratch, Text) && !HasNonAsciiByte(Text);
}

void TCopier::Finish() {
  // Taken first: letting go of the lines may bring new ones in, and what
  // pauses and resumes a copy then finds none.
  const std::unique_ptr<TCopyJob> Job = std::move(FJob);
  LetGoOfLines();
  const QByteArray& Text = Job->Text;
  QClipboard* Clipboard = QGuiApplication::clipboard();
  if (Job->ToPrimary && Clipboard->supportsSelection()) {
    auto* Primary = new QMimeData;
    Primary->setData(kPlainMimeType, Text);
    Primary->setData(QStringLiteral("text/plain"), Text);
    Clipboard->setMimeData(Primary, QClipboard::Selection);
  }
  if (Job->ToClipboard) {
    auto* Data = new QMimeData;
    Data->setData(kPlainMimeType, Text);
    Data->setData(QStringLiteral("text/plain"), Text);
    if (Job->Html) {
      const std::string Page = Job->Html->Page("chromapane");
      Data->setData(QStringLiteral("text/html"), QByteArray(Page.data(), qsizetype(Page.size())));
    }
    const std::string_view Ending =
        AnsiCopyEnding(std::string_view(Job->Raw.constData(), std::size_t(Job->Raw.size())));
    Job->Raw.append(Ending.data(), qsizetype(Ending.size()));
    Data->setData(kAnsiMimeType, Job->Raw);
    Clipboard->setMimeData(Data, QClipboard::Clipboard);
  }
  if (FFinished) FFinished();
}

}  // namespace chromapane
