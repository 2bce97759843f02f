// SPDX-License-Identifier: MIT
#include "textfile.h"

#include <cerrno>

#include "exceptions.h"

namespace chromapane {

// Writes a text file through C stdio, with failures in Rewrite, Write and CloseFile raised as
// EInOutError, while the destructor closes a handle left open without reporting anything.
TTextFile::~TTextFile() {
  if (FFile) std::fclose(FFile);
}

void TTextFile::Fail(int ErrorCode) const {
  throw EInOutError(
      "I/O error " + std::to_string(ErrorCode) + ": " + SystemErrorMessage(ErrorCode, FFileName),
      ErrorCode);
}

void TTextFile::Rewrite() {
  if (FFile) std::fclose(FFile);
  FFile = std::fopen(FFileName.c_str(), "wb");
  if (!FFile) Fail(errno);
}

void TTextFile::Write(std::string_view Text) {
  if (!FFile) Fail(EBADF);
  if (!Text.empty() && std::fwrite(Text.data(), 1, Text.size(), FFile) != Text.size())
    Fail(errno ? errno : EIO);
}

void TTextFile::WriteLn(std::string_view Text) {
  Write(Text);
  Write("\r\n");
}

void TTextFile::CloseFile() {
  if (!FFile) Fail(EBADF);
  std::FILE* File = FFile;
  // Cleared before any check below can throw, so the destructor cannot close the same handle
  // twice.
  FFile = nullptr;
  errno = 0;
  const bool Flushed = std::fflush(File) == 0;
  // Saved now because fclose may change errno; when both steps fail, the flush error is the one
  // raised.
  const int FlushError = errno;
  const bool Closed = std::fclose(File) == 0;
  if (!Flushed) Fail(FlushError ? FlushError : EIO);
  if (!Closed) Fail(errno ? errno : EIO);
}

}  // namespace chromapane
