// SPDX-License-Identifier: MIT
// The filter of a document run in the background: the numbers of the lines a
// query matches, found in chunks on one or two worker threads, in order,
// taken in by the owner as they grow, with progress and cancel.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "escape.h"
#include "job.h"
#include "query.h"
#include "stringlist.h"
#include "terminal.h"

namespace chromapane::query {

/// How the lines are read and what their colours resolve against.
struct TFilterReading {
  bool Terminal = false;            ///< terminal rules, else classic
  TTermOptions Options;             ///< Options.Utf8 decides decoding in both modes
  TColourDefaults ClassicDefaults;  ///< what a classic reset restores
  TColourState ClassicStart;        ///< the classic colour state at the first line scanned
  TTermState TerminalStart;         ///< the terminal state at the first line scanned
  TQueryInk Ink;                    ///< colours that rendering terms compare with
};

/// Finds the lines of a document that a query matches, in the background.
/// The caller keeps Lines alive and unchanged while the job runs.
class TFilterJob {
 public:
  /// Lines scanned between two publications of results.
  static constexpr int kChunkLines = 1 << 14;
  /// Below this many lines a second thread costs more than it saves.
  static constexpr int kLinesForTwoThreads = 1 << 16;

  /// A job over Lines with Query; Generation tags its results.
  TFilterJob(const TStringList& Lines, TQuery Query, const TFilterReading& Reading,
             std::uint64_t Generation);
  ~TFilterJob();
  TFilterJob(const TFilterJob&) = delete;
  TFilterJob& operator=(const TFilterJob&) = delete;

  /// Starts scanning lines [First, End) on up to Threads threads (1 or 2); called once.
  void Start(int First, int End, int Threads = 2);
  /// Scans on to NewEnd once the lines before are done (a followed file grew).
  void Extend(int NewEnd);
  /// Stops the scan and waits for its threads; results found so far stay.
  void Cancel();
  /// Waits until every line asked for is scanned (or the job is cancelled).
  void Wait();
  /// Whether no scan is under way.
  bool Finished() const;

  /// The tag given at construction.
  std::uint64_t Generation() const { return FGeneration; }
  /// Lines scanned so far.
  std::int64_t LinesDone() const { return FJob.Control().Done.load(std::memory_order_relaxed); }
  /// Lines asked for so far.
  std::int64_t LinesWanted() const;
  /// Whether a regular expression gave up on some line (that line did not match).
  bool LimitHit() const { return FLimitHit.load(std::memory_order_relaxed); }
  /// Appends the matches found since the last call, ascending, to Out; returns
  /// Generation(). Lines after one not yet scanned wait for the next call.
  std::uint64_t TakeNew(std::vector<int>& Out);
  /// The query being matched.
  const TQuery& Query() const { return FQuery; }

 private:
  struct TChunk {
    std::vector<int> Matches;
    bool Done = false;
  };
  struct TSegment {
    int First = 0;
    int End = 0;
  };

  void Run();
  void ScanSegment(const TSegment& Segment);
  // Scans chunks [FirstChunk, EndChunk) of the chunks starting at Base; the
  // lines of the segment end at End. Returns the state after the last line.
  template <typename TState>
  TState ScanChunks(std::size_t Base, int First, int End, int FirstChunk, int EndChunk,
                    TState State);
  void Publish(std::size_t Chunk, std::vector<int>& Matches);

  const TStringList& FLines;
  const TQuery FQuery;
  const TFilterReading FReading;
  const std::uint64_t FGeneration;
  int FThreads = 2;

  TColourState FClassicState;
  TTermState FTerminalState;

  mutable std::mutex FLock;
  std::condition_variable FIdle;
  std::deque<TSegment> FPending;
  std::deque<TChunk> FChunks;  // the chunks not yet taken, from FTaken on
  std::size_t FTaken = 0;      // chunks handed out and dropped
  std::int64_t FWanted = 0;
  bool FRunning = false;
  int FEnd = 0;
  bool FCancelled = false;

  // Runs the pending segments; its stop flag stops them, its progress counts the lines scanned.
  jobs::TJob FJob;
  std::atomic<bool> FLimitHit{false};
};

}  // namespace chromapane::query
