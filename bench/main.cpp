// SPDX-License-Identifier: MIT
// Benchmarks of the view at scale. Every figure is printed beside a baseline
// measured in the same run on the same data, and as a ratio to it.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bulkmemory.h"
#include "chromapane_p.h"
#include "compressedbench.h"
#include "corpus.h"
#include "filterbench.h"
#include "follower.h"
#include "highlightbench.h"
#include "huge.h"
#include "mappedlines.h"
#include "mappedtext.h"
#include "measure.h"
#include "pipebench.h"
#include "selectbench.h"
#include "wrapbench.h"

using namespace chromapane;

namespace {

// Opens the view's internals to the benchmarks.
class TBenchPane : public TChromapane {
 public:
  TChromapanePrivate& Inside() { return TChromapanePrivate::Of(*this); }
  int& FCharWidth = Inside().FCharWidth;
  int& FLineHeight = Inside().FLineHeight;
  TLineStateIndex& FLineStates = Inside().FLineStates;
  int& FMaxLeftCol = Inside().FMaxLeftCol;
  int& FTopLine = Inside().FTopLine;
  void ScrollTo(int Column, int Line) { Inside().ScrollTo(Column, Line); }
  TTermOptions TerminalOptions() { return Inside().TerminalOptions(); }
  void UpdateLayout() { Inside().UpdateLayout(); }
};

struct TOptions {
  std::string Directory = "/tmp/chromapane-bench";
  double Scale = 1.0;
  int Runs = 5;
  double Gigabytes = 4;
  bool GigabytesGiven = false;
  bool FindAndCopyOnly = false;  // --find-copy: only the find count and the copy
};

void Report(const char* Name, double Value, const char* Unit, const char* BaselineName,
            double Baseline, const char* Target) {
  std::printf("%-34s %10.2f %-5s | %-26s %10.2f %-5s | ratio %6.2f | %s\n", Name, Value, Unit,
              BaselineName, Baseline, Unit, Baseline > 0 ? Value / Baseline : 0.0, Target);
  std::fflush(stdout);
}

// Reads the file into one fresh buffer and counts its lines with memchr. The
// buffer comes from the allocator the line store uses for its text, so that
// both meet fresh memory; with the plain heap, repeated runs would reuse pages
// already touched and the comparison would measure the heap, not the work.
std::size_t ReadAndCountLines(const std::string& Path, bool PlainHeap = false) {
  const int Fd = ::open(Path.c_str(), O_RDONLY);
  const std::size_t Size = FileSize(Path);
  struct Release {
    std::size_t Bytes;
    bool Plain;
    void operator()(char* Memory) const {
      if (Plain)
        delete[] Memory;
      else
        FreeBulk(Memory, Bytes);
    }
  };
  std::unique_ptr<char[], Release> Buffer(
      PlainHeap ? new char[Size + 1] : static_cast<char*>(AllocateBulk(Size + 1)),
      Release{Size + 1, PlainHeap});
  std::size_t Got = 0;
  while (Got < Size) {
    const ssize_t Now = ::read(Fd, Buffer.get() + Got, Size - Got);
    if (Now <= 0) break;
    Got += std::size_t(Now);
  }
  ::close(Fd);
  std::size_t Lines = 0;
  const char* Pos = Buffer.get();
  const char* End = Pos + Got;
  while (const void* Hit = std::memchr(Pos, '\n', std::size_t(End - Pos))) {
    ++Lines;
    Pos = static_cast<const char*>(Hit) + 1;
  }
  return Lines;
}

std::unique_ptr<TBenchPane> MakeView(int Columns, int Rows) {
  auto View = std::make_unique<TBenchPane>();
  View->show();
  const int ExtraW = View->Width() - View->ClientWidth();
  const int ExtraH = View->Height() - View->ClientHeight();
  View->resize(Columns * View->FCharWidth + ExtraW, Rows * View->FLineHeight + ExtraH);
  QApplication::processEvents();
  return View;
}

void BenchLoad(const TOptions& Options, const char* Name, const std::string& Path) {
  auto View = MakeView(80, 25);
  std::size_t Sink = 0;
  // Alternate the two so that both meet the same page cache and heap state.
  double Ours = 0, Base = 0, Plain = 0;
  for (int Round = 0; Round < 2; ++Round) {
    Base = MedianMilliseconds(Options.Runs, [&] { Sink += ReadAndCountLines(Path); });
    Plain = MedianMilliseconds(Options.Runs, [&] { Sink += ReadAndCountLines(Path, true); });
    Ours = MedianMilliseconds(
        Options.Runs, [&] { View->LoadFromFile(Path); }, [&] { View->Lines()->Clear(); });
  }
  const std::string Label = std::string("load ") + Name;
  Report(Label.c_str(), Ours, "ms", "read + memchr count", Base, "target ratio <= 2");
  Report("", Ours, "ms", "the same, plain heap buffer", Plain, "(for comparison)");
  if (Sink == 0) std::printf("(empty corpus file %s)\n", Path.c_str());
}

// Peak memory of loading Path, measured in a child process of this program.
void BenchMemory(const char* Name, const std::string& Path, const char* Target) {
  QProcess Child;
  Child.start(QCoreApplication::applicationFilePath(),
              {"--memory-probe", QString::fromStdString(Path)});
  Child.waitForFinished(-1);
  long Before = 0, After = 0;
  std::sscanf(Child.readAllStandardOutput().constData(), "%ld %ld", &Before, &After);
  const double FileMb = double(FileSize(Path)) / 1e6;
  const double GrowthMb = double(After - Before) * 1024 / 1e6;
  const std::string Label = std::string("peak memory of loading ") + Name;
  Report(Label.c_str(), GrowthMb, "MB", "file size", FileMb, Target);
}

int MemoryProbe(const std::string& Path) {
  TChromapane View;
  ResetPeakMemory();
  const long Before = StatusKilobytes("VmHWM");
  View.LoadFromFile(Path);
  std::printf("%ld %ld\n", Before, StatusKilobytes("VmHWM"));
  return 0;
}

std::string DenseColourLine(int Number) {
  std::string Line;
  int Code = 30 + Number % 8;
  while (Line.size() < 600) {
    Line += "\x1b[";
    Line += std::to_string(30 + Code++ % 8);
    Line += "mab";
  }
  return Line;
}

void BenchPaint(const TOptions& Options) {
  auto View = MakeView(200, 60);
  TStringList Page;
  for (int Line = 0; Line < 1000; ++Line) Page.Add(DenseColourLine(Line));
  View->SetLines(&Page);
  const double Small = MedianMilliseconds(Options.Runs * 4, [&] { View->Repaint(); });

  TStringList Huge;
  const int Copies = std::max(1, int(10000 * Options.Scale));
  Huge.Reserve(Copies * 1000);
  for (int Copy = 0; Copy < Copies; ++Copy) Huge.AddLinesFrom(Page, 0, 1000);
  View->SetLines(&Huge);
  View->UpdateLayout();  // assigning lines leaves the scroll range as it was
  View->ScrollTo(0, Huge.Count() / 2);
  if (View->FTopLine != Huge.Count() / 2) std::printf("(did not scroll to the middle)\n");
  const double Large = MedianMilliseconds(Options.Runs * 4, [&] { View->Repaint(); });
  Report("paint 200x60, 1,000 lines", Small, "ms", "(target < 4 ms a frame)", 4.0, "");
  const std::string Label = "paint 200x60, " + std::to_string(Huge.Count()) + " lines";
  Report(Label.c_str(), Large, "ms", "paint 1,000 lines", Small, "target ratio <= 1.2");
}

// Following a file: 1,000 lines appended to a copy of the log, picked up by
// one look of the follower, against re-reading the whole file.
void BenchFollow(const TOptions& Options, const std::string& LogPath) {
  constexpr int kAppendedLines = 1000;
  const std::string Path = Options.Directory + "/follow.log";
  std::filesystem::copy_file(LogPath, Path, std::filesystem::copy_options::overwrite_existing);
  auto View = MakeView(200, 60);
  View->LoadFromFile(Path);
  chromapane::TFileFollower Follower(View.get());
  Follower.Start();
  std::string Appended;
  for (int Line = 0; Line < kAppendedLines; ++Line)
    Appended += "2026-12-16 12:00:00 INFO appended line " + std::to_string(Line) + "\n";
  const auto AppendToFile = [&] { std::ofstream(Path, std::ios::app) << Appended; };
  const double Follow = MedianMilliseconds(
      Options.Runs, [&] { Follower.Poll(); }, AppendToFile);
  const double Reload = MedianMilliseconds(Options.Runs, [&] { View->LoadFromFile(Path); });
  Report("follow: 1,000 appended lines", Follow, "ms", "re-read the whole file", Reload,
         "target < 100 ms");
  std::filesystem::remove(Path);
}

void BenchLongLine(const TOptions& Options, const std::string& Path) {
  auto View = MakeView(200, 60);
  View->LoadFromFile(Path);
  const double Start = MedianMilliseconds(Options.Runs, [&] { View->Repaint(); });
  View->ScrollTo(View->FMaxLeftCol / 2, 0);
  const double Middle = MedianMilliseconds(Options.Runs, [&] { View->Repaint(); });
  Report("paint one 10 MB line, at start", Start, "ms", "(target < 50 ms)", 50.0, "");
  Report("paint one 10 MB line, in middle", Middle, "ms", "(target < 50 ms)", 50.0, "");
}

// A search that finds nothing in the document at Path, read in Encoding,
// against grep on the same file.
void BenchSearch(const TOptions& Options, const char* Label, const std::string& Path,
                 TTextEncoding Encoding) {
  auto View = MakeView(80, 25);
  View->SetEncoding(Encoding);
  View->LoadFromFile(Path);
  int Found = -1;
  const double Ours =
      MedianMilliseconds(Options.Runs, [&] { View->SearchText(kAbsentWord, true, -1, Found); });
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.insert("LC_ALL", "C");
  auto Grep = [&] {
    QProcess Process;
    Process.setProcessEnvironment(Environment);
    Process.start("grep", {"-c", "-i", kAbsentWord, QString::fromStdString(Path)});
    Process.waitForFinished(-1);
  };
  Grep();  // the file is now in the page cache for both
  const double Base = MedianMilliseconds(Options.Runs, Grep);
  const double Mb = double(FileSize(Path)) / 1e6;
  std::printf("%-34s %10.0f MB/s | %-26s %10.0f MB/s | throughput ratio %.2f | target >= 0.5\n",
              Label, Mb / Ours * 1000, "LC_ALL=C grep -c -i", Mb / Base * 1000, Base / Ours);
}

void BenchPageMarkers(const TOptions& Options, const std::string& Path) {
  auto View = MakeView(80, 25);
  View->LoadFromFile(Path);
  auto Toggle = [&] {
    View->SetShowPages(true);
    View->SetShowPages(false);
  };
  const double Single = MedianMilliseconds(Options.Runs, Toggle);
  TStringList Doubled;
  Doubled.Assign(*View->Lines());
  Doubled.AddLinesFrom(*View->Lines(), 0, View->Lines()->Count());
  View->SetLines(&Doubled);
  const double Double = MedianMilliseconds(Options.Runs, Toggle);
  const std::string Label =
      "page markers on+off, " + std::to_string(Doubled.Count() / 2) + " lines";
  Report(Label.c_str(), Single, "ms", "(target < 2000 ms)", 2000.0, "");
  Report("page markers on+off, doubled", Double, "ms", "the same, half the lines", Single,
         "target ratio <= 2.2");
}

// Terminal mode: the dense page against the classic paint of the same page.
void BenchTerminalPaint(const TOptions& Options) {
  auto View = MakeView(200, 60);
  TStringList Page;
  for (int Line = 0; Line < 1000; ++Line) Page.Add(DenseColourLine(Line));
  View->SetLines(&Page);
  double Classic = 0, Terminal = 0;
  for (int Round = 0; Round < 2; ++Round) {
    View->SetEscapeMode(emClassic);
    Classic = MedianMilliseconds(Options.Runs * 4, [&] { View->Repaint(); });
    View->SetEscapeMode(emTerminal);
    Terminal = MedianMilliseconds(Options.Runs * 4, [&] { View->Repaint(); });
  }
  Report("terminal paint 200x60, dense", Terminal, "ms", "classic paint, same page", Classic,
         "target ratio <= 1.2");
}

// How long the state index's reads alone take: the mapped lines read through
// the file in two halves at once, as the index reads them, and not scanned.
double ReadMappedLinesMs(const TOptions& Options, const TMappedText& Mapped) {
  const std::size_t Lines = Mapped.Count();
  std::size_t Bytes = 0, SecondBytes = 0;
  const auto ReadHalf = [&Mapped](std::size_t First, std::size_t End, std::size_t& Sum) {
    Mapped.ReadLines(First, End, [&Sum](std::string_view Line) {
      Sum += Line.size();
      return true;
    });
  };
  const double Read = MedianMilliseconds(Options.Runs, [&] {
    std::thread Second([&] { ReadHalf(Lines / 2, Lines, SecondBytes); });
    ReadHalf(0, Lines / 2, Bytes);
    Second.join();
  });
  if (Bytes + SecondBytes == 0) std::printf("(no line has a byte)\n");
  return Read;
}

// The line-start state index of the log against loading it.
void BenchStateIndex(const TOptions& Options, const std::string& Path) {
  auto View = MakeView(80, 25);
  View->LoadFromFile(Path);
  const double Load = MedianMilliseconds(
      Options.Runs, [&] { View->LoadFromFile(Path); }, [&] { View->Lines()->Clear(); });
  View->LoadFromFile(Path);
  int Widest = 0;
  const double Index = MedianMilliseconds(Options.Runs, [&] {
    Widest += View->FLineStates.IndexAll(*View->Lines(), View->TerminalOptions());
  });
  const double Lines = std::max(1, View->Lines()->Count());
  Report("line-start state index, (a) log", Index, "ms", "load (a), classic", Load,
         "target ratio <= 0.3");
  if (const TMappedText* Mapped = TMappedLinesAccess::MappedLines(*View->Lines()))
    Report("  its reads alone, not scanned", ReadMappedLinesMs(Options, *Mapped), "ms",
           "load (a), classic", Load, "(for comparison)");
  // What the index adds to an open in terminal mode, where a mapped file is
  // indexed on a worker: each load waits for the last one's index first.
  View->SetEscapeMode(emTerminal);
  TCellRow Row;
  const double Terminal = MedianMilliseconds(
      Options.Runs, [&] { View->LoadFromFile(Path); },
      [&] {
        View->LineCells(View->Lines()->Count() - 1, Row);
        View->Lines()->Clear();
      });
  View->SetEscapeMode(emClassic);
  Report("terminal load (a), index on worker", Terminal, "ms", "load (a), classic", Load,
         "target ratio <= 1.3");
  Report("state index bytes a line", double(View->FLineStates.MemoryBytes()) / Lines, "B",
         "(target <= 1 byte a line)", 1.0, "");
  if (Widest == 0) std::printf("(no line has a cell)\n");
}

// The line-start state index of the UTF-8 log (its lines read as UTF-8, each
// character measured in cells) against loading it.
void BenchUtf8StateIndex(const TOptions& Options, const std::string& Path) {
  auto View = MakeView(80, 25);
  View->SetEncoding(teAutomatic);
  View->LoadFromFile(Path);
  const double Load = MedianMilliseconds(
      Options.Runs, [&] { View->LoadFromFile(Path); }, [&] { View->Lines()->Clear(); });
  View->LoadFromFile(Path);
  if (!View->TerminalOptions().Utf8) std::printf("(the UTF-8 log was not read as UTF-8)\n");
  int Widest = 0;
  const double Index = MedianMilliseconds(Options.Runs, [&] {
    Widest += View->FLineStates.IndexAll(*View->Lines(), View->TerminalOptions());
  });
  Report("line-start state index, (e) UTF-8", Index, "ms", "load (e), classic", Load,
         "(for comparison)");
  if (Widest == 0) std::printf("(no line has a cell)\n");
}

// Terminal mode: a paint deep in 10 million lines against a paint at the top
// of the same text (the dense page repeated), the line-start states indexed
// as a load indexes them.
void BenchTerminalDepth(const TOptions& Options) {
  auto View = MakeView(200, 60);
  View->SetEscapeMode(emTerminal);
  TStringList Page;
  for (int Line = 0; Line < 1000; ++Line) Page.Add(DenseColourLine(Line));
  TStringList Huge;
  const int Copies = std::max(1, int(10000 * Options.Scale));
  Huge.Reserve(Copies * 1000);
  for (int Copy = 0; Copy < Copies; ++Copy) Huge.AddLinesFrom(Page, 0, 1000);
  View->SetLines(&Huge);
  View->FLineStates.IndexAll(*View->Lines(), View->TerminalOptions());
  View->UpdateLayout();
  View->ScrollTo(0, 0);
  const double Top = MedianMilliseconds(Options.Runs * 4, [&] { View->Repaint(); });
  // Positions just before a checkpoint cost the most lines scanned to reach them.
  const int Deep = (Huge.Count() / 2 / 1000) * 1000 + TLineStateIndex::kCheckpointSpacing - 1;
  View->ScrollTo(0, Deep);
  if (View->FTopLine != Deep) std::printf("(did not scroll to line %d)\n", Deep);
  const double Deepest = MedianMilliseconds(Options.Runs * 4, [&] { View->Repaint(); });
  const std::string Label = "terminal paint at line " + std::to_string(Deep);
  Report(Label.c_str(), Deepest, "ms", "the same text at the top", Top, "target ratio <= 1.2");
}

// UTF-8: the same file loaded as UTF-8 (detected) and as 8-bit text.
void BenchUtf8Load(const TOptions& Options, const std::string& Path) {
  auto View = MakeView(80, 25);
  double Utf8 = 0, Bytes = 0;
  for (int Round = 0; Round < 2; ++Round) {
    View->SetEncoding(teCp1251);
    Bytes = MedianMilliseconds(
        Options.Runs, [&] { View->LoadFromFile(Path); }, [&] { View->Lines()->Clear(); });
    View->SetEncoding(teAutomatic);
    Utf8 = MedianMilliseconds(
        Options.Runs, [&] { View->LoadFromFile(Path); }, [&] { View->Lines()->Clear(); });
  }
  if (View->DocumentEncoding() != deUtf8) std::printf("(the UTF-8 log was not detected)\n");
  Report("load UTF-8 log, detected", Utf8, "ms", "the same file as 8-bit", Bytes,
         "target ratio <= 1.3");
}

// A dense page of coloured Cyrillic: the UTF-8 lines against the same in code page 1251.
void BenchUtf8Paint(const TOptions& Options) {
  auto View = MakeView(200, 60);
  TStringList Cp1251, Utf8;
  for (int Line = 0; Line < 200; ++Line) {
    std::string Bytes, Text;
    for (int Cell = 0; Cell < 300; ++Cell) {
      if (Cell % 4 == 0) {
        std::string Colour = "\x1b[3";
        Colour += char('1' + (Line + Cell) % 7);
        Colour += 'm';
        Bytes += Colour;
        Text += Colour;
      }
      const int Letter = (Line * 7 + Cell * 3) % 32;
      Bytes += char(0xE0 + Letter);                // code page 1251: a to ya
      Text += char(0xD0 + (Letter < 16 ? 0 : 1));  // UTF-8: U+0430 to U+044F
      Text += char(Letter < 16 ? 0xB0 + Letter : 0x80 + Letter - 16);
    }
    Cp1251.Add(Bytes);
    Utf8.Add(Text);
  }
  QTemporaryDir Folder;
  // Each page is written as its own file and loaded back, as a document would be.
  const auto Save = [&](const QString& Name) {
    const std::string Path = Folder.filePath(Name).toStdString();
    View->PrintDocument(Path, 0, 0, true, true);
    return Path;
  };
  View->SetLines(&Cp1251);
  const std::string Cp1251Path = Save("cp1251.txt");
  View->SetLines(&Utf8);
  const std::string Utf8Path = Save("utf8.txt");
  double Bytes = 0, Characters = 0;
  for (int Round = 0; Round < 2; ++Round) {
    View->SetEncoding(teCp1251);
    View->LoadFromFile(Cp1251Path);
    Bytes = MedianMilliseconds(Options.Runs * 4, [&] { View->Repaint(); });
    View->SetEncoding(teUtf8);
    View->LoadFromFile(Utf8Path);
    Characters = MedianMilliseconds(Options.Runs * 4, [&] { View->Repaint(); });
  }
  Report("paint 200x60, dense UTF-8 Cyrillic", Characters, "ms", "the same in code page 1251",
         Bytes, "target ratio <= 1.5");
}

void RunViewBenchmarks(const TOptions& Options, const TCorpus& Corpus);

TOptions ParseOptions(const QStringList& Arguments) {
  TOptions Options;
  for (int Index = 1; Index < Arguments.size(); ++Index) {
    const QString& Argument = Arguments[Index];
    if (Argument == "--small") {
      Options.Scale = 0.001;
      Options.Runs = 1;
    } else if (Argument == "--dir" && Index + 1 < Arguments.size()) {
      Options.Directory = Arguments[++Index].toStdString();
    } else if (Argument == "--gb" && Index + 1 < Arguments.size()) {
      Options.Gigabytes = std::max(0.001, Arguments[++Index].toDouble());
      Options.GigabytesGiven = true;
    } else if (Argument == "--find-copy") {
      Options.FindAndCopyOnly = true;
    } else if (Argument == "--runs" && Index + 1 < Arguments.size()) {
      Options.Runs = std::max(1, Arguments[++Index].toInt());
    }
  }
  return Options;
}
}  // namespace

int main(int argc, char** argv) {
  // The spool's probe starts as cat does, without an application object.
  if (argc == 3 && std::string(argv[1]) == "--spool-probe") return SpoolProbe(argv[2]);
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication Application(argc, argv);
  const QStringList Arguments = QCoreApplication::arguments();
  if (Arguments.size() == 3 && Arguments[1] == "--memory-probe")
    return MemoryProbe(Arguments[2].toStdString());
  if (Arguments.size() == 3 && Arguments[1] == "--huge-probe")
    return HugeProbe(Arguments[2].toStdString());
  if (Arguments.size() == 3 && Arguments[1] == "--huge-terminal-probe")
    return HugeTerminalProbe(Arguments[2].toStdString());
  if (Arguments.size() == 2 && Arguments[1] == "--stream-viewer-probe") return StreamViewerProbe();
  SetMessageBoxHook([](const std::string& Text, const std::string&, unsigned) {
    std::fprintf(stderr, "box: %s\n", Text.c_str());
    return IDOK;
  });

  const TOptions Options = ParseOptions(Arguments);
  // chromapane-bench huge [--dir D] [--gb N]: the huge-file benchmark alone.
  if (Arguments.size() > 1 && Arguments[1] == "huge")
    return RunHugeBench(Options.Directory, Options.Gigabytes);
  // chromapane-bench compressed [--dir D] [--gb N] [--runs R]: compressed logs alone (1 GB).
  if (Arguments.size() > 1 && Arguments[1] == "compressed")
    return RunCompressedBench(Options.Directory, Options.GigabytesGiven ? Options.Gigabytes : 1.0,
                              std::min(Options.Runs, 3));
  // chromapane-bench pipe [--dir D] [--gb N] [--runs N]: the pipe intake alone.
  if (Arguments.size() > 1 && Arguments[1] == "pipe")
    return RunPipeBench(Options.Directory, Options.Gigabytes, Options.Runs);
  // chromapane-bench wrap [--dir D] [--gb N]: word wrap alone, on a 4 GB log unless given.
  if (Arguments.size() > 1 && Arguments[1] == "wrap")
    return RunWrapBench(Options.Directory, Arguments.contains("--gb") ? Options.Gigabytes : 4.0);
  // chromapane-bench highlight [--runs R]: highlighters against none, in both modes.
  if (Arguments.size() > 1 && Arguments[1] == "highlight") {
    RunHighlightBench(Options.Runs);
    return 0;
  }
  // chromapane-bench filter [--dir D] [--gb N]: the background filter alone, on 1 GB unless given.
  if (Arguments.size() > 1 && Arguments[1] == "filter")
    return RunFilterBench(Options.Directory, Arguments.contains("--gb") ? Options.Gigabytes : 1.0);
  std::printf("Writing the corpus to %s ...\n", Options.Directory.c_str());
  std::fflush(stdout);
  const TCorpus Corpus = MakeCorpus(Options.Directory, Options.Scale);

  // chromapane-bench index [--dir D]: the state index and the UTF-8 load alone.
  if (Arguments.size() > 1 && Arguments[1] == "index") {
    BenchStateIndex(Options, Corpus.Log);
    BenchUtf8StateIndex(Options, Corpus.Utf8Log);
    BenchUtf8Load(Options, Corpus.Utf8Log);
    return 0;
  }
  // chromapane-bench count [--dir D] [--runs R]: counting matches alone.
  if (Arguments.size() > 1 && Arguments[1] == "count") {
    BenchCountMatches(Options.Runs, Corpus.Log);
    return 0;
  }
  // chromapane-bench terminal [--dir D]: the terminal-mode figures alone.
  if (Arguments.size() > 1 && Arguments[1] == "terminal") {
    BenchTerminalPaint(Options);
    BenchStateIndex(Options, Corpus.Log);
    BenchTerminalDepth(Options);
    return 0;
  }
  if (!Options.FindAndCopyOnly) RunViewBenchmarks(Options, Corpus);
  BenchCountMatches(Options.Runs, Corpus.Log);
  BenchCopyAll(Corpus.Log);
  return 0;
}

namespace {
void RunViewBenchmarks(const TOptions& Options, const TCorpus& Corpus) {
  BenchLoad(Options, "(a) log", Corpus.Log);
  BenchLoad(Options, "(b) short lines", Corpus.ShortLines);
  BenchLoad(Options, "(c) cp1251", Corpus.Cyrillic);
  BenchMemory("(a) log", Corpus.Log, "target ratio <= 1.6");
  BenchMemory("(b) short lines", Corpus.ShortLines, "target ratio <= 3.5");
  BenchPaint(Options);
  BenchLongLine(Options, Corpus.OneLongLine);
  BenchFollow(Options, Corpus.Log);
  BenchSearch(Options, "search, no match", Corpus.Log, teCp1251);
  BenchPageMarkers(Options, Corpus.ShortLines);
  BenchTerminalPaint(Options);
  BenchStateIndex(Options, Corpus.Log);
  BenchTerminalDepth(Options);
  BenchUtf8StateIndex(Options, Corpus.Utf8Log);
  BenchUtf8Load(Options, Corpus.Utf8Log);
  BenchUtf8Paint(Options);
  RunHighlightBench(Options.Runs);
  BenchSearch(Options, "search UTF-8 log, no match", Corpus.Utf8Log, teAutomatic);
}
}  // namespace
