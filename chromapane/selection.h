// SPDX-License-Identifier: MIT
// Selection: a stretch of the view between two (line, cell column) positions,
// word and line boundaries on a row of cells, and the visible text of cells.
// Pure code: the control turns mouse and keys into positions, this decides
// what they cover.
#pragma once

#include <compare>
#include <string>
#include <string_view>

#include "cells.h"

namespace chromapane {

// A place in the document: a line of the view's list and a cell column in it.
struct TTextPos {
  int Line = 0;
  int Column = 0;
  auto operator<=>(const TTextPos&) const = default;
};

// A column past any line's last cell: a position there stands at the line's end.
constexpr int kLineEnd = 0x7FFFFFFF;

// The cells from Anchor (where the selection began) to Caret (the end that
// moves); the cell at the later position is not included.
struct TSelection {
  TTextPos Anchor;
  TTextPos Caret;
  bool Empty() const { return Anchor == Caret; }
  TTextPos Start() const { return Anchor < Caret ? Anchor : Caret; }
  TTextPos End() const { return Anchor < Caret ? Caret : Anchor; }
  bool operator==(const TSelection&) const = default;
};

// The selected cells [First, Last) of line Line, for a row of RowCells cells;
// false when the selection covers none of its cells.
bool SelectedCells(const TSelection& Selection, int Line, int RowCells, int& First, int& Last);

// The cells [First, Last) of the word that cell Column is part of: a run of
// letters, digits and underscores, or else a run of the same other character
// (spaces, punctuation). A column past the row's end gives an empty range there.
void WordCells(const TCellRow& Row, int Column, int& First, int& Last);

// A column moved to the first cell of the character it falls in (not the
// covered half of a wide character).
int CharacterStart(const TCellRow& Row, int Column);

// Appends the visible text of cells [First, Last) of Row as UTF-8: each
// character once (a wide one for its two cells), with its combining marks.
void AppendCellText(const TCellRow& Row, int First, int Last, std::string& Out);

// The reset that ends a copy with its escape sequences kept, so that pasting
// it leaves no colour or attribute on: "ESC[0m" when Raw holds an escape
// sequence and does not already end with a reset, else nothing.
std::string_view AnsiCopyEnding(std::string_view Raw);

}  // namespace chromapane
