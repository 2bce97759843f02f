// SPDX-License-Identifier: MIT
// Buffered forward reading of a compressed file.
#include "input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace chromapane::source {

namespace {
// Moves a window over a file through one buffer: consuming advances its start, and refilling
// slides the unread bytes to the front, then reads until the buffer is full or the input ends.
constexpr std::size_t kInputBufferBytes = 256 << 10;
}

TInput::TInput(int Fd, std::uint64_t Size, std::uint64_t Start)
    : FFd(Fd), FSize(Size), FOffset(std::min(Start, Size)), FBuffer(kInputBufferBytes) {
  Refill();
}

void TInput::Consume(std::uint64_t Count) {
  if (Count <= FEnd - FBegin) {
    FBegin += std::size_t(Count);
    return;
  }
  // Position() is read before the indexes are cleared: with 100 bytes buffered at file offset
  // 1000, a Count of 150 lands at 1150, or at FSize if that is smaller.
  FOffset = std::min(FSize, Position() + Count);
  FBegin = FEnd = 0;
  Refill();
}

bool TInput::Refill() {
  if (FBegin > 0) {
    std::memmove(FBuffer.data(), FBuffer.data() + FBegin, FEnd - FBegin);
    FOffset += FBegin;
    FEnd -= FBegin;
    FBegin = 0;
  }
  std::size_t Added = 0;
  while (FEnd < FBuffer.size() && !AtEnd()) {
    const ssize_t Now =
        ::pread(FFd, FBuffer.data() + FEnd, FBuffer.size() - FEnd, off_t(FOffset + FEnd));
    if (Now < 0 && errno == EINTR) continue;
    if (Now <= 0) {
      FFailed = true;  // the file shrank or cannot be read: what is here is all
      break;
    }
    FEnd += std::size_t(Now);
    Added += std::size_t(Now);
  }
  return Added > 0;
}

}  // namespace chromapane::source
