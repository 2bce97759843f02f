// SPDX-License-Identifier: MIT
#include "rowpainter.h"

#include <algorithm>
#include <map>
#include <string>

#include "cells.h"

namespace chromapane {

namespace {
// Underline one pixel below the baseline; strike-through at this share of the ascent.
constexpr int kUnderlineDrop = 1;
constexpr double kStrikeHeight = 0.35;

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

void PaintClassicLine(TCanvas* Canvas, int X, int Y, std::string_view Line, TColourState& State,
                      const TColourDefaults& Defaults, const std::function<TColor(TColor)>& Ink) {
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
}

void PaintCellRow(TCanvas* Canvas, int X, int Y, int Height, const TCellRow& Row, int FirstCell,
                  int EndCell, const TCellInk& Ink) {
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
