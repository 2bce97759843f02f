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

  /// Room left free in the spool's folder when its limit follows the free space.
  static constexpr std::int64_t kFreeSpaceMargin = 512LL << 20;
  /// The environment variable that sets the limit in bytes for every spool
  /// a program makes (tests set a small one).
  static constexpr const char* kLimitVariable = "CHROMAPANE_SPOOL_LIMIT";

  /// Makes an empty spool file in Folder, or in $TMPDIR (else /tmp) when Folder
  /// is empty; Error() says why when it cannot be made (FileName() is then empty).
  /// The spool takes at most Limit bytes; 0 takes the limit from
  /// kLimitVariable, else the folder's free space less kFreeSpaceMargin.
  explicit TStreamSpool(const std::string& Folder = {}, std::int64_t Limit = 0);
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
  /// The most bytes the spool takes: the rest of a longer stream is not read.
  std::int64_t Limit() const { return FLimit; }
  /// Whether the stream was cut at the limit (Error() then says so); what
  /// came before it stays.
  bool LimitReached() const { return FLimitReached.load(std::memory_order_acquire); }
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
  // Bytes that may still be written before the limit.
  std::size_t RoomLeft() const;
  void StopAtLimit();

  std::string FFileName;
  int FFile = -1;
  int FWake[2] = {-1, -1};  // a pipe whose reading end wakes the writer to stop
  std::thread FWorker;
  std::mutex FWriteLock;
  mutable std::mutex FErrorLock;
  std::string FError;
  std::atomic<std::int64_t> FWritten{0};
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FLimitReached{false};
  std::int64_t FLimit = 0;
};

/// The limit a spool in Folder takes when none is given: kLimitVariable when
/// set to a positive number, else Folder's free space less the margin.
std::int64_t DefaultSpoolLimit(const std::string& Folder);

/// "1,048,576": a byte count as messages show it.
std::string ByteCountText(std::int64_t Bytes);

/// Removes every spool file still present when the program is ended by SIGINT,
/// SIGTERM or SIGHUP, then ends it as the signal would have; for programs that
/// leave those signals at their default action.
void RemoveSpoolsOnTerminatingSignals();

/// The folder spool files go into: $TMPDIR when set and not empty, else /tmp.
std::string SpoolFolder();

}  // namespace chromapane
