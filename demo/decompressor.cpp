// SPDX-License-Identifier: MIT
#include "decompressor.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>

#include "source/compressed.h"

namespace chromapane {

namespace {
// The first bytes that tell the formats apart.
constexpr std::size_t kMagicBytes = 6;

// Writes all of Chunk to Output; false when the reader has gone.
bool WriteAll(int Output, std::string_view Chunk) {
  while (!Chunk.empty()) {
    const ssize_t Done = ::write(Output, Chunk.data(), Chunk.size());
    if (Done < 0 && errno == EINTR) continue;
    if (Done <= 0) return false;
    Chunk.remove_prefix(std::size_t(Done));
  }
  return true;
}
}  // namespace

TPipeDecompressor::~TPipeDecompressor() {
  FCancel = true;
  if (FThread.joinable()) FThread.join();
}

std::string TPipeDecompressor::CompressedName(const std::string& Path) {
  std::ifstream File(Path, std::ios::binary);
  char Head[kMagicBytes] = {};
  File.read(Head, kMagicBytes);
  const source::TCompression Format =
      source::DetectCompression(std::string_view(Head, std::size_t(File.gcount())));
  if (Format == source::TCompression::None) return {};
  const std::size_t Slash = Path.rfind('/');
  const std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  return Name + " (" + source::CompressionName(Format) + ")";
}

int TPipeDecompressor::Start(const std::string& Path, std::string& Error) {
  int Ends[2];
  if (::pipe2(Ends, O_CLOEXEC) != 0) {
    Error = std::strerror(errno);
    return -1;
  }
  // A reader that goes first makes the writer's next write fail (EPIPE)
  // instead of ending the program.
  ::signal(SIGPIPE, SIG_IGN);
  FThread = std::thread([this, Path, Output = Ends[1]] { Run(Path, Output); });
  return Ends[0];
}

void TPipeDecompressor::Run(const std::string& Path, int Output) {
  // The text is read once, in order, into the pipe: no checkpoints to jump
  // back to, and no temporary copy of a text that cannot be restarted (the
  // stream's spool keeps it).
  constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
  source::TCompressedOptions OnePass;
  OnePass.CheckpointSpacing = kNever;
  OnePass.MaxRestartGap = kNever;
  source::TCompressedReader Reader(Path, OnePass);
  const source::TPassResult Result =
      Reader.Index([Output](std::string_view Chunk) { return WriteAll(Output, Chunk); }, &FCancel);
  {
    std::lock_guard Lock(FLock);
    if (Result != source::TPassResult::Complete && Result != source::TPassResult::Cancelled)
      FProblem = Reader.Problem();
  }
  FEnded.store(true, std::memory_order_release);
  ::close(Output);  // the reader sees the end of the text, and then Problem()
}

std::string TPipeDecompressor::Problem() const {
  std::lock_guard Lock(FLock);
  return FProblem;
}

}  // namespace chromapane
