// SPDX-License-Identifier: MIT
// The terminal mode of the view: its settings, its rows of cells, and what
// lies under a point.
#include <algorithm>

#include "chromapane_p.h"
#include "escape.h"
#include "ink.h"
#include "terminal.h"
#include "wrap/wraplayout.h"

namespace chromapane {

void TChromapanePrivate::SetEscapeMode(TEscapeMode Value) {
  if (Value == FEscapeMode) return;
  FEscapeMode = Value;
  ReloadForMode();
  Repaint();
}

void TChromapanePrivate::SetPalette(const TPalette& Value) {
  if (Value == FPalette) return;
  FPalette = Value;
  Repaint();
}

void TChromapanePrivate::SetPaletteName(const QString& Value) {
  if (const TPalette* Preset = FindPalette(Value.toStdString())) SetPalette(*Preset);
}

void TChromapanePrivate::SetMinimumContrast(double Value) {
  if (Value == FMinimumContrast) return;
  FMinimumContrast = Value;
  Repaint();
}

void TChromapanePrivate::SetShowControlChars(bool Value) {
  if (Value == FShowControlChars) return;
  FShowControlChars = Value;
  Repaint();
}

TColor TChromapanePrivate::DefaultForeground() const {
  return FFont ? ColorToRGB(FFont->Color()) : clBlack;
}

TTermOptions TChromapanePrivate::TerminalOptions() const {
  TTermOptions Options;
  Options.ShowControls = FShowControlChars;
  Options.Utf8 = Utf8Document();
  return Options;
}

void TChromapanePrivate::LineCells(int Index, TCellRow& Row) {
  Row.Clear();
  if (!Constructed() || Index < 0 || Index >= FLines->Count()) return;
  if (FEscapeMode == emTerminal) {
    TTermState State = FLineStates.StateAt(*FLines, Index, TerminalOptions());
    InterpretTerminalLine(FLines->Strings(Index), State, TerminalOptions(), Row);
    return;
  }
  // The classic colour state belongs to the view and runs on in reading order,
  // as painting leaves it: reading lines one after another describes a paint.
  TColourState State{FDrawColor, FDrawBkColor, FBright};
  ClassicCells(FLines->Strings(Index), State, Row);
  FDrawColor = State.DrawColor;
  FDrawBkColor = State.DrawBkColor;
  FBright = State.Bright;
}

TColor TChromapanePrivate::BackdropColour() {
  const TBitmap& Bitmap = *FBackgroundBitmap;
  if (Bitmap.Empty() || FBackgroundStyle == bsNoBitmap) return ColorToRGB(FColor);
  const std::int64_t Key = Bitmap.Image().cacheKey();
  if (Key != FBackdropKey) {
    FBackdropColour = AverageColour(Bitmap.Image());
    FBackdropKey = Key;
  }
  return FBackdropColour;
}

TCellInk TChromapanePrivate::ScreenInk() {
  TCellInk Ink;
  Ink.Palette = &FPalette;
  Ink.DefaultForeground = DefaultForeground();
  Ink.DefaultBackground = ColorToRGB(FColor);
  Ink.Behind = BackdropColour();
  Ink.MinimumContrast = FMinimumContrast;
  return Ink;
}

void TChromapanePrivate::PaintTerminalRows(TCanvas* Canvas, int X, int Border) {
  const TTermOptions Options = TerminalOptions();
  TTermState State = FLineStates.StateAt(*FLines, FTopLine, Options);
  const TCellInk Ink = ScreenInk();
  // Column FLeftCol stands at the left edge: with the origin moved left by
  // FLeftCol cells, cell 0 of every row is drawn at the border.
  const int FirstCell = FLeftCol - 1;
  const int EndCell = FLeftCol + FPageCols + 2;
  for (int Row = 0; Row < FDrawLines && FTopLine + Row < FLines->Count(); ++Row) {
    InterpretTerminalLine(FLines->Strings(FTopLine + Row), State, Options, FRowBuffer);
    HighlightRow(FTopLine + Row, FRowBuffer);
    DrawCellRow(Canvas, X, Row * FLineHeight + Border, FLineHeight, FRowBuffer, FirstCell, EndCell,
                Ink);
  }
  Canvas->Font()->Assign(*FFont);
}

int TChromapanePrivate::LineAt(int Y) {
  const int Border = FBorderStyle == bsSingle ? 1 : 0;
  if (Y < Border || FLineHeight <= 0) return -1;
  const int Row = (Y - Border) / FLineHeight;
  if (Row >= FDrawLines) return -1;
  if (FWordWrap) {
    const std::vector<TScreenRow> Rows = WrappedScreenRows();
    return Row < int(Rows.size()) ? Rows[std::size_t(Row)].Line : -1;
  }
  const long long Line = (long long)FTopLine + Row;
  return Line < FLines->Count() ? int(Line) : -1;
}

int TChromapanePrivate::CellColumnAt(int X) const {
  const int Border = FBorderStyle == bsSingle ? 1 : 0;
  // Classic rows start FLeftCol pixels further right (their start x is the
  // column count); terminal rows start at the border.
  const int RowStart = Border + GutterWidth() + (FEscapeMode == emTerminal ? 0 : FLeftCol);
  const int Offset = X - RowStart;
  const int Cells = Offset >= 0 ? Offset / FCharWidth : -1;
  return FLeftCol + Cells;
}

std::string TChromapanePrivate::LinkAt(int X, int Y) {
  if (!Constructed() || FEscapeMode != emTerminal) return {};
  int Line = FWordWrap ? -1 : LineAt(Y);
  const int Column = FWordWrap ? WrappedCellAt(X, Y, Line) : CellColumnAt(X);
  if (Line < 0 || Column < 0) return {};
  LineCells(Line, FRowBuffer);
  if (Column >= int(FRowBuffer.Cells.size())) return {};
  const std::uint16_t Link = FRowBuffer.Cells[std::size_t(Column)].Link;
  return Link == 0 ? std::string() : FRowBuffer.Links[Link - 1u].Target;
}

}  // namespace chromapane
