// SPDX-License-Identifier: MIT
#include "escape.h"

#include <algorithm>
#include <utility>

namespace chromapane {

// Escape sequences are taken off the front of a text and their colour codes applied to a drawing
// state. ProcessEscape expects Rest to start at the ESC and shortens it past what it consumed, so
// the caller goes on with what is left. The state outlives the call, so Bright set by one sequence
// affects foreground codes in later ones. Palette entries hold red in the lowest byte.
const std::array<TColor, 16> SgrPalette = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
    0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

namespace {
constexpr int kParamSlots = 21;
constexpr std::uint8_t kEmptySlot = 255;
constexpr char kShiftOut = 14;  // ends the text that a music sequence swallows

bool IsDigit(char Ch) {
  return Ch >= '0' && Ch <= '9';
}

char UpperAscii(char Ch) {
  return (Ch >= 'a' && Ch <= 'z') ? char(Ch - 'a' + 'A') : Ch;
}

void ApplyColourCode(std::uint8_t Code, TColourState& State, const TColourDefaults& Defaults) {
  if (Code == 0) {
    State.DrawColor = Defaults.FontColor;
    State.DrawBkColor = Defaults.BackColor;
    State.Bright = false;
  } else if (Code == 1) {
    // Only foreground codes that come later are affected: "1;31" picks entry 9, while "31;1"
    // leaves entry 1 in use.
    State.Bright = true;
  } else if (Code == 7) {
    std::swap(State.DrawColor, State.DrawBkColor);
  } else if (Code >= 30 && Code <= 37) {
    State.DrawColor = SgrPalette[Code - 30 + (State.Bright ? 8 : 0)];
  } else if (Code >= 40 && Code <= 47) {
    State.DrawBkColor = SgrPalette[Code - 40];
  }
}

// "ESC [ M" or "ESC [ m" followed by a blank, B or F: a music sequence, which
// swallows the text up to and including the next character 14.
bool IsMusicSequence(std::string_view Rest) {
  if (Rest.size() < 2 || (Rest[0] != 'M' && Rest[0] != 'm')) return false;
  switch (Rest[1]) {
    case ' ':
    case 'B':
    case 'b':
    case 'F':
    case 'f':
      return true;
    default:
      return false;
  }
}
}  // namespace

std::uint8_t ReadParam(std::string_view& Rest) {
  unsigned Value = 0;
  std::size_t Digits = 0;
  while (Digits < Rest.size() && IsDigit(Rest[Digits])) {
    // Five digits at most keep Value within 99999, yet further digits are still skipped. The low
    // byte is returned, so 287 reads as 31, and no digits at all read as 0, which makes a bare "m"
    // a reset.
    if (Digits < 5) Value = Value * 10 + unsigned(Rest[Digits] - '0');
    ++Digits;
  }
  Rest.remove_prefix(Digits);
  return std::uint8_t(Value & 0xFF);
}

TColor LineStartColour(std::string_view Line, TColor FontColor) {
  return (!Line.empty() && (Line[0] == ':' || Line[0] == '>')) ? clTeal : FontColor;
}

void ProcessEscape(std::string_view& Rest, TColourState& State, const TColourDefaults& Defaults) {
  // An ESC not followed by '[' goes together with the character after it.
  if (Rest.size() < 2 || Rest[1] != '[') {
    Rest.remove_prefix(Rest.size() < 2 ? Rest.size() : 2);
    return;
  }
  Rest.remove_prefix(2);

  if (IsMusicSequence(Rest)) {
    Rest.remove_prefix(2);
    const std::size_t End = Rest.find(kShiftOut);
    // Without a closing character 14 only the two introducing characters go, and the text after
    // them stays.
    if (End != std::string_view::npos) Rest.remove_prefix(End + 1);
    return;
  }

  std::uint8_t Slots[kParamSlots];
  std::fill(std::begin(Slots), std::end(Slots), kEmptySlot);
  Slots[0] = ReadParam(Rest);
  int Count = 1;
  while (!Rest.empty() && Rest[0] == ';' && Count < kParamSlots) {
    Rest.remove_prefix(1);
    Slots[Count++] = ReadParam(Rest);
  }
  // A sequence cut off by the end of the text is consumed without changing any colour.
  if (Rest.empty()) return;

  const char Final = UpperAscii(Rest[0]);
  Rest.remove_prefix(1);
  if (Final == 'M') {
    ApplyColourCode(Slots[0], State, Defaults);
    for (int Slot = 1; Slot < kParamSlots && Slots[Slot] != kEmptySlot; ++Slot)
      ApplyColourCode(Slots[Slot], State, Defaults);
  } else if (Final == '=' || Final == '?') {
    // In "ESC [ ?25h" the first parameter is empty and '?' arrives as Final; this skips the 25 and
    // the next line the 'h', so neither is left over as text.
    ReadParam(Rest);
    if (!Rest.empty()) Rest.remove_prefix(1);
  }
}

}  // namespace chromapane
