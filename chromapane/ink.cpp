// SPDX-License-Identifier: MIT
#include "ink.h"

#include <utility>

namespace chromapane {

namespace {
struct TCodeRange {
  char32_t First;
  char32_t Last;
};

// Glyphs that draw shapes filling or joining across cells: gradients, bars,
// frames and prompts built from them change picture when their colours are
// pulled apart, so minimum contrast leaves them as they are.
constexpr TCodeRange kGraphicRanges[] = {
    {0x2500, 0x257F},    // box drawing
    {0x2580, 0x259F},    // block elements
    {0xE0B0, 0xE0D7},    // Powerline separators (private use, as prompts use it)
    {0x1CC00, 0x1CEBF},  // symbols for legacy computing supplement
    {0x1FB00, 0x1FBFF},  // symbols for legacy computing
};
}  // namespace

TContrastClass ContrastClassOf(char32_t Ch) {
  if (Ch == U' ') return TContrastClass::Blank;
  for (const TCodeRange& Range : kGraphicRanges)
    if (Ch >= Range.First && Ch <= Range.Last) return TContrastClass::Graphic;
  return TContrastClass::Text;
}

TCellColours ResolveCellColours(const TCell& Cell, const TCellInk& Ink) {
  const bool Graphic = ContrastClassOf(Cell.Ch) == TContrastClass::Graphic;
  return ResolveCellColours(Cell, Ink, Graphic ? TContrastClass::Graphic : TContrastClass::Text);
}

TCellColours ResolveCellColours(const TCell& Cell, const TCellInk& Ink, TContrastClass Class) {
  const bool Bold = (Cell.Flags & cfBold) != 0;
  TCellColours Colours;
  Colours.Foreground = ResolveForeground(Cell.Fg, Bold, *Ink.Palette, Ink.DefaultForeground);
  Colours.Filled = !IsDefaultColour(Cell.Bg);
  Colours.Background = ResolveBackground(Cell.Bg, *Ink.Palette, Ink.Behind);
  if (Cell.Flags & cfReverse) {
    const TColor Back = Colours.Filled ? Colours.Background : Ink.DefaultBackground;
    Colours.Background = Colours.Foreground;
    Colours.Foreground = Back;
    Colours.Filled = true;
  }
  if (Cell.Flags & (cfDim | cfControl))
    Colours.Foreground = DimColour(Colours.Foreground, Colours.Background);
  if (Ink.Paper) {
    Colours.Filled = false;
    Colours.Background = clWhite;
    Colours.Foreground = PrintColour(Colours.Foreground);
  } else if (Class == TContrastClass::Text) {
    Colours.Foreground =
        EnsureContrast(Colours.Foreground, Colours.Background, Ink.MinimumContrast);
  }
  return Colours;
}

}  // namespace chromapane
