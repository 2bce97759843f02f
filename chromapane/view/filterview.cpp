// SPDX-License-Identifier: MIT
// A view that shows only the document lines a query matches (with lines of
// context around them when asked): the lines are found by a background job
// that holds the document still while it reads, taken in as they come, and
// looked for again as the document changes; the look may be stopped.
#include <algorithm>

#include "chromapane_p.h"
#include "filterview.h"

namespace chromapane {

namespace {
constexpr int kFullPercent = 100;
// The document's lines scanned on one or two threads.
constexpr int kFilterThreads = 2;
}  // namespace

QString TChromapanePrivate::LineFilter() const {
  return FFilter ? FFilter->Text : QString();
}

bool TChromapanePrivate::Filtering() const {
  return FFilter && FFilter->Job && FFilter->Holding;
}

bool TChromapanePrivate::FilterStopped() const {
  return FFilter && FFilter->Stopped;
}

int TChromapanePrivate::DocumentLineOfListRow(int Row) const {
  if (!FLines || Row < 0 || Row >= FLines->Count()) return -1;
  if (FFilter) return FLines->SourceLineOfRow(Row);
  if (!FShowPages) return Row;
  const int Line = DocumentLineOfRow(Row);
  return Line >= 0 && RowOfDocumentLine(Line) == Row ? Line : -1;
}

int TChromapanePrivate::ListRowOfDocumentLine(int Line) const {
  if (!FLines) return -1;
  if (FFilter) return query::NearestRowOfLine(*FFilter->Lines, Line);
  const int Lines = DocumentLineCount();
  if (Lines == 0) return -1;
  Line = std::clamp(Line, 0, Lines - 1);
  return FShowPages ? RowOfDocumentLine(Line) : Line;
}

void TChromapanePrivate::SetFilterContext(int Lines) {
  Lines = std::clamp(Lines, 0, query::kMaxContextLines);
  if (Lines == FFilterContext) return;
  FFilterContext = Lines;
  if (FFilter && Constructed()) RestartFilter();
}

void TChromapanePrivate::StopLineFilter() {
  if (!Filtering()) return;
  FFilter->Job->Cancel();  // what it found stays, and is taken in
  TakeFoundLines();
  StopFilter();
  // Nothing looks on: neither the timer nor the document's growth.
  FFilter->Job.reset();
  FFilter->Stopped = true;
  emit q->FilterCancelled(qint64(FFilter->Lines->size()));
}

void TChromapanePrivate::SetLineFilter(const QString& Query) {
  if (!Constructed()) return;
  if (Query.trimmed().isEmpty()) {
    if (!FFilter) return;
    StopFilter();
    FFilter.reset();
    DocumentChanging();
    FLines->ShowLinesOf(FDocument->SharedLines());
    FLines->NotePhrase(PageMarkerPrefix);
    FMaxLineLength = MeasureLongestLine();
    if (FShowPages)
      InsertPageMarkers();
    else
      ShowFromTopLeft();
    return;
  }
  if (!FFilter) {
    FFilter = std::make_unique<TLineFilter>();
    FFilter->Timer.setInterval(TLineFilter::kTakeIntervalMs);
    QObject::connect(&FFilter->Timer, &QTimer::timeout, q, [this] { TakeFilterResults(); });
  }
  FFilter->Text = Query;
  RestartFilter();
}

query::TFilterReading TChromapanePrivate::FilterReading() const {
  query::TFilterReading Reading;
  Reading.Terminal = FEscapeMode == emTerminal;
  Reading.Options = TerminalOptions();
  Reading.ClassicDefaults = TColourDefaults{FFont->Color(), FColor};
  Reading.ClassicStart = TColourState{FFont->Color(), FColor, false};
  Reading.Ink.Palette = &FPalette;
  Reading.Ink.DefaultForeground = DefaultForeground();
  Reading.Ink.DefaultBackground = ColorToRGB(FColor);
  return Reading;
}

void TChromapanePrivate::RestartFilter() {
  StopFilter();
  DocumentChanging();
  FFilter->RestartAfterGrowth = false;
  FFilter->Stopped = false;
  FFilter->LastPercent = -1;
  FFilter->Matches = 0;
  FFilter->Lines = std::make_shared<std::vector<int>>();
  FFilter->Rows = query::TContextRows(FFilterContext);
  FFilter->Matched.clear();
  FLines->ShowSomeLinesOf(FDocument->SharedLines(), FFilter->Lines);
  FMaxLineLength = 0;
  ShowFromTopLeft();
  const std::string Text = FFilter->Text.toStdString();
  query::TQuery Query = query::TQuery::Parse(Text);
  if (!Query.Valid()) {
    emit q->FilterFailed(QString::fromStdString(Query.Error().Message) +
                         QStringLiteral(" (at character %1)").arg(Query.Error().Position + 1));
    return;
  }
  FFilter->Job = std::make_unique<query::TFilterJob>(*FDocument->Lines(), std::move(Query),
                                                     FilterReading(), ++FFilter->Generation);
  StartFilterJob(0);
  UniteMarkedLines();
}

void TChromapanePrivate::StartFilterJob(int First) {
  // The job reads the document's lines: they stay as they are until it ends.
  FDocument->HoldLines();
  FFilter->Holding = true;
  const int End = FDocument->LineCount();
  if (First == 0)
    FFilter->Job->Start(0, End, kFilterThreads);
  else
    FFilter->Job->Extend(End);
  FFilter->Timer.start();
}

void TChromapanePrivate::TakeFoundLines() {
  std::vector<int> Found;
  FFilter->Job->TakeNew(Found);
  FFilter->Matches += std::int64_t(Found.size());
  FFilter->Matched.insert(FFilter->Matched.end(), Found.begin(), Found.end());
  // With marks, the rows are made again from the matches and the marks together.
  if (!FDocument->Marks().Empty()) {
    if (!Found.empty()) UniteMarkedLines();
    return;
  }
  // Rows with context ask for the lines around the matches (and the lines
  // after the last one that a grown document now has).
  std::vector<int> NewRows;
  FFilter->Rows.Take(Found, FDocument->LineCount(), NewRows);
  if (NewRows.empty()) return;
  // Rows come at the end of the list: what reads it stops, and counts or
  // copies on after.
  CancelSearch();
  FCopier.Pause();
  const bool Recount = PauseMatchCount();
  std::vector<int>& Lines = *FFilter->Lines;
  const int FirstRow = int(Lines.size());
  Lines.insert(Lines.end(), NewRows.begin(), NewRows.end());
  FLines->ShownLinesChanged();
  for (int Row = FirstRow; Row < FLines->Count(); ++Row)
    FMaxLineLength = std::max<int>(
        FMaxLineLength, int(std::min<std::size_t>(FLines->Strings(Row).size(), INT32_MAX)));
  UpdateLayout();
  Repaint();
  RecountMatches(Recount);
  FCopier.Resume();
}

void TChromapanePrivate::TakeFilterResults() {
  if (!FFilter || !FFilter->Job) return;
  query::TFilterJob& Job = *FFilter->Job;
  const bool Ended = Job.Finished();  // before taking, so that nothing found is left behind
  TakeFoundLines();
  const std::int64_t Wanted = std::max<std::int64_t>(1, Job.LinesWanted());
  const int Percent =
      int(std::min<std::int64_t>(Job.LinesDone() * kFullPercent / Wanted, kFullPercent));
  if (Percent != FFilter->LastPercent) {
    FFilter->LastPercent = Percent;
    emit q->FilterProgress(Percent);
  }
  if (!Ended) return;
  emit q->FilterFinished(qint64(FFilter->Matches));
  StopFilter();  // lines the document held back meanwhile come in, and are looked at
}

void TChromapanePrivate::StopFilter() {
  if (!FFilter) return;
  FFilter->Timer.stop();
  if (FFilter->Job && !FFilter->Job->Finished()) FFilter->Job->Cancel();
  if (!FFilter->Holding) return;
  FFilter->Holding = false;
  FDocument->ReleaseLines();
}

}  // namespace chromapane
