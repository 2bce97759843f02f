// SPDX-License-Identifier: MIT
#include "geometry.h"

#include <algorithm>
#include <climits>

#include "keytable.h"

namespace chromapane {

// Both sizes are at least 1 because Measure divides by them.
void TViewGeometry::SetCellSize(int AverageCharWidth, int LineHeight) {
  FCharWidth = std::max(1, AverageCharWidth);
  FLineHeight = std::max(1, LineHeight);
}

void TViewGeometry::Measure(const TGridSpace& Space) {
  // Partly visible cells do not count: 805 pixels at 8 per cell make 100 columns.
  FPageCols = Space.ClientWidth / FCharWidth;
  FPageLines = Space.ClientHeight / FLineHeight;
  FDrawLines = FPageLines;
  const std::int64_t Range =
      std::int64_t(Space.LongestLine) * kHorizontalRangeNumerator / kHorizontalRangeDenominator;
  // A line of billions of cells still leaves a range the scroll bar can hold.
  FMaxLeftCol = int(std::clamp<std::int64_t>(Range - FPageCols, 0, INT_MAX - 1));
  FMaxTopLine = std::max(0, Space.Rows - FPageLines);
  // A border adds one step each way; the clamp above stops at INT_MAX - 1, so the column limit
  // cannot overflow here.
  if (Space.Bordered) {
    ++FMaxLeftCol;
    ++FMaxTopLine;
  }
}

// The inner max keeps the upper bound from falling below 0, which std::clamp requires.
TGridPos TViewGeometry::Clamped(int Column, int Line) const {
  return {std::clamp(Column, 0, std::max(0, FMaxLeftCol)),
          std::clamp(Line, 0, std::max(0, FMaxTopLine))};
}

TGridPos TViewGeometry::Scrolled(int Bar, int Code, int ThumbPos) const {
  int Column = FLeftCol;
  int Line = FTopLine;
  if (Bar == SB_HORZ) Column = NewScrollPos(Code, ThumbPos, FLeftCol, FPageCols, FMaxLeftCol);
  if (Bar == SB_VERT) Line = NewScrollPos(Code, ThumbPos, FTopLine, FPageLines, FMaxTopLine);
  return Clamped(Column, Line);
}

TGridPos TViewGeometry::ShowingCaret(TTextPos Caret) const {
  int Line = FTopLine;
  int Column = FLeftCol;
  if (Caret.Line < FTopLine) Line = Caret.Line;
  if (Caret.Line >= FTopLine + FPageLines) Line = Caret.Line - FPageLines + 1;
  // kLineEnd marks the end of a whole-line selection, not a real column, so the view does not move
  // sideways for it.
  if (Caret.Column != kLineEnd) {
    if (Caret.Column < FLeftCol) Column = Caret.Column;
    if (Caret.Column > FLeftCol + FPageCols) Column = Caret.Column - FPageCols;
  }
  return Clamped(Column, Line);
}

}  // namespace chromapane
