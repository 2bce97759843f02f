// SPDX-License-Identifier: MIT
// A compressed file read forward from any offset through one buffer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace chromapane::source {

/// Buffered forward reading of a file descriptor from a start offset.
class TInput {
 public:
  /// Reads the file Fd of Size bytes from Start on.
  TInput(int Fd, std::uint64_t Size, std::uint64_t Start);
  /// The bytes read and not yet consumed.
  std::span<const unsigned char> Bytes() const { return {FBuffer.data() + FBegin, FEnd - FBegin}; }
  /// True when Bytes() reaches the end of the file (or a read error).
  bool AtEnd() const { return FFailed || FOffset + FEnd >= FSize; }
  /// The file offset of Bytes()[0].
  std::uint64_t Position() const { return FOffset + FBegin; }
  /// Consumes Count bytes; more than Bytes() holds skips ahead in the file.
  void Consume(std::uint64_t Count);
  /// Reads more behind what is buffered; false when nothing more came.
  bool Refill();

 private:
  int FFd;
  std::uint64_t FSize;
  std::uint64_t FOffset;  // file offset of FBuffer[0]
  std::vector<unsigned char> FBuffer;
  std::size_t FBegin = 0, FEnd = 0;
  bool FFailed = false;
};

}  // namespace chromapane::source
