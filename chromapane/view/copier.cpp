// SPDX-License-Identifier: MIT
#include "copier.h"

#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "htmlexport.h"
#include "plaintext.h"
#include "rowcells.h"
#include "stringlist.h"
#include "testhooks.h"

namespace chromapane {

namespace {
// A copy reads rows for this long before letting the window handle events.
constexpr int kCopySliceMs = 40;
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
int CopySliceLines = 0;
}  // namespace testhooks

// A copy under way: the rows read so far and where to go on.
struct TCopyJob {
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
  QTimer Timer;
};

TCopier::TCopier(std::function<void()> Finished) : FFinished(std::move(Finished)) {}

TCopier::~TCopier() = default;

bool TCopier::CopyingToClipboard(const TSelection& Range) const {
  return FJob && FJob->ToClipboard && FJob->Range == Range;
}

void TCopier::Cancel() {
  FJob.reset();
}

void TCopier::Start(const TSelection& Range, const TCopyReading& Reading, bool ToClipboard,
                    bool ToPrimary) {
  FReading = Reading;
  auto Job = std::make_unique<TCopyJob>();
  Job->Range = Range;
  Job->NextLine = Range.Start().Line;
  Job->ToClipboard = ToClipboard;
  Job->ToPrimary = ToPrimary;
  Job->Classic = Reading.ClassicStart;
  Job->Terminal = Reading.TerminalStart;
  if (ToClipboard) Job->Html.emplace(Reading.Ink);
  Job->Timer.setInterval(0);
  Job->Timer.setSingleShot(true);
  QObject::connect(&Job->Timer, &QTimer::timeout, &Job->Timer, [this] { Continue(); });
  FJob = std::move(Job);
  Reserve();
  Continue();
}

void TCopier::Continue() {
  TCopyJob& Job = *FJob;
  const TStringList& Lines = *FReading.Lines;
  QElapsedTimer Clock;
  Clock.start();
  const TTextPos Start = Job.Range.Start(), End = Job.Range.End();
  TCellRow Row;
  std::string Scratch;
  std::string_view Plain;
  const int SliceEnd = testhooks::CopySliceLines > 0 ? Job.NextLine + testhooks::CopySliceLines
                                                     : std::numeric_limits<int>::max();
  for (; Job.NextLine <= End.Line && Job.NextLine < Lines.Count(); ++Job.NextLine) {
    if (Clock.elapsed() >= kCopySliceMs || Job.NextLine >= SliceEnd) {
      Job.Timer.start();
      return;
    }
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
  Finish();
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
  const std::unique_ptr<TCopyJob> Job = std::move(FJob);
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
