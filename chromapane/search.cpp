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
  TTextHit Hit;
  const int Lines = FLines->Count();
  if (Text.empty() || Lines == 0) return Hit;
  const std::string Needle = FoldString(Text);
  // UTF-8 lines are searched by characters, Text read as UTF-8 too.
  const bool Utf8 = Utf8Document();
  const std::u32string WideNeedle = Utf8 ? FoldUtf8ForSearch(Text) : std::u32string();
  const TFoldedFinder Finder(Needle);
  auto Find = [&](int Line, std::size_t& Length) {
    Length = Text.size();
    return Utf8 ? FindFoldedUtf8(FLines->Strings(Line), WideNeedle, Length)
                : Finder.Find(FLines->Strings(Line));
  };
  auto Holds = [&](int Line) {
    std::size_t Length;
    return Find(Line, Length) != std::string_view::npos;
  };
  // Down: lines before the first are passed over anyway, so the search starts
  // no further back. Up: from the line before StartLine (the last line when
  // StartLine is past the end), and from line 0 itself when StartLine is 0.
  // A negative StartLine searches nothing up (First -1 is before Last 0).
  const int First = Down ? (StartLine == Lines - 1 ? Lines - 1 : IntMax(StartLine, -1) + 1)
                         : (StartLine == 0 ? 0 : IntMin(IntMax(StartLine, 0), Lines) - 1);
  const int Last = Down ? Lines - 1 : 0;
  // A file shown as mapped is searched in its bytes, many lines at a time;
  // each line a hit falls in is then tested as the line search tests it.
  const TMappedText* Mapped = Utf8 ? nullptr : FLines->MappedLines();
  if (!Mapped)
    Hit.Line = chromapane::FindFirstLine(First, Last, Down, Holds, Control);
  else if (FLines->PageMarkerSpacing() == 0)
    Hit.Line = FindMappedLine(*Mapped, First, Last, Down, Finder, Holds, Control);
  else
    Hit.Line = FindMappedRow(*Mapped, First, Down, Finder, Control);
  if (Hit.Line >= 0) Hit.Pos = Find(Hit.Line, Hit.Length);
  return Hit;
}

int TChromapanePrivate::FindMappedRow(const TMappedText& Mapped, int First, bool Down,
                                      const TFoldedFinder& Finder, TSearchControl* Control) const {
  // Rows alternate between a marker and the document lines of a page: the
  // lines are searched in bulk, then the markers one by one up to the line found.
  const int Rows = FLines->Count();
  if (First < 0 || First >= Rows) return -1;
  const int Period = FLines->PageMarkerSpacing() + 1;
  const auto IsMarker = [&](int Row) { return Row % Period == 0; };
  const int Lines = DocumentLineCount();
  const auto RowHolds = [&](int Row) {
    return Finder.Find(IsMarker(Row) ? std::string_view(FLines->FreshMarkerText(Row)) : FLines->Strings(Row)) !=
           std::string_view::npos;
  };
  const auto LineHolds = [&](int Line) { return RowHolds(RowOfDocumentLine(Line)); };
  if (Down) {
    const int FromLine = DocumentLineOfRow(IsMarker(First) ? First + 1 : First);
    const int Line = FromLine < Lines ? FindMappedLine(Mapped, FromLine, Lines - 1, true, Finder, LineHolds, Control) : -1;
    const int LineRow = Line >= 0 ? RowOfDocumentLine(Line) : Rows;
    for (int Row = (First + Period - 1) / Period * Period; Row < LineRow; Row += Period) {
      if (Control && Control->Stopped()) return -1;
      if (RowHolds(Row)) return Row;
    }
    return Line >= 0 ? LineRow : -1;
  }
  // A marker row's document line is the one before it.
  const int ToLine = DocumentLineOfRow(First);
  const int Line = ToLine >= 0 ? FindMappedLine(Mapped, ToLine, 0, false, Finder, LineHolds, Control) : -1;
  const int LineRow = Line >= 0 ? RowOfDocumentLine(Line) : -1;
  for (int Row = First / Period * Period; Row > LineRow; Row -= Period) {
    if (Control && Control->Stopped()) return -1;
    if (RowHolds(Row)) return Row;
  }
  return LineRow;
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
