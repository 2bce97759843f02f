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
    FProblem = "cannot create a temporary file in " + FDirectory + ": " + std::strerror(errno);
    return;
  }
  // Unlinked at once: the file goes away with its descriptor, even on a crash.
  ::unlink(Name.data());
}

TSpoolFile::~TSpoolFile() {
  if (FFd >= 0) ::close(FFd);
}

bool TSpoolFile::Append(std::string_view Bytes) {
  if (!Ok()) return false;
  const std::uint64_t Room = FLimit - FSize.load();
  const bool Fits = Bytes.size() <= Room;
  if (!Fits) Bytes = Bytes.substr(0, std::size_t(Room));
  while (!Bytes.empty()) {
    const ssize_t Written = ::pwrite(FFd, Bytes.data(), Bytes.size(), off_t(FSize.load()));
    if (Written <= 0) {
      if (Written < 0 && errno == EINTR) continue;
      FProblem = "cannot write the temporary copy in " + FDirectory + ": " +
                 std::strerror(Written < 0 ? errno : ENOSPC);
      return false;
    }
    FSize += std::uint64_t(Written);
    Bytes.remove_prefix(std::size_t(Written));
  }
  if (!Fits)
    FProblem = "the temporary copy in " + FDirectory + " reached its limit of " +
               std::to_string(FLimit) + " bytes";
  return Fits;
}

bool TSpoolFile::ReadAt(std::uint64_t Offset, std::size_t Length, std::string& Text) const {
  const std::uint64_t Written = FSize.load();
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
