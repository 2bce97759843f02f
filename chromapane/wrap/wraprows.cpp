// SPDX-License-Identifier: MIT
// Word wrap of one line's cells.
#include "wraprows.h"

#include <algorithm>

namespace chromapane {

namespace {
// A break falls only in a row's last third: earlier, the row would be left
// too short, and it is cut at the edge instead.
constexpr int kBreakZoneDivisor = 3;

// Characters a line may break after.
bool BreaksAfter(char32_t Ch) {
  switch (Ch) {
    case U' ': case U'\t': case U',': case U'.': case U';': case U':': case U'!': case U'?':
    case U')': case U']': case U'}': case U'-': case U'/': case U'\\': case U'|': case U'&':
    case U'=': case U'>': case U'+':
    case U'\u3000': case U'\u3001': case U'\u3002':  // ideographic space, comma, full stop
      return true;
    default:
      return false;
  }
}
}  // namespace

int NextRowStart(const TCellRow& Row, int Start, int Width) {
  const int Cells = int(Row.Cells.size());
  Width = std::max(1, Width);
  if (Cells - Start <= Width) return Cells;
  int Edge = Start + Width;
  // The edge falls inside a wide character: it moves to the next row whole,
  // unless it is all the row holds.
  if (Row.Cells[std::size_t(Edge)].Width == 0) Edge = Edge - 1 > Start ? Edge - 1 : Edge + 1;
  const int ZoneStart = Start + std::max(1, Width - Width / kBreakZoneDivisor);
  for (int Cell = Edge - 1; Cell >= ZoneStart - 1 && Cell > Start; --Cell) {
    const TCell& Candidate = Row.Cells[std::size_t(Cell)];
    if (Candidate.Width == 0 || !BreaksAfter(Candidate.Ch)) continue;
    // After a wide mark such as the ideographic comma: after both its cells.
    const int After = Cell + std::max<int>(1, Candidate.Width);
    if (After <= Edge) return After;
  }
  return Edge;
}

std::vector<int> RowStarts(const TCellRow& Row, int Width) {
  std::vector<int> Starts{0};
  const int Cells = int(Row.Cells.size());
  for (int Start = NextRowStart(Row, 0, Width); Start < Cells; Start = NextRowStart(Row, Start, Width))
    Starts.push_back(Start);
  return Starts;
}

}  // namespace chromapane
