// SPDX-License-Identifier: MIT
#include "exceptions.h"

#include <cstring>

#include "types.h"

namespace chromapane {

// Turns numbers into text; ENOENT with path "/a" gives "/a: No such file or directory".
std::string SystemErrorMessage(int ErrorCode, const std::string& Path) {
  return Path + ": " + std::strerror(ErrorCode);
}

std::string IntToStr(long long Value) {
  return std::to_string(Value);
}

}  // namespace chromapane
