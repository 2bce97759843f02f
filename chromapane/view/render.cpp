// SPDX-License-Identifier: MIT
// Reading one line into cells (classic), and drawing a line of the view as
// the row painter draws it, with the view's colour state.
#include <algorithm>

#include "chromapane_p.h"
#include "cp1251.h"
#include "escape.h"
#include "ink.h"
#include "rowcells.h"
#include "rowpainter.h"
#include "terminal.h"

namespace chromapane {

namespace {
// A control character shows in classic mode as one visible cell.
char32_t VisibleChar(char32_t Code) {
  return (Code < 0x20 || (Code >= 0x7F && Code < 0xA0) || Code == 0) ? kReplacementChar : Code;
}

// The character a byte shows as in classic mode: one visible cell for each.
char32_t ClassicDisplayChar(unsigned char Byte) {
  return VisibleChar(Cp1251ToUnicode(Byte));
}

// Combining marks kept on one row, as terminal rows keep them; more are dropped.
constexpr std::size_t kMaxRowMarks = 4096;

// Appends the cells of one decoded character at byte Offset: one or two
// cells, or a mark over the character before. Rows stop at kMaxLineCells
// cells: a character that does not fit whole is left out.
void AppendCharacter(TCellRow& Row, char32_t Ch, TColourSpec Colour, std::size_t Offset) {
  const int Cells = CharCells(Ch);
  if (Cells == 0 && !Row.Cells.empty()) {
    if (Row.Marks.size() >= kMaxRowMarks) return;
    std::size_t Cell = Row.Cells.size() - 1;
    if (Cell > 0 && Row.Cells[Cell].Width == 0) --Cell;
    Row.Marks.push_back(TCellMark{std::uint32_t(Cell), Ch});
    return;
  }
  if (Row.Cells.size() + (Cells == 2 ? 2 : 1) > std::size_t(kMaxLineCells)) return;
  TCell Cell;
  Cell.Ch = VisibleChar(Ch);
  Cell.Fg = Colour;
  Cell.Offset = std::uint32_t(std::min<std::size_t>(Offset, kNoOffset - 1));
  Cell.Width = Cells == 2 ? 2 : 1;
  Row.Cells.push_back(Cell);
  if (Cells != 2) return;
  Cell.Ch = U' ';
  Cell.Width = 0;
  Row.Cells.push_back(Cell);
}

}  // namespace

void TChromapanePrivate::DrawColoredLine(TCanvas* Canvas, int X, int Y, std::string_view Line) {
  DrawClassicLine(Canvas, X, Y, Line, nullptr);
}

void TChromapanePrivate::DrawClassicLine(TCanvas* Canvas, int X, int Y, std::string_view Line,
                                         const std::function<TColor(TColor)>& Ink) {
  TColourState State{FDrawColor, FDrawBkColor, FBright};
  PaintClassicLine(Canvas, X, Y, Line, State, TColourDefaults{FFont->Color(), FColor}, Ink);
  FDrawColor = State.DrawColor;
  FDrawBkColor = State.DrawBkColor;
  FBright = State.Bright;
}

void TChromapanePrivate::ClassicCells(std::string_view Line, TColourState& State,
                                      TCellRow& Row) const {
  chromapane::ClassicRowCells(Line, State, TColourDefaults{FFont->Color(), FColor}, Utf8Document(),
                              Row);
}

void ClassicRowCells(std::string_view Line, TColourState& State, const TColourDefaults& Defaults,
                     bool Utf8, TCellRow& Row) {
  Row.Clear();
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Line.data());
  // Rows stop at kMaxLineCells cells, as terminal rows do; the colours are
  // still read to the line's end, since the state runs on into later lines.
  InterpretLine(Line, State, Defaults, [&](const TColourRun& Run) {
    const TColourSpec Colour = RgbColour(ColorToRGB(Run.Color));
    const std::size_t End = Run.Offset + Run.Length;
    for (std::size_t Pos = Run.Offset; Pos < End && Row.Cells.size() < kMaxLineCells;) {
      if (!Utf8) {
        AppendCharacter(Row, ClassicDisplayChar(Bytes[Pos]), Colour, Pos);
        ++Pos;
        continue;
      }
      const TDecodedChar Decoded = DecodeUtf8(Bytes + Pos, End - Pos);
      AppendCharacter(Row, Decoded.Ch, Colour, Pos);
      Pos += Decoded.Length;
    }
  });
}

void StandaloneRowCells(std::string_view Line, const TRowReading& Reading, TCellRow& Row) {
  if (Reading.Terminal) {
    TTermState State;
    InterpretTerminalLine(Line, State, Reading.Options, Row);
    return;
  }
  TColourState State;
  ClassicRowCells(Line, State, TColourDefaults{}, Reading.Options.Utf8, Row);
}

void TChromapanePrivate::DrawCellRow(TCanvas* Canvas, int X, int Y, int Height, const TCellRow& Row,
                                     int FirstCell, int EndCell, const TCellInk& Ink) {
  PaintCellRow(Canvas, X, Y, Height, Row, FirstCell, EndCell, Ink);
}

}  // namespace chromapane
