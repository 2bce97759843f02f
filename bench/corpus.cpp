// SPDX-License-Identifier: MIT
#include "corpus.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace {
constexpr char kEsc = 27;

// Owns the open file and closes it when destroyed, so it must not be copied: two copies would
// close the same FILE. Written counts bytes handed to stdio, which may still be in its buffer.
class TWriter {
 public:
  explicit TWriter(const std::string& Path) : FFile(std::fopen(Path.c_str(), "wb")) {
    if (!FFile) throw std::runtime_error("cannot create " + Path);
  }
  ~TWriter() {
    if (FFile) std::fclose(FFile);
  }
  void Put(const std::string& Text) {
    std::fwrite(Text.data(), 1, Text.size(), FFile);
    FWritten += Text.size();
  }
  std::size_t Written() const { return FWritten; }

 private:
  std::FILE* FFile;
  std::size_t FWritten = 0;
};

// Colour(32) gives ESC[32m, and Colour(0) resets to the default colours.
std::string Colour(int Code) {
  return std::string(1, kEsc) + "[" + std::to_string(Code) + "m";
}

// Number serves as a time in milliseconds: 3723004 is stamped 01:02:03.004, and the clock wraps
// after 24 hours. The random draws come from the caller's generator, so adding or removing one
// changes every line made after it.
std::string LogLine(std::mt19937_64& Random, std::size_t Number) {
  static const std::array<const char*, 4> Levels = {"INFO", "DEBUG", "WARN", "ERROR"};
  static const std::array<int, 4> LevelColours = {32, 36, 33, 31};
  static const std::array<const char*, 6> Words = {"request", "worker",  "cache",
                                                   "flush",   "session", "handshake"};
  // About one line in a hundred starts with "> " and another with ": "; these return early,
  // without stamp or colours.
  const std::size_t Kind = Random() % 100;
  if (Kind == 0) return "> " + std::string(Words[Random() % Words.size()]) + " quoted reply";
  if (Kind == 1) return ": note " + std::to_string(Number);
  const int Level = int(Random() % Levels.size());
  char Stamp[64];
  std::snprintf(Stamp, sizeof Stamp, "2026-12-16 %02d:%02d:%02d.%03d ", int(Number / 3600000 % 24),
                int(Number / 60000 % 60), int(Number / 1000 % 60), int(Number % 1000));
  std::string Line = Stamp;
  Line += (Level == 3 ? std::string(1, kEsc) + "[1;31m" : Colour(LevelColours[Level]));
  Line += Levels[Level];
  Line += Colour(0) + " worker-" + std::to_string(Random() % 16) + ": ";
  const int WordCount = 4 + int(Random() % 10);
  for (int Index = 0; Index < WordCount; ++Index) {
    Line += Words[Random() % Words.size()];
    Line += ' ';
  }
  Line +=
      "id=" + std::to_string(Random() % 1000000) + " in " + std::to_string(Random() % 900) + " ms";
  // Each piece adds 27 bytes, so such a line ends between 4000 and 4026 bytes long.
  if (Random() % 5000 == 0) {
    // A captured stack or payload: several thousand characters on one line.
    while (Line.size() < 4000) Line += Colour(35) + "frame" + Colour(0) + " at 0x7f3a12 ";
  }
  return Line;
}

// The bytes 0xC0 to 0xFF are the 64 letters from А to я in code page 1251, so any draw is a
// letter. About a quarter of the words are Latin instead; words have 2 to 9 letters.
std::string CyrillicLine(std::mt19937_64& Random) {
  std::string Line;
  const int Words = 6 + int(Random() % 10);
  for (int Index = 0; Index < Words; ++Index) {
    const int Length = 2 + int(Random() % 8);
    const bool Latin = Random() % 4 == 0;
    for (int Ch = 0; Ch < Length; ++Ch)
      Line += Latin ? char('a' + Random() % 26) : char(0xC0 + Random() % 64);
    Line += ' ';
  }
  return Line;
}

// A log line with a third of its words in Cyrillic, as UTF-8.
std::string Utf8LogLine(std::mt19937_64& Random, std::size_t Number) {
  // Spelt as bytes so that the encoding of the source file can't change what is written.
  static const std::array<const char*, 4> Words = {
      "\xd0\xb7\xd0\xb0\xd0\xbf\xd1\x80\xd0\xbe\xd1\x81", "\xd0\xba\xd1\x8d\xd1\x88",
      "\xd1\x81\xd0\xb5\xd0\xb0\xd0\xbd\xd1\x81", "\xd0\xbe\xd1\x82\xd0\xb2\xd0\xb5\xd1\x82"};
  std::string Line = LogLine(Random, Number);
  for (int Index = 0; Index < 3; ++Index) {
    Line += ' ';
    Line += Words[Random() % Words.size()];
  }
  return Line;
}

// A missing file fails stat and counts as too small, so the callers write it.
bool HasSize(const std::string& Path, std::size_t AtLeast) {
  struct stat Info {};
  return ::stat(Path.c_str(), &Info) == 0 && std::size_t(Info.st_size) >= AtLeast;
}

template <typename MakeLine>
void WriteLines(const std::string& Path, std::size_t Bytes, std::size_t MaxLines, MakeLine&& Make) {
  if (HasSize(Path, Bytes)) return;
  TWriter Out(Path + ".part");
  std::size_t Lines = 0;
  while (Out.Written() < Bytes && Lines < MaxLines) Out.Put(Make(Lines++) + "\n");
  std::filesystem::rename(Path + ".part", Path);
}
}  // namespace

TCorpus MakeCorpus(const std::string& Directory, double Scale) {
  std::filesystem::create_directories(Directory);
  const auto Scaled = [Scale](double Amount) { return std::size_t(Amount * Scale); };
  TCorpus Corpus;
  Corpus.Log = Directory + "/log.txt";
  Corpus.ShortLines = Directory + "/short-lines.txt";
  Corpus.Cyrillic = Directory + "/cyrillic.txt";
  Corpus.OneLongLine = Directory + "/one-line.txt";
  Corpus.Utf8Log = Directory + "/utf8-log.txt";
  // The scale becomes part of each name, so corpora of different sizes can share a directory: 0.1
  // gives "-100000" and the file log-100000.txt.
  std::string Tag = std::to_string(Scaled(1e6));
  Tag.insert(Tag.begin(), '-');
  // The tag goes in four characters from the end, which is right only while each path ends in
  // ".txt".
  for (std::string* Path :
       {&Corpus.Log, &Corpus.ShortLines, &Corpus.Cyrillic, &Corpus.OneLongLine, &Corpus.Utf8Log})
    Path->insert(Path->size() - 4, Tag);

  // The standard fixes this engine's sequence for a given seed, and the makers reduce it with %,
  // because the results of the library's distributions may differ between implementations.
  std::mt19937_64 Random(20261216);
  // SIZE_MAX switches a limit off: here the size decides, while for the short lines it is the
  // count.
  WriteLines(Corpus.Log, Scaled(100e6), SIZE_MAX,
             [&](std::size_t Number) { return LogLine(Random, Number); });
  WriteLines(Corpus.ShortLines, SIZE_MAX, Scaled(10e6),
             [&](std::size_t Number) { return "ok " + std::to_string(Number); });
  WriteLines(Corpus.Cyrillic, Scaled(10e6), SIZE_MAX,
             [&](std::size_t) { return CyrillicLine(Random); });
  WriteLines(Corpus.Utf8Log, Scaled(100e6), SIZE_MAX,
             [&](std::size_t Number) { return Utf8LogLine(Random, Number); });
  // Written without WriteLines, which would end each piece with a newline. A piece is 8 bytes, so
  // Chunk is exactly 1 MiB, and at full scale ten of them pass the 10 MB.
  if (!HasSize(Corpus.OneLongLine, Scaled(10e6))) {
    TWriter Out(Corpus.OneLongLine);
    std::string Chunk;
    while (Chunk.size() < 1 << 20) Chunk += Colour(30 + int(Random() % 8)) + "abc";
    while (Out.Written() < Scaled(10e6)) Out.Put(Chunk);
  }
  return Corpus;
}

// Holds just one block in memory, whatever the size of the log. Sample needs a newline within its
// first megabyte, as only whole lines are repeated.
void WriteRepeatedLog(const std::string& Path, std::size_t Bytes, const std::string& Sample) {
  constexpr std::size_t kBlockBytes = std::size_t(1) << 20;
  std::ifstream In(Sample, std::ios::binary);
  std::string Block(kBlockBytes, '\0');
  In.read(Block.data(), std::streamsize(Block.size()));
  // A sample shorter than the block would otherwise leave zero bytes at its end.
  Block.resize(std::size_t(In.gcount()));
  // Cuts after the last newline, so "ab\ncd" becomes "ab\n" and no line is joined to the start of
  // the next copy.
  Block.resize(Block.rfind('\n') + 1);
  std::ofstream Out(Path, std::ios::binary);
  for (std::size_t Written = 0; Written < Bytes; Written += Block.size())
    Out.write(Block.data(), std::streamsize(Block.size()));
}
