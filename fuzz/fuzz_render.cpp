// SPDX-License-Identifier: MIT
// The line renderer drawing any bytes on a real canvas, in a narrow clip, at
// any start column: no crash, no read past the line.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <string>

#include "chromapane_p.h"

using namespace chromapane;

namespace {
class TFuzzPane : public TChromapane {
 public:
  void DrawColoredLine(TCanvas* Canvas, int X, int Y, std::string_view Line) {
    TChromapanePrivate::Of(*this).DrawColoredLine(Canvas, X, Y, Line);
  }
};

QApplication* App = nullptr;
TFuzzPane* Pane = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  App = new QApplication(*Argc, *Argv);
  Pane = new TFuzzPane();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 2) return 0;
  const int Shift = (Data[0] % 64) * -7;
  const std::string Line(reinterpret_cast<const char*>(Data + 2), Size - 2);
  QImage Surface(160, 40, QImage::Format_RGB32);
  QPainter Painter(&Surface);
  const QRegion Clip(Data[1] % 100, 0, 60, 40);
  Painter.setClipRegion(Clip);
  TDeviceContext DC(&Painter, Clip);
  SetViewportOrgEx(&DC, Shift, 0, nullptr);
  TCanvas Canvas;
  Canvas.Bind(&DC);
  Canvas.Font()->Assign(*Pane->Font());
  Canvas.Brush()->Style = (Data[1] & 1) ? bsClear : bsSolid;
  Pane->DrawColoredLine(&Canvas, -Shift, 3, Line);
  Canvas.Bind(nullptr);
  return 0;
}
