// SPDX-License-Identifier: MIT
// The rows of a filtered list with context: each matching line with up to N
// lines before and after it, a separator row between groups that do not touch,
// built as matches come in; and the row nearest to a document line.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace chromapane::query {

/// What a filtered list holds for a separator row instead of a line number.
inline constexpr int kSeparatorRow = -1;
/// The most lines of context around a match.
inline constexpr int kMaxContextLines = 9;

/// Builds the rows of a filtered list from matches that come in ascending
/// order; separator rows only come with context.
class TContextRows {
 public:
  /// Rows with Context lines (clamped to 0..kMaxContextLines) around each match.
  explicit TContextRows(int Context = 0) : FContext(std::clamp(Context, 0, kMaxContextLines)) {}

  /// The lines of context around each match.
  int Context() const { return FContext; }

  /// Appends to Rows the rows that Matches (ascending, after those taken
  /// before) show in a document of LineCount lines; context after the last
  /// match that a grown document now has is appended too.
  void Take(const std::vector<int>& Matches, int LineCount, std::vector<int>& Rows) {
    // First the context that the last match taken lacked while the document was shorter.
    if (FLastMatch >= 0)
      ShowThrough(std::min(FLastMatch + FContext, LineCount - 1), FLastShown + 1, Rows);
    for (const int Match : Matches) {
      const int First = std::max({0, Match - FContext, FLastShown + 1});
      // Without context the rows are the matches alone, as grep lists them.
      if (FContext > 0 && FLastShown >= 0 && First > FLastShown + 1) Rows.push_back(kSeparatorRow);
      FLastMatch = std::max(FLastMatch, Match);
      ShowThrough(std::min(Match + FContext, LineCount - 1), First, Rows);
    }
  }

 private:
  void ShowThrough(int Last, int First, std::vector<int>& Rows) {
    for (int Line = First; Line <= Last; ++Line) Rows.push_back(Line);
    FLastShown = std::max(FLastShown, Last);
  }

  int FContext;
  int FLastShown = -1;
  int FLastMatch = -1;
};

/// The row of Rows (ascending lines with separator rows between) that shows
/// Line, or else the row of the shown line nearest to it (the earlier of two
/// as near); -1 when Rows shows no line.
inline int NearestRowOfLine(const std::vector<int>& Rows, int Line) {
  const int Count = int(Rows.size());
  // A separator sorts as the line after it: the keys ascend.
  const auto Key = [&Rows, Count](int Row) {
    return Rows[std::size_t(Row)] != kSeparatorRow || Row + 1 >= Count ? Rows[std::size_t(Row)]
                                                                       : Rows[std::size_t(Row + 1)];
  };
  int Low = 0;
  int High = Count;  // the first row whose key is at least Line
  while (Low < High) {
    const int Middle = Low + (High - Low) / 2;
    if (Key(Middle) < Line)
      Low = Middle + 1;
    else
      High = Middle;
  }
  int After = Low;
  while (After < Count && Rows[std::size_t(After)] == kSeparatorRow) ++After;
  int Before = Low - 1;
  while (Before >= 0 && Rows[std::size_t(Before)] == kSeparatorRow) --Before;
  if (After >= Count) return Before;
  if (Before < 0) return After;
  return std::abs(Line - Rows[std::size_t(Before)]) <= std::abs(Rows[std::size_t(After)] - Line)
             ? Before
             : After;
}

}  // namespace chromapane::query
