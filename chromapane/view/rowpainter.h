// SPDX-License-Identifier: MIT
// Painting one row of the view on a canvas: a classic line as coloured runs of
// text, or a row of cells with their colours, attributes and links. What to
// paint and where is the caller's: the painter holds no state of the view.
#pragma once

#include <functional>
#include <string_view>

#include "escape.h"
#include "graphics.h"
#include "ink.h"
#include "rowcells.h"

namespace chromapane {

// Draws Line's coloured runs from X on the row at Y, as the classic escapes
// colour them from State on, and leaves State as the line's end leaves it.
// Ink, when set, adjusts each run's colour. Runs outside the canvas's clip box
// are measured but not drawn, and none is measured past its right edge.
void PaintClassicLine(TCanvas* Canvas, int X, int Y, std::string_view Line, TColourState& State,
                      const TColourDefaults& Defaults, const std::function<TColor(TColor)>& Ink);

// Draws cells [FirstCell, EndCell) of Row from X (where cell 0 stands) on the
// row at Y, Height pixels high: each run of cells alike in colours and
// attributes at once, with its underline, strike-through or link dots.
void PaintCellRow(TCanvas* Canvas, int X, int Y, int Height, const TCellRow& Row, int FirstCell,
                  int EndCell, const TCellInk& Ink);

}  // namespace chromapane
