// SPDX-License-Identifier: MIT
// The terminal interpreter over any bytes: the first bytes seed the carried
// state and the options (controls shown, UTF-8 or 8-bit), the rest is the
// line. The row stays bounded, its offsets, links and marks are valid, the
// scan gives the same width and state, and the parser's fast paths give the
// same actions as its table alone.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "terminal.h"
#include "termparser.h"

using namespace chromapane;

namespace {
constexpr std::size_t kSeedBytes = 5;

// Writes every action into one string, printed runs byte by byte.
struct TActionLog {
  static constexpr bool kWantsOsc = true;
  std::string Text;

  void PrintRun(std::string_view Bytes, std::uint32_t Offset) {
    for (std::size_t Index = 0; Index < Bytes.size(); ++Index)
      Text += "P" + std::to_string(Offset + Index) + Bytes[Index];
  }
  void Execute(std::uint8_t Byte, std::uint32_t Offset) {
    Text += "X" + std::to_string(Offset) + char(Byte);
  }
  void CsiDispatch(const TCsiParams& Params, std::string_view Intermediates, char Marker,
                   char Final) {
    Text += "C" + std::string(1, Marker) + std::string(Intermediates) + Final;
    for (int Index = 0; Index < Params.Count; ++Index)
      Text += std::to_string(Params.Values[Index]) + (Params.HasSub(Index) ? ':' : ';');
  }
  void EscDispatch(std::string_view Intermediates, char Final) {
    Text += "E" + std::string(Intermediates) + Final;
  }
  void OscDispatch(std::string_view Data, bool Truncated) {
    Text += "O" + std::string(Data) + (Truncated ? "!" : ".");
  }
};

std::string Actions(std::string_view Line, bool FastPaths) {
  TActionLog Log;
  TTermParser<TActionLog>(Log).Parse(Line, FastPaths);
  return Log.Text;
}

TTermState SeedState(const std::uint8_t* Seed) {
  TTermState State;
  State.Pen.Fg = Seed[0] & 1 ? IndexedColour(Seed[1]) : kDefaultColour;
  State.Pen.Bg = Seed[0] & 2 ? RgbColour(Seed[2] * 0x010101u) : kDefaultColour;
  State.Pen.Flags = TCellFlags(Seed[3] & 0x7F);
  State.Charsets = std::uint8_t(Seed[4] & 0x1F);
  return State;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < kSeedBytes) return 0;
  const std::string_view Line(reinterpret_cast<const char*>(Data + kSeedBytes), Size - kSeedBytes);
  TTermState State = SeedState(Data);
  TTermState ScanState = State;
  const TTermOptions Options{(Data[0] & 4) != 0, (Data[0] & 8) != 0};

  TCellRow Row;
  InterpretTerminalLine(Line, State, Options, Row);
  const int Width = ScanTerminalLine(Line, ScanState, Options);

  if (Row.Cells.size() > std::size_t(kMaxLineCells)) std::abort();
  if (Width != int(Row.Cells.size()) || !(ScanState == State)) std::abort();
  if (Row.Links.size() > 0xFFFF) std::abort();
  for (const TCell& Cell : Row.Cells) {
    if (Cell.Offset != kNoOffset && Cell.Offset >= Line.size()) std::abort();
    if (Cell.Link > Row.Links.size()) std::abort();
  }
  for (const TCellMark& Mark : Row.Marks)
    if (Mark.Cell >= Row.Cells.size()) std::abort();
  if (Actions(Line, true) != Actions(Line, false)) std::abort();
  return 0;
}
