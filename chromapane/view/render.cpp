// SPDX-License-Identifier: MIT
// Drawing one line: as coloured runs of text (classic), or as a row of cells.
#include <algorithm>
#include <map>

#include "chromapane_p.h"
#include "cp1251.h"
#include "escape.h"
#include "ink.h"
#include "rowcells.h"
#include "terminal.h"

namespace chromapane {

namespace {
// Underline one pixel below the baseline; strike-through at this share of the ascent.
constexpr int kUnderlineDrop = 1;
constexpr double kStrikeHeight = 0.35;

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

TFontStyles FaceStyle(TCellFlags Flags) {
  return (Flags & cfBold ? fsBold : 0) | (Flags & cfItalic ? fsItalic : 0);
}

// The attributes that change how a cell is drawn beyond its colours; cells with
// the same colour specs and attributes form one run.
constexpr TCellFlags kDrawnFlags = cfBold | cfItalic | cfUnderline | cfStrike | cfInvisible;

// A link is underlined with dots this long, one every kLinkDotPeriod pixels,
// counted from x = 0 so that the dots of neighbouring runs keep one rhythm.
constexpr int kLinkDotLength = 1;
constexpr int kLinkDotPeriod = 2;

// Whether a glyph of class Glyph joins a run of class Run: text and graphics
// take minimum contrast differently, so they never share a run; blanks join
// either. A run of blanks so far takes the class of the first glyph after them.
bool JoinsContrastRun(TContrastClass& Run, TContrastClass Glyph) {
  if (Glyph == TContrastClass::Blank || Glyph == Run) return true;
  if (Run != TContrastClass::Blank) return false;
  Run = Glyph;
  return true;
}

// Whether Cell draws in one run with First. Class is the run's contrast class
// so far, kept up to date when SplitByContrast, else left as it is.
bool ContinuesRun(const TCell& First, const TCell& Cell, bool SplitByContrast,
                  TContrastClass& Class) {
  if (Cell.Fg != First.Fg || Cell.Bg != First.Bg || Cell.Flags != First.Flags) return false;
  if ((Cell.Link != 0) != (First.Link != 0)) return false;
  return !SplitByContrast || JoinsContrastRun(Class, ContrastClassOf(Cell.Ch));
}

// A dotted line one pixel high at Y from Left to Right, in the brush's colour.
void DrawDottedLine(TCanvas* Canvas, int Left, int Right, int Y) {
  const int Phase = ((Left % kLinkDotPeriod) + kLinkDotPeriod) % kLinkDotPeriod;
  const int FirstDot = Phase == 0 ? Left : Left + kLinkDotPeriod - Phase;
  for (int X = FirstDot; X < Right; X += kLinkDotPeriod)
    Canvas->FillRect(TRect{X, Y, std::min(X + kLinkDotLength, Right), Y + 1});
}

// The underline, strike-through and link dots of a run from Left to Right on
// the row at Y, in the brush's colour. A link is dotted where an underline
// would be; an underlined link keeps its own line.
void DrawLines(TCanvas* Canvas, int Left, int Right, int Y, TCellFlags Flags, bool Link) {
  const int Baseline = Y + Canvas->CellAscent();
  if (Flags & cfUnderline)
    Canvas->FillRect(TRect{Left, Baseline + kUnderlineDrop, Right, Baseline + kUnderlineDrop + 1});
  else if (Link)
    DrawDottedLine(Canvas, Left, Right, Baseline + kUnderlineDrop);
  if (Flags & cfStrike) {
    const int Strike = Baseline - int(Canvas->CellAscent() * kStrikeHeight);
    Canvas->FillRect(TRect{Left, Strike, Right, Strike + 1});
  }
}
}  // namespace

void TChromapanePrivate::DrawColoredLine(TCanvas* Canvas, int X, int Y, std::string_view Line) {
  DrawClassicLine(Canvas, X, Y, Line, nullptr);
}

void TChromapanePrivate::DrawClassicLine(TCanvas* Canvas, int X, int Y, std::string_view Line,
                                         const std::function<TColor(TColor)>& Ink) {
  TColourState State{FDrawColor, FDrawBkColor, FBright};
  const TColourDefaults Defaults{FFont->Color(), FColor};
  // Runs outside the clip box are measured but not drawn, and once the runs
  // pass its right edge they are not even measured: a very long line costs
  // only its colour parse beyond what shows.
  const TRect Clip = Canvas->ClipRect();
  long long Left = X;
  InterpretLine(Line, State, Defaults, [&](const TColourRun& Run) {
    if (Left >= Clip.Right) return;
    const std::string_view Text = Line.substr(Run.Offset, Run.Length);
    const int Width = Canvas->TextWidth(Text);
    if (Left + Width > Clip.Left) {
      Canvas->Font()->SetColor(Ink ? Ink(ColorToRGB(Run.Color)) : Run.Color);
      Canvas->TextOut(int(Left), Y, Text);
    }
    Left += Width;
  });
  Canvas->Font()->SetColor(Ink ? Ink(ColorToRGB(State.DrawColor)) : State.DrawColor);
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
  const int CellWidth = Canvas->CellWidth();
  const int Last = std::min<int>(EndCell, int(Row.Cells.size()));
  std::u32string Text;
  std::map<std::uint32_t, std::u32string> Clusters;
  // Minimum contrast adjusts text but not graphics: with it on, they draw as
  // runs of their own. Without it no glyph is looked at.
  const bool SplitByContrast = Ink.MinimumContrast > 1 && !Ink.Paper;
  for (int Start = std::max(0, FirstCell); Start < Last;) {
    const TCell& First = Row.Cells[std::size_t(Start)];
    const TCellFlags Flags = First.Flags & kDrawnFlags;
    TContrastClass Class = SplitByContrast ? TContrastClass::Blank : TContrastClass::Text;
    Text.clear();
    int End = Start;
    while (End < Last) {
      const TCell& Cell = Row.Cells[std::size_t(End)];
      if (!ContinuesRun(First, Cell, SplitByContrast, Class)) break;
      Text.push_back(Cell.Width == 0 ? U' ' : Cell.Ch);
      ++End;
    }
    const TCellColours Colours = ResolveCellColours(First, Ink, Class);
    // A character with marks is drawn with them as one cluster, not alone.
    Clusters.clear();
    for (const TCellMark& Mark : Row.Marks) {
      if (int(Mark.Cell) < Start || int(Mark.Cell) >= End) continue;
      Clusters.try_emplace(Mark.Cell, 1, Row.Cells[Mark.Cell].Ch).first->second.push_back(Mark.Ch);
      Text[std::size_t(Mark.Cell) - std::size_t(Start)] = U' ';
    }
    const int Left = X + Start * CellWidth;
    const int Right = X + End * CellWidth;
    if (Colours.Filled) {
      Canvas->Brush()->Color = Colours.Background;
      Canvas->FillRect(TRect{Left, Y, Right, Y + Height});
    }
    Canvas->Font()->SetColor(Colours.Foreground);
    if (!(Flags & cfInvisible)) {
      Canvas->TextOutCells(Left, Y, Text, FaceStyle(Flags));
      for (const auto& [Cell, Cluster] : Clusters)
        Canvas->TextOutCluster(X + int(Cell) * CellWidth, Y, Cluster, FaceStyle(Flags));
    }
    Canvas->Brush()->Color = Colours.Foreground;
    DrawLines(Canvas, Left, Right, Y, Flags, First.Link != 0 && !Ink.Paper);
    Start = End;
  }
}

}  // namespace chromapane
