// SPDX-License-Identifier: MIT
#include "lineindex.h"

#include <algorithm>
#include <memory>

#include "mappedlines.h"
#include "mappedtext.h"

namespace chromapane {

namespace {
// Below this many lines a second thread costs more than it saves.
constexpr int kLinesForTwoThreads = 1 << 16;
// A reader waiting for the background index is woken after this many
// chunks, not after every one.
constexpr int kChunksPerWake = 64;

using TOnLine = std::function<bool(std::string_view)>;

// The mapping a list shows line for line, or null: with page markers (the
// list's heading rows) the list's lines are not the file's.
const TMappedText* PlainMappedLines(const TStringList& Lines) {
  const TMappedText* Mapped = TMappedLinesAccess::MappedLines(Lines);
  return Mapped && Lines.HeadingRowSpacing() == 0 ? Mapped : nullptr;
}

TLineStateIndex::TLineReader MappedReader(std::shared_ptr<const TMappedText> Mapped) {
  return [Mapped = std::move(Mapped)](int First, int End, const TOnLine& OnLine) {
    Mapped->ReadLines(std::size_t(First), std::size_t(End), OnLine);
  };
}

// A mapped file's lines are read through the file in pieces, so that a scan
// of them all leaves none of its pages resident; other lists line by line.
TLineStateIndex::TLineReader ReaderOf(const TStringList& Lines) {
  if (const TMappedText* Mapped = PlainMappedLines(Lines))
    return [Mapped](int First, int End, const TOnLine& OnLine) {
      Mapped->ReadLines(std::size_t(First), std::size_t(End), OnLine);
    };
  return [&Lines](int First, int End, const TOnLine& OnLine) {
    for (int Line = First; Line < End; ++Line)
      if (!OnLine(Lines.Strings(Line))) return;
  };
}
}  // namespace

TLineStateIndex::~TLineStateIndex() {
  Stop();
}

bool TLineStateIndex::Stop() {
  if (!FJob.Started()) return false;
  // A stop that keeps the job's posts: a completed index still hands its
  // widest line on (FinishedWidth tells whether it is still the lines').
  // The flag is cleared after: IndexAll scans on this thread under it.
  FJob.Control().Stop.store(true);
  FJob.Wait();
  FJob.Control().Stop.store(false);
  FRunning.store(false);
  std::vector<int>().swap(FChunkWidths);
  if (FFinished) return false;
  // The checkpoints not yet complete are dropped; StateAt makes them again.
  FCheckpoints.resize(std::size_t(FFinal.load()));
  return true;
}

void TLineStateIndex::Publish(int Final, bool Wake) {
  FFinal.store(Final, std::memory_order_release);
  if (!Wake) return;
  { std::lock_guard<std::mutex> Lock(FWaitLock); }
  FAdvanced.notify_all();
}

void TLineStateIndex::WaitFor(std::size_t Checkpoint) {
  if (!FJob.Started()) return;
  {
    std::unique_lock<std::mutex> Lock(FWaitLock);
    FAdvanced.wait(Lock, [&] {
      return !FRunning.load(std::memory_order_acquire) ||
             std::size_t(FFinal.load(std::memory_order_acquire)) > Checkpoint;
    });
  }
  if (!FRunning.load(std::memory_order_acquire)) Stop();
}

void TLineStateIndex::Follow(const TStringList& Lines, const TTermOptions& Options) {
  if (FValid && FContentVersion == Lines.ContentVersion() &&
      FShowControls == Options.ShowControls && FUtf8 == Options.Utf8)
    return;
  Stop();
  FCheckpoints.assign(1, TTermState{});
  FContentVersion = Lines.ContentVersion();
  FShowControls = Options.ShowControls;
  FUtf8 = Options.Utf8;
  FValid = true;
  FFinished = false;
  FWidestPending = false;
}

void TLineStateIndex::ExtendTo(const TStringList& Lines, int Index, const TTermOptions& Options) {
  const std::size_t Needed = std::size_t(Index / kCheckpointSpacing) + 1;
  if (FCheckpoints.size() >= Needed) return;
  FCheckpoints.reserve(std::size_t(Lines.Count() / kCheckpointSpacing) + 1);
  TTermState State = FCheckpoints.back();
  int Line = int(FCheckpoints.size() - 1) * kCheckpointSpacing;
  int NextCheckpoint = Line + kCheckpointSpacing;
  const int Last = int(Needed - 1) * kCheckpointSpacing;
  TScanMemo Memo;
  ReaderOf(Lines)(Line, Last, [&](std::string_view Text) {
    ScanTerminalLine(Text, State, Options, Memo);
    if (++Line == NextCheckpoint) {
      FCheckpoints.push_back(State);
      NextCheckpoint += kCheckpointSpacing;
    }
    return true;
  });
}

TTermState TLineStateIndex::StateAt(const TStringList& Lines, int Index,
                                    const TTermOptions& Options) {
  Follow(Lines, Options);
  Index = std::clamp(Index, 0, Lines.Count());
  WaitFor(std::size_t(Index / kCheckpointSpacing));
  ExtendTo(Lines, Index, Options);
  TTermState State = FCheckpoints[std::size_t(Index / kCheckpointSpacing)];
  for (int Line = Index - Index % kCheckpointSpacing; Line < Index; ++Line)
    ScanTerminalLine(Lines.Strings(Line), State, Options);
  return State;
}

int TLineStateIndex::ScanChunks(const TLineReader& Read, int Count, int FirstChunk, int EndChunk,
                                TTermState State, const TTermOptions& Options, bool Publishing) {
  if (FirstChunk >= EndChunk) return EndChunk;
  int Chunk = FirstChunk;
  int Line = FirstChunk * kCheckpointSpacing;
  int ChunkEnd = std::min(Count, Line + kCheckpointSpacing);
  int Widest = 0;
  int Stopped = EndChunk;
  const int Checkpoints = int(FCheckpoints.size());
  TScanMemo Memo;
  Read(Line, std::min(Count, EndChunk * kCheckpointSpacing), [&](std::string_view Text) {
    Widest = std::max(Widest, ScanTerminalLine(Text, State, Options, Memo));
    if (++Line < ChunkEnd) return true;
    FChunkWidths[std::size_t(Chunk)] = Widest;
    Widest = 0;
    if (Chunk + 1 < Checkpoints) {
      // Scanning again from a corrected state can stop once it meets the
      // state an earlier scan found: from there on both scans agree.
      if (FConverging && FCheckpoints[std::size_t(Chunk) + 1] == State) {
        Stopped = Chunk + 1;
        return false;
      }
      FCheckpoints[std::size_t(Chunk) + 1] = State;
    }
    ++Chunk;
    if (Publishing) Publish(std::min(Chunk + 1, Checkpoints), Chunk % kChunksPerWake == 0);
    if (FJob.Control().Stopped()) {
      Stopped = Chunk;
      return false;
    }
    ChunkEnd = std::min(Count, Line + kCheckpointSpacing);
    return true;
  });
  return Stopped;
}

void TLineStateIndex::Prepare(int Count) {
  const int Chunks = (Count + kCheckpointSpacing - 1) / kCheckpointSpacing;
  FCheckpoints.assign(std::size_t(Count / kCheckpointSpacing) + 1, TTermState{});
  FChunkWidths.assign(std::size_t(Chunks), 0);
  FConverging = false;
}

int TLineStateIndex::IndexLines(const TLineReader& Read, int Count, const TTermOptions& Options,
                                bool Publishing) {
  const int Chunks = int(FChunkWidths.size());
  if (Count < kLinesForTwoThreads) {
    ScanChunks(Read, Count, 0, Chunks, TTermState{}, Options, Publishing);
  } else {
    // The second half is scanned at the same time on the guess that the
    // first leaves the default state, as most documents do at a line's end;
    // where the guess fails, the second half is scanned again from the true
    // state until both scans agree.
    const int Middle = Chunks / 2;
    std::thread Second(
        [&] { ScanChunks(Read, Count, Middle, Chunks, TTermState{}, Options, false); });
    ScanChunks(Read, Count, 0, Middle, TTermState{}, Options, Publishing);
    Second.join();
    const TTermState Guess{};
    if (!FJob.Control().Stopped() && !(FCheckpoints[std::size_t(Middle)] == Guess)) {
      FConverging = true;
      ScanChunks(Read, Count, Middle, Chunks, FCheckpoints[std::size_t(Middle)], Options,
                 Publishing);
      FConverging = false;
    }
  }
  int Widest = 0;
  for (const int Width : FChunkWidths) Widest = std::max(Widest, Width);
  return Widest;
}

int TLineStateIndex::IndexAll(const TStringList& Lines, const TTermOptions& Options) {
  Stop();
  FValid = false;
  Follow(Lines, Options);
  Prepare(Lines.Count());
  const int Widest = IndexLines(ReaderOf(Lines), Lines.Count(), Options, false);
  std::vector<int>().swap(FChunkWidths);
  return Widest;
}

bool TLineStateIndex::BeginIndexAll(const TStringList& Lines, const TTermOptions& Options,
                                    std::function<void()> OnFinished) {
  const TMappedText* Mapped = PlainMappedLines(Lines);
  if (!Mapped) return false;
  Stop();
  FValid = false;
  Follow(Lines, Options);
  const int Count = Lines.Count();
  Prepare(Count);
  FFinal.store(1);
  FRunning.store(true);
  // The worker reads the file, never the list: the list may change meanwhile,
  // and StateAt then stops the worker before it starts over.
  FJob.Start([this, Read = MappedReader(Mapped->shared_from_this()), Count, Options,
              OnFinished = std::move(OnFinished)](const jobs::TJobRun& Run) {
    int Widest = 0;
    bool Done = false;
    try {
      Widest = IndexLines(Read, Count, Options, true);
      Done = !Run.Stopped();
    } catch (...) {
      // Out of memory for a line: the index stops where it is and StateAt
      // scans on from there.
    }
    if (Done) {
      FWidest = Widest;
      FFinished = true;
      FWidestPending = true;
      FFinal.store(int(FCheckpoints.size()), std::memory_order_release);
    }
    {
      std::lock_guard<std::mutex> Lock(FWaitLock);
      FRunning.store(false, std::memory_order_release);
    }
    FAdvanced.notify_all();
    if (Done && OnFinished) Run.Post(OnFinished);
  });
  return true;
}

bool TLineStateIndex::FinishedWidth(const TStringList& Lines, const TTermOptions& Options,
                                    int& Widest) {
  if (FRunning.load(std::memory_order_acquire)) return false;
  Stop();
  Follow(Lines, Options);
  if (!FWidestPending) return false;
  FWidestPending = false;
  Widest = FWidest;
  return true;
}

int TLineStateIndex::IndexChangedTail(const TStringList& Lines, std::uint64_t OldVersion,
                                      int FirstChanged, const TTermOptions& Options) {
  // Stopped before its end, the background index never measured the lines
  // before; finished, it has not yet handed their widest on.
  const bool Unmeasured = Stop() || FWidestPending;
  if (Unmeasured || !FValid || FContentVersion != OldVersion ||
      FShowControls != Options.ShowControls || FUtf8 != Options.Utf8)
    return -1;
  FirstChanged = std::clamp(FirstChanged, 0, Lines.Count());
  // A checkpoint depends only on the lines before it.
  const std::size_t Kept = std::size_t(FirstChanged / kCheckpointSpacing) + 1;
  if (FCheckpoints.size() > Kept) FCheckpoints.resize(Kept);
  FContentVersion = Lines.ContentVersion();
  TTermState State = StateAt(Lines, FirstChanged, Options);
  int Widest = 0;
  TScanMemo Memo;
  for (int Line = FirstChanged; Line < Lines.Count(); ++Line)
    Widest = std::max(Widest, ScanTerminalLine(Lines.Strings(Line), State, Options, Memo));
  return Widest;
}

}  // namespace chromapane
