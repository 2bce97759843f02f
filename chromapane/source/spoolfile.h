// SPDX-License-Identifier: MIT
// A temporary file holding decompressed text that cannot be reached by
// restarting its decoder, bounded by a limit so that it cannot fill the disk.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace chromapane::source {

/// An anonymous temporary file written once in order and read anywhere. The
/// bytes appended are written on a thread of the file's own, so that the
/// decoder that appends them goes on while the system copies them.
class TSpoolFile {
 public:
  /// Bytes appended but not yet written that hold Append back.
  static constexpr std::size_t kMostQueuedBytes = std::size_t(8) << 20;

  /// Creates the file in Directory (empty: the system's temporary folder),
  /// taking at most Limit bytes (0: the free space there less a margin).
  TSpoolFile(const std::string& Directory, std::uint64_t Limit);
  ~TSpoolFile();
  TSpoolFile(const TSpoolFile&) = delete;
  TSpoolFile& operator=(const TSpoolFile&) = delete;

  /// True when the file exists and nothing has failed.
  bool Ok() const { return !FFailed.load(std::memory_order_acquire); }
  /// Adds Bytes at the end (written soon after, see Flush); false on an
  /// error or the limit, having taken what fits.
  bool Append(std::string_view Bytes);
  /// Waits until every byte appended is written (or a write failed).
  void Flush();
  /// Appends Length bytes from Offset to Text; false when they are not there.
  bool ReadAt(std::uint64_t Offset, std::size_t Length, std::string& Text) const;
  /// Bytes written, which ReadAt reads.
  std::uint64_t Size() const { return FSize.load(); }
  /// The limit in bytes.
  std::uint64_t Limit() const { return FLimit; }
  /// The folder it lives in.
  const std::string& Directory() const { return FDirectory; }
  /// What went wrong, empty when nothing did; after Flush.
  const std::string& Problem() const { return FProblem; }

 private:
  // The writer thread: writes queued blocks in order until stopped.
  void WriteQueued();
  bool WriteBlock(std::string_view Block);
  void Fail(std::string Problem);

  int FFd = -1;
  std::atomic<std::uint64_t> FSize{0};  // read by other threads
  std::uint64_t FAccepted = 0;          // bytes appended, written or queued
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<std::string> FQueue;  // blocks to write, in order
  std::deque<std::string> FSpare;  // written blocks, kept to be filled again
  std::size_t FQueuedBytes = 0;    // in FQueue or being written
  bool FStopping = false;
  std::atomic<bool> FFailed{false};
  std::thread FWriter;
  std::uint64_t FLimit = 0;
  std::string FDirectory;
  std::string FProblem;
};

/// Room kept free on the disk when the spool's limit follows the free space.
constexpr std::uint64_t kSpoolFreeSpaceMargin = 512ull << 20;

}  // namespace chromapane::source
