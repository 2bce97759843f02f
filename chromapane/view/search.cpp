// SPDX-License-Identifier: MIT
// Text search with case and look-alike folding, and the highlight of the hit.
#include <array>
#include <cstring>

#include "chromapane_p.h"
#include "escape.h"
#include "fold.h"
#include "linesearch.h"
#include "mappedtext.h"
#include "rawsearch.h"

namespace chromapane {

char FoldChar(char Ch) {
  return char(FoldTable[static_cast<unsigned char>(Ch)]);
}

std::string FoldString(std::string_view S) {
  std::string Result(S.size(), '\0');
  for (std::size_t Index = 0; Index < S.size(); ++Index) Result[Index] = FoldChar(S[Index]);
  return Result;
}

std::u32string FoldUtf8ForSearch(std::string_view Text) {
  std::u32string Folded;
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Text.data());
  for (std::size_t Pos = 0; Pos < Text.size();) {
    const TDecodedChar Decoded = DecodeUtf8(Bytes + Pos, Text.size() - Pos);
    Folded.push_back(FoldForSearch(Decoded.Ch));
    Pos += Decoded.Length;
  }
  return Folded;
}

std::size_t FindFolded(std::string_view Haystack, std::string_view Needle) {
  if (Needle.empty()) return std::string_view::npos;
  return TFoldedFinder(Needle).Find(Haystack);
}

TTextHit TChromapanePrivate::FindText(const std::string& Text, bool Down, int StartLine,
                                      TSearchControl* Control) const {
  return FindTextInRows(*FLines, Utf8Document(), Text, Down, StartLine, Control);
}

bool TChromapanePrivate::SearchText(const std::string& Text, bool Down, int StartLine,
                                    int& FoundLine) {
  Repaint();
  if (!Constructed()) return false;
  const int KeepColumn = FLeftCol;
  const TTextHit Hit = FindText(Text, Down, StartLine, nullptr);
  if (FLines->TakeSourceDamageReport()) ReportSourceDamage();
  if (Hit.Line < 0) return false;
  FoundLine = Hit.Line;
  ShowTextHit(Hit, KeepColumn);
  return true;
}

void TChromapanePrivate::ShowTextHit(const TTextHit& Hit, int Column) {
  if (FWordWrap) return ShowWrappedHit(Hit.Line, Hit.Pos, Hit.Length);
  ScrollTo(Column, Hit.Line);
  const int Row = Hit.Line - FTopLine;
  // With no whole row on screen the hit is found (and scrolled to) but has no
  // place to be highlighted. It still counts as found: FoundLine has moved on,
  // and a caller that takes false for a miss would report a text as missing
  // while the view stands on it.
  if (Row >= FDrawLines) return;
  HighlightMatch(Hit.Line, Row, Hit.Pos, Hit.Length);
}

void TChromapanePrivate::HighlightMatch(int Line, int Row, std::size_t MatchPos,
                                        std::size_t MatchLength) {
  // The hit is highlighted over the cells its characters show in: escape
  // bytes before or inside it take no cells.
  const int Border = FBorderStyle == bsSingle ? 1 : 0;
  const int Y = Row * FLineHeight + Border;
  TCanvas* Canvas = this->Canvas();
  Canvas->Font()->Assign(*FFont);
  Canvas->Brush()->Style = bsSolid;
  Canvas->Brush()->Color = clActiveCaption;
  Canvas->Font()->SetColor(clWhite);
  if (FEscapeMode == emTerminal || Utf8Document()) {
    HighlightCellMatch(Canvas, Line, Y, MatchPos, MatchLength);
    return;
  }
  // Classic rows start at the column count in pixels, as painting draws them;
  // the drawn runs before the hit are measured where they lie, not copied.
  const std::string_view Stored = FLines->Strings(Line);
  TColourState State{FDrawColor, FDrawBkColor, FBright};  // a copy: reading is not drawing
  const TColourDefaults Defaults{FFont->Color(), FColor};
  const std::size_t MatchEnd = MatchPos + MatchLength;
  long long Before = 0;
  std::string Shown;
  InterpretLine(Stored, State, Defaults, [&](const TColourRun& Run) {
    const std::size_t RunEnd = Run.Offset + Run.Length;
    if (Run.Offset < MatchPos)
      Before +=
          Canvas->TextWidth(Stored.substr(Run.Offset, std::min(RunEnd, MatchPos) - Run.Offset));
    const std::size_t From = std::max(Run.Offset, MatchPos), To = std::min(RunEnd, MatchEnd);
    if (From < To) Shown.append(Stored.substr(From, To - From));
  });
  if (Shown.empty()) return;  // the hit lies inside escape sequences: nothing of it shows
  const int X = int(Border + GutterWidth() - FLeftCol * (FCharWidth - 1) + Before);
  Canvas->TextOut(X, Y, Shown);
}

void TChromapanePrivate::HighlightCellMatch(TCanvas* Canvas, int Line, int Y, std::size_t MatchPos,
                                            std::size_t MatchLength) {
  const bool Terminal = FEscapeMode == emTerminal;
  if (Terminal) {
    LineCells(Line, FRowBuffer);
  } else {
    TColourState State{FDrawColor, FDrawBkColor, FBright};  // a copy: reading is not drawing
    ClassicCells(FLines->Strings(Line), State, FRowBuffer);
  }
  int First = -1, Last = -1;
  for (int Cell = 0; Cell < int(FRowBuffer.Cells.size()); ++Cell) {
    const std::uint32_t Offset = FRowBuffer.Cells[std::size_t(Cell)].Offset;
    if (Offset == kNoOffset || Offset < MatchPos || Offset - MatchPos >= MatchLength) continue;
    if (First < 0) First = Cell;
    Last = Cell;
  }
  if (First < 0) return;  // nothing of the hit shows
  std::u32string Shown;
  for (int Cell = First; Cell <= Last; ++Cell)
    Shown.push_back(FRowBuffer.Cells[std::size_t(Cell)].Ch);
  const int Border = (FBorderStyle == bsSingle ? 1 : 0) + GutterWidth();
  // Terminal rows start at the border; classic rows at the column count in pixels.
  const int RowStart =
      Terminal ? Border - FLeftCol * Canvas->CellWidth() : Border - FLeftCol * (FCharWidth - 1);
  const int X = RowStart + First * Canvas->CellWidth();
  Canvas->FillRect(TRect{X, Y, X + int(Shown.size()) * Canvas->CellWidth(), Y + FLineHeight});
  Canvas->TextOutCells(X, Y, Shown);
}

}  // namespace chromapane
