// SPDX-License-Identifier: MIT
// A view's highlighter rules, parsed, with the rule each document line drew
// with remembered until the lines or the way they are drawn change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "highlight.h"
#include "query/bytefilter.h"
#include "query/query.h"

namespace chromapane {

// What the remembered rules were found under: they are found again when it changes.
struct THighlighterDrawing {
  std::uint64_t Version = 0;
  bool Terminal = false;
  bool Utf8 = false;
  TColor Foreground = 0;
  TColor Background = 0;
  std::string Palette;
  bool operator==(const THighlighterDrawing&) const = default;
};

struct THighlighter {
  // Past this many lines remembered, the memory starts again empty: a huge
  // document scrolled through keeps only about a screenful's worth of pages.
  static constexpr std::size_t kMaxRemembered = 1 << 16;

  THighlightSet Set;
  std::vector<query::TQuery> Queries;  // one per rule; a malformed one matches nothing
  // The same, decided on a classic line's bytes where they can be (made for
  // the encoding Drawing names).
  std::vector<std::unique_ptr<query::TByteFilter>> ByteQueries;
  std::string Buffer;  // a line's visible bytes, when its colour sequences are taken out
  THighlighterDrawing Drawing;
  std::unordered_map<int, int> RuleOfLine;  // document line -> rule index, -1 for none
};

}  // namespace chromapane
