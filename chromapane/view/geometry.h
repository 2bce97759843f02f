// SPDX-License-Identifier: MIT
// Where the view stands over its rows and how much of them it shows: the size
// of a cell, the page in cells, the top line and the left column, and how far
// those may go. Pure arithmetic: the control measures the font and the client
// area, and moves the window after a change.
#pragma once

#include <cstdint>

#include "selection.h"

namespace chromapane {

// A place the view may scroll to: its left column and its top line.
struct TGridPos {
  int Column = 0;
  int Line = 0;
  bool operator==(const TGridPos&) const = default;
};

// What the page is laid out over.
struct TGridSpace {
  int ClientWidth = 0;   // pixels
  int ClientHeight = 0;  // pixels
  int LongestLine = 0;   // cells
  int Rows = 0;          // rows the view scrolls over
  bool Bordered = false;
};

class TViewGeometry {
 public:
  // The horizontal range reaches a quarter past the longest line.
  static constexpr int kHorizontalRangeNumerator = 5;
  static constexpr int kHorizontalRangeDenominator = 4;

  // Takes a font's measures; a cell never measures less than one pixel,
  // since the layout divides by both.
  void SetCellSize(int AverageCharWidth, int LineHeight);
  // Lays the page out over Space: the page in whole cells, and the furthest
  // column and line the view may scroll to. A border adds one to each.
  void Measure(const TGridSpace& Space);
  // Column and Line brought within the range the view may scroll over.
  TGridPos Clamped(int Column, int Line) const;
  // Where a scroll bar's or a key's Code moves the view on axis Bar (SB_HORZ
  // or SB_VERT), clamped; ThumbPos serves the thumb's codes.
  TGridPos Scrolled(int Bar, int Code, int ThumbPos) const;
  // The nearest place that shows Caret in the page.
  TGridPos ShowingCaret(TTextPos Caret) const;

  int FMaxLeftCol = 0;
  int FMaxTopLine = 0;
  int FLeftCol = 0;
  int FTopLine = 0;
  int FPageCols = 0;
  int FPageLines = 0;
  int FCharWidth = 0;
  int FLineHeight = 0;
  int FDrawLines = 0;
};

}  // namespace chromapane
