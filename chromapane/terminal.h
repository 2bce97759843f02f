// SPDX-License-Identifier: MIT
// The terminal interpreter: one stored line read as a modern terminal shows it
// (ECMA-48 and xterm), as a row of cells. Pure code, no drawing.
//
// A parser (a byte-table state machine that assigns no meaning) calls a
// performer's print / execute / csi_dispatch / esc_dispatch / osc_dispatch;
// the performer applies SGR to a pen and writes cells. Escape sequences never
// span lines: one still open at the line's end ends there.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "cells.h"
#include "chromapane_export.h"

namespace chromapane {

// No move, repeat, tab or character takes a line past this many cells.
constexpr int kMaxLineCells = 65536;
constexpr int kTabStopWidth = 8;

// What carries from one line to the next: the pen and the character sets.
struct CHROMAPANE_EXPORT TTermState {
  TCellPen Pen;
  // Bit 0: G0 is the DEC line-drawing set; bit 1: G1 is; bit 2: shifted out
  // (SO selected G1 until SI); bit 3: G0 is the UK set ('#' shows as a pound
  // sign); bit 4: G1 is. A set with neither bit is ASCII.
  std::uint8_t Charsets = 0;
  bool operator==(const TTermState&) const = default;
};

struct CHROMAPANE_EXPORT TTermOptions {
  // Draw C0 controls that act on nothing (BEL, NUL, SO...) as ^X in a dim colour.
  bool ShowControls = false;
  // The line is UTF-8: characters take the cells their width says (two for
  // wide ones, none for combining marks), invalid bytes one U+FFFD for each
  // maximal subpart (see DecodeUtf8).
  bool Utf8 = false;
};

// Interprets Line from State into Row (cleared first), and leaves State as the
// line ends. Row.Cells ends at the furthest cell a character or an erase with a
// non-default background wrote, less any end that a later erase with the
// default background emptied (EL or ECH reaching the row's end) and the cells
// that DCH removed.
CHROMAPANE_EXPORT void InterpretTerminalLine(std::string_view Line, TTermState& State,
                                             const TTermOptions& Options, TCellRow& Row);

// The effect of one short colour sequence on a pen: each colour kept or set,
// each attribute bit kept, set or cleared (an SGR does nothing else).
struct CHROMAPANE_EXPORT TSgrEffect {
  std::uint64_t Sequence = 0;  // its bytes, ESC in the lowest, zeros after its end; 0: none
  TColourSpec FgKept = 0;      // all ones where the pen's colour stays
  TColourSpec Fg = 0;
  TColourSpec BgKept = 0;
  TColourSpec Bg = 0;
  TCellFlags FlagsKept = 0;
  TCellFlags Flags = 0;
};

// What a scan over many lines keeps from one line to the next: the effects of
// the short colour sequences it met, so that each kind is decoded only once.
struct CHROMAPANE_EXPORT TScanMemo {
  static constexpr std::size_t kSlots = 64;
  std::array<TSgrEffect, kSlots> Effects{};
};

// The state a line leaves and its width in cells (the size that
// InterpretTerminalLine gives Row.Cells), without building cells: fast enough
// to run over a whole document at load.
CHROMAPANE_EXPORT int ScanTerminalLine(std::string_view Line, TTermState& State,
                                       const TTermOptions& Options);
// The same, for one of many lines scanned in a row with the same Memo: faster
// where the lines repeat their colour sequences, as a log's lines do.
CHROMAPANE_EXPORT int ScanTerminalLine(std::string_view Line, TTermState& State,
                                       const TTermOptions& Options, TScanMemo& Memo);

}  // namespace chromapane
