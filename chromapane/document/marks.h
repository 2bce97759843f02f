// SPDX-License-Identifier: MIT
/// @file
/// TLineMarks: the document lines a person marked, as a sorted set.
#pragma once

#include <functional>
#include <vector>

#include "chromapane_export.h"

namespace chromapane {

/// The marked lines of a document (from 0), ascending and without repeats.
/// Next and Previous wrap round the document's ends, as a search that goes on
/// from the other end does: with any mark set, there is always one to go to.
class CHROMAPANE_EXPORT TLineMarks {
 public:
  /// Whether Line is marked.
  bool Contains(int Line) const;
  /// Marks Line, or unmarks it when it was marked; a negative line is ignored.
  /// True when Line is marked afterwards.
  bool Toggle(int Line);
  /// Marks Line (negative: ignored).
  void Add(int Line);
  /// The marked lines, ascending.
  const std::vector<int>& Lines() const { return FLines; }
  /// Replaces the marks by Lines (any order; repeats and negatives dropped).
  void Assign(std::vector<int> Lines);
  /// Whether no line is marked.
  bool Empty() const { return FLines.empty(); }
  /// Unmarks every line.
  void Clear() { FLines.clear(); }
  /// The first mark after From, else the first of all (wrapping); -1 when none.
  int Next(int From) const;
  /// The last mark before From, else the last of all (wrapping); -1 when none.
  int Previous(int From) const;
  /// Drops the marks at LineCount and beyond (the document became shorter).
  void Truncate(int LineCount);
  /// Moves every mark to Map(mark) (the document was read again with other
  /// line breaks), then drops those at LineCount and beyond.
  void Remap(const std::function<int(int)>& Map, int LineCount);

 private:
  std::vector<int> FLines;
};

/// The union of two ascending lists of lines, ascending and without repeats.
CHROMAPANE_EXPORT std::vector<int> MergeLines(const std::vector<int>& A, const std::vector<int>& B);

}  // namespace chromapane
