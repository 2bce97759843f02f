// SPDX-License-Identifier: MIT
// The filter benchmark: a plain word, a regular expression and a colour
// filtered by the background job, each beside grep -c (or the plain word) on
// the same file; the time to the first screen of matches; bytes per match.
#include "filterbench.h"

#include <QProcess>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "corpus.h"
#include "measure.h"
#include "query/filterjob.h"
#include "stringlist.h"

using namespace chromapane;
using namespace chromapane::query;

namespace {

constexpr int kRuns = 3;
// The matches a first screen of the filtered list shows.
constexpr std::size_t kFirstScreenMatches = 25;
constexpr auto kPollInterval = std::chrono::microseconds(200);
constexpr const char* kWord = "handshake";
constexpr const char* kRegex = "id=9[0-9]+ in 1";

// The median time of grep with Arguments in the C locale, and the count it printed.
double GrepMs(const QStringList& Arguments, long& Count) {
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.insert("LC_ALL", "C");
  return MedianMilliseconds(kRuns, [&] {
    QProcess Process;
    Process.setProcessEnvironment(Environment);
    Process.start("grep", Arguments);
    Process.waitForFinished(-1);
    Count = Process.readAllStandardOutput().trimmed().toLong();
  });
}

TFilterReading ClassicReading() {
  TFilterReading Reading;
  Reading.ClassicDefaults = TColourDefaults{0xC0C0C0, 0x000000};
  Reading.ClassicStart = TColourState{0xC0C0C0, 0x000000, false};
  return Reading;
}

// The median time of the job over every line, and the matches it found.
double JobMs(const TStringList& Lines, const std::string& Query, const TFilterReading& Reading,
             std::size_t& Count) {
  return MedianMilliseconds(kRuns, [&] {
    TFilterJob Job(Lines, TQuery::Parse(Query), Reading, 1);
    Job.Start(0, Lines.Count());
    Job.Wait();
    std::vector<int> Matches;
    Job.TakeNew(Matches);
    Count = Matches.size();
  });
}

// Milliseconds from the start of the job until the owner holds the first screen of matches.
double FirstScreenMs(const TStringList& Lines, const std::string& Query,
                     const TFilterReading& Reading) {
  return MedianMilliseconds(kRuns, [&] {
    TFilterJob Job(Lines, TQuery::Parse(Query), Reading, 1);
    Job.Start(0, Lines.Count());
    std::vector<int> Matches;
    while (Matches.size() < kFirstScreenMatches && !Job.Finished()) {
      Job.TakeNew(Matches);
      std::this_thread::sleep_for(kPollInterval);
    }
    Job.Cancel();
  });
}

// Bytes the owner holds for each match once the job has finished, its list
// grown as it takes the chunks in.
double BytesPerMatch(const TStringList& Lines, const std::string& Query,
                     const TFilterReading& Reading) {
  TFilterJob Job(Lines, TQuery::Parse(Query), Reading, 1);
  Job.Start(0, Lines.Count());
  std::vector<int> Matches;
  while (!Job.Finished()) {
    Job.TakeNew(Matches);
    std::this_thread::sleep_for(kPollInterval);
  }
  Job.TakeNew(Matches);
  return Matches.empty() ? 0 : double(Matches.capacity() * sizeof(int)) / double(Matches.size());
}

void Report(const char* Name, double Value, const char* Unit, const char* BaselineName,
            double Baseline, const char* Target) {
  std::printf("%-34s %10.2f %-5s | %-26s %10.2f %-5s | ratio %6.2f | %s\n", Name, Value, Unit,
              BaselineName, Baseline, Unit, Baseline > 0 ? Value / Baseline : 0.0, Target);
  std::fflush(stdout);
}

}  // namespace

int RunFilterBench(const std::string& Directory, double Gigabytes) {
  std::filesystem::create_directories(Directory);
  const TCorpus Sample = MakeCorpus(Directory, 0.02);
  const std::string Log = Directory + "/filter-log.txt";
  std::printf("Writing %.2f GB to %s ...\n", Gigabytes, Log.c_str());
  std::fflush(stdout);
  WriteRepeatedLog(Log, std::size_t(Gigabytes * 1e9), Sample.Log);
  const QString File = QString::fromStdString(Log);
  long GrepWordCount = 0, GrepRegexCount = 0;
  GrepMs({"-c", kWord, File}, GrepWordCount);  // into the page cache
  const double GrepWord = GrepMs({"-c", kWord, File}, GrepWordCount);
  const double GrepRegex = GrepMs({"-c", "-E", kRegex, File}, GrepRegexCount);

  TStringList Lines;
  Lines.LoadFromFile(Log);
  const TFilterReading Classic = ClassicReading();
  TFilterReading Terminal = Classic;
  Terminal.Terminal = true;
  std::size_t WordCount = 0, RegexCount = 0, RedCount = 0, TerminalRedCount = 0;
  const double Word = JobMs(Lines, kWord, Classic, WordCount);
  const double Regex = JobMs(Lines, std::string("/") + kRegex + "/", Classic, RegexCount);
  const double Red = JobMs(Lines, "fg:red", Classic, RedCount);
  const double TerminalRed = JobMs(Lines, "fg:red", Terminal, TerminalRedCount);
  std::printf(
      "%d lines, %.0f MB; matches: word %zu (grep %ld), regex %zu (grep %ld), fg:red %zu "
      "(terminal %zu)\n",
      Lines.Count(), double(FileSize(Log)) / 1e6, WordCount, GrepWordCount, RegexCount,
      GrepRegexCount, RedCount, TerminalRedCount);
  Report("filter plain word", Word, "ms", "LC_ALL=C grep -c WORD", GrepWord, "target ratio <= 1.0");
  Report("filter /regex/", Regex, "ms", "LC_ALL=C grep -c -E", GrepRegex, "target ratio <= 1.25");
  Report("filter fg:red", Red, "ms", "filter plain word", Word, "target ratio <= 3.33");
  Report("filter fg:red, terminal mode", TerminalRed, "ms", "filter plain word", Word,
         "target ratio <= 3.33");
  const double FirstWord = FirstScreenMs(Lines, kWord, Classic);
  const double FirstRed = FirstScreenMs(Lines, "fg:red", Terminal);
  Report("first 25 matches, plain word", FirstWord, "ms", "target", 100, "target ratio <= 1.0");
  Report("first 25 matches, fg:red terminal", FirstRed, "ms", "target", 100, "target ratio <= 1.0");
  Report("memory a match, plain word", BytesPerMatch(Lines, kWord, Classic), "B", "target", 8,
         "target ratio <= 1.0");
  Lines.Clear();
  std::filesystem::remove(Log);
  return 0;
}
