// SPDX-License-Identifier: MIT
// The step-wise decoder each compressed format implements, and the restart
// points (checkpoints) from which a fresh decoder reproduces the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace chromapane::source {

/// A place in a compressed file where decoding can start afresh.
struct TCheckpoint {
  std::uint64_t Input = 0;            ///< compressed offset where decoding resumes
  std::uint64_t Output = 0;           ///< decompressed offset it resumes at
  std::uint32_t Detail = 0;           ///< the format's own: unused bits (gzip), block number (xz)
  bool InsideMember = false;          ///< gzip: inside a deflate stream, so Window is needed
  std::vector<unsigned char> Window;  ///< gzip: the output just before Output
};

/// What one decoding step did.
enum class TStepStatus {
  Going,        ///< decoding goes on; no progress means it needs more input
  Restartable,  ///< the decoder now sits at a point a checkpoint can restart from
  Finished,     ///< the compressed data ended properly
  Damaged,      ///< the data is corrupt; Problem() says how
};

struct TStep {
  std::size_t Consumed = 0;  ///< input bytes used; more than given means "skip to there"
  std::size_t Produced = 0;  ///< output bytes written
  TStepStatus Status = TStepStatus::Going;
};

/// Decodes one format step by step from a checkpoint onward.
class TDecoder {
 public:
  virtual ~TDecoder() = default;
  /// The compressed offset the caller feeds input from when starting at From.
  virtual std::uint64_t InputStart(const TCheckpoint& From) const { return From.Input; }
  /// Prepares to decode from From, the first checkpoint being the file's start.
  virtual void Begin(const TCheckpoint& From) = 0;
  /// Decodes from In into Out; AtEnd says In reaches the end of the file.
  virtual TStep Decode(std::span<const unsigned char> In, bool AtEnd, std::span<char> Out) = 0;
  /// After a Restartable step: fills what the format needs in At, whose
  /// offsets the caller has set to the current ones.
  virtual void DescribeRestart(TCheckpoint& At) const { (void)At; }
  /// What went wrong after a Damaged step.
  const std::string& Problem() const { return FProblem; }

 protected:
  std::string FProblem;
};

/// Makes fresh decoders of one file's format.
using TDecoderFactory = std::function<std::unique_ptr<TDecoder>()>;

TDecoderFactory GzipDecoders();
TDecoderFactory Bzip2Decoders();
TDecoderFactory ZstdDecoders();
/// xz: decoders that restart at block starts when the file's index lists
/// several blocks (read from the file Fd of Size bytes), else from the start only.
TDecoderFactory XzDecoders(int Fd, std::uint64_t Size);

/// The most memory a decoder may take for its dictionary or window.
constexpr std::uint64_t kDecoderMemoryLimit = 512ull << 20;

}  // namespace chromapane::source
