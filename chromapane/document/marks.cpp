// SPDX-License-Identifier: MIT
// The document's marked lines: a sorted vector kept without repeats.
#include "marks.h"

#include <algorithm>
#include <iterator>

namespace chromapane {

// Lookups are binary searches over one ascending vector, so whatever changes it must leave it
// sorted: Toggle inserts at the lower bound, Assign sorts what it is given, and Remap goes through
// Assign before Truncate.
bool TLineMarks::Contains(int Line) const {
  return std::binary_search(FLines.begin(), FLines.end(), Line);
}

bool TLineMarks::Toggle(int Line) {
  if (Line < 0) return false;
  const auto At = std::lower_bound(FLines.begin(), FLines.end(), Line);
  if (At != FLines.end() && *At == Line) {
    FLines.erase(At);
    return false;
  }
  FLines.insert(At, Line);
  return true;
}

void TLineMarks::Add(int Line) {
  if (!Contains(Line)) Toggle(Line);
}

void TLineMarks::Assign(std::vector<int> Lines) {
  std::erase_if(Lines, [](int Line) { return Line < 0; });
  std::sort(Lines.begin(), Lines.end());
  Lines.erase(std::unique(Lines.begin(), Lines.end()), Lines.end());
  FLines = std::move(Lines);
}

// With marks 3 and 8, Next(3) gives 8, as upper_bound steps past a mark equal to From, and Next(8)
// wraps to 3.
int TLineMarks::Next(int From) const {
  if (FLines.empty()) return -1;
  const auto At = std::upper_bound(FLines.begin(), FLines.end(), From);
  return At != FLines.end() ? *At : FLines.front();
}

int TLineMarks::Previous(int From) const {
  if (FLines.empty()) return -1;
  const auto At = std::lower_bound(FLines.begin(), FLines.end(), From);
  return At != FLines.begin() ? *std::prev(At) : FLines.back();
}

void TLineMarks::Truncate(int LineCount) {
  FLines.erase(std::lower_bound(FLines.begin(), FLines.end(), LineCount), FLines.end());
}

void TLineMarks::Remap(const std::function<int(int)>& Map, int LineCount) {
  std::vector<int> Moved;
  Moved.reserve(FLines.size());
  for (const int Line : FLines) Moved.push_back(Map(Line));
  // Map may send two marks to one line, change their order or return -1; Assign settles all three,
  // and Truncate's binary search needs that order.
  Assign(std::move(Moved));
  Truncate(LineCount);
}

std::vector<int> MergeLines(const std::vector<int>& A, const std::vector<int>& B) {
  std::vector<int> Union;
  Union.reserve(A.size() + B.size());
  // Both lists must be sorted already, and a line repeated within one list would stay repeated in
  // the union.
  std::set_union(A.begin(), A.end(), B.begin(), B.end(), std::back_inserter(Union));
  return Union;
}

}  // namespace chromapane
