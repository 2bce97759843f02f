// SPDX-License-Identifier: MIT
// Compressed logs read anywhere: the format found by its magic bytes, a first
// pass that streams the text out while it keeps restart points, and reads of
// any decompressed range that decode at most one checkpoint interval.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "decoder.h"
#include "spoolfile.h"

namespace chromapane::source {

/// The compressed formats told apart by their first bytes.
enum class TCompression { None, Gzip, Bzip2, Xz, Zstd };

/// The format whose magic bytes start Head (at least six bytes for certainty).
TCompression DetectCompression(std::string_view Head);
/// The format's usual name ("gzip"), empty for None.
const char* CompressionName(TCompression Format);

/// How the first pass ended.
enum class TPassResult {
  Complete,      ///< all of the data was read
  Damaged,       ///< corrupt or truncated: readable up to the damage
  LimitReached,  ///< the output or spool limit stopped it
  Cancelled,     ///< the cancel flag stopped it
  Failed,        ///< the file could not be read at all
};

/// Settings of a compressed reader.
struct TCompressedOptions {
  /// Decompressed bytes between checkpoints, at least.
  std::uint64_t CheckpointSpacing = 2ull << 20;
  /// A gap between restart points longer than this makes the rest spooled.
  std::uint64_t MaxRestartGap = 8ull << 20;
  /// Most bytes the temporary copy may hold; 0: the free space less a margin.
  std::uint64_t SpoolLimit = 0;
  /// Most decompressed bytes the first pass produces; 0: no limit.
  std::uint64_t OutputLimit = 0;
  /// Where the temporary copy goes; empty: the system's temporary folder.
  std::string SpoolDirectory;
};

/// Random access to the decompressed text of a compressed file.
class TCompressedReader {
 public:
  /// Receives the decompressed text in order, chunk by chunk; false stops.
  using TSink = std::function<bool(std::string_view Chunk)>;

  /// Opens Path; Format() is None when it is not compressed or unreadable.
  explicit TCompressedReader(const std::string& Path, TCompressedOptions Options = {});
  ~TCompressedReader();
  TCompressedReader(const TCompressedReader&) = delete;
  TCompressedReader& operator=(const TCompressedReader&) = delete;

  /// The file's format.
  TCompression Format() const { return FFormat; }
  /// The first pass, run once: decompresses everything, handing it to Sink and
  /// keeping checkpoints. Safe on a worker thread while Read runs elsewhere;
  /// Progress, when given, counts the compressed bytes consumed.
  TPassResult Index(const TSink& Sink, const std::atomic<bool>* Cancel = nullptr,
                    std::atomic<std::uint64_t>* Progress = nullptr);
  /// Decompressed bytes known good so far (all of them after the first pass).
  std::uint64_t Size() const;
  /// Up to Length bytes from decompressed Offset, fewer at the readable end
  /// (and where the last stretch before damage decodes shorter from a checkpoint).
  std::string Read(std::uint64_t Offset, std::size_t Length) const;
  /// The first Length bytes of the text (fewer when it is shorter), decoded
  /// on their own: a look at the text before the first pass reaches it.
  std::string Head(std::size_t Length) const;
  /// The compressed file's size.
  std::uint64_t FileSize() const { return FFileSize; }
  /// A message for the user when the first pass did not complete, else empty.
  std::string Problem() const;
  /// The compressed offset where the data broke, when Damaged.
  std::uint64_t ProblemOffset() const { return FProblemOffset; }
  /// True when a part had to be copied to a temporary file to be read anywhere.
  bool Spooled() const { return FSpoolStart.load() != kNoSpool; }
  /// The decompressed offset from which the temporary copy serves reads.
  std::uint64_t SpoolStart() const { return FSpoolStart.load(); }
  /// Bytes the checkpoints hold.
  std::size_t CheckpointBytes() const;
  /// How many checkpoints there are.
  std::size_t CheckpointCount() const;

 private:
  static constexpr std::uint64_t kNoSpool = ~0ull;
  // Decoders a read left where it stopped, for a read that follows on.
  static constexpr std::size_t kParkedCursors = 4;
  class TPass;
  struct TCursor;
  // A parked decoder that reaches Offset sooner than the checkpoint before it, or null.
  std::unique_ptr<TCursor> TakeCursor(std::uint64_t Offset) const;
  void ParkCursor(std::unique_ptr<TCursor> Cursor) const;
  // The last checkpoint at or before Offset.
  TCheckpoint CheckpointBefore(std::uint64_t Offset) const;
  // Decodes from a checkpoint; appends [Offset, End) to Text.
  void DecodeRange(std::uint64_t Offset, std::uint64_t End, std::string& Text) const;
  void AddCheckpoint(TCheckpoint Point);
  // Records why the first pass stopped and returns Result.
  TPassResult Stop(TPassResult Result, std::string Message, std::uint64_t Offset);
  // Begins the temporary copy at decompressed offset Start; false when it cannot.
  bool BeginSpool(std::uint64_t Start);

  std::string FPath;
  TCompressedOptions FOptions;
  int FFd = -1;
  std::uint64_t FFileSize = 0;
  TCompression FFormat = TCompression::None;
  TDecoderFactory FDecoders;
  mutable std::mutex FLock;  // guards the checkpoints and the problem
  std::vector<TCheckpoint> FCheckpoints;
  std::string FProblem;
  std::uint64_t FProblemOffset = 0;
  std::atomic<bool> FPassStarted{false};
  std::atomic<std::uint64_t> FReadable{0};
  std::atomic<std::uint64_t> FSpoolStart{kNoSpool};
  std::unique_ptr<TSpoolFile> FSpool;
  mutable std::vector<std::unique_ptr<TCursor>> FCursors;  // guarded by FLock
};

}  // namespace chromapane::source
