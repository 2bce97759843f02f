// SPDX-License-Identifier: MIT
// The escape-sequence interpreter: turns one line into coloured runs of text.
// Pure code, no drawing: DrawColoredLine and the tests both drive it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "types.h"

namespace chromapane {

// The 16 colours of the colour codes: dark black..white, then bright.
extern const std::array<TColor, 16> SgrPalette;

// The renderer's colour state. DrawBkColor and Bright carry over from line to line.
struct TColourState {
  TColor DrawColor = 0;
  TColor DrawBkColor = 0;
  bool Bright = false;
  bool operator==(const TColourState&) const = default;
};

// What a reset (code 0) restores: the font's colour and the control's colour.
struct TColourDefaults {
  TColor FontColor = 0;
  TColor BackColor = 0;
};

// A run of text drawn in one colour: Length bytes of the line from Offset.
struct TColourRun {
  std::size_t Offset = 0;
  std::size_t Length = 0;
  TColor Color = 0;
  bool operator==(const TColourRun&) const = default;
};

// Reads one decimal parameter from the front of Rest: the digits are consumed,
// the first five of them spell the value, which is kept modulo 256.
std::uint8_t ReadParam(std::string_view& Rest);

// Consumes the escape sequence at the front of Rest (which begins with ESC) and
// whatever else it removes; applies colour codes to State.
void ProcessEscape(std::string_view& Rest, TColourState& State, const TColourDefaults& Defaults);

// The colour a line starts in: teal after a leading ':' or '>', else the font's.
TColor LineStartColour(std::string_view Line, TColor FontColor);

// Interprets Line from State: sets the line's start colour, then calls
// OnRun(run) for each non-empty run in order, and leaves State as the line ends.
// A NUL byte (kept in a line only by readings where it does not end the text)
// shows nothing: it ends the run before it and belongs to no run.
template <typename RunSink>
void InterpretLine(std::string_view Line, TColourState& State, const TColourDefaults& Defaults,
                   RunSink&& OnRun) {
  constexpr char kEsc = 27;
  State.DrawColor = LineStartColour(Line, Defaults.FontColor);
  std::string_view Rest = Line;
  while (!Rest.empty()) {
    const std::size_t Esc = Rest.find(kEsc);
    std::size_t Plain = Esc == std::string_view::npos ? Rest.size() : Esc;
    const void* Nul = std::memchr(Rest.data(), '\0', Plain);
    if (Nul) Plain = std::size_t(static_cast<const char*>(Nul) - Rest.data());
    if (Plain > 0) {
      OnRun(TColourRun{std::size_t(Rest.data() - Line.data()), Plain, State.DrawColor});
      Rest.remove_prefix(Plain);
    }
    if (Nul)
      Rest.remove_prefix(1);
    else if (!Rest.empty())
      ProcessEscape(Rest, State, Defaults);
  }
}

}  // namespace chromapane
