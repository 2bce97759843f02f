// SPDX-License-Identifier: MIT
// The rows of a word-wrapped view: where the view stands (a line and a row of
// it), moving by rows, and the rows a screen shows. Only the lines the moves
// and the screen reach are broken into rows, so a huge document costs what
// its visible part costs.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace chromapane {

/// A place in a wrapped view: list line Line, its row Row (from 0).
struct TWrapPos {
  int Line = 0;
  int Row = 0;
  friend bool operator==(const TWrapPos& A, const TWrapPos& B) {
    return A.Line == B.Line && A.Row == B.Row;
  }
  friend bool operator<(const TWrapPos& A, const TWrapPos& B) {
    return A.Line != B.Line ? A.Line < B.Line : A.Row < B.Row;
  }
};

/// The End of a line's last row: the row goes on to the line's end.
constexpr int kRowToEnd = 0x7fffffff;

/// One row on the screen: cells [First, End) of list line Line, its row Row.
struct TScreenRow {
  int Line = 0;
  int Row = 0;
  int First = 0;
  int End = 0;
};

/// Row starts of lines at one width, found on demand and remembered until
/// Reset (the lines, the mode or the width changed).
class TWrapLayout {
 public:
  /// The start of every row of list line Line at the current width (0 first).
  using TRowStartsOf = std::function<std::vector<int>(int Line)>;

  /// Takes the function that breaks a line, and forgets every line broken so far.
  void Reset(TRowStartsOf RowStartsOf, int LineCount);
  /// The number of list lines.
  int LineCount() const { return FLineCount; }
  /// The starts of line Line's rows (at least one, 0).
  const std::vector<int>& StartsOf(int Line);
  /// How many rows line Line takes.
  int RowCount(int Line) { return int(StartsOf(Line).size()); }
  /// The row of line Line that holds cell Cell.
  int RowOfCell(int Line, int Cell);
  /// Pos moved by Rows rows (back when negative), stopped at the first row
  /// and at the last.
  TWrapPos Moved(TWrapPos Pos, long long Rows);
  /// The last place a screen of PageRows rows can start at and still be full;
  /// the first row when the whole document fits.
  TWrapPos LastTop(int PageRows);
  /// The rows a screen of PageRows rows shows from Top.
  std::vector<TScreenRow> ScreenRows(TWrapPos Top, int PageRows);
  /// Pos inside the document: its line and row clamped.
  TWrapPos Clamped(TWrapPos Pos);

 private:
  // Lines broken at once are few (a screen and a move); a long jump around a
  // huge document would otherwise keep every line it passed.
  static constexpr std::size_t kMaxRemembered = 4096;

  TRowStartsOf FRowStartsOf;
  int FLineCount = 0;
  std::unordered_map<int, std::vector<int>> FStarts;
};

}  // namespace chromapane
