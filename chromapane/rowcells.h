// SPDX-License-Identifier: MIT
// The cells of one stored line, as the view reads it, for code that has no
// view at hand: the find engine's worker, the HTML writer and the tests.
#pragma once

#include <string_view>

#include "cells.h"
#include "escape.h"
#include "terminal.h"

namespace chromapane {

// The cells the classic interpretation shows for Line from State (left as the
// line ends): one per byte, or per UTF-8 character when Utf8.
void ClassicRowCells(std::string_view Line, TColourState& State, const TColourDefaults& Defaults,
                     bool Utf8, TCellRow& Row);

// How a line is read: terminal or classic rules, UTF-8 or code page 1251.
struct TRowReading {
  bool Terminal = false;
  TTermOptions Options;  // Options.Utf8 also decides classic decoding
};

// The cells of Line read on its own, from the default state: the characters
// shown are those the view shows (colours carried in from earlier lines may differ).
void StandaloneRowCells(std::string_view Line, const TRowReading& Reading, TCellRow& Row);

}  // namespace chromapane
