// SPDX-License-Identifier: MIT
// The cell dump: one line's cells as a line of JSON, for tools and tests that
// check what a line shows without looking at pixels. Pure code.
#pragma once

#include <string>

#include "cells.h"
#include "palette.h"

namespace chromapane {

// Row as one JSON object, without a line break:
//   {"text": "...", "runs": [[start, length, "#rrggbb", "#rrggbb" or null, "flags"], ...]}
// The text is the row's characters as UTF-8 (the covered half of a wide
// character adds nothing), without the blank cells that end the row on the
// default background with no attributes. The runs cover those cells left to
// right, one run per stretch of equal resolved foreground, background and
// flags; start and length count cells. The background is null where it is the
// default. The flags are letters of "bdiurs": bold, dim, italic, underline,
// reverse, strike.
std::string CellRowJson(const TCellRow& Row, const TPalette& Palette, TColor DefaultForeground);

}  // namespace chromapane
