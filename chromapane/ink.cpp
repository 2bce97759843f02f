#include "ink.h"

#include <utility>

namespace chromapane {

TCellColours ResolveCellColours(const TCell& Cell, const TCellInk& Ink) {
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
  } else {
    Colours.Foreground =
        EnsureContrast(Colours.Foreground, Colours.Background, Ink.MinimumContrast);
  }
  return Colours;
}

}  // namespace chromapane
