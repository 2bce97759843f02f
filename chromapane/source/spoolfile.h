// SPDX-License-Identifier: MIT
// A temporary file holding decompressed text that cannot be reached by
// restarting its decoder, bounded by a limit so that it cannot fill the disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace chromapane::source {

/// An anonymous temporary file written once in order and read anywhere.
class TSpoolFile {
 public:
  /// Creates the file in Directory (empty: the system's temporary folder),
  /// taking at most Limit bytes (0: the free space there less a margin).
  TSpoolFile(const std::string& Directory, std::uint64_t Limit);
  ~TSpoolFile();
  TSpoolFile(const TSpoolFile&) = delete;
  TSpoolFile& operator=(const TSpoolFile&) = delete;

  /// True when the file exists and nothing has failed.
  bool Ok() const { return FProblem.empty(); }
  /// Adds Bytes at the end; false on an error or the limit, having written what fits.
  bool Append(std::string_view Bytes);
  /// Appends Length bytes from Offset to Text; false when they are not there.
  bool ReadAt(std::uint64_t Offset, std::size_t Length, std::string& Text) const;
  /// Bytes written.
  std::uint64_t Size() const { return FSize.load(); }
  /// The limit in bytes.
  std::uint64_t Limit() const { return FLimit; }
  /// The folder it lives in.
  const std::string& Directory() const { return FDirectory; }
  /// What went wrong, empty when nothing did.
  const std::string& Problem() const { return FProblem; }

 private:
  int FFd = -1;
  std::atomic<std::uint64_t> FSize{0};  // read by other threads
  std::uint64_t FLimit = 0;
  std::string FDirectory;
  std::string FProblem;
};

/// Room kept free on the disk when the spool's limit follows the free space.
constexpr std::uint64_t kSpoolFreeSpaceMargin = 512ull << 20;

}  // namespace chromapane::source
