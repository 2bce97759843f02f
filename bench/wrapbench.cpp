// SPDX-License-Identifier: MIT
// The word-wrap benchmark.
#include "wrapbench.h"

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "chromapane.h"
#include "corpus.h"
#include "measure.h"

using namespace chromapane;

namespace {

constexpr int kRuns = 9;
// The page painted: 200 cells by 60 rows, as the paint benchmark's.
constexpr int kPageColumns = 200;
constexpr int kPageRows = 60;
// Bytes of colour-dense text a line of the dense page holds.
constexpr std::size_t kDenseLineBytes = 600;
constexpr std::size_t kHugeLineBytes = 200u * 1000 * 1000;
// The two widths a resize of the huge line's view moves between, in cells.
constexpr int kNarrowColumns = 120;

// Returns a shown view whose client area holds exactly Columns by Rows cells; a QApplication must
// already exist.
std::unique_ptr<TChromapane> MakeView(int Columns, int Rows) {
  auto View = std::make_unique<TChromapane>();
  View->SetScrollBars(ssVertical);
  View->show();
  // The frame and scroll bar take pixels outside the client area, so they are added on: with
  // 8-pixel cells and 16 extra pixels, 200 columns need a width of 1616.
  const int ExtraW = View->Width() - View->ClientWidth();
  const int ExtraH = View->Height() - View->ClientHeight();
  View->resize(Columns * View->CellWidth() + ExtraW, Rows * View->LineHeight() + ExtraH);
  // Handles the pending show and resize events now, so that they don't land inside a timed run.
  QApplication::processEvents();
  return View;
}

void ResizeTo(TChromapane& View, int Columns, int Rows) {
  const int ExtraW = View.Width() - View.ClientWidth();
  const int ExtraH = View.Height() - View.ClientHeight();
  View.resize(Columns * View.CellWidth() + ExtraW, Rows * View.LineHeight() + ExtraH);
  QApplication::processEvents();
}

void Report(const char* Name, double Value, const char* BaselineName, double Baseline,
            const char* Target) {
  // The ratio is Value over Baseline, below 1 when the measured case is faster; a zero baseline
  // prints 0.00 instead of dividing.
  std::printf("%-34s %10.2f ms    | %-26s %10.2f ms    | ratio %6.2f | %s\n", Name, Value,
              BaselineName, Baseline, Baseline > 0 ? Value / Baseline : 0.0, Target);
  std::fflush(stdout);
}

// A line that changes colour every two characters, words between.
std::string DenseColourLine(int Number) {
  std::string Line;
  int Code = Number % 8;
  while (Line.size() < kDenseLineBytes) {
    Line += "\x1b[" + std::to_string(30 + Code++ % 8) + "mab";
    if (Code % 5 == 0) Line += ' ';
  }
  return Line;
}

void BenchDensePage() {
  auto View = MakeView(kPageColumns, kPageRows);
  TStringList Page;
  for (int Line = 0; Line < 1000; ++Line) Page.Add(DenseColourLine(Line));
  View->SetLines(&Page);
  double Plain = 0, Wrapped = 0;
  // The second round overwrites the first, so the reported medians come from a view that has
  // already painted in both modes.
  for (int Round = 0; Round < 2; ++Round) {
    View->SetWordWrap(false);
    Plain = MedianMilliseconds(kRuns, [&] { View->Repaint(); });
    View->SetWordWrap(true);
    Wrapped = MedianMilliseconds(kRuns, [&] { View->Repaint(); });
  }
  Report("wrapped paint 200x60, dense", Wrapped, "unwrapped paint, same", Plain,
         "target ratio <= 1.3");
}

void BenchHugeLog(const std::string& Directory, double Gigabytes) {
  const std::string Path = Directory + "/wrap-huge.log";
  const TCorpus Sample = MakeCorpus(Directory, 0.02);
  WriteRepeatedLog(Path, std::size_t(Gigabytes * 1e9), Sample.Log);
  auto View = MakeView(kPageColumns / 2, kPageRows);
  View->SetWordWrap(true);
  View->LoadFromFile(Path);
  // Taken before any scrolling, as the baseline for the middle.
  const double Top = MedianMilliseconds(kRuns, [&] { View->Repaint(); });
  View->ScrollToDocumentLine(View->DocumentLineCount() / 2);
  const double Middle = MedianMilliseconds(kRuns, [&] { View->Repaint(); });
  const std::string Label = "wrapped paint, middle of " +
                            std::to_string(int(Gigabytes + 0.5)) + " GB";
  Report(Label.c_str(), Middle, "the same at its top", Top, "target ratio <= 1.2");
  View.reset();
  std::filesystem::remove(Path);
}

void BenchHugeLineResize(const std::string& Directory) {
  const std::string Path = Directory + "/wrap-one-line.txt";
  {
    // The block closes the stream, so the whole file is written before the view loads it.
    std::ofstream Out(Path, std::ios::binary);
    std::string Chunk;
    for (int Word = 0; Chunk.size() < 1000000; ++Word)
      Chunk += (Word % 7 == 0 ? "\x1b[33mwarn\x1b[0m " : "word" + std::to_string(Word) + " ");
    // Repeats whole chunks of just over 1,000,000 bytes, 200 in all; each ends in a blank, so no
    // word is split at a seam.
    for (std::size_t Written = 0; Written < kHugeLineBytes; Written += Chunk.size()) Out << Chunk;
    Out << "\n";
  }
  auto View = MakeView(kPageColumns, kPageRows);
  View->SetWordWrap(true);
  View->LoadFromFile(Path);
  bool Narrow = false;
  const auto Resize = [&] {
    // Flipping the width makes every timed run a real change, first to 120 columns, then back to
    // 200.
    Narrow = !Narrow;
    ResizeTo(*View, Narrow ? kNarrowColumns : kPageColumns, kPageRows);
    View->Repaint();
  };
  const double Resized = MedianMilliseconds(kRuns, Resize);
  // The baseline is a fixed 16 ms, not a measurement: a 12 ms resize gives 0.75.
  Report("wrapped resize, one 200 MB line", Resized, "target", 16, "target ratio <= 1.0");
  View.reset();
  std::filesystem::remove(Path);
}

}  // namespace

// Returns 0 even when a target is missed; the targets are only printed.
int RunWrapBench(const std::string& Directory, double Gigabytes) {
  std::filesystem::create_directories(Directory);
  BenchDensePage();
  BenchHugeLineResize(Directory);
  BenchHugeLog(Directory, Gigabytes);
  return 0;
}
