// SPDX-License-Identifier: MIT
// Cells: what one document line shows, one entry per character cell, with the
// colours and attributes it is drawn in and the stored byte that made it.
// Pure data shared by the interpreters and everything that draws, searches,
// selects or dumps a line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chromapane_export.h"
#include "types.h"

namespace chromapane {

// A colour as the document names it: the default, an entry of the 256-colour
// palette, or a direct RGB value. Resolved against a palette only when drawn,
// so that changing the palette needs no second interpretation.
using TColourSpec = std::uint32_t;

constexpr TColourSpec kDefaultColour = 0;
constexpr TColourSpec kIndexedTag = 0x01000000;
constexpr TColourSpec kRgbTag = 0x02000000;
constexpr TColourSpec kColourTagMask = 0xFF000000;

constexpr TColourSpec IndexedColour(unsigned Index) {
  return kIndexedTag | (Index & 0xFF);
}
// Red, green and blue as in TColor ($00BBGGRR).
constexpr TColourSpec RgbColour(TColor Color) {
  return kRgbTag | (Color & 0xFFFFFF);
}
constexpr bool IsDefaultColour(TColourSpec Colour) {
  return Colour == kDefaultColour;
}
constexpr bool IsIndexedColour(TColourSpec Colour) {
  return (Colour & kColourTagMask) == kIndexedTag;
}
constexpr bool IsRgbColour(TColourSpec Colour) {
  return (Colour & kColourTagMask) == kRgbTag;
}
constexpr unsigned ColourIndex(TColourSpec Colour) {
  return Colour & 0xFF;
}
constexpr TColor ColourRgb(TColourSpec Colour) {
  return Colour & 0xFFFFFF;
}

// Attribute bits of a cell.
using TCellFlags = std::uint8_t;
constexpr TCellFlags cfBold = 1u << 0;
constexpr TCellFlags cfDim = 1u << 1;
constexpr TCellFlags cfItalic = 1u << 2;
constexpr TCellFlags cfUnderline = 1u << 3;
constexpr TCellFlags cfReverse = 1u << 4;
constexpr TCellFlags cfStrike = 1u << 5;
constexpr TCellFlags cfInvisible = 1u << 6;
// A control character shown as ^X (two cells, drawn dim).
constexpr TCellFlags cfControl = 1u << 7;

// What the next printed character is drawn with.
struct CHROMAPANE_EXPORT TCellPen {
  TColourSpec Fg = kDefaultColour;
  TColourSpec Bg = kDefaultColour;
  TCellFlags Flags = 0;
  bool operator==(const TCellPen&) const = default;
};

// The stored byte offset of cells no character wrote (gaps, erased cells).
constexpr std::uint32_t kNoOffset = 0xFFFFFFFF;

struct CHROMAPANE_EXPORT TCell {
  char32_t Ch = U' ';
  TColourSpec Fg = kDefaultColour;
  TColourSpec Bg = kDefaultColour;
  // Byte offset in the stored line of the character that wrote this cell.
  std::uint32_t Offset = kNoOffset;
  TCellFlags Flags = 0;
  // 1 for an ordinary cell; 2 for the first cell of a wide character and 0
  // for the cell it covers.
  std::uint8_t Width = 1;
  // 1 + index into TCellRow::Links of the hyperlink over this cell, 0 for none.
  std::uint16_t Link = 0;
  bool operator==(const TCell&) const = default;
};

// A hyperlink target given by an OSC 8 sequence.
struct CHROMAPANE_EXPORT TCellLink {
  std::string Target;
  bool operator==(const TCellLink&) const = default;
};

// A combining mark or zero-width character drawn together with the character
// of cell Cell (it takes no cell of its own).
struct CHROMAPANE_EXPORT TCellMark {
  std::uint32_t Cell = 0;
  char32_t Ch = 0;
  bool operator==(const TCellMark&) const = default;
};

// One line as cells, left to right from column 0.
struct CHROMAPANE_EXPORT TCellRow {
  std::vector<TCell> Cells;
  std::vector<TCellLink> Links;
  std::vector<TCellMark> Marks;  // in the order they were written
  void Clear() {
    Cells.clear();
    Links.clear();
    Marks.clear();
  }
};

}  // namespace chromapane
