// SPDX-License-Identifier: MIT
// What a view keeps while it wraps lines: the rows found, what they were found
// for, where the top stands, and the cells of the huge lines it shows.
#pragma once

#include <array>
#include <cstdint>

#include "cells.h"
#include "escape.h"
#include "terminal.h"
#include "wraplayout.h"

namespace chromapane {

// What the rows of the lines depend on; when any of it changes they are broken again.
struct TWrapKey {
  std::uint64_t Version = 0;
  int Count = 0;
  int Width = 0;
  int Mode = 0;
  bool Utf8 = false;
  bool Controls = false;
  friend bool operator==(const TWrapKey&, const TWrapKey&) = default;
};

/// A view's wrap layout, what it was made for and where the view's top stands in it.
struct TWrapState {
  TWrapLayout Layout;
  TWrapKey Key;
  bool Known = false;
  int TopCell = 0;  // the first cell of the top row: what stays at the top on a resize
  TWrapPos LastTop;     // the last place a full screen starts at
  int LastTopRows = -1;  // the screen height LastTop was found for
  // The cells of the last few huge lines read, with the reading states before
  // and after them: a resize, a move or a paint of a line of many megabytes
  // then reads it once, not on every paint.
  struct TCachedLine {
    int Line = -1;
    TWrapKey Key;
    TColourState ClassicIn, ClassicOut;
    TTermState TermIn, TermOut;
    TCellRow Cells;
  };
  static constexpr std::size_t kCachedLineBytes = 1 << 20;
  std::array<TCachedLine, 2> Cached;
  std::size_t NextCached = 0;
};

}  // namespace chromapane
