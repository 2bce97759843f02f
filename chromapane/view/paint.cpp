// SPDX-License-Identifier: MIT
// Painting: the background, the optional frame and the visible rows.
#include "chromapane_p.h"
#include "escape.h"
#include "ink.h"

namespace chromapane {

namespace {
// Colours made readable against Behind at MinRatio. Classic runs have no
// background of their own, so what is behind the rows is what they stand on.
// A line has few runs and the runs of a page few colours: the last answer is kept.
std::function<TColor(TColor)> ContrastInk(TColor Behind, double MinRatio) {
  return [Behind, MinRatio, Asked = TColor(0), Answer = TColor(0),
          Known = false](TColor Colour) mutable {
    const TColor Rgb = ColorToRGB(Colour);
    if (!Known || Rgb != Asked) {
      Asked = Rgb;
      Answer = EnsureContrast(Rgb, Behind, MinRatio);
      Known = true;
    }
    return Answer;
  };
}
}  // namespace

void TChromapanePrivate::Paint() {
  PaintContent();
  // A mapped file found cut short is reported once, after the frame is drawn.
  if (Constructed() && FLines->TakeSourceDamageReport())
    QMetaObject::invokeMethod(
        q, [this] { ReportSourceDamage(); }, Qt::QueuedConnection);
}

void TChromapanePrivate::PaintContent() {
  q->TCustomControl::Paint();
  if (!Constructed()) return;
  TCanvas* Canvas = this->Canvas();
  DrawBackground(Canvas->Handle(), TRect{0, 0, Width(), Height()});
  const int Border = FBorderStyle == bsSingle ? 1 : 0;
  if (FBorderStyle == bsSingle) {
    Canvas->Pen()->Style = psSolid;
    Canvas->Pen()->Color = clBlack;
    Canvas->Pen()->Width = 1;
    Canvas->Brush()->Style = bsClear;
    Canvas->Rectangle(0, 0, Width(), Height());
  }
  SetViewportOrgEx(Canvas->Handle(), -FLeftCol * FCharWidth, 0, nullptr);
  if (FLines->Count() == 0) return;
  PaintRows(Canvas, Border);
  PaintOverlays(Canvas);
  PaintGutter(Canvas);
}

void TChromapanePrivate::PaintRows(TCanvas* Canvas, int Border) {
  if (FWordWrap) return PaintWrappedRows(Canvas, Border);
  if (FEscapeMode == emTerminal) {
    PaintTerminalRows(Canvas, Border + GutterWidth(), Border);
    return;
  }

  Canvas->Font()->Assign(*FFont);
  Canvas->Brush()->Style = bsClear;
  // Lines start FLeftCol pixels right of the shifted origin: the column count is
  // used as a pixel offset, so the text moves one pixel less than a column for
  // each column scrolled.
  const int StartX = FLeftCol + Border + GutterWidth();
  if (Utf8Document()) {
    PaintClassicCellRows(Canvas, StartX, Border);
    return;
  }
  // With minimum contrast off the lines draw exactly as DrawColoredLine draws them.
  const std::function<TColor(TColor)> Ink =
      FMinimumContrast > 1 ? ContrastInk(BackdropColour(), FMinimumContrast) : nullptr;
  for (int Row = 0; Row < FDrawLines && FTopLine + Row < FLines->Count(); ++Row) {
    try {
      const std::string_view Line = FLines->Strings(FTopLine + Row);
      if (DrawHighlightedClassicLine(Canvas, FTopLine + Row, StartX, Row * FLineHeight + Border,
                                     Line)) {
        // drawn in its highlighter's colours
      } else if (Ink) {
        DrawClassicLine(Canvas, StartX, Row * FLineHeight + Border, Line, Ink);
      } else {
        DrawColoredLine(Canvas, StartX, Row * FLineHeight + Border, Line);
      }
      Canvas->Font()->Assign(*FFont);
    } catch (const ERangeError& Error) {
      const std::string Text =
          "Can`t draw line \xB9 " + IntToStr(Row) + " . Message :\"" + Error.Message() + "\"";
      ReportError(TErrorArea::Painting, Text, MB_OK, Error.Message());
      return;
    }
    if (FTopLine + Row == FLines->Count() - 1) break;
  }
}

void TChromapanePrivate::DrawBackground(HDC DC, TRect Rect) {
  const int L = Rect.Left, T = Rect.Top, R = Rect.Right, B = Rect.Bottom;
  const TBitmap& Bitmap = *FBackgroundBitmap;
  // A picture without pixels cannot be tiled: it counts as no picture.
  if (Bitmap.Empty() || FBackgroundStyle == bsNoBitmap || Bitmap.Width() <= 0 ||
      Bitmap.Height() <= 0) {
    HBRUSH Brush = CreateSolidBrush(ColorToRGB(FColor));
    const TRect Fill{0, 0, R - L, B - T};
    FillRect(DC, &Fill, Brush);
    DeleteObject(Brush);
    return;
  }
  const int W = Bitmap.Width();
  const int H = Bitmap.Height();
  HDC Source = FBackgroundBitmap->Canvas()->Handle();
  if (FBackgroundStyle == bsStretched) {
    StretchBlt(DC, -L, -T, ClientWidth(), ClientHeight(), Source, 0, 0, W, H, SRCCOPY);
    return;
  }
  // Tiled, and tiled with the grid shifted (the shifts stay 0 unless set).
  const int V = FBackgroundStyle == bsTiledAndScrolled ? FTileShiftRows * FTileShiftRowHeight : 0;
  const int Hs = FBackgroundStyle == bsTiledAndScrolled ? FTileShiftX : 0;
  const int FirstRow = (T + V) / H, LastRow = (B + V) / H;
  const int FirstCol = (L + Hs) / W, LastCol = (R + Hs) / W;
  for (int Row = FirstRow; Row <= LastRow; ++Row)
    for (int Col = FirstCol; Col <= LastCol; ++Col)
      BitBlt(DC, Col * W - Hs - L, Row * H - V - T, W, H, Source, 0, 0, SRCCOPY);
}

void TChromapanePrivate::WMEraseBkgnd(TWMEraseBkgnd& Message) {
  if (Designing()) return;
  // A control whose construction stopped has no background bitmap to draw
  // from: it shows the plain window colour instead.
  if (!Constructed()) {
    q->TCustomControl::WMEraseBkgnd(Message);
    return;
  }
  Message.Result = 1;
  if (ClientWidth() > FLastClientWidth || ClientHeight() > FLastClientHeight) {
    TRect Box;
    GetClipBox(Message.DC, &Box);
    DrawBackground(Message.DC, Box);
  }
  FLastClientWidth = ClientWidth();
  FLastClientHeight = ClientHeight();
}

void TChromapanePrivate::PaintClassicCellRows(TCanvas* Canvas, int StartX, int Border) {
  const TCellInk Ink = ScreenInk();
  TColourState State{FDrawColor, FDrawBkColor, FBright};
  const int FirstCell = IntMax(0, (FLeftCol * FCharWidth - StartX) / IntMax(1, FCharWidth) - 1);
  const int EndCell = FirstCell + FPageCols + 3;
  for (int Row = 0; Row < FDrawLines && FTopLine + Row < FLines->Count(); ++Row) {
    ClassicCells(FLines->Strings(FTopLine + Row), State, FRowBuffer);
    HighlightRow(FTopLine + Row, FRowBuffer);
    DrawCellRow(Canvas, StartX, Row * FLineHeight + Border, FLineHeight, FRowBuffer, FirstCell,
                EndCell, Ink);
  }
  FDrawColor = State.DrawColor;
  FDrawBkColor = State.DrawBkColor;
  FBright = State.Bright;
  Canvas->Font()->Assign(*FFont);
}

}  // namespace chromapane
