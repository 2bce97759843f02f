// SPDX-License-Identifier: MIT
// The escape interpreter over any bytes: runs stay inside the line, in order,
// never hold an ESC, and never overlap.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "escape.h"

using namespace chromapane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Line(reinterpret_cast<const char*>(Data), Size);
  TColourState State{0x112233, Size > 0 ? Data[0] * 0x10101u : 0, Size > 1 && (Data[1] & 1)};
  const TColourDefaults Defaults{0xFFFFFF, 0x804000};
  std::size_t Covered = 0;
  InterpretLine(Line, State, Defaults, [&](const TColourRun& Run) {
    if (Run.Length == 0 || Run.Offset < Covered || Run.Offset + Run.Length > Size) std::abort();
    if (Line.substr(Run.Offset, Run.Length).find('\x1b') != std::string_view::npos) std::abort();
    Covered = Run.Offset + Run.Length;
  });
  return 0;
}
