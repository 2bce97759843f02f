// SPDX-License-Identifier: MIT
// Word wrap of one line's cells.
#include "wraprows.h"

#include <algorithm>
#include <string_view>

namespace chromapane {

namespace {
// A break falls only in a row's last third: earlier, the row would be left
// too short, and it is cut at the edge instead.
constexpr int kBreakZoneDivisor = 3;

// Characters a line may break after: blanks and the punctuation that ends a
// word or a path part, with the ideographic space, comma and full stop.
constexpr std::u32string_view kBreakAfter = U" \t,.;:!?)]}-/\\|&=>+\u3000\u3001\u3002";

bool BreaksAfter(char32_t Ch) {
  return kBreakAfter.find(Ch) != std::u32string_view::npos;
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
  for (int Start = NextRowStart(Row, 0, Width); Start < Cells;
       Start = NextRowStart(Row, Start, Width))
    Starts.push_back(Start);
  return Starts;
}

TCellRow RowSlice(const TCellRow& Row, int First, int End) {
  TCellRow Slice;
  const int Cells = int(Row.Cells.size());
  First = std::clamp(First, 0, Cells);
  End = std::clamp(End, First, Cells);
  Slice.Cells.assign(Row.Cells.begin() + First, Row.Cells.begin() + End);
  Slice.Links = Row.Links;
  for (const TCellMark& Mark : Row.Marks)
    if (int(Mark.Cell) >= First && int(Mark.Cell) < End)
      Slice.Marks.push_back({Mark.Cell - std::uint32_t(First), Mark.Ch});
  return Slice;
}

}  // namespace chromapane
