// SPDX-License-Identifier: MIT
// Marked lines in a view: toggling, going from mark to mark, the mark in the
// gutter, and the marked lines a filtered view lists with its matches.
#include <algorithm>

#include "chromapane_p.h"
#include "filterview.h"

namespace chromapane {

namespace {
// A mark is a bar this wide, centred in the gutter's last cell (the space
// between the numbers and the text), as high as the row less a pixel above and below.
constexpr int kMarkBarWidth = 3;
constexpr int kMarkBarInset = 1;
}  // namespace

void TChromapanePrivate::ToggleMark(int DocumentLine) {
  if (Constructed()) FDocument->ToggleMark(DocumentLine);
}

bool TChromapanePrivate::IsMarked(int DocumentLine) const {
  return FDocument && FDocument->Marks().Contains(DocumentLine);
}

std::vector<int> TChromapanePrivate::MarkedLines() const {
  return FDocument ? FDocument->Marks().Lines() : std::vector<int>();
}

bool TChromapanePrivate::NextMark() {
  return GoToMark(true);
}

bool TChromapanePrivate::PreviousMark() {
  return GoToMark(false);
}

bool TChromapanePrivate::GoToMark(bool Down) {
  if (!Constructed() || FLines->Count() == 0) return false;
  const TLineMarks& Marks = FDocument->Marks();
  const int Top = DocumentLineOfListRow(FTopLine);
  const int Bottom = DocumentLineOfListRow(std::min(FTopLine + FPageLines, FLines->Count()) - 1);
  // From the mark gone to last while it is in view, else from the top line
  // (a mark on it counts as the next).
  const bool LastInView = FLastMark >= Top && FLastMark <= Bottom && Marks.Contains(FLastMark);
  const int From = LastInView ? FLastMark : Down ? Top - 1 : Top;
  const int Line = Down ? Marks.Next(From) : Marks.Previous(From);
  if (Line < 0) return false;
  FLastMark = Line;
  ShowDocumentLine(Line);
  return true;
}

void TChromapanePrivate::PaintMark(TCanvas* Canvas, int Line, int Width, int Y) {
  if (!FDocument->Marks().Contains(Line)) return;
  const int Border = FBorderStyle == bsSingle ? 1 : 0;
  const int Left = Border + Width - FCharWidth + (FCharWidth - kMarkBarWidth) / 2;
  Canvas->Brush()->Style = bsSolid;
  Canvas->Brush()->Color = MarkColor;
  Canvas->FillRect(
      TRect{Left, Y + kMarkBarInset, Left + kMarkBarWidth, Y + FLineHeight - kMarkBarInset});
  Canvas->Brush()->Style = bsClear;
}

bool TChromapanePrivate::ClickGutter(int X, int Y) {
  const int Border = FBorderStyle == bsSingle ? 1 : 0;
  if (GutterWidth() == 0 || X >= Border + GutterWidth()) return false;
  const int Row = LineAt(Y);
  if (Row >= 0) ToggleMark(DocumentLineOfListRow(Row));
  return true;
}

void TChromapanePrivate::DocumentMarksChanged() {
  UniteMarkedLines();
  UpdateOverviewStrip();
  Repaint();
  emit q->MarksChanged();
}

void TChromapanePrivate::UniteMarkedLines() {
  if (!FFilter || !FFilter->Job) return;
  const std::vector<int>& Marked = FDocument->Marks().Lines();
  const auto End = std::lower_bound(Marked.begin(), Marked.end(), FDocument->LineCount());
  // The marked lines are listed as matches are, with their lines of context.
  query::TContextRows Rows(FFilterContext);
  std::vector<int> Shown;
  Rows.Take(MergeLines(FFilter->Matched, std::vector<int>(Marked.begin(), End)),
            FDocument->LineCount(), Shown);
  FFilter->Rows = Rows;
  if (Shown == *FFilter->Lines) return;
  // Rows come and go in the middle of the list: what reads it stops, and counts again after.
  CancelSearch();
  FCopier.Pause();
  const bool Recount = PauseMatchCount();
  *FFilter->Lines = std::move(Shown);
  FLines->ShownLinesChanged();
  for (const int Line : *FFilter->Lines) {
    if (Line == query::kSeparatorRow) continue;
    const std::size_t Length = FDocument->Lines()->Strings(Line).size();
    FMaxLineLength = std::max<int>(FMaxLineLength, int(std::min<std::size_t>(Length, INT32_MAX)));
  }
  UpdateLayout();
  Repaint();
  RecountMatches(Recount);
  FCopier.Resume();
}

}  // namespace chromapane
