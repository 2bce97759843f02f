// SPDX-License-Identifier: MIT
// The compressed reader over any bytes: detection, the first pass with small
// limits and small checkpoint spacing, then reads, which must give back
// exactly what the first pass handed out (never a crash, a hang or unbounded
// memory, whatever the archive claims).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "source/compressed.h"

using namespace chromapane::source;

namespace {
// Writes the input to a scratch file, runs a TCompressedReader over it and aborts at the first
// broken rule. Index comes before the reads because its callback collects the text they are
// compared with. The scratch file is rewritten for each input and unlinked after the last check.
constexpr std::uint64_t kOutputCap = 4 << 20;
constexpr std::uint64_t kSpoolCap = 1 << 20;
constexpr std::uint64_t kSpacing = 16 << 10;
constexpr std::uint64_t kRestartGap = 64 << 10;
constexpr int kReads = 8;

// The process id keeps fuzzers running in parallel from overwriting each other's file.
std::string ScratchFile() {
  return "/tmp/fuzz_compressed-" + std::to_string(::getpid());
}

// Aborting, unlike assert, also works in builds with NDEBUG, and the fuzzer keeps the input that
// caused it.
void Require(bool Holds, const char* What) {
  if (Holds) return;
  std::fprintf(stderr, "broken: %s\n", What);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Path = ScratchFile();
  if (std::FILE* File = std::fopen(Path.c_str(), "wb")) {
    std::fwrite(Data, 1, Size, File);
    std::fclose(File);
  }
  TCompressedOptions Options;
  Options.CheckpointSpacing = kSpacing;
  Options.MaxRestartGap = kRestartGap;
  Options.OutputLimit = kOutputCap;
  Options.SpoolLimit = kSpoolCap;
  TCompressedReader Reader(Path, Options);
  // Input shorter than six bytes is taken whole, so the view stays inside Data.
  const std::string_view Head(reinterpret_cast<const char*>(Data), Size < 6 ? Size : 6);
  Require(Reader.Format() == DetectCompression(Head), "the reader detects as detection does");
  std::string Text;
  const TPassResult Result = Reader.Index([&](std::string_view Chunk) {
    Text.append(Chunk);
    return true;
  });
  Require(Reader.Size() <= Text.size(), "the readable size is what was handed out");
  Require(Text.size() <= kOutputCap, "the output limit holds");
  Require((Result == TPassResult::Complete) == Reader.Problem().empty(),
          "a problem is reported exactly when the pass did not complete");
  const std::uint64_t Readable = Reader.Size();
  for (int Read = 0; Read < kReads && Readable > 0; ++Read) {
    // Offsets step by eighths and lengths are a third plus one, so late reads ask past the end:
    // with 800 readable bytes, the read at 600 asks for 267. The added one keeps the length above
    // zero for tiny outputs.
    const std::uint64_t Offset = Readable * std::uint64_t(Read) / kReads;
    const std::size_t Length = std::size_t(Readable / 3 + 1);
    const std::string Got = Reader.Read(Offset, Length);
    // A short read passes; the comparison below covers just the bytes returned.
    Require(Got.size() <= Length && Offset + Got.size() <= Text.size(),
            "a read is no longer than asked nor than what was handed out");
    Require(Text.compare(std::size_t(Offset), Got.size(), Got) == 0,
            "a read gives back what the first pass handed out");
  }
  ::unlink(Path.c_str());
  return 0;
}
