// SPDX-License-Identifier: MIT
#include "dragselection.h"

#include <algorithm>

namespace chromapane {

// A press counts as the third click by its time since the last double click and its distance from
// FPoint, so the test comes before FPoint is overwritten. With limits of 500 ms and 4 pixels, a
// press 300 ms later, 2 across and 1 down (3 in all), takes the line, whatever Extend says.
TSelection TDragSelection::Press(TTextPos Pos, QPoint At, std::int64_t NowMs, bool Extend,
                                 const TSelection& Current, const TClickLimits& Limits,
                                 const TWordAt& WordAt) {
  const bool Third = NowMs - FLastDoubleClick <= Limits.DoubleClickMs &&
                     (At - FPoint).manhattanLength() <= Limits.Distance;
  FPoint = At;
  FDragging = true;
  if (Third) {
    FUnit = TUnit::Line;
    FOrigin = TSelection{{Pos.Line, 0}, {Pos.Line, kLineEnd}};
    return FOrigin;
  }
  FUnit = TUnit::Cell;
  return Extended(Pos, Extend, Current, WordAt);
}

TSelection TDragSelection::DoubleClick(QPoint At, std::int64_t NowMs, const TSelection& Word) {
  FLastDoubleClick = NowMs;
  FPoint = At;
  FUnit = TUnit::Word;
  FOrigin = Word;
  FDragging = true;
  return FOrigin;
}

TSelection TDragSelection::Extended(TTextPos Caret, bool Extend, const TSelection& Current,
                                    const TWordAt& WordAt) const {
  TSelection Next = Current;
  Next.Caret = Caret;
  if (!Extend) Next.Anchor = Caret;
  if (!Extend || FUnit == TUnit::Cell) return Next;
  const TSelection Unit =
      FUnit == TUnit::Line ? TSelection{{Caret.Line, 0}, {Caret.Line, kLineEnd}} : WordAt(Caret);
  // The anchor switches ends so that the origin stays selected. With an origin of 5 to 9, dragging
  // to a word at 12 to 15 gives 5 to 15; dragging back to one at 0 to 3 gives 9 to 0.
  const bool Forward = Caret >= FOrigin.Start();
  Next.Anchor = Forward ? FOrigin.Start() : FOrigin.End();
  Next.Caret =
      Forward ? std::max(Unit.End(), FOrigin.End()) : std::min(Unit.Start(), FOrigin.Start());
  return Next;
}

}  // namespace chromapane
