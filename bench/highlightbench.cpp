// SPDX-License-Identifier: MIT
// Highlighters against no highlighters on the same dense 200x60 page: again
// and again on one page (what a scroll back or a repaint costs), and on pages
// never painted before (each line's rule found for the first time).
#include "highlightbench.h"

#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>

#include "chromapane_p.h"
#include "measure.h"

using namespace chromapane;

namespace {
constexpr int kColumns = 200;
constexpr int kRows = 60;
constexpr int kLines = 100000;

class THighlightPane : public TChromapane {
 public:
  int& FCharWidth = TChromapanePrivate::Of(*this).FCharWidth;
  int& FLineHeight = TChromapanePrivate::Of(*this).FLineHeight;
  void ScrollTo(int Column, int Line) { TChromapanePrivate::Of(*this).ScrollTo(Column, Line); }
  void UpdateLayout() { TChromapanePrivate::Of(*this).UpdateLayout(); }
};

// A log line of about 150 cells in several colours; a level word that the
// rules look for on some of them.
std::string LogLine(int Number) {
  static const char* const Levels[] = {"INFO", "DEBUG", "WARN", "INFO", "ERROR", "INFO", "TRACE"};
  std::string Line = "\x1b[36m2026-12-17 03:14:" + std::to_string(10 + Number % 50) + "\x1b[0m ";
  Line += "\x1b[1m" + std::string(Levels[Number % 7]) + "\x1b[0m ";
  while (Line.size() < 160) {
    Line += "\x1b[" + std::to_string(31 + Number % 6) + "mrequest ";
    Line += std::to_string(Number) + " took " + std::to_string(Number % 997) + " ms\x1b[0m ";
  }
  return Line;
}

THighlightSet Rules() {
  return THighlightSet{"bench",
                       {{"error or fatal", TColor(0x0000FF), TColor(0x202020)},
                        {"warn", std::nullopt, TColor(0x004040)},
                        {"/took 9[0-9]{2} ms/", TColor(0x00FFFF), std::nullopt},
                        {"debug and fg:red", TColor(0x808080), std::nullopt}}};
}

std::unique_ptr<THighlightPane> MakePane() {
  auto View = std::make_unique<THighlightPane>();
  View->show();
  const int ExtraW = View->Width() - View->ClientWidth();
  const int ExtraH = View->Height() - View->ClientHeight();
  View->resize(kColumns * View->FCharWidth + ExtraW, kRows * View->FLineHeight + ExtraH);
  QApplication::processEvents();
  TStringList Lines;
  for (int Number = 0; Number < kLines; ++Number) Lines.Add(LogLine(Number));
  View->SetLines(&Lines);
  View->UpdateLayout();  // assigning lines leaves the scroll range as it was
  return View;
}

// The median paint of one page, and of pages never painted, with Set drawn.
void Measure(THighlightPane& View, const THighlightSet& Set, int Runs, double& Same, double& Fresh,
             int& FirstPage) {
  View.SetHighlighters(Set);
  View.ScrollTo(0, 0);
  Same = MedianMilliseconds(Runs, [&] { View.Repaint(); });
  Fresh = MedianMilliseconds(Runs, [&] {
    View.ScrollTo(0, FirstPage * kRows);  // paints the page
    FirstPage = (FirstPage + 1) % (kLines / kRows);
  });
}

void Report(const std::string& Name, double With, double Without) {
  std::printf("%-34s %10.2f ms    | %-26s %10.2f ms    | ratio %6.2f | target ratio <= 1.2\n",
              Name.c_str(), With, "no highlighters", Without, Without > 0 ? With / Without : 0.0);
  std::fflush(stdout);
}
}  // namespace

void RunHighlightBench(int Runs) {
  auto View = MakePane();
  int FirstPage = 1;
  for (const TEscapeMode Mode : {emClassic, emTerminal}) {
    View->SetEscapeMode(Mode);
    const char* ModeName = Mode == emTerminal ? "terminal" : "classic";
    double Same = 0, Fresh = 0, PlainSame = 0, PlainFresh = 0;
    // Alternated, so that both meet the same caches.
    for (int Round = 0; Round < 2; ++Round) {
      Measure(*View, THighlightSet{}, Runs * 4, PlainSame, PlainFresh, FirstPage);
      Measure(*View, Rules(), Runs * 4, Same, Fresh, FirstPage);
    }
    Report(std::string("highlight paint, ") + ModeName, Same, PlainSame);
    Report(std::string("highlight first paint, ") + ModeName, Fresh, PlainFresh);
  }
}
