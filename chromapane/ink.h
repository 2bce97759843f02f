// SPDX-License-Identifier: MIT
// Ink: the colours a cell is drawn in on a given surface (screen or paper),
// from its colour specs and attributes. Pure code.
#pragma once

#include <cstdint>

#include "cells.h"
#include "palette.h"

namespace chromapane {

struct TCellInk {
  const TPalette* Palette = nullptr;
  TColor DefaultForeground = 0;  // the font's colour
  TColor DefaultBackground = 0;  // the view's colour: what reverse video shows as text
  TColor Behind = 0;             // what shows behind default-background cells
  double MinimumContrast = 1;    // 1: colours as they are
  bool Paper = false;            // printing: no fills, every colour readable on white
};

struct TCellColours {
  TColor Foreground = 0;
  TColor Background = 0;
  bool Filled = false;  // the background is painted (not the view's own)
  bool operator==(const TCellColours&) const = default;
};

// How minimum contrast treats a glyph: text is adjusted; graphics (blocks,
// box drawing and the like, whose colour is the picture they draw) keep their
// colours; a blank draws nothing and goes with either.
enum class TContrastClass : std::uint8_t { Text, Graphic, Blank };

// The contrast class of the glyph Ch.
TContrastClass ContrastClassOf(char32_t Ch);

// The colours Cell is drawn in with Ink; minimum contrast leaves graphics alone.
TCellColours ResolveCellColours(const TCell& Cell, const TCellInk& Ink);
// The colours Cell is drawn in with Ink when it stands in a run of class Class:
// minimum contrast adjusts only text.
TCellColours ResolveCellColours(const TCell& Cell, const TCellInk& Ink, TContrastClass Class);

}  // namespace chromapane
