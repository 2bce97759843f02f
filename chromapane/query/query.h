// SPDX-License-Identifier: MIT
// Queries over document lines: one small language for finding, filtering,
// hiding and highlighting lines by their text and by how they are drawn.
//
//   word  "quoted text"     text folded as the search folds it (case, look-alikes)
//   case:"Text"  case:Word  text in exactly this case
//   /regex/  /regex/i       a regular expression over the line's visible text
//   fg:red  bg:blue  fg:#ff8800  fg:default
//                           at least one visible cell drawn in that colour
//   bold  underline  italic  link
//                           at least one visible cell drawn that way
//   a and b, a or b, not a, (a or b) c   (side by side means "and")
//
// A query is parsed once into a tree; a malformed one keeps the place and the
// reason of its first fault and matches no line. Pure code: lines reach it as
// cell rows, colours are resolved with a palette handed in.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cells.h"
#include "palette.h"

namespace chromapane::query {

// Where and why a query could not be read.
struct TQueryError {
  std::size_t Position = 0;  // byte offset in the query's text
  std::string Message;
  bool operator==(const TQueryError&) const = default;
};

// What colours in a line are resolved against: the palette the view draws
// with and the colours of cells that name no colour.
struct TQueryInk {
  const TPalette* Palette = &XtermPalette();
  TColor DefaultForeground = 0xC0C0C0;
  TColor DefaultBackground = 0x000000;
};

class TQueryNode;
class TRegexTerm;

// A parsed query, ready to be matched against line after line. Matching is
// const and may run on several threads at once.
class TQuery {
 public:
  // Reads Text; a malformed query is still a TQuery, with Error() set.
  static TQuery Parse(std::string_view Text);

  TQuery();
  TQuery(TQuery&&) noexcept;
  TQuery& operator=(TQuery&&) noexcept;
  ~TQuery();

  // Whether the query was read without fault.
  bool Valid() const { return FError.Message.empty(); }
  // The first fault, when not Valid().
  const TQueryError& Error() const { return FError; }
  // A query with no terms at all: it matches every line.
  bool Empty() const { return Valid() && !FRoot; }
  // Whether matching reads colours or attributes, not only text.
  bool NeedsRendering() const { return FNeedsRendering; }
  // Whether Row's line matches: false for a malformed query. When a regular
  // expression gives up on a line (too much backtracking), the line does not
  // match and LimitHit, when given, is set.
  bool Matches(const TCellRow& Row, const TQueryInk& Ink, bool* LimitHit = nullptr) const;
  // The parsed tree, for code that evaluates it another way; null when Empty() or not Valid().
  const TQueryNode* Root() const { return FRoot.get(); }

 private:
  std::unique_ptr<TQueryNode> FRoot;
  TQueryError FError;
  bool FNeedsRendering = false;
  friend class TQueryParser;
};

// The characters a row shows, as UTF-8, left to right, combining marks after
// their character: the text that text terms and regular expressions read.
std::string VisibleText(const TCellRow& Row);

}  // namespace chromapane::query
