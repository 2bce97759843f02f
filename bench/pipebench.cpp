// SPDX-License-Identifier: MIT
// A generator process writes the same log through a pipe to cat >FILE, to a
// child that only spools it, and to a child that shows it in the everyday
// viewer; each is timed from the start of the generator to the end of the
// reader, and the readers report their peak resident memory.
#include "pipebench.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Unit1.h"
#include "measure.h"
#include "spool.h"
#include "streamdocument.h"

namespace {
// The generator writes this much at a time.
constexpr std::size_t kGeneratorBlock = 1 << 20;
constexpr double kBytesPerGigabyte = 1024.0 * 1024.0 * 1024.0;
constexpr double kKilobytesPerMegabyte = 1024.0;
// The goals: intake at least this fraction of cat's speed, within this memory.
constexpr double kSpeedGoal = 0.8;
constexpr double kMemoryGoalMegabytes = 100;
// The viewer's probe lets its window's events run this often.
constexpr int kProbeWaitMilliseconds = 5;

// A block of coloured log lines, as a service writes them.
std::string LogBlock() {
  std::string Block;
  for (int Line = 0; Block.size() < kGeneratorBlock; ++Line)
    Block += "2026-12-17 00:00:00." + std::to_string(100 + Line % 900) + " INFO [worker-" +
             std::to_string(Line % 16) +
             "] \x1b[32mrequest handled\x1b[0m id=" + std::to_string(100000 + Line) +
             " path=/api/items\n";
  Block.resize(kGeneratorBlock);
  return Block;
}

[[noreturn]] void Generate(int Pipe, const std::string& Block, std::int64_t Bytes) {
  for (std::int64_t Done = 0; Done < Bytes;) {
    const std::size_t Count = std::size_t(std::min<std::int64_t>(Bytes - Done, Block.size()));
    const ssize_t Wrote = ::write(Pipe, Block.data(), Count);
    if (Wrote <= 0) ::_exit(1);
    Done += Wrote;
  }
  ::_exit(0);
}

// Runs Program with standard input from the generator and standard output to
// Output; the wall time in seconds from the generator's start (kept in Started
// when given) to the reader's end.
double TimePipe(const std::vector<std::string>& Program, const std::string& Output,
                const std::string& Block, std::int64_t Bytes,
                std::chrono::steady_clock::time_point* Started = nullptr) {
  std::vector<std::string> Words = Program;
  std::vector<char*> Arguments;
  for (std::string& Word : Words) Arguments.push_back(Word.data());
  Arguments.push_back(nullptr);
  const int Out = ::open(Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int Pipe[2];
  if (Out < 0 || ::pipe(Pipe) != 0) return -1;
  const auto Start = std::chrono::steady_clock::now();
  if (Started) *Started = Start;
  const pid_t Generator = ::fork();
  if (Generator == 0) {
    ::close(Pipe[0]);
    Generate(Pipe[1], Block, Bytes);
  }
  const pid_t Reader = ::fork();
  if (Reader == 0) {
    ::dup2(Pipe[0], STDIN_FILENO);
    ::dup2(Out, STDOUT_FILENO);
    ::close(Pipe[0]);
    ::close(Pipe[1]);
    ::execv(Arguments[0], Arguments.data());
    ::_exit(127);
  }
  ::close(Pipe[0]);
  ::close(Pipe[1]);
  ::close(Out);
  ::waitpid(Generator, nullptr, 0);
  ::waitpid(Reader, nullptr, 0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

std::string FileText(const std::string& Path) {
  std::ifstream File(Path);
  return std::string(std::istreambuf_iterator<char>(File), {});
}

void ReportPeak() {
  std::printf("%.1f\n", double(StatusKilobytes("VmHWM")) / kKilobytesPerMegabyte);
}

// Seconds on the steady clock, which every process of the machine shares.
double SteadySeconds(std::chrono::steady_clock::time_point Time) {
  return std::chrono::duration<double>(Time.time_since_epoch()).count();
}
}  // namespace

int SpoolProbe(const std::string& Directory) {
  chromapane::TStreamSpool Spool(Directory);
  Spool.Start(STDIN_FILENO);
  Spool.Wait();
  if (!Spool.Error().empty()) return 1;
  ReportPeak();
  // The intake ends here, as cat's does: the caller removes the spool file
  // outside the time measured, as it removes cat's.
  std::fflush(stdout);
  ::_exit(0);
}

int StreamViewerProbe() {
  TForm1 Form(nullptr, TViewerFlavour::Everyday);
  Form.ApplyEverydayDefaults();
  Form.show();
  Form.OpenStandardInput(STDIN_FILENO);
  // The last load's end: every line is in; the view shows the end after it.
  auto Indexed = std::chrono::steady_clock::now();
  QObject::connect(Form.am1->Document().get(), &chromapane::TDocument::LoadFinished,
                   [&Indexed] { Indexed = std::chrono::steady_clock::now(); });
  while (Form.Stream()->Live()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, kProbeWaitMilliseconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(kProbeWaitMilliseconds));
  }
  ReportPeak();
  std::printf("%.6f\n", SteadySeconds(Indexed));
  std::fprintf(stderr, "%d lines\n", Form.am1->DocumentLineCount());
  return 0;
}

int RunPipeBench(const std::string& Directory, double Gigabytes, int Runs) {
  QDir().mkpath(QString::fromStdString(Directory));
  const std::int64_t Bytes = std::int64_t(Gigabytes * kBytesPerGigabyte);
  const std::string Block = LogBlock();
  const std::string Self = QCoreApplication::applicationFilePath().toStdString();
  const std::string Sink = Directory + "/pipe-cat.log";
  const std::string Report = Directory + "/pipe-report.txt";
  std::printf("Pipe intake of %.2f GB (median of %d runs)\n", Gigabytes, Runs);
  std::vector<double> Cat, Spool;
  double SpoolMemory = 0;
  // Turn about, so that neither always runs after the other's writes.
  const auto TimeCat = [&] {
    Cat.push_back(TimePipe({"/bin/cat"}, Sink, Block, Bytes));
    ::unlink(Sink.c_str());
  };
  const auto TimeSpool = [&] {
    Spool.push_back(TimePipe({Self, "--spool-probe", Directory}, Report, Block, Bytes));
    SpoolMemory = std::max(SpoolMemory, std::atof(FileText(Report).c_str()));
    QDir Folder(QString::fromStdString(Directory), QStringLiteral("chromapane-spool-*"));
    for (const QString& Name : Folder.entryList(QDir::Files)) Folder.remove(Name);
  };
  for (int Run = 0; Run < Runs; ++Run) {
    if (Run % 2 == 0) {
      TimeCat();
      TimeSpool();
    } else {
      TimeSpool();
      TimeCat();
    }
  }
  std::chrono::steady_clock::time_point ViewerStart;
  const double Viewer =
      TimePipe({Self, "--stream-viewer-probe"}, Report, Block, Bytes, &ViewerStart);
  const std::string ViewerReport = FileText(Report);
  const double ViewerMemory = std::atof(ViewerReport.c_str());
  const double Indexed = std::atof(ViewerReport.substr(ViewerReport.find('\n') + 1).c_str()) -
                         SteadySeconds(ViewerStart);
  ::unlink(Report.c_str());
  const double CatSpeed = Gigabytes / Median(Cat);
  const auto Line = [&](const char* What, double Seconds, double Memory) {
    const double Ratio = (Gigabytes / Seconds) / CatSpeed;
    std::printf(
        "  %-28s %6.2f s  %6.2f GB/s  %.2fx cat (goal >= %.1fx)  peak %.0f MB (goal < %.0f MB)\n",
        What, Seconds, Gigabytes / Seconds, Ratio, kSpeedGoal, Memory, kMemoryGoalMegabytes);
  };
  std::printf("  %-28s %6.2f s  %6.2f GB/s\n", "cat >FILE", Median(Cat), CatSpeed);
  Line("stream spool", Median(Spool), SpoolMemory);
  Line("everyday viewer, every line in", Indexed, ViewerMemory);
  Line("everyday viewer, to the end", Viewer, ViewerMemory);
  return 0;
}
