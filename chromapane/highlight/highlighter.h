// SPDX-License-Identifier: MIT
// A view's highlighter rules, parsed, with the rule each document line drew
// with remembered until the lines or the way they are drawn change.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "highlight.h"
#include "query/query.h"

namespace chromapane {

struct THighlighter {
  // Past this many lines remembered, the memory starts again empty: a huge
  // document scrolled through keeps only about a screenful's worth of pages.
  static constexpr std::size_t kMaxRemembered = 1 << 16;

  // What the remembered rules were found under: they are found again when it changes.
  struct TDrawing {
    std::uint64_t Version = 0;
    bool Terminal = false;
    bool Utf8 = false;
    TColor Foreground = 0;
    TColor Background = 0;
    std::string Palette;
    bool operator==(const TDrawing&) const = default;
  };

  THighlightSet Set;
  std::vector<query::TQuery> Queries;  // one per rule; a malformed one matches nothing
  TDrawing Drawing;
  std::unordered_map<int, int> RuleOfLine;  // document line -> rule index, -1 for none
};

}  // namespace chromapane
