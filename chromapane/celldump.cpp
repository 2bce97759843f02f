// SPDX-License-Identifier: MIT
#include "celldump.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <vector>

#include "unicode.h"

namespace chromapane {

namespace {

// The attribute letters the dump shows, in the order it writes them.
struct TFlagLetter {
  TCellFlags Flag;
  char Letter;
};
constexpr TFlagLetter kFlagLetters[] = {{cfBold, 'b'},      {cfDim, 'd'},     {cfItalic, 'i'},
                                        {cfUnderline, 'u'}, {cfReverse, 'r'}, {cfStrike, 's'}};
constexpr TCellFlags kShownFlags = cfBold | cfDim | cfItalic | cfUnderline | cfReverse | cfStrike;

// A cell as the dump describes it: its colours resolved, only the shown flags.
struct TCellLook {
  TColor Fg = 0;
  std::optional<TColor> Bg;
  TCellFlags Flags = 0;
  bool operator==(const TCellLook&) const = default;
};

TCellLook LookOf(const TCell& Cell, const TPalette& Palette, TColor DefaultForeground) {
  TCellLook Look;
  Look.Fg = ResolveForeground(Cell.Fg, (Cell.Flags & cfBold) != 0, Palette, DefaultForeground);
  if (!IsDefaultColour(Cell.Bg)) Look.Bg = ResolveBackground(Cell.Bg, Palette, 0);
  Look.Flags = Cell.Flags & kShownFlags;
  return Look;
}

// A blank on the default background with no attributes; the covered half of a
// wide character is never one, whatever it holds.
bool IsTrimmable(const TCell& Cell) {
  return Cell.Ch == U' ' && Cell.Width == 1 && IsDefaultColour(Cell.Bg) && Cell.Flags == 0;
}

// C0 controls, DEL and the C1 controls are written as \u00XX escapes.
bool IsControl(char32_t Ch) {
  return Ch < 0x20 || (Ch >= 0x7F && Ch <= 0x9F);
}

void AppendJsonChar(std::string& Out, char32_t Ch) {
  if (Ch == U'"' || Ch == U'\\') {
    Out += '\\';
    Out += char(Ch);
  } else if (IsControl(Ch)) {
    char Escape[7];
    std::snprintf(Escape, sizeof Escape, "\\u%04x", unsigned(Ch));
    Out += Escape;
  } else {
    AppendUtf8(Out, Ch);
  }
}

void AppendColour(std::string& Out, TColor Color) {
  // TColor holds blue in its high byte and red in its low one.
  char Text[8];
  std::snprintf(Text, sizeof Text, "#%02x%02x%02x", unsigned(Color & 0xFF),
                unsigned((Color >> 8) & 0xFF), unsigned((Color >> 16) & 0xFF));
  Out += '"';
  Out += Text;
  Out += '"';
}

void AppendRun(std::string& Out, std::size_t Start, std::size_t Length, const TCellLook& Look) {
  Out += '[' + std::to_string(Start) + ", " + std::to_string(Length) + ", ";
  AppendColour(Out, Look.Fg);
  Out += ", ";
  if (Look.Bg)
    AppendColour(Out, *Look.Bg);
  else
    Out += "null";
  Out += ", \"";
  for (const TFlagLetter& Letter : kFlagLetters)
    if (Look.Flags & Letter.Flag) Out += Letter.Letter;
  Out += "\"]";
}

// The number of cells the dump shows: the row without its trailing blanks.
std::size_t ShownCells(const TCellRow& Row) {
  std::size_t Count = Row.Cells.size();
  while (Count > 0 && IsTrimmable(Row.Cells[Count - 1])) --Count;
  return Count;
}
}  // namespace

std::string CellRowJson(const TCellRow& Row, const TPalette& Palette, TColor DefaultForeground) {
  const std::size_t Count = ShownCells(Row);
  std::string Out = "{\"text\": \"";
  // Combining marks follow the character of their cell.
  std::vector<std::vector<char32_t>> Marks(Row.Marks.empty() ? 0 : Count);
  for (const TCellMark& Mark : Row.Marks)
    if (Mark.Cell < Marks.size()) Marks[Mark.Cell].push_back(Mark.Ch);
  for (std::size_t Index = 0; Index < Count; ++Index) {
    if (Row.Cells[Index].Width != 0) AppendJsonChar(Out, Row.Cells[Index].Ch);
    if (!Marks.empty())
      for (const char32_t Mark : Marks[Index]) AppendJsonChar(Out, Mark);
  }
  Out += "\", \"runs\": [";

  std::size_t RunStart = 0;
  TCellLook RunLook;
  for (std::size_t Index = 0; Index < Count; ++Index) {
    const TCell& Cell = Row.Cells[Index];
    // The covered half of a wide character belongs to the character's run.
    if (Cell.Width == 0 && Index > 0) continue;
    const TCellLook Look = LookOf(Cell, Palette, DefaultForeground);
    if (Index > 0 && Look == RunLook) continue;
    if (Index > 0) {
      AppendRun(Out, RunStart, Index - RunStart, RunLook);
      Out += ", ";
    }
    RunStart = Index;
    RunLook = Look;
  }
  if (Count > 0) AppendRun(Out, RunStart, Count - RunStart, RunLook);
  Out += "]}";
  return Out;
}

}  // namespace chromapane
