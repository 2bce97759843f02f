// SPDX-License-Identifier: MIT
// Text-file output with an I/O check after every step: each failing step
// raises EInOutError.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace chromapane {

class TTextFile {
 public:
  TTextFile() = default;
  ~TTextFile();
  TTextFile(const TTextFile&) = delete;
  TTextFile& operator=(const TTextFile&) = delete;

  // Names the file; nothing is opened yet.
  void AssignFile(const std::string& FileName) { FFileName = FileName; }
  // Creates the file, or empties an existing one, for writing.
  void Rewrite();
  void Write(std::string_view Text);
  // Writes Text and a line end, CR LF.
  void WriteLn(std::string_view Text);
  // Flushes and closes the file.
  void CloseFile();

 private:
  [[noreturn]] void Fail(int ErrorCode) const;
  std::string FFileName;
  std::FILE* FFile = nullptr;
};

}  // namespace chromapane
