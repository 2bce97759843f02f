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
  FMatchCount.NoteCurrent(Line, int(std::find(Spans.begin(), Spans.end(), Span) - Spans.begin()));
  FDrag.SelectByCells();
  SetSelection(chromapane::TSelection{{Line, Span.First}, {Line, Span.Last}});
  ScrollToCaret();
  return true;
}

std::int64_t TChromapanePrivate::CurrentMatchNumber() const {
  return FMatchCount.CurrentNumber();
}

void TChromapanePrivate::StartMatchCount(const TFindQuery& Query) {
  if (!Constructed()) return FMatchCount.Want(Query);
  // The worker reads the line list, which DocumentChanging keeps unchanged
  // until it has stopped (the destructor too).
  const TStringList* List = FLines.get();
  FMatchCount.Start(Query, RowReading(), List->Count(),
                    [List](int Index) { return List->Strings(Index); });
}

void TChromapanePrivate::CancelMatchCount() {
  FMatchCount.Cancel();
}

bool TChromapanePrivate::PauseMatchCount() {
  return FMatchCount.Pause();
}

void TChromapanePrivate::RecountMatches(bool Paused) {
  if (Paused) StartMatchCount(TFindQuery(FMatchCount.Query()));
}

}  // namespace chromapane
