// SPDX-License-Identifier: MIT
// The exceptions that the platform layer raises.
#pragma once

#include <stdexcept>
#include <string>

#include "chromapane_export.h"

namespace chromapane {

// Base of every platform exception; what() is the message shown to users.
class CHROMAPANE_EXPORT Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& Message) : std::runtime_error(Message) {}
  std::string Message() const { return what(); }
};

// An index or value outside its allowed range.
class CHROMAPANE_EXPORT ERangeError : public Exception {
 public:
  using Exception::Exception;
};

// A line index outside a string list.
class CHROMAPANE_EXPORT EStringListError : public Exception {
 public:
  using Exception::Exception;
};

// A file that cannot be opened.
class CHROMAPANE_EXPORT EFOpenError : public Exception {
 public:
  using Exception::Exception;
};

// A file that cannot be read.
class CHROMAPANE_EXPORT EReadError : public Exception {
 public:
  using Exception::Exception;
};

// A failing step of text-file output; ErrorCode is the errno value behind it.
class CHROMAPANE_EXPORT EInOutError : public Exception {
 public:
  EInOutError(const std::string& Message, int ErrorCode)
      : Exception(Message), ErrorCode(ErrorCode) {}
  int ErrorCode;
};

// A picture that cannot be decoded.
class CHROMAPANE_EXPORT EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// Memory ran out.
class CHROMAPANE_EXPORT EOutOfMemory : public Exception {
 public:
  using Exception::Exception;
};

// Printing failed or no printer is available.
class CHROMAPANE_EXPORT EPrinter : public Exception {
 public:
  using Exception::Exception;
};

// The message of a system error number, with the path it concerns.
CHROMAPANE_EXPORT std::string SystemErrorMessage(int ErrorCode, const std::string& Path);

}  // namespace chromapane
