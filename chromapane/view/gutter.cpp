// SPDX-License-Identifier: MIT
// The line-number gutter: document line numbers at the left of the rows.
#include <string>

#include "chromapane_p.h"

namespace chromapane {

namespace {
// The gutter holds at least this many digits, and one cell of space after them.
constexpr int kMinGutterDigits = 3;
constexpr int kGutterSpaceCells = 1;
// Line numbers are drawn in grey, whatever the text colour.
constexpr TColor kGutterTextColour = 0x808080;

int DigitsOf(int Number) {
  int Digits = 1;
  for (; Number >= 10; Number /= 10) ++Digits;
  return Digits;
}
}  // namespace

void TChromapanePrivate::SetShowLineNumbers(bool Value) {
  if (Value == FShowLineNumbers) return;
  FShowLineNumbers = Value;
  Repaint();
}

int TChromapanePrivate::GutterWidth() const {
  if (!FShowLineNumbers || !FLines) return 0;
  // A filtered view numbers its rows by document line: the document's count says how wide.
  const int Numbered = FFilter ? FDocument->LineCount() : FLines->Count();
  const int Digits = IntMax(kMinGutterDigits, DigitsOf(Numbered));
  return (Digits + kGutterSpaceCells) * FCharWidth;
}

void TChromapanePrivate::PaintGutter(TCanvas* Canvas) {
  const int Width = GutterWidth();
  if (Width == 0) return;
  SetViewportOrgEx(Canvas->Handle(), 0, 0, nullptr);
  const int Border = FBorderStyle == bsSingle ? 1 : 0;
  Canvas->Brush()->Style = bsSolid;
  Canvas->Brush()->Color = ColorToRGB(FColor);
  Canvas->FillRect(TRect{Border, Border, Border + Width, ClientHeight() - Border});
  Canvas->Font()->Assign(*FFont);
  Canvas->Font()->SetColor(kGutterTextColour);
  Canvas->Brush()->Style = bsClear;
  if (FWordWrap) {
    PaintWrappedGutterRows(Canvas, Width);
  } else {
    for (int Row = 0; Row < FDrawLines && FTopLine + Row < FLines->Count(); ++Row)
      PaintGutterNumber(Canvas, FTopLine + Row, Row * FLineHeight + Border, Width);
  }
  Canvas->Font()->Assign(*FFont);
}

void TChromapanePrivate::PaintGutterNumber(TCanvas* Canvas, int Line, int Y, int Width) {
  int Number = Line;
  if (FFilter) {
    Number = FLines->SourceLineOfRow(Line);
    if (Number < 0) return;  // a separator between groups of lines
  } else if (FShowPages) {
    Number = DocumentLineOfRow(Line);
    // A page-marker row stands where no document line's row does.
    if (Number < 0 || RowOfDocumentLine(Number) != Line) return;
  }
  PaintMark(Canvas, Number, Width, Y);
  const int Border = FBorderStyle == bsSingle ? 1 : 0;
  const std::string Text = std::to_string(Number + 1);
  const int X = Border + Width - int(Text.size() + kGutterSpaceCells) * FCharWidth;
  Canvas->TextOut(X, Y, Text);
}

}  // namespace chromapane
