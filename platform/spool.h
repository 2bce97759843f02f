// SPDX-License-Identifier: MIT
// A stream (a pipe, standard input, a pseudo-terminal's output) taken into a
// temporary file on a thread of its own, so that a document of any size is
// read from a file and never held in memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace chromapane {

/// A temporary spool file that a stream is copied into as it arrives.
class TStreamSpool {
 public:
  /// How much one read(2) of the stream takes at most: as much as cat reads;
  /// a block of 1 MB, which leaves the core's cache, copied slower here.
  static constexpr std::size_t kBlockBytes = 128 << 10;

  /// Makes an empty spool file in Folder, or in $TMPDIR (else /tmp) when Folder
  /// is empty; Error() says why when it cannot be made (FileName() is then empty).
  explicit TStreamSpool(const std::string& Folder = {});
  /// Stops taking in, closes the stream and removes the spool file.
  ~TStreamSpool();
  TStreamSpool(const TStreamSpool&) = delete;
  TStreamSpool& operator=(const TStreamSpool&) = delete;

  /// Starts copying Descriptor into the spool until its end, on a thread of
  /// its own; the spool owns the descriptor from now on and closes it.
  void Start(int Descriptor);
  /// Waits until the stream has ended (or failed).
  void Wait();

  /// The spool file's path; empty when it could not be made.
  const std::string& FileName() const { return FFileName; }
  /// The stream's bytes written to the spool file so far.
  std::int64_t BytesWritten() const { return FWritten.load(std::memory_order_acquire); }
  /// Whether the stream has ended (end of file, a closed terminal or an error).
  bool Finished() const { return FFinished.load(std::memory_order_acquire); }
  /// Why the spool could not be made or the stream ended early; empty when it did not.
  std::string Error() const;
  /// Holds the writer between two of its writes while the caller has the
  /// lock, so that the spool file's size stays what the caller sees.
  std::unique_lock<std::mutex> HoldWrites() { return std::unique_lock(FWriteLock); }

 private:
  void Run(int Descriptor);
  // Waits until Descriptor has bytes or the spool is stopped; false when stopped.
  bool WaitReadable(int Descriptor) const;
  // Writes Count bytes of Block to the spool file; false with the error kept.
  bool Append(const char* Block, std::size_t Count);
  void Fail(const std::string& Message);

  std::string FFileName;
  int FFile = -1;
  int FWake[2] = {-1, -1};  // a pipe whose reading end wakes the writer to stop
  std::thread FWorker;
  std::mutex FWriteLock;
  mutable std::mutex FErrorLock;
  std::string FError;
  std::atomic<std::int64_t> FWritten{0};
  std::atomic<bool> FFinished{false};
};

/// Removes every spool file still present when the program is ended by SIGINT,
/// SIGTERM or SIGHUP, then ends it as the signal would have; for programs that
/// leave those signals at their default action.
void RemoveSpoolsOnTerminatingSignals();

/// The folder spool files go into: $TMPDIR when set and not empty, else /tmp.
std::string SpoolFolder();

}  // namespace chromapane
