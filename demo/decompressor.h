// SPDX-License-Identifier: MIT
// A compressed file read as a stream: its text is decompressed on a thread of
// its own into a pipe, which the viewer takes in as it takes in any stream.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace chromapane {

/// Decompresses one file into a pipe until its end, its damage or a stop.
class TPipeDecompressor {
 public:
  TPipeDecompressor() = default;
  /// Stops the decompression and waits for it.
  ~TPipeDecompressor();
  TPipeDecompressor(const TPipeDecompressor&) = delete;
  TPipeDecompressor& operator=(const TPipeDecompressor&) = delete;

  /// The name a compressed file is shown by: "name.gz (gzip)"; empty when
  /// Path is not a file of a compressed format.
  static std::string CompressedName(const std::string& Path);

  /// Starts decompressing Path; returns the pipe's end to read the text from,
  /// or -1 with Error set when it cannot start.
  int Start(const std::string& Path, std::string& Error);
  /// Whether the whole text has been handed on, or the decompression stopped.
  bool Ended() const { return FEnded.load(std::memory_order_acquire); }
  /// Once Ended: why the text stops short (damage, a limit), else empty.
  std::string Problem() const;

 private:
  void Run(const std::string& Path, int Output);

  std::thread FThread;
  std::atomic<bool> FCancel{false};
  std::atomic<bool> FEnded{false};
  mutable std::mutex FLock;
  std::string FProblem;
};

}  // namespace chromapane
