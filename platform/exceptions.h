// The exceptions that the platform layer raises.
#pragma once

#include <stdexcept>
#include <string>

namespace chromapane {

// Base of every platform exception; what() is the message shown to users.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& Message) : std::runtime_error(Message) {}
  std::string Message() const { return what(); }
};

// An index or value outside its allowed range.
class ERangeError : public Exception {
 public:
  using Exception::Exception;
};

// A line index outside a string list.
class EStringListError : public Exception {
 public:
  using Exception::Exception;
};

// A file that cannot be opened.
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
};

// A file that cannot be read.
class EReadError : public Exception {
 public:
  using Exception::Exception;
};

// A failing step of text-file output; ErrorCode is the errno value behind it.
class EInOutError : public Exception {
 public:
  EInOutError(const std::string& Message, int ErrorCode)
      : Exception(Message), ErrorCode(ErrorCode) {}
  int ErrorCode;
};

// A picture that cannot be decoded.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// Memory ran out.
class EOutOfMemory : public Exception {
 public:
  using Exception::Exception;
};

// Printing failed or no printer is available.
class EPrinter : public Exception {
 public:
  using Exception::Exception;
};

// The message of a system error number, with the path it concerns.
std::string SystemErrorMessage(int ErrorCode, const std::string& Path);

}  // namespace chromapane
