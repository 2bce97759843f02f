// SPDX-License-Identifier: MIT
// Line-start states of a document read in terminal mode. The colour state at
// the start of a line is what the text before it leaves, whatever was painted
// before; the index keeps it at every kCheckpointSpacing-th line, so finding
// the state at any line scans fewer than kCheckpointSpacing lines.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

#include "chromapane_export.h"
#include "job.h"
#include "stringlist.h"
#include "terminal.h"

namespace chromapane {

class CHROMAPANE_EXPORT TLineStateIndex {
 public:
  static constexpr int kCheckpointSpacing = 64;

  TLineStateIndex() = default;
  ~TLineStateIndex();
  TLineStateIndex(const TLineStateIndex&) = delete;
  TLineStateIndex& operator=(const TLineStateIndex&) = delete;

  // The state at the start of line Index (0 to Lines.Count()) of Lines. While
  // a background index runs, waits until it has passed Index's checkpoint.
  TTermState StateAt(const TStringList& Lines, int Index, const TTermOptions& Options);
  // Indexes the whole document; returns its widest line in cells.
  int IndexAll(const TStringList& Lines, const TTermOptions& Options);
  // How the background index's OnFinished reaches the owner's thread;
  // without a poster it is called on the worker.
  void SetPoster(jobs::TPoster Poster) { FJob.SetPoster(std::move(Poster)); }
  // Starts indexing the whole document as a background job when its lines
  // come straight from a mapped file, and returns true; OnFinished is then
  // posted once the index is complete (not when it is stopped or started
  // again). Returns false, starting nothing, for any other document.
  bool BeginIndexAll(const TStringList& Lines, const TTermOptions& Options,
                     std::function<void()> OnFinished);
  // True, once, when a background index of Lines as they are now has
  // completed; sets Widest to their widest line in cells.
  bool FinishedWidth(const TStringList& Lines, const TTermOptions& Options, int& Widest);
  // After lines from FirstChanged on were changed or added (the lines before
  // it untouched since the index followed version OldVersion): keeps the
  // checkpoints before them and returns the widest of those lines in cells.
  // Returns -1, and keeps nothing, when the index did not follow OldVersion
  // or the widest of the lines before is not yet handed on.
  int IndexChangedTail(const TStringList& Lines, std::uint64_t OldVersion, int FirstChanged,
                       const TTermOptions& Options);
  // Bytes the index holds.
  std::size_t MemoryBytes() const { return FCheckpoints.capacity() * sizeof(TTermState); }

  // Calls OnLine with lines First to End - 1 until it returns false.
  using TLineReader =
      std::function<void(int First, int End, const std::function<bool(std::string_view)>& OnLine)>;

 private:
  // Starts over when the lines or the options are not those indexed.
  void Follow(const TStringList& Lines, const TTermOptions& Options);
  // Stops a background index and waits for it, keeping the checkpoints it
  // completed; true when it had not finished.
  bool Stop();
  // Waits until a background index has completed checkpoint Checkpoint.
  void WaitFor(std::size_t Checkpoint);
  // Scans chunks FirstChunk to EndChunk - 1 (kCheckpointSpacing lines each) of
  // Count lines from State, keeping the checkpoints and each chunk's widest
  // line; Publish marks the checkpoints final as they are made. Returns the
  // chunk it stopped before.
  int ScanChunks(const TLineReader& Read, int Count, int FirstChunk, int EndChunk, TTermState State,
                 const TTermOptions& Options, bool Publishing);
  // Makes room for the checkpoints of Count lines.
  void Prepare(int Count);
  // Indexes Count lines read by Read into the prepared room; returns the
  // widest in cells.
  int IndexLines(const TLineReader& Read, int Count, const TTermOptions& Options, bool Publishing);
  // Extends the checkpoints to cover line Index.
  void ExtendTo(const TStringList& Lines, int Index, const TTermOptions& Options);
  // Marks checkpoints below Final as complete for a waiting reader.
  void Publish(int Final, bool Wake);

  std::vector<TTermState> FCheckpoints;  // the state at line k * kCheckpointSpacing
  std::vector<int> FChunkWidths;         // while indexing: the widest line of each chunk
  bool FConverging = false;              // rescanning: stop where the states agree
  std::uint64_t FContentVersion = 0;
  bool FShowControls = false;
  bool FUtf8 = false;
  bool FValid = false;

  // The background index: checkpoints below FFinal are complete while FRunning.
  jobs::TJob FJob;
  std::atomic<bool> FRunning{false};
  std::atomic<int> FFinal{0};
  std::mutex FWaitLock;
  std::condition_variable FAdvanced;  // FFinal grew or the worker ended
  bool FFinished = false;             // the background index completed
  bool FWidestPending = false;        // ... and FinishedWidth has yet to hand FWidest on
  int FWidest = 0;
};

}  // namespace chromapane
