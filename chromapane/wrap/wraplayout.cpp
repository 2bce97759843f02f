// SPDX-License-Identifier: MIT
// The rows of a word-wrapped view.
#include "wraplayout.h"

#include <algorithm>

namespace chromapane {

void TWrapLayout::Reset(TRowStartsOf RowStartsOf, int LineCount) {
  FRowStartsOf = std::move(RowStartsOf);
  FLineCount = std::max(0, LineCount);
  FStarts.clear();
}

const std::vector<int>& TWrapLayout::StartsOf(int Line) {
  auto Found = FStarts.find(Line);
  if (Found != FStarts.end()) return Found->second;
  // Emptying the map invalidates every reference handed out earlier, so a caller must be done with
  // one line's starts before asking for another's.
  if (FStarts.size() >= kMaxRemembered) FStarts.clear();
  std::vector<int> Starts = FRowStartsOf ? FRowStartsOf(Line) : std::vector<int>{};
  // Every line thus has at least one row, which keeps the upper bound in Clamped from falling
  // below 0.
  if (Starts.empty()) Starts.push_back(0);
  return FStarts.emplace(Line, std::move(Starts)).first->second;
}

int TWrapLayout::RowOfCell(int Line, int Cell) {
  const std::vector<int>& Starts = StartsOf(Line);
  // The first start past Cell lies one row too far: with starts 0, 10 and 18, cell 10 gives index
  // 2, hence row 1.
  const auto After = std::upper_bound(Starts.begin(), Starts.end(), Cell);
  return std::max(0, int(After - Starts.begin()) - 1);
}

TWrapPos TWrapLayout::Clamped(TWrapPos Pos) {
  if (FLineCount == 0) return {};
  Pos.Line = std::clamp(Pos.Line, 0, FLineCount - 1);
  // The row's limit depends on the line, so the line is clamped first.
  Pos.Row = std::clamp(Pos.Row, 0, RowCount(Pos.Line) - 1);
  return Pos;
}

TWrapPos TWrapLayout::Moved(TWrapPos Pos, long long Rows) {
  if (FLineCount == 0) return {};
  Pos = Clamped(Pos);
  while (Rows > 0) {
    const int Left = RowCount(Pos.Line) - 1 - Pos.Row;
    if (Rows <= Left) return {Pos.Line, Pos.Row + int(Rows)};
    if (Pos.Line == FLineCount - 1) return {Pos.Line, Pos.Row + Left};
    // The extra one is the step onto the next line: 4 rows down from row 1 of 3 spends 2, leaving
    // 2.
    Rows -= Left + 1;
    Pos = {Pos.Line + 1, 0};
  }
  while (Rows < 0) {
    if (-Rows <= Pos.Row) return {Pos.Line, Pos.Row + int(Rows)};
    if (Pos.Line == 0) return {0, 0};
    Rows += Pos.Row + 1;
    Pos = {Pos.Line - 1, RowCount(Pos.Line - 1) - 1};
  }
  return Pos;
}

TWrapPos TWrapLayout::LastTop(int PageRows) {
  if (FLineCount == 0) return {};
  const TWrapPos Last{FLineCount - 1, RowCount(FLineCount - 1) - 1};
  // The last row is itself on the page, so 10 rows go back 9.
  return Moved(Last, -(std::max(1, PageRows) - 1));
}

std::vector<TScreenRow> TWrapLayout::ScreenRows(TWrapPos Top, int PageRows) {
  std::vector<TScreenRow> Rows;
  if (FLineCount == 0 || PageRows <= 0) return Rows;
  Top = Clamped(Top);
  for (int Line = Top.Line; Line < FLineCount && int(Rows.size()) < PageRows; ++Line) {
    const std::vector<int>& Starts = StartsOf(Line);
    // Only the top line can start part way through its rows.
    for (int Row = Line == Top.Line ? Top.Row : 0;
         Row < int(Starts.size()) && int(Rows.size()) < PageRows; ++Row) {
      const int End = Row + 1 < int(Starts.size()) ? Starts[std::size_t(Row) + 1] : kRowToEnd;
      Rows.push_back({Line, Row, Starts[std::size_t(Row)], End});
    }
  }
  return Rows;
}

}  // namespace chromapane
