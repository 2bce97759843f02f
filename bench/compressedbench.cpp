// SPDX-License-Identifier: MIT
// The compressed-log benchmark: first pass, random jumps and checkpoint bytes
// of gzip and zstd archives against zcat and zstd -dc in the same run, and a
// document of each read through its checkpoints: its first screen, its whole
// index, jumps to random lines and its memory.
#include "compressedbench.h"

#include <QCoreApplication>
#include <QProcess>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "corpus.h"
#include "document.h"
#include "measure.h"
#include "source/compressed.h"

using namespace chromapane;
using namespace chromapane::source;

namespace {
// At 0.1 the sample repeats about every 10 MB, far outside the 32 KB window of gzip, so gzip
// compresses each copy like new text.
constexpr double kSampleScale = 0.1;  // a 10 MB log of unique lines, repeated
constexpr int kJumps = 40;
constexpr std::size_t kJumpBytes = 64 << 10;  // about a screen of long lines, and more
constexpr int kScreenLines = 60;
constexpr int kScreenJumps = 20;

// The sample log written again and again up to Bytes.
void WriteLog(const std::string& Path, double Bytes, const std::string& Sample) {
  // Read whole and repeated whole, so a newline at the end of the sample keeps the lines of
  // neighbouring copies apart. The last copy isn't cut: a 3-byte sample and a Bytes of 10 give 12
  // bytes.
  std::ifstream In(Sample, std::ios::binary);
  const std::string Block((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  std::ofstream Out(Path, std::ios::binary);
  for (double Written = 0; Written < Bytes; Written += double(Block.size()))
    Out.write(Block.data(), std::streamsize(Block.size()));
}

// Runs a shell command line, its output to Output (empty: /dev/null).
bool Shell(const QString& Command, const std::string& Output = {}) {
  // The output file is set before the start and handed to the child itself, so the decompressed
  // bytes never pass through this process and add nothing to the baseline's time. The wait has no
  // time limit, because compressing a large log can take minutes.
  QProcess Process;
  Process.setStandardOutputFile(Output.empty() ? QProcess::nullDevice()
                                               : QString::fromStdString(Output));
  Process.start("sh", {"-c", Command});
  Process.waitForFinished(-1);
  return Process.exitStatus() == QProcess::NormalExit && Process.exitCode() == 0;
}

// The first pass as a viewer runs it: every chunk's lines counted.
std::size_t IndexCountingLines(TCompressedReader& Reader) {
  // Counts newline bytes as wc -l does, so a line cut by a chunk's edge counts once and a last
  // line without a newline isn't counted. In "a\nb\n" the hits are at 1 and 3; the search then has
  // zero bytes left, finds nothing and ends the loop.
  std::size_t Lines = 0;
  Reader.Index([&](std::string_view Chunk) {
    const char* Pos = Chunk.data();
    const char* End = Pos + Chunk.size();
    while (const void* Hit = std::memchr(Pos, '\n', std::size_t(End - Pos))) {
      ++Lines;
      Pos = static_cast<const char*>(Hit) + 1;
    }
    return true;
  });
  return Lines;
}

// Value and Baseline must be in the same Unit, as their quotient is the ratio: 30 ms against 50 ms
// prints 0.600. A baseline of zero prints 0 instead of dividing.
void Report(const std::string& Name, double Value, const char* Unit, const char* BaselineName,
            double Baseline, const char* Target) {
  std::printf("%-44s %10.2f %-5s | %-22s %10.2f %-5s | ratio %6.3f | %s\n", Name.c_str(), Value,
              Unit, BaselineName, Baseline, Unit, Baseline > 0 ? Value / Baseline : 0.0, Target);
  std::fflush(stdout);
}

// Declared ahead because BenchArchive calls it last, with the baseline it has measured.
void BenchDocument(const std::string& Label, const std::string& Archive, double Baseline,
                   const char* BaselineName);

// Times the command-line decompressor first, then our own first pass over the same archive, and
// keeps the last Reader for the jumps and checkpoint figures. The baseline's median goes on to
// BenchDocument, so both ratios rest on one measurement.
void BenchArchive(const std::string& Label, const std::string& Archive, const QString& Baseline,
                  const char* BaselineName, int Runs) {
  const QString Quoted = "'" + QString::fromStdString(Archive) + "'";
  Shell(Baseline + " " + Quoted);  // into the page cache
  const double Base = MedianMilliseconds(Runs, [&] { Shell(Baseline + " " + Quoted); });
  std::size_t Lines = 0;
  std::unique_ptr<TCompressedReader> Reader;
  // The last argument builds the Reader that the timed one dereferences, so construction stays a
  // separate step from the pass being measured.
  const double Ours = MedianMilliseconds(
      Runs, [&] { Lines = IndexCountingLines(*Reader); },
      [&] { Reader = std::make_unique<TCompressedReader>(Archive); });
  Report(Label + ": first pass + line count", Ours, "ms", BaselineName, Base,
         "target ratio <= 1.2");

  // The fixed seed gives the same offsets for the same uncompressed size, so two runs can be
  // compared. Size must not be zero, since it is the modulus.
  std::mt19937_64 Random(20261217);
  std::vector<double> Jumps;
  for (int Jump = 0; Jump < kJumps; ++Jump) {
    const std::uint64_t Offset = Random() % Reader->Size();
    Jumps.push_back(MedianMilliseconds(1, [&] { Reader->Read(Offset, kJumpBytes); }));
  }
  // The median and the slowest are read by position, so the order matters: of 40 jumps, index 20
  // is the upper of the two middle ones.
  std::sort(Jumps.begin(), Jumps.end());
  Report(Label + ": random jump, median", Jumps[Jumps.size() / 2], "ms", "(target < 50 ms)", 50,
         "");
  Report(Label + ": random jump, slowest", Jumps.back(), "ms", "(target < 50 ms)", 50, "");
  const double Size = double(Reader->Size());
  // Both figures are in units of a million bytes; for a log of 1 GB the target of 0.02 allows 20
  // MB of checkpoints.
  Report(Label + ": checkpoint bytes", double(Reader->CheckpointBytes()) / 1e6, "MB",
         "uncompressed bytes", Size / 1e6, "target ratio <= 0.02");
  // The string made from SpoolStart lives until the whole printf call ends, so its c_str may be
  // passed directly but not kept in a variable.
  std::printf("%-44s %zu checkpoints, %zu lines, %s%s\n", "", Reader->CheckpointCount(), Lines,
              Reader->Spooled() ? "spooled from byte " : "not spooled",
              Reader->Spooled() ? std::to_string(Reader->SpoolStart()).c_str() : "");
  if (!Reader->Problem().empty()) std::printf("(%s)\n", Reader->Problem().c_str());
  // Released before the document is measured, or this reader's checkpoints would still be resident
  // when BenchDocument takes its starting figure.
  Reader.reset();
  BenchDocument(Label, Archive, Base, BaselineName);
}
// Milliseconds until Done holds, the document's events handled meanwhile.
double MillisecondsUntil(const std::function<bool()>& Done) {
  // Done is tested before events are handled, so a condition that already holds costs almost
  // nothing. Each round handles events for about 1 ms at most, which keeps the error small; there
  // is no timeout, so Done must come true in the end.
  const auto Start = std::chrono::steady_clock::now();
  while (!Done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start)
      .count();
}

// A document of the archive, as the viewer opens it.
void BenchDocument(const std::string& Label, const std::string& Archive, double Baseline,
                   const char* BaselineName) {
  // Comes before the load so that the peak printed at the end isn't one left by the archive passes
  // before it.
  ResetPeakMemory();
  const long Before = StatusKilobytes("VmRSS");
  TDocument Document;
  std::string Cause;
  const TReading Reading{lbCrOrLf, nbEndText, teCp1251, true};
  // This clock includes the BeginLoad call and gives Whole; FirstScreen has its own clock, which
  // starts once BeginLoad has returned.
  const auto Start = std::chrono::steady_clock::now();
  Document.BeginLoad(Archive, Reading, Cause);
  // The end of loading also ends the wait, since an archive with fewer than 60 lines would never
  // reach the first condition.
  const double FirstScreen = MillisecondsUntil(
      [&] { return Document.LineCount() >= kScreenLines || !Document.Loading(); });
  MillisecondsUntil([&] { return !Document.Loading(); });
  const double Whole =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
  Report(Label + " document: first screen", FirstScreen, "ms", "(target < 300 ms)", 300, "");
  Report(Label + " document: whole index", Whole, "ms", BaselineName, Baseline,
         "target ratio <= 1.2");
  // A screen of lines at random places, each far from the last.
  std::mt19937 Random(20261218);
  std::vector<double> Jumps;
  const int Lines = Document.LineCount();
  // The check on Lines keeps the modulus positive and the screen inside the document: with 100
  // lines Top is 0 to 39, and the last line read is 98 at most. A shorter document makes no jumps,
  // hence the test for an empty list below.
  for (int Jump = 0; Jump < kScreenJumps && Lines > kScreenLines; ++Jump) {
    const int Top = int(Random() % unsigned(Lines - kScreenLines));
    Jumps.push_back(MedianMilliseconds(1, [&] {
      for (int Line = Top; Line < Top + kScreenLines; ++Line) (void)Document.Lines()->Strings(Line);
    }));
  }
  std::sort(Jumps.begin(), Jumps.end());
  if (!Jumps.empty()) {
    Report(Label + " document: screen at a random line, median", Jumps[Jumps.size() / 2], "ms",
           "(target < 50 ms)", 50, "");
    Report(Label + " document: screen at a random line, slowest", Jumps.back(), "ms",
           "(target < 50 ms)", 50, "");
  }
  // Resident memory is the growth since Before, while the peak is the absolute figure; both are
  // read while Document is still alive.
  std::printf("%-44s %d lines, resident %.1f MB more, peak %.1f MB%s%s\n", "", Lines,
              double(StatusKilobytes("VmRSS") - Before) / 1024.0,
              double(StatusKilobytes("VmHWM")) / 1024.0, Document.LoadProblem().empty() ? "" : ", ",
              Document.LoadProblem().c_str());
}
}  // namespace

// Builds the sample, the log and three archives of it, then measures each archive in turn. The
// small corpus stays in Directory for the next run, while the log and archives are removed.
int RunCompressedBench(const std::string& Directory, double Gigabytes, int Runs) {
  std::filesystem::create_directories(Directory);
  const TCorpus Sample = MakeCorpus(Directory, kSampleScale);
  const std::string Log = Directory + "/compressed-bench.log";
  std::printf("Writing %.2f GB to %s and compressing it ...\n", Gigabytes, Log.c_str());
  std::fflush(stdout);
  WriteLog(Log, Gigabytes * 1e9, Sample.Log);
  const QString Plain = "'" + QString::fromStdString(Log) + "'";
  const std::string Gzip = Log + ".gz", Zstd = Log + ".zst", Frames = Log + ".frames.zst";
  // The first failure skips the compressors after it, and nothing is measured unless all three
  // succeed.
  const bool Written = Shell("gzip -c " + Plain, Gzip) && Shell("zstd -q -T2 -c " + Plain, Zstd) &&
                       Shell("pzstd -q -p 2 -c " + Plain, Frames);
  if (Written) {
    BenchArchive("gzip", Gzip, "zcat", "zcat >/dev/null", Runs);
    BenchArchive("zstd, one frame", Zstd, "zstd -dc", "zstd -dc >/dev/null", Runs);
    BenchArchive("zstd, pzstd frames", Frames, "zstd -dc", "zstd -dc >/dev/null", Runs);
  } else {
    std::printf("(gzip, zstd or pzstd failed)\n");
  }
  // Runs after a failure too: remove returns false for a file that was never made, and doesn't
  // throw.
  for (const std::string& Path : {Log, Gzip, Zstd, Frames}) std::filesystem::remove(Path);
  return Written ? 0 : 1;
}
