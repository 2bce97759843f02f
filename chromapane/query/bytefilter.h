// SPDX-License-Identifier: MIT
// Deciding a query on a line's stored bytes, without building its cells, when
// the line is plain: every byte shows as one character of its own, so the
// text the query reads is the bytes decoded. Rendering terms, and lines that
// are not plain, are left undecided for the cells to settle.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "query.h"
#include "rawsearch.h"

namespace chromapane::query {

/// What the bytes tell about a line: it matches, it does not, or only its cells can tell.
enum class TByteVerdict : std::uint8_t { No, Yes, Unknown };

/// The length of the colour sequence (ESC [ digits and semicolons, the first
/// a digit, then m) at the front of Rest, or 0 when none is there.
std::size_t ColourSequenceLength(std::string_view Rest);

/// A query made ready to be decided on the bytes of plain lines.
class TByteFilter {
 public:
  /// Prepares Query (kept by reference) for lines in UTF-8 or code page 1251.
  TByteFilter(const TQuery& Query, bool Utf8);
  ~TByteFilter();
  TByteFilter(const TByteFilter&) = delete;
  TByteFilter& operator=(const TByteFilter&) = delete;

  /// Whether every byte of Line shows as one character of its own, whatever
  /// the state before it: no escape, no control, nothing wide or combining.
  bool Plain(std::string_view Line) const;
  /// The text Line shows when it is plain once its colour sequences (ESC [
  /// digits and semicolons m) are taken out: Line itself, or those bytes
  /// copied to Buffer; false when only the cells can tell.
  bool VisibleBytes(std::string_view Line, std::string& Buffer, std::string_view& Visible) const;
  /// The verdict on a line that is Plain(); LimitHit is set when a regular
  /// expression gave up on it.
  TByteVerdict Decide(std::string_view PlainLine, bool& LimitHit) const;

  struct TNode;

 private:
  std::unique_ptr<TNode> Prepare(const TQueryNode& Node) const;
  TByteVerdict Evaluate(const TNode& Node, std::string_view Line, std::string& Utf8,
                        bool& LimitHit) const;
  std::string_view VisibleUtf8(std::string_view Line, std::string& Utf8) const;

  bool FUtf8 = false;
  bool FFoldingAgrees = false;  // FoldTable groups the plain bytes as the search folding does
  std::array<bool, 256> FPlain{};
  std::array<char32_t, 256> FChar{};
  std::unique_ptr<TNode> FRoot;
  bool FMatchesAll = false;
};

}  // namespace chromapane::query
