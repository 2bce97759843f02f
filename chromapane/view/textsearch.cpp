// SPDX-License-Identifier: MIT
#include "textsearch.h"

#include <QLoggingCategory>
#include <algorithm>

#include "chromapane.h"
#include "document.h"
#include "errors.h"
#include "fold.h"
#include "mappedlines.h"
#include "mappedtext.h"
#include "rawsearch.h"
#include "stringlist.h"
#include "testhooks.h"

namespace chromapane {

namespace testhooks {
std::atomic<void (*)(const TSearchControl& Control)> SearchWorkerStarts{nullptr};
}  // namespace testhooks

namespace {
// Progress is read this often: ten reports a second at most.
constexpr int kSearchProgressIntervalMs = 100;

// FindTextInRows's search of a mapped file shown with page markers, from row First.
int FindMappedRow(const TStringList& Rows, const TMappedText& Mapped, int First, bool Down,
                  const TFoldedFinder& Finder, TSearchControl* Control) {
  // Rows alternate between a marker and the document lines of a page: the
  // lines are searched in bulk, then the markers one by one up to the line found.
  const int RowCount = Rows.Count();
  if (First < 0 || First >= RowCount) return -1;
  const int Period = Rows.HeadingRowSpacing() + 1;
  const auto IsMarker = [&](int Row) { return Row % Period == 0; };
  const int Lines = std::max(0, DocumentLineOfRow(RowCount));
  const auto RowHolds = [&](int Row) {
    // A marker's text is made for the look and lives as long as the call.
    if (IsMarker(Row)) return Finder.Find(Rows.FreshHeadingText(Row)) != std::string_view::npos;
    return Finder.Find(Rows.Strings(Row)) != std::string_view::npos;
  };
  const auto LineHolds = [&](int Line) { return RowHolds(RowOfDocumentLine(Line)); };
  if (Down) {
    const int FromLine = DocumentLineOfRow(IsMarker(First) ? First + 1 : First);
    const int Line = FromLine < Lines ? FindMappedLine(Mapped, FromLine, Lines - 1, true, Finder,
                                                       LineHolds, Control)
                                      : -1;
    const int LineRow = Line >= 0 ? RowOfDocumentLine(Line) : RowCount;
    for (int Row = (First + Period - 1) / Period * Period; Row < LineRow; Row += Period) {
      if (Control && Control->Stopped()) return -1;
      if (RowHolds(Row)) return Row;
    }
    return Line >= 0 ? LineRow : -1;
  }
  // A marker row's document line is the one before it.
  const int ToLine = DocumentLineOfRow(First);
  const int Line =
      ToLine >= 0 ? FindMappedLine(Mapped, ToLine, 0, false, Finder, LineHolds, Control) : -1;
  const int LineRow = Line >= 0 ? RowOfDocumentLine(Line) : -1;
  for (int Row = First / Period * Period; Row > LineRow; Row -= Period) {
    if (Control && Control->Stopped()) return -1;
    if (RowHolds(Row)) return Row;
  }
  return LineRow;
}
}  // namespace

TTextHit FindTextInRows(const TStringList& Rows, bool Utf8, const std::string& Text, bool Down,
                        int StartLine, TSearchControl* Control) {
  TTextHit Hit;
  const int Lines = Rows.Count();
  if (Text.empty() || Lines == 0) return Hit;
  const std::string Needle = FoldString(Text);
  // UTF-8 lines are searched by characters, Text read as UTF-8 too.
  const std::u32string WideNeedle = Utf8 ? FoldUtf8ForSearch(Text) : std::u32string();
  const TFoldedFinder Finder(Needle);
  auto Find = [&](int Line, std::size_t& Length) {
    Length = Text.size();
    return Utf8 ? FindFoldedUtf8(Rows.Strings(Line), WideNeedle, Length)
                : Finder.Find(Rows.Strings(Line));
  };
  auto Holds = [&](int Line) {
    std::size_t Length;
    return Find(Line, Length) != std::string_view::npos;
  };
  // Down: lines before the first are passed over anyway, so the search starts
  // no further back. Up: from the line before StartLine (the last line when
  // StartLine is past the end), and from line 0 itself when StartLine is 0.
  // A negative StartLine searches nothing up (First -1 is before Last 0).
  const int First = Down ? (StartLine == Lines - 1 ? Lines - 1 : IntMax(StartLine, -1) + 1)
                         : (StartLine == 0 ? 0 : IntMin(IntMax(StartLine, 0), Lines) - 1);
  const int Last = Down ? Lines - 1 : 0;
  // A file shown as mapped is searched in its bytes, many lines at a time;
  // each line a hit falls in is then tested as the line search tests it.
  const TMappedText* Mapped = Utf8 ? nullptr : TMappedLinesAccess::MappedLines(Rows);
  if (!Mapped)
    Hit.Line = FindFirstLine(First, Last, Down, Holds, Control);
  else if (Rows.HeadingRowSpacing() == 0)
    Hit.Line = FindMappedLine(*Mapped, First, Last, Down, Finder, Holds, Control);
  else
    Hit.Line = FindMappedRow(Rows, *Mapped, First, Down, Finder, Control);
  if (Hit.Line >= 0) Hit.Pos = Find(Hit.Line, Hit.Length);
  return Hit;
}

// A search under way: its job (destroyed, it stops the worker and waits for
// it), the timer that reads its progress, and the view's column at its start.
struct TBackgroundSearch::TRun {
  jobs::TJob Job;
  QTimer ProgressTimer;
  int Column = 0;
  int LastPercent = -1;
};

TBackgroundSearch::TBackgroundSearch(jobs::TPoster Poster, TListener Listener)
    : FPoster(std::move(Poster)), FListener(std::move(Listener)) {}

TBackgroundSearch::~TBackgroundSearch() {
  End();
}

void TBackgroundSearch::Start(TDocument* Document, int Column, TFind Find) {
  Cancel();
  FJob = std::make_unique<TRun>();
  TRun& Run = *FJob;
  Run.Job.SetPoster(FPoster);
  Run.Column = Column;
  Run.ProgressTimer.setInterval(kSearchProgressIntervalMs);
  QObject::connect(&Run.ProgressTimer, &QTimer::timeout, &Run.ProgressTimer,
                   [this] { ReportProgress(); });
  Run.ProgressTimer.start();
  const auto PostEnd = [this] {
    // Through the job, which a newer search or a cancel makes drop it.
    FJob->Job.Post(FJob->Job.Generation(), [this] { Finish(TTextHit{}); });
  };
  if (!Document) return PostEnd();
  // The worker reads the line list, which every change of the document keeps
  // unchanged until the worker has stopped; lines a background index finds
  // meanwhile wait.
  Document->HoldLines();
  FHolding = Document;
  try {
    Run.Job.Start([this, Find = std::move(Find)](const jobs::TJobRun& Worker) {
      if (const auto Hook = testhooks::SearchWorkerStarts.load()) Hook(Worker.Control());
      TTextHit Hit;
      try {
        Hit = Find(Worker.Control());
      } catch (...) {
        // What the search raises reaches no caller here: it is logged, and the
        // search ends as one that found nothing.
        qCWarning(ErrorCategory(TErrorArea::Loading))
            << "search failed:" << CurrentExceptionText().c_str();
        Hit = TTextHit{};
      }
      if (!Worker.Stopped()) Worker.Post([this, Hit] { Finish(Hit); });
    });
  } catch (...) {
    qCWarning(ErrorCategory(TErrorArea::Loading))
        << "search not started:" << CurrentExceptionText().c_str();
    PostEnd();
  }
}

void TBackgroundSearch::Cancel() {
  if (!FJob) return;
  FJob.reset();
  if (FListener.Cancelled) FListener.Cancelled();
  End();
}

void TBackgroundSearch::Drop() {
  End();
}

void TBackgroundSearch::End() {
  FJob.reset();
  if (!FHolding) return;
  TDocument* Document = FHolding;
  FHolding = nullptr;
  // Lines the index found meanwhile come in now.
  Document->ReleaseLines();
}

void TBackgroundSearch::Finish(const TTextHit& Hit) {
  const int Column = FJob->Column;
  End();  // the worker has sent its hit: it is ending, and is waited for
  if (FListener.Finished) FListener.Finished(Hit, Column);
}

void TBackgroundSearch::ReportProgress() {
  if (!FJob) return;
  const int Percent = FJob->Job.Control().Percent();
  if (Percent == FJob->LastPercent) return;
  FJob->LastPercent = Percent;
  if (FListener.Progress) FListener.Progress(Percent);
}

}  // namespace chromapane
