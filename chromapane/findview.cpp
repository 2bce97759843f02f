// SPDX-License-Identifier: MIT
// Find in the view: the highlight of every visible match, find next and
// previous, and the count of all matches on a worker thread.
#include <algorithm>

#include "chromapane_p.h"

namespace chromapane {

chromapane::TRowReading TChromapanePrivate::RowReading() const {
  chromapane::TRowReading Reading;
  Reading.Terminal = FEscapeMode == emTerminal;
  Reading.Options = TerminalOptions();
  return Reading;
}

void TChromapanePrivate::SetFindHighlight(const TFindQuery& Query) {
  if (Query == FFindQuery) return;
  FFindQuery = Query;
  RestartOverview();
  Repaint();
}

bool TChromapanePrivate::FindNext(const TFindQuery& Query, bool Down) {
  if (!Constructed()) return false;
  const TFinder Finder(Query, RowReading());
  const chromapane::TTextPos From = Down ? FSelection.End() : FSelection.Start();
  const TStringList& Lines = *FLines;
  int Line = 0;
  chromapane::TCellSpan Span;
  if (!Finder.FindFrom([&Lines](int Index) { return Lines.Strings(Index); }, Lines.Count(), From,
                       Down, Line, Span))
    return false;
  std::vector<chromapane::TCellSpan> Spans;
  Finder.Matches(Lines.Strings(Line), Spans);
  FCurrentMatchLine = Line;
  FCurrentMatchInLine = int(std::find(Spans.begin(), Spans.end(), Span) - Spans.begin());
  FSelectUnit = suCell;
  SetSelection(chromapane::TSelection{{Line, Span.First}, {Line, Span.Last}});
  ScrollToCaret();
  return true;
}

std::int64_t TChromapanePrivate::CurrentMatchNumber() const {
  if (!FTallyValid || FCurrentMatchLine < 0) return 0;
  return FTally.IndexOf(FCurrentMatchLine, FCurrentMatchInLine) + 1;
}

void TChromapanePrivate::StartMatchCount(const TFindQuery& Query) {
  CancelMatchCount();
  FCountQuery = Query;
  FCountWanted = true;
  FTallyValid = false;
  if (!Constructed()) return;
  const int Lines = FLines->Count();
  const TStringList* List = FLines.get();
  // The worker reads the line list, which DocumentChanging keeps unchanged
  // until it has stopped (the destructor too); its reports come back through
  // the counter's posts, which a newer count or a cancel drops.
  FCounter.Start(
      Query, RowReading(), Lines, [List](int Index) { return List->Strings(Index); },
      [this, Lines](int Done, std::int64_t Count) {
        const int Percent = int(std::int64_t(Done) * 100 / std::max(1, Lines));
        emit q->MatchCountProgress(Count, Percent);
      },
      [this](chromapane::TMatchTally Tally) {
        FTally = std::move(Tally);
        FTallyValid = true;
        emit q->MatchCountFinished(FTally.Total);
      });
}

void TChromapanePrivate::CancelMatchCount() {
  FCountWanted = false;
  FCounter.Cancel();
}

bool TChromapanePrivate::PauseMatchCount() {
  const bool Wanted = FCountWanted;
  CancelMatchCount();
  FTallyValid = false;
  return Wanted;
}

void TChromapanePrivate::RecountMatches(bool Paused) {
  if (Paused) StartMatchCount(FCountQuery);
}

}  // namespace chromapane
