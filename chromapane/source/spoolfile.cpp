// SPDX-License-Identifier: MIT
// The bounded temporary file behind compressed text that must be spooled.
#include "spoolfile.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace chromapane::source {

namespace {
// Appended text is cut at the limit and queued as blocks, which one writer thread takes in order
// and writes at the end of an already unlinked temporary file. FSize counts what has reached the
// file, so reads use pread up to it without taking the lock, while FAccepted also counts the bytes
// still queued. FLock guards both queues, FQueuedBytes and the stop flag, and FChanged wakes
// either side. Call Flush before reading text that was just appended.
std::string TemporaryFolder(const std::string& Directory) {
  if (!Directory.empty()) return Directory;
  std::error_code Error;
  const auto Folder = std::filesystem::temp_directory_path(Error);
  return Error ? std::string("/tmp") : Folder.string();
}

std::uint64_t FreeSpaceLimit(const std::string& Directory) {
  struct statvfs Info {};
  if (::statvfs(Directory.c_str(), &Info) != 0) return 0;
  const std::uint64_t Free = std::uint64_t(Info.f_bavail) * Info.f_frsize;
  return Free > kSpoolFreeSpaceMargin ? Free - kSpoolFreeSpaceMargin : 0;
}
}  // namespace

TSpoolFile::TSpoolFile(const std::string& Directory, std::uint64_t Limit)
    : FDirectory(TemporaryFolder(Directory)) {
  FLimit = Limit ? Limit : FreeSpaceLimit(FDirectory);
  std::string Pattern = FDirectory + "/chromapane-spool-XXXXXX";
  std::vector<char> Name(Pattern.begin(), Pattern.end());
  Name.push_back('\0');
  FFd = ::mkstemp(Name.data());
  if (FFd < 0) {
    Fail("cannot create a temporary file in " + FDirectory + ": " + std::strerror(errno));
    return;
  }
  // Unlinked at once: the file goes away with its descriptor, even on a crash.
  ::unlink(Name.data());
  FWriter = std::thread([this] { WriteQueued(); });
}

TSpoolFile::~TSpoolFile() {
  {
    const std::lock_guard Lock(FLock);
    FStopping = true;
  }
  FChanged.notify_all();
  if (FWriter.joinable()) FWriter.join();
  if (FFd >= 0) ::close(FFd);
}

void TSpoolFile::Fail(std::string Problem) {
  const std::lock_guard Lock(FLock);
  if (FFailed.load()) return;
  FProblem = std::move(Problem);
  // Stored after the message, so a thread that sees Ok() turn false also sees the text. The check
  // above lets the first failure keep its message.
  FFailed.store(true, std::memory_order_release);
}

bool TSpoolFile::Append(std::string_view Bytes) {
  if (!Ok()) return false;
  const std::uint64_t Room = FLimit - FAccepted;
  const bool Fits = Bytes.size() <= Room;
  if (!Fits) Bytes = Bytes.substr(0, std::size_t(Room));
  if (!Bytes.empty()) {
    std::unique_lock Lock(FLock);
    // The bound is tested before the block is added, so one append may pass it: with 7 MiB queued,
    // a 2 MiB block still goes in and the next append waits.
    FChanged.wait(Lock, [this] { return FQueuedBytes < kMostQueuedBytes || FFailed.load(); });
    std::string Block;
    if (!FSpare.empty()) {
      Block = std::move(FSpare.front());
      FSpare.pop_front();
    }
    Block.assign(Bytes);
    FQueue.push_back(std::move(Block));
    FQueuedBytes += Bytes.size();
    FAccepted += Bytes.size();
    FChanged.notify_all();
  }
  if (!Fits)
    Fail("the temporary copy in " + FDirectory + " reached its limit of " + std::to_string(FLimit) +
         " bytes");
  return Fits && Ok();
}

void TSpoolFile::Flush() {
  std::unique_lock Lock(FLock);
  FChanged.wait(Lock, [this] { return FQueuedBytes == 0; });
}

void TSpoolFile::WriteQueued() {
  bool Writing = true;  // a failed write leaves the rest unwritten: the file holds no gap
  for (;;) {
    std::string Block;
    {
      std::unique_lock Lock(FLock);
      FChanged.wait(Lock, [this] { return !FQueue.empty() || FStopping; });
      // An empty queue is the only way out, so blocks queued before the destructor set FStopping
      // are still taken first.
      if (FQueue.empty()) return;
      Block = std::move(FQueue.front());
      FQueue.pop_front();
    }
    // After a failed write, blocks are still dequeued and counted off, or Flush would wait
    // forever. Reaching the limit does not clear this flag, so what fitted is still written.
    Writing = Writing && WriteBlock(Block);
    {
      const std::lock_guard Lock(FLock);
      FQueuedBytes -= Block.size();
      FSpare.push_back(std::move(Block));
    }
    FChanged.notify_all();
  }
}

bool TSpoolFile::WriteBlock(std::string_view Bytes) {
  while (!Bytes.empty()) {
    const ssize_t Written = ::pwrite(FFd, Bytes.data(), Bytes.size(), off_t(FSize.load()));
    if (Written <= 0) {
      if (Written < 0 && errno == EINTR) continue;
      Fail("cannot write the temporary copy in " + FDirectory + ": " +
           std::strerror(Written < 0 ? errno : ENOSPC));
      return false;
    }
    // Advanced only after the bytes are in the file, since it is both the next write offset and
    // the bound ReadAt trusts.
    FSize += std::uint64_t(Written);
    Bytes.remove_prefix(std::size_t(Written));
  }
  return true;
}

bool TSpoolFile::ReadAt(std::uint64_t Offset, std::size_t Length, std::string& Text) const {
  const std::uint64_t Written = FSize.load();
  // Subtracting avoids overflow in Offset + Length: with 100 bytes written, Offset 90 and Length
  // 20, 20 exceeds the 10 left and Text stays untouched.
  if (FFd < 0 || Offset > Written || Length > Written - Offset) return false;
  const std::size_t Start = Text.size();
  Text.resize(Start + Length);
  std::size_t Got = 0;
  while (Got < Length) {
    const ssize_t Now = ::pread(FFd, Text.data() + Start + Got, Length - Got, off_t(Offset + Got));
    if (Now < 0 && errno == EINTR) continue;
    if (Now <= 0) break;
    Got += std::size_t(Now);
  }
  Text.resize(Start + Got);
  return Got == Length;
}

}  // namespace chromapane::source
