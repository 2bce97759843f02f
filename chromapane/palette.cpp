// SPDX-License-Identifier: MIT
#include "palette.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "escape.h"

namespace chromapane {

namespace {
constexpr std::size_t kClassicPreset = 0;
constexpr std::size_t kXtermPreset = 1;

constexpr unsigned kBaseColours = 16;
constexpr unsigned kPaletteSize = 256;
constexpr unsigned kCubeSide = 6;
constexpr unsigned kCubeSize = kCubeSide * kCubeSide * kCubeSide;
constexpr unsigned kGreyFirst = kBaseColours + kCubeSize;
constexpr std::array<std::uint8_t, kCubeSide> kCubeLevels = {0, 95, 135, 175, 215, 255};
constexpr unsigned kGreyStart = 8;
constexpr unsigned kGreyStep = 10;
constexpr unsigned kBrightOffset = 8;

constexpr TColor kBlack = RGB(0, 0, 0);
constexpr TColor kWhite = RGB(255, 255, 255);

// Colour ratios computed in floating point (white on black comes out a hair
// off 21) count as reached when they miss by no more than this.
constexpr double kContrastTolerance = 1e-9;
// The mix towards white or black is searched in this many steps: more than
// the 255 steps of a channel, so that every reachable 8-bit colour is found.
constexpr int kMixSteps = 1024;
constexpr double kPrintContrast = 4.5;

// A colour written as $RRGGBB, the way palettes are published, as a TColor.
constexpr TColor Hex(std::uint32_t RrGgBb) {
  return RGB((RrGgBb >> 16) & 0xFF, (RrGgBb >> 8) & 0xFF, RrGgBb & 0xFF);
}

using THexColours = std::array<std::uint32_t, kBaseColours>;

TPalette FromHex(const char* Name, const THexColours& Colours) {
  TPalette Palette{Name, {}};
  std::transform(Colours.begin(), Colours.end(), Palette.Colours.begin(), Hex);
  return Palette;
}

constexpr THexColours kXterm = {
    0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd, 0x00cdcd, 0xe5e5e5,
    0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00, 0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff,
};
constexpr THexColours kVga = {
    0x000000, 0xaa0000, 0x00aa00, 0xaa5500, 0x0000aa, 0xaa00aa, 0x00aaaa, 0xaaaaaa,
    0x555555, 0xff5555, 0x55ff55, 0xffff55, 0x5555ff, 0xff55ff, 0x55ffff, 0xffffff,
};
constexpr THexColours kTango = {
    0x2e3436, 0xcc0000, 0x4e9a06, 0xc4a000, 0x3465a4, 0x75507b, 0x06989a, 0xd3d7cf,
    0x555753, 0xef2929, 0x8ae234, 0xfce94f, 0x729fcf, 0xad7fa8, 0x34e2e2, 0xeeeeec,
};
// Solarized's accents in the dark eight; the bright eight carry its content
// greys, orange and violet, which is how terminals lay the scheme out.
constexpr THexColours kSolarizedDark = {
    0x073642, 0xdc322f, 0x859900, 0xb58900, 0x268bd2, 0xd33682, 0x2aa198, 0xeee8d5,
    0x002b36, 0xcb4b16, 0x586e75, 0x657b83, 0x839496, 0x6c71c4, 0x93a1a1, 0xfdf6e3,
};

// Entries 16 to 255: the colour cube, then the greys.
constexpr std::array<TColor, kPaletteSize - kBaseColours> kExtendedColours = [] {
  std::array<TColor, kPaletteSize - kBaseColours> Table{};
  for (unsigned Cube = 0; Cube < kCubeSize; ++Cube)
    Table[Cube] = RGB(kCubeLevels[Cube / (kCubeSide * kCubeSide)],
                      kCubeLevels[Cube / kCubeSide % kCubeSide], kCubeLevels[Cube % kCubeSide]);
  for (unsigned Grey = 0; Grey < kPaletteSize - kGreyFirst; ++Grey) {
    const auto Level = std::uint8_t(kGreyStart + kGreyStep * Grey);
    Table[kCubeSize + Grey] = RGB(Level, Level, Level);
  }
  return Table;
}();

// sRGB channel values 0-255 as linear light 0-1.
const std::array<double, 256>& LinearChannels() {
  static const std::array<double, 256> Table = [] {
    std::array<double, 256> Linear{};
    for (int Value = 0; Value < 256; ++Value) {
      const double Srgb = Value / 255.0;
      Linear[Value] = Srgb <= 0.04045 ? Srgb / 12.92 : std::pow((Srgb + 0.055) / 1.055, 2.4);
    }
    return Linear;
  }();
  return Table;
}

double RelativeLuminance(TColor Colour) {
  const auto& Linear = LinearChannels();
  return 0.2126 * Linear[GetRValue(Colour)] + 0.7152 * Linear[GetGValue(Colour)] +
         0.0722 * Linear[GetBValue(Colour)];
}

bool Reaches(TColor Fg, TColor Bg, double MinRatio) {
  return ContrastRatio(Fg, Bg) + kContrastTolerance >= MinRatio;
}

// Channel moved Step / kMixSteps of the way to Target, rounded to nearest.
std::uint8_t MixChannel(int Channel, int Target, int Step) {
  const int Delta = Target - Channel;
  const int Half = Delta >= 0 ? kMixSteps / 2 : -kMixSteps / 2;
  return std::uint8_t(Channel + (Delta * Step + Half) / kMixSteps);
}

// Mixing every channel by the same share keeps the colour's hue.
TColor MixTowards(TColor Colour, TColor Target, int Step) {
  return RGB(MixChannel(GetRValue(Colour), GetRValue(Target), Step),
             MixChannel(GetGValue(Colour), GetGValue(Target), Step),
             MixChannel(GetBValue(Colour), GetBValue(Target), Step));
}

// The least mix of Fg towards Target that reaches MinRatio against Bg; Target
// itself must reach it. Along the mix the ratio may first fall (while Fg
// crosses Bg's luminance) and then rises, so once reached it stays reached and
// a binary search finds the first step.
TColor LeastMixReaching(TColor Fg, TColor Target, TColor Bg, double MinRatio) {
  int Short = 0;
  int Enough = kMixSteps;
  while (Enough - Short > 1) {
    const int Middle = (Short + Enough) / 2;
    if (Reaches(MixTowards(Fg, Target, Middle), Bg, MinRatio))
      Enough = Middle;
    else
      Short = Middle;
  }
  return MixTowards(Fg, Target, Enough);
}

int SquaredDistance(TColor A, TColor B) {
  const int Red = GetRValue(A) - GetRValue(B);
  const int Green = GetGValue(A) - GetGValue(B);
  const int Blue = GetBValue(A) - GetBValue(B);
  return Red * Red + Green * Green + Blue * Blue;
}

// Of two colours, the one with more contrast to Bg; the darker on a tie.
TColor HigherContrast(TColor Darker, TColor Lighter, TColor Bg) {
  return ContrastRatio(Lighter, Bg) > ContrastRatio(Darker, Bg) ? Lighter : Darker;
}
}  // namespace

const std::vector<TPalette>& PalettePresets() {
  static const std::vector<TPalette> Presets = {
      TPalette{"classic", SgrPalette},
      FromHex("xterm", kXterm),
      FromHex("vga", kVga),
      FromHex("tango", kTango),
      FromHex("solarized", kSolarizedDark),
  };
  return Presets;
}

const TPalette* FindPalette(std::string_view Name) {
  for (const TPalette& Palette : PalettePresets())
    if (Palette.Name == Name) return &Palette;
  return nullptr;
}

const TPalette& ClassicPalette() {
  return PalettePresets()[kClassicPreset];
}

const TPalette& XtermPalette() {
  return PalettePresets()[kXtermPreset];
}

TColor PaletteColour(const TPalette& Palette, unsigned Index) {
  Index %= kPaletteSize;
  if (Index < kBaseColours) return Palette.Colours[Index];
  return kExtendedColours[Index - kBaseColours];
}

TColor ResolveForeground(TColourSpec Named, bool Bold, const TPalette& Palette, TColor Default) {
  if (IsIndexedColour(Named)) {
    const unsigned Index = ColourIndex(Named);
    const bool ShownBright = Bold && Index < kBrightOffset;
    return PaletteColour(Palette, ShownBright ? Index + kBrightOffset : Index);
  }
  if (IsRgbColour(Named)) return ColourRgb(Named);
  return Default;
}

TColor ResolveBackground(TColourSpec Named, const TPalette& Palette, TColor Default) {
  return ResolveForeground(Named, false, Palette, Default);
}

double ContrastRatio(TColor A, TColor B) {
  constexpr double kFlare = 0.05;  // the viewing flare WCAG adds to both luminances
  const double LumA = RelativeLuminance(A);
  const double LumB = RelativeLuminance(B);
  return (std::max(LumA, LumB) + kFlare) / (std::min(LumA, LumB) + kFlare);
}

TColor EnsureContrast(TColor Fg, TColor Bg, double MinRatio) {
  // Written so that a NaN MinRatio also leaves Fg alone.
  if (!(MinRatio > 1) || Reaches(Fg, Bg, MinRatio)) return Fg;
  const bool DarkReaches = Reaches(kBlack, Bg, MinRatio);
  const bool LightReaches = Reaches(kWhite, Bg, MinRatio);
  if (!DarkReaches && !LightReaches) return HigherContrast(kBlack, kWhite, Bg);
  if (!LightReaches) return LeastMixReaching(Fg, kBlack, Bg, MinRatio);
  if (!DarkReaches) return LeastMixReaching(Fg, kWhite, Bg, MinRatio);

  const TColor Darker = LeastMixReaching(Fg, kBlack, Bg, MinRatio);
  const TColor Lighter = LeastMixReaching(Fg, kWhite, Bg, MinRatio);
  const int DarkChange = SquaredDistance(Fg, Darker);
  const int LightChange = SquaredDistance(Fg, Lighter);
  if (DarkChange != LightChange) return DarkChange < LightChange ? Darker : Lighter;
  return HigherContrast(Darker, Lighter, Bg);
}

TColor PrintColour(TColor Fg) {
  // White is the usual screen text colour; on paper it is plain black text.
  if (Fg == kWhite) return kBlack;
  return EnsureContrast(Fg, kWhite, kPrintContrast);
}

TColor DimColour(TColor Fg, TColor Bg) {
  auto Halfway = [](int A, int B) { return std::uint8_t((A + B + 1) / 2); };
  return RGB(Halfway(GetRValue(Fg), GetRValue(Bg)), Halfway(GetGValue(Fg), GetGValue(Bg)),
             Halfway(GetBValue(Fg), GetBValue(Bg)));
}

}  // namespace chromapane
