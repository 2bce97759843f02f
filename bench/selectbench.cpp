// SPDX-License-Identifier: MIT
// Benchmarks of selection and find: copying a whole document to the clipboard
// a slice at a time, and counting the matches of a frequent word against grep.
#include "selectbench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <future>

#include "chromapane.h"
#include "findall.h"
#include "measure.h"

using namespace chromapane;

namespace {
// The view is sized as the other benchmarks size it.
constexpr int kViewWidth = 640;
constexpr int kViewHeight = 400;
// A word that occurs in every line of the log corpus, several times in many.
constexpr char kFrequentWord[] = "worker";
}  // namespace

void BenchCopyAll(const std::string& Path) {
  TChromapane View;
  View.resize(kViewWidth, kViewHeight);
  View.show();
  View.LoadFromFile(Path);
  View.SelectAll();
  QApplication::processEvents();
  // The longest time the window's thread went without handling events, read
  // from a timer that fires whenever the event loop runs.
  QElapsedTimer Clock;
  qint64 Last = 0, LongestGap = 0;
  QTimer Watch;
  Watch.setInterval(0);
  QObject::connect(&Watch, &QTimer::timeout, [&] {
    LongestGap = std::max(LongestGap, Clock.elapsed() - Last);
    Last = Clock.elapsed();
  });
  QEventLoop Loop;
  QObject::connect(&View, &TChromapane::CopyFinished, &Loop, &QEventLoop::quit);
  Watch.start();
  Clock.start();
  View.CopyToClipboard();
  LongestGap = std::max(LongestGap, Clock.elapsed() - Last);
  Last = Clock.elapsed();
  if (View.Copying()) Loop.exec();
  const double Total = double(Clock.elapsed());
  LongestGap = std::max(LongestGap, Clock.elapsed() - Last);
  std::printf("%-34s %10.0f ms    | %-26s %10lld ms    | target: longest gap <= 200 ms\n",
              "copy all of the log", Total, "longest gap between events", LongestGap);
  std::fflush(stdout);
}

void BenchCountMatches(int Runs, const std::string& Path) {
  TChromapane View;
  View.LoadFromFile(Path);
  const TStringList* Lines = View.Lines();
  auto Count = [&](bool MatchCase) {
    std::promise<std::int64_t> Total;
    chromapane::TMatchCounter Counter;
    Counter.Start(chromapane::TFindQuery{kFrequentWord, MatchCase, false, false}, View.RowReading(),
                  Lines->Count(), [Lines](int Index) { return Lines->Strings(Index); }, nullptr,
                  [&Total](chromapane::TMatchTally Tally) { Total.set_value(Tally.Total); });
    return Total.get_future().get();
  };
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.insert("LC_ALL", "C");
  const double Mb = double(FileSize(Path)) / 1e6;
  for (const bool MatchCase : {true, false}) {
    std::int64_t Matches = 0;
    const double Ours = MedianMilliseconds(Runs, [&] { Matches = Count(MatchCase); });
    QStringList Arguments{"-c", kFrequentWord, QString::fromStdString(Path)};
    if (!MatchCase) Arguments.prepend("-i");
    auto Grep = [&] {
      QProcess Process;
      Process.setProcessEnvironment(Environment);
      Process.start("grep", Arguments);
      Process.waitForFinished(-1);
    };
    Grep();  // the file is now in the page cache for both
    const double Base = MedianMilliseconds(Runs, Grep);
    std::printf("%-34s %10.0f MB/s | %-26s %10.0f MB/s | throughput ratio %.2f | target >= 0.5"
                " (%lld matches)\n",
                MatchCase ? "count matches, match case" : "count matches, any case",
                Mb / Ours * 1000, MatchCase ? "LC_ALL=C grep -c" : "LC_ALL=C grep -c -i",
                Mb / Base * 1000, Base / Ours, static_cast<long long>(Matches));
    std::fflush(stdout);
  }
}
