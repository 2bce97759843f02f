// SPDX-License-Identifier: MIT
// Selection geometry, word boundaries and the text of cells.
#include "selection.h"

#include <algorithm>

#include "unicode.h"

namespace chromapane {

namespace {
constexpr std::string_view kSgrReset = "\x1b[0m";
constexpr std::string_view kShortSgrReset = "\x1b[m";

bool IsWordChar(char32_t Ch) {
  if (Ch == U'_') return true;
  if (Ch < 0x80) return (Ch >= U'0' && Ch <= U'9') || ((Ch | 0x20) >= U'a' && (Ch | 0x20) <= U'z');
  // Beyond ASCII every character but spaces and general punctuation counts as
  // a letter: words of any script select whole.
  return Ch != 0xA0 && !(Ch >= 0x2000 && Ch <= 0x206F) && Ch != 0x3000 && Ch != kReplacementChar;
}

// The character a cell shows; a covered half shows its wide character's.
char32_t CellChar(const TCellRow& Row, int Column) {
  return Row.Cells[std::size_t(CharacterStart(Row, Column))].Ch;
}

// The class of a character for word selection: words, or each other character alone.
char32_t WordClass(char32_t Ch) {
  return IsWordChar(Ch) ? U'a' : Ch;
}
}  // namespace

bool SelectedCells(const TSelection& Selection, int Line, int RowCells, int& First, int& Last) {
  const TTextPos Start = Selection.Start(), End = Selection.End();
  if (Selection.Empty() || Line < Start.Line || Line > End.Line) return false;
  First = Line == Start.Line ? std::min(Start.Column, RowCells) : 0;
  Last = Line == End.Line ? std::min(End.Column, RowCells) : RowCells;
  return First < Last;
}

int CharacterStart(const TCellRow& Row, int Column) {
  if (Column <= 0 || Column >= int(Row.Cells.size())) return Column;
  return Row.Cells[std::size_t(Column)].Width == 0 ? Column - 1 : Column;
}

void WordCells(const TCellRow& Row, int Column, int& First, int& Last) {
  const int Size = int(Row.Cells.size());
  if (Column < 0 || Column >= Size) {
    First = Last = std::clamp(Column, 0, Size);
    return;
  }
  const char32_t Class = WordClass(CellChar(Row, Column));
  First = CharacterStart(Row, Column);
  while (First > 0 && WordClass(CellChar(Row, First - 1)) == Class)
    First = CharacterStart(Row, First - 1);
  Last = Column + 1;
  while (Last < Size && WordClass(CellChar(Row, Last)) == Class) ++Last;
  // A wide character ends after the cell it covers.
  while (Last < Size && Row.Cells[std::size_t(Last)].Width == 0) ++Last;
}

void AppendCellText(const TCellRow& Row, int First, int Last, std::string& Out) {
  Last = std::min(Last, int(Row.Cells.size()));
  First = std::max(0, First);
  auto Mark = Row.Marks.begin();
  for (int Column = First; Column < Last; ++Column) {
    const TCell& Cell = Row.Cells[std::size_t(Column)];
    if (Cell.Width == 0) continue;
    AppendUtf8(Out, Cell.Ch);
    if (Row.Marks.empty()) continue;
    // Marks stay with their character; they are few, so each cell looks them up.
    for (Mark = Row.Marks.begin(); Mark != Row.Marks.end(); ++Mark)
      if (int(Mark->Cell) == Column) AppendUtf8(Out, Mark->Ch);
  }
}

std::string_view AnsiCopyEnding(std::string_view Raw) {
  if (Raw.find('\x1b') == std::string_view::npos) return {};
  if (Raw.ends_with(kSgrReset) || Raw.ends_with(kShortSgrReset)) return {};
  return kSgrReset;
}

}  // namespace chromapane
