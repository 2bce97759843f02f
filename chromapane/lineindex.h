// Line-start states of a document read in terminal mode. The colour state at
// the start of a line is what the text before it leaves, whatever was painted
// before; the index keeps it at every kCheckpointSpacing-th line, so finding
// the state at any line scans fewer than kCheckpointSpacing lines.
#pragma once

#include <cstdint>
#include <vector>

#include "stringlist.h"
#include "terminal.h"

namespace chromapane {

class TLineStateIndex {
 public:
  static constexpr int kCheckpointSpacing = 64;

  // The state at the start of line Index (0 to Lines.Count()) of Lines.
  TTermState StateAt(const TStringList& Lines, int Index, const TTermOptions& Options);
  // Indexes the whole document; returns its widest line in cells.
  int IndexAll(const TStringList& Lines, const TTermOptions& Options);
  // Bytes the index holds.
  std::size_t MemoryBytes() const { return FCheckpoints.capacity() * sizeof(TTermState); }

 private:
  // Starts over when the lines or the options are not those indexed.
  void Follow(const TStringList& Lines, const TTermOptions& Options);
  // Scans chunks FirstChunk to EndChunk - 1 (kCheckpointSpacing lines each)
  // from State, keeping the checkpoints and each chunk's widest line; returns
  // the chunk it stopped before.
  int ScanChunks(const TStringList& Lines, int FirstChunk, int EndChunk, TTermState State,
                 const TTermOptions& Options);
  // Extends the checkpoints to cover line Index.
  void ExtendTo(const TStringList& Lines, int Index, const TTermOptions& Options);

  std::vector<TTermState> FCheckpoints;  // the state at line k * kCheckpointSpacing
  std::vector<int> FChunkWidths;         // while indexing: the widest line of each chunk
  bool FConverging = false;              // rescanning: stop where the states agree
  std::uint64_t FContentVersion = 0;
  bool FShowControls = false;
  bool FUtf8 = false;
  bool FValid = false;
};

}  // namespace chromapane
