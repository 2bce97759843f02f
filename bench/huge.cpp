// SPDX-License-Identifier: MIT
#include "huge.h"

#include "testhooks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "chromapane_p.h"
#include "corpus.h"
#include "mappedtext.h"
#include "measure.h"

using namespace chromapane;

namespace {
constexpr int kViewColumns = 80;
constexpr int kViewRows = 25;
constexpr int kMarkerLines = 10'000'000;
constexpr int kRuns = 3;

double Seconds(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

double MedianCommandMs(const QString& Program, const QStringList& Arguments) {
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.insert("LC_ALL", "C");
  return MedianMilliseconds(kRuns, [&] {
    QProcess Process;
    Process.setProcessEnvironment(Environment);
    Process.start(Program, Arguments);
    Process.waitForFinished(-1);
  });
}

class TProbePane : public TChromapane {
 public:
  int& FCharWidth = TChromapanePrivate::Of(*this).FCharWidth;
  int& FLineHeight = TChromapanePrivate::Of(*this).FLineHeight;
};

// Shows View at the benchmark's size in cells, laid out.
void ShowAtViewSize(TProbePane& View) {
  View.show();
  View.resize(kViewColumns * View.FCharWidth, kViewRows * View.FLineHeight);
  QApplication::processEvents();
}
}  // namespace

// Opens Path as the viewer opens a large file: indexing on worker threads and
// the view following it. Returns the milliseconds until the first screen of
// lines is painted; the indexing then runs to its end, not timed.
double FirstFrameWhileIndexing(const std::string& Path) {
  TProbePane View;
  ShowAtViewSize(View);
  const auto Start = std::chrono::steady_clock::now();
  const std::shared_ptr<TMappedText> Mapped = testhooks::BeginLoadIndexedByCaller(View, Path);
  std::thread Indexer([Mapped] { Mapped->Index(2); });
  while (View.Lines()->Count() < kViewRows && !Mapped->Complete()) View.FollowLoad();
  View.Repaint();
  const double FirstFrame = Seconds(Start) * 1000;

  Indexer.join();
  return FirstFrame;
}

// The first frame of Path opened in terminal mode through the view's own
// background open (the document's worker indexes, the state index follows).
double TerminalFirstFrameWhileIndexing(const std::string& Path) {
  TProbePane View;
  View.SetEscapeMode(emTerminal);
  ShowAtViewSize(View);
  const auto Start = std::chrono::steady_clock::now();
  View.BeginLoadFromFile(Path);
  while (View.Lines()->Count() < kViewRows && View.Document()->Loading()) View.FollowLoad();
  View.Repaint();
  return Seconds(Start) * 1000;
}

// Resident memory a second view of View's document adds, in kilobytes: once
// it shows the document (Shown), and once it has painted its first screen
// (the return value, its window's picture included).
long SecondViewKilobytes(TProbePane& View, long& Shown) {
  const long Before = StatusKilobytes("VmRSS");
  TProbePane Second;
  Second.SetDocument(View.Document());
  Shown = StatusKilobytes("VmRSS") - Before;
  ShowAtViewSize(Second);
  Second.Repaint();
  return StatusKilobytes("VmRSS") - Before;
}

int HugeProbe(const std::string& Path) {
  TProbePane View;
  ShowAtViewSize(View);
  ResetPeakMemory();
  const long Before = StatusKilobytes("VmHWM");
  const auto Start = std::chrono::steady_clock::now();
  View.LoadFromFile(Path);  // ends with a synchronous paint of the first screen
  const double Open = Seconds(Start) * 1000;
  const long Peak = StatusKilobytes("VmHWM");
  const long Resident = StatusKilobytes("VmRSS");
  int Found = -1;
  const double Search =
      MedianMilliseconds(kRuns, [&] { View.SearchText(kAbsentWord, true, -1, Found); });
  std::vector<double> FirstFrames;
  for (int Run = 0; Run < kRuns; ++Run) FirstFrames.push_back(FirstFrameWhileIndexing(Path));
  std::sort(FirstFrames.begin(), FirstFrames.end());
  const double Viewer = FirstFrames[FirstFrames.size() / 2];
  long SecondShown = 0;
  const long Second = SecondViewKilobytes(View, SecondShown);
  std::printf("%f %ld %ld %ld %d %f %f %ld %ld\n", Open, Before, Peak, Resident,
              View.Lines()->Count(), Search, Viewer, Second, SecondShown);
  return 0;
}

// Opens Path in terminal mode and reports: the open to the first painted
// frame, the peak memory growth to then, the time until the line-start state
// index (built on a worker) is complete, and the peak and resident memory
// after it.
int HugeTerminalProbe(const std::string& Path) {
  TProbePane View;
  View.SetEscapeMode(emTerminal);
  ShowAtViewSize(View);
  ResetPeakMemory();
  const long Before = StatusKilobytes("VmHWM");
  const auto Start = std::chrono::steady_clock::now();
  View.LoadFromFile(Path);  // ends with a synchronous paint of the first screen
  const double Open = Seconds(Start) * 1000;
  const long Peak = StatusKilobytes("VmHWM");
  // The last line's state waits for the whole index.
  TCellRow Row;
  View.LineCells(View.Lines()->Count() - 1, Row);
  const double Indexed = Seconds(Start) * 1000;
  QApplication::processEvents();
  const long PeakIndexed = StatusKilobytes("VmHWM");
  const long Resident = StatusKilobytes("VmRSS");
  std::vector<double> FirstFrames;
  for (int Run = 0; Run < kRuns; ++Run) FirstFrames.push_back(TerminalFirstFrameWhileIndexing(Path));
  std::sort(FirstFrames.begin(), FirstFrames.end());
  std::printf("%f %ld %ld %f %ld %ld %f\n", Open, Before, Peak, Indexed, PeakIndexed, Resident,
              FirstFrames[FirstFrames.size() / 2]);
  return 0;
}

namespace {
// The terminal-mode open of Path in a child process, against the default
// mode's open and wc -l measured before.
void ReportTerminalOpen(const QString& File, double FileMb, int Lines, double DefaultOpen,
                        double Wc) {
  QProcess Child;
  Child.start(QCoreApplication::applicationFilePath(), {"--huge-terminal-probe", File});
  Child.waitForFinished(-1);
  double Open = 0, Indexed = 0, Viewer = 0;
  long Before = 0, Peak = 0, PeakIndexed = 0, Resident = 0;
  std::sscanf(Child.readAllStandardOutput().constData(), "%lf %ld %ld %lf %ld %ld %lf", &Open,
              &Before, &Peak, &Indexed, &PeakIndexed, &Resident, &Viewer);
  const double Allowed = FileMb * 0.1 + double(Lines) * 8 / 1e6;
  const double PeakMb = double(Peak - Before) * 1024 / 1e6;
  const double PeakIndexedMb = double(PeakIndexed - Before) * 1024 / 1e6;
  std::printf("%-34s %10.0f ms | %-26s %10.0f ms | ratio %6.2f | target <= 1.2\n",
              "terminal mode: open to first frame", Open, "wc -l", Wc, Open / Wc);
  std::printf("%-34s %10.0f ms | %-26s %10.0f ms | ratio %6.2f | target <= 1.2\n", "", Open,
              "default mode's open", DefaultOpen, Open / DefaultOpen);
  std::printf("%-34s %10.0f ms | from the open's start, on a worker\n",
              "terminal: state index complete", Indexed);
  std::printf("%-34s %10.0f ms | %-26s %10.0f ms | ratio %6.2f | target <= 1.2\n",
              "terminal: first frame, background", Viewer, "wc -l", Wc, Viewer / Wc);
  std::printf("%-34s %10.0f MB | %-26s %10.0f MB | ratio %6.2f | target <= 1\n",
              "terminal: peak growth, first frame", PeakMb, "0.1 x file + 8 B a line", Allowed,
              PeakMb / Allowed);
  std::printf("%-34s %10.0f MB | %-26s %10.0f MB | ratio %6.2f | target <= 1\n",
              "terminal: peak growth, indexed", PeakIndexedMb, "0.1 x file + 8 B a line", Allowed,
              PeakIndexedMb / Allowed);
  std::printf("%-34s %10.0f MB | resident after the index\n", "", double(Resident) * 1024 / 1e6);
  std::fflush(stdout);
}
}  // namespace

int RunHugeBench(const std::string& Directory, double Gigabytes) {
  std::filesystem::create_directories(Directory);
  const TCorpus Sample = MakeCorpus(Directory, 0.02);
  const std::string Log = Directory + "/huge-log.txt";
  const std::string Short = Directory + "/huge-short-lines.txt";
  std::printf("Writing %.1f GB to %s ...\n", Gigabytes, Log.c_str());
  std::fflush(stdout);
  WriteRepeatedLog(Log, std::size_t(Gigabytes * 1e9), Sample.Log);
  const double FileMb = double(FileSize(Log)) / 1e6;

  const QString File = QString::fromStdString(Log);
  MedianCommandMs("wc", {"-l", File});  // into the page cache
  const double Wc = MedianCommandMs("wc", {"-l", File});
  const double Grep = MedianCommandMs("grep", {"-c", "-i", kAbsentWord, File});

  QProcess Child;
  Child.start(QCoreApplication::applicationFilePath(), {"--huge-probe", File});
  Child.waitForFinished(-1);
  double Open = 0, Search = 0, Viewer = 0;
  long Before = 0, Peak = 0, Resident = 0, Second = 0, SecondShown = 0;
  int Lines = 0;
  std::sscanf(Child.readAllStandardOutput().constData(), "%lf %ld %ld %ld %d %lf %lf %ld %ld",
              &Open, &Before, &Peak, &Resident, &Lines, &Search, &Viewer, &Second, &SecondShown);
  const double IndexMb = double(Lines) * 8 / 1e6;
  const double PeakMb = double(Peak - Before) * 1024 / 1e6;
  std::printf("huge log: %.0f MB, %d lines\n", FileMb, Lines);
  std::printf("%-34s %10.0f ms | %-26s %10.0f ms | ratio %6.2f | target <= 1.2\n",
              "open to first frame", Open, "wc -l", Wc, Open / Wc);
  std::printf("%-34s %10.0f ms | target <= 300\n", "viewer: first frame while indexing", Viewer);
  std::printf("%-34s %10.2f MB | painted: %.2f MB, its window's picture included | target < 1\n",
              "a second view of the document", double(SecondShown) * 1024 / 1e6,
              double(Second) * 1024 / 1e6);
  std::printf("%-34s %10.0f MB | %-26s %10.0f MB | ratio %6.2f | target <= 1\n",
              "peak memory growth (VmHWM)", PeakMb, "0.1 x file + 8 B a line",
              FileMb * 0.1 + IndexMb, PeakMb / (FileMb * 0.1 + IndexMb));
  std::printf("%-34s %10.0f MB | resident after open\n", "", double(Resident) * 1024 / 1e6);
  std::printf("%-34s %10.0f MB/s | %-26s %10.0f MB/s | throughput ratio %.2f | target >= 1.5\n",
              "search, no match (2 threads)", FileMb / Search * 1000, "LC_ALL=C grep -c -i",
              FileMb / Grep * 1000, Grep / Search);
  std::fflush(stdout);
  ReportTerminalOpen(File, FileMb, Lines, Open, Wc);
  std::filesystem::remove(Log);

  {
    std::ofstream Out(Short, std::ios::binary);
    for (int Line = 0; Line < kMarkerLines; ++Line) Out << "ok " << Line << '\n';
  }
  TProbePane View;
  View.show();
  View.LoadFromFile(Short);
  const auto FirstStart = std::chrono::steady_clock::now();
  View.SetShowPages(true);
  View.SetShowPages(false);
  const double First = Seconds(FirstStart) * 1000;
  const double Toggle = MedianMilliseconds(kRuns * 3, [&] {
    View.SetShowPages(true);
    View.SetShowPages(false);
  });
  std::printf("%-34s %10.2f ms | first time %.2f ms | target < 10\n",
              "page markers on+off, 10M lines", Toggle, First);
  std::filesystem::remove(Short);
  return 0;
}
