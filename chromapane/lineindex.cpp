#include "lineindex.h"

#include <algorithm>
#include <thread>

namespace chromapane {

void TLineStateIndex::Follow(const TStringList& Lines, const TTermOptions& Options) {
  if (FValid && FContentVersion == Lines.ContentVersion() && FShowControls == Options.ShowControls &&
      FUtf8 == Options.Utf8)
    return;
  FCheckpoints.assign(1, TTermState{});
  FContentVersion = Lines.ContentVersion();
  FShowControls = Options.ShowControls;
  FUtf8 = Options.Utf8;
  FValid = true;
}

void TLineStateIndex::ExtendTo(const TStringList& Lines, int Index, const TTermOptions& Options) {
  const std::size_t Needed = std::size_t(Index / kCheckpointSpacing) + 1;
  if (FCheckpoints.size() >= Needed) return;
  FCheckpoints.reserve(std::size_t(Lines.Count() / kCheckpointSpacing) + 1);
  TTermState State = FCheckpoints.back();
  int Line = int(FCheckpoints.size() - 1) * kCheckpointSpacing;
  while (FCheckpoints.size() < Needed) {
    const int End = std::min(Line + kCheckpointSpacing, Lines.Count());
    for (; Line < End; ++Line) ScanTerminalLine(Lines.Strings(Line), State, Options);
    FCheckpoints.push_back(State);
  }
}

TTermState TLineStateIndex::StateAt(const TStringList& Lines, int Index,
                                    const TTermOptions& Options) {
  Follow(Lines, Options);
  Index = std::clamp(Index, 0, Lines.Count());
  ExtendTo(Lines, Index, Options);
  TTermState State = FCheckpoints[std::size_t(Index / kCheckpointSpacing)];
  for (int Line = Index - Index % kCheckpointSpacing; Line < Index; ++Line)
    ScanTerminalLine(Lines.Strings(Line), State, Options);
  return State;
}

namespace {
// Below this many lines a second thread costs more than it saves.
constexpr int kLinesForTwoThreads = 1 << 16;
}  // namespace

int TLineStateIndex::ScanChunks(const TStringList& Lines, int FirstChunk, int EndChunk,
                                TTermState State, const TTermOptions& Options) {
  const int Count = Lines.Count();
  for (int Chunk = FirstChunk; Chunk < EndChunk; ++Chunk) {
    const int End = std::min(Count, (Chunk + 1) * kCheckpointSpacing);
    int Widest = 0;
    for (int Line = Chunk * kCheckpointSpacing; Line < End; ++Line)
      Widest = std::max(Widest, ScanTerminalLine(Lines.Strings(Line), State, Options));
    FChunkWidths[std::size_t(Chunk)] = Widest;
    if (std::size_t(Chunk) + 1 < FCheckpoints.size()) {
      // Scanning again from a corrected state can stop once it meets the
      // state an earlier scan found: from there on both scans agree.
      if (FCheckpoints[std::size_t(Chunk) + 1] == State && FConverging) return Chunk + 1;
      FCheckpoints[std::size_t(Chunk) + 1] = State;
    }
  }
  return EndChunk;
}

int TLineStateIndex::IndexAll(const TStringList& Lines, const TTermOptions& Options) {
  FValid = false;
  Follow(Lines, Options);
  const int Count = Lines.Count();
  const int Chunks = (Count + kCheckpointSpacing - 1) / kCheckpointSpacing;
  FCheckpoints.assign(std::size_t(Count / kCheckpointSpacing) + 1, TTermState{});
  FChunkWidths.assign(std::size_t(Chunks), 0);
  FConverging = false;
  if (Count < kLinesForTwoThreads) {
    ScanChunks(Lines, 0, Chunks, TTermState{}, Options);
  } else {
    // The second half is scanned at the same time on the guess that the
    // first leaves the default state, as most documents do at a line's end;
    // where the guess fails, the second half is scanned again from the true
    // state until both scans agree.
    const int Middle = Chunks / 2;
    std::thread Second([&] { ScanChunks(Lines, Middle, Chunks, TTermState{}, Options); });
    ScanChunks(Lines, 0, Middle, TTermState{}, Options);
    Second.join();
    const TTermState Guess{};
    if (!(FCheckpoints[std::size_t(Middle)] == Guess)) {
      FConverging = true;
      ScanChunks(Lines, Middle, Chunks, FCheckpoints[std::size_t(Middle)], Options);
      FConverging = false;
    }
  }
  int Widest = 0;
  for (const int Width : FChunkWidths) Widest = std::max(Widest, Width);
  std::vector<int>().swap(FChunkWidths);
  return Widest;
}

}  // namespace chromapane
