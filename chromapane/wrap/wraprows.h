// SPDX-License-Identifier: MIT
// Word wrap of one line's cells: where each of its rows starts at a width in
// cells. Rows are found one after the other from any known start, so a view
// lays out only the lines (and the part of a huge line) it shows.
#pragma once

#include <vector>

#include "cells.h"

namespace chromapane {

// The cell the row after the one starting at Start begins at, for rows Width
// cells wide (at least one cell): after the last blank or punctuation mark in
// the row's last third, else at the edge; a wide character is never split.
// Returns the row's cell count when the row starting at Start is the last.
int NextRowStart(const TCellRow& Row, int Start, int Width);

// The start of every row of Row at Width: 0 first, one entry for an empty line.
std::vector<int> RowStarts(const TCellRow& Row, int Width);

// Cells [First, End) of Row as a row of their own, with their marks and links.
TCellRow RowSlice(const TCellRow& Row, int First, int End);

}  // namespace chromapane
