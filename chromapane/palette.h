// SPDX-License-Identifier: MIT
// Palettes: the 16 colours that colour codes name, extended to the 256-colour
// palette, with presets, and the colour arithmetic that drawing needs
// (resolving a cell's colours, dimming, minimum contrast, printable colours).
// Pure code; colours are TColor ($00BBGGRR).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cells.h"
#include "chromapane_export.h"
#include "types.h"

namespace chromapane {

struct CHROMAPANE_EXPORT TPalette {
  std::string Name;
  // Black, red, green, yellow, blue, magenta, cyan, white; then the bright eight.
  std::array<TColor, 16> Colours{};
  bool operator==(const TPalette&) const = default;
};

// The presets, "classic" first (the view's own 16 colours), then "xterm",
// "vga", "tango" and "solarized".
CHROMAPANE_EXPORT const std::vector<TPalette>& PalettePresets();
// The preset called Name, or nullptr.
CHROMAPANE_EXPORT const TPalette* FindPalette(std::string_view Name);
CHROMAPANE_EXPORT const TPalette& ClassicPalette();
CHROMAPANE_EXPORT const TPalette& XtermPalette();

// Entry Index (0 to 255) of the 256-colour palette: the palette's 16, then the
// 6 x 6 x 6 colour cube and the 24 greys as xterm defines them. Larger indexes
// wrap around modulo 256.
CHROMAPANE_EXPORT TColor PaletteColour(const TPalette& Palette, unsigned Index);

// The colour a cell's foreground is drawn in: Default for the default colour;
// with Bold, the first eight palette entries give the bright eight.
CHROMAPANE_EXPORT TColor ResolveForeground(TColourSpec Named, bool Bold, const TPalette& Palette,
                                           TColor Default);
// The colour a cell's background is drawn in: Default for the default colour.
CHROMAPANE_EXPORT TColor ResolveBackground(TColourSpec Named, const TPalette& Palette,
                                           TColor Default);

// The contrast ratio of two colours by relative luminance, 1 to 21.
CHROMAPANE_EXPORT double ContrastRatio(TColor A, TColor B);
// Fg made lighter or darker, keeping its hue where it can, just enough for a
// contrast of at least MinRatio against Bg; Fg itself when it already has it
// or when MinRatio is 1 or less. When both ways reach MinRatio, the one that
// changes Fg less; when neither does, black or white, whichever has more.
CHROMAPANE_EXPORT TColor EnsureContrast(TColor Fg, TColor Bg, double MinRatio);
// The colour that text drawn in Fg on screen is printed in on white paper: a
// contrast of at least 4.5:1 to white, hue kept where it can (white gives black).
CHROMAPANE_EXPORT TColor PrintColour(TColor Fg);
// Fg halfway towards Bg: how dim (faint) text is drawn.
CHROMAPANE_EXPORT TColor DimColour(TColor Fg, TColor Bg);

}  // namespace chromapane
