// The framework's exceptions: Exception with its help context, the silent
// EAbort, the classes the framework itself raises, and Assert.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace qs {

// Where a call stands in the source: std::source_location where the
// library has it, else the same from the compiler's builtins (clang 14
// with libstdc++, which the fuzz targets are built with, lacks it).
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
 public:
  static constexpr SourceLocation current(
      const char* file = __builtin_FILE(),
      unsigned line = __builtin_LINE()) noexcept {
    SourceLocation where;
    where.file_ = file;
    where.line_ = line;
    return where;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }

 private:
  const char* file_ = "";
  unsigned line_ = 0;
};
#endif

class Exception : public std::exception {
 public:
  explicit Exception(std::string message, int help_context = 0)
      : message_(std::move(message)), help_context_(help_context) {}

  const std::string& Message() const { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }
  int HelpContext() const { return help_context_; }
  void SetHelpContext(int help_context) { help_context_ = help_context; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
  int help_context_;
};

#define QS_EXCEPTION(Name, Base) \
  class Name : public Base {     \
   public:                       \
    using Base::Base;            \
  }

// Raised to leave an operation quietly: the application's handler shows
// nothing for it.
QS_EXCEPTION(EAbort, Exception);
QS_EXCEPTION(EAssertionFailed, Exception);
QS_EXCEPTION(EConvertError, Exception);
QS_EXCEPTION(EInvalidCast, Exception);
QS_EXCEPTION(EInvalidOperation, Exception);
QS_EXCEPTION(EOutOfMemory, Exception);
QS_EXCEPTION(EListError, Exception);
QS_EXCEPTION(EStringListError, Exception);
QS_EXCEPTION(EComponentError, Exception);
QS_EXCEPTION(EStreamError, Exception);
QS_EXCEPTION(EFCreateError, EStreamError);
QS_EXCEPTION(EFOpenError, EStreamError);
QS_EXCEPTION(EReadError, EStreamError);
QS_EXCEPTION(EWriteError, EStreamError);
QS_EXCEPTION(EThread, Exception);
QS_EXCEPTION(EInvalidGraphic, Exception);
QS_EXCEPTION(EInvalidGraphicOperation, Exception);
QS_EXCEPTION(EOutOfResources, Exception);
QS_EXCEPTION(EResNotFound, Exception);
QS_EXCEPTION(EOleError, Exception);
#undef QS_EXCEPTION

// A failed platform call, with its error code.
class EOSError : public Exception {
 public:
  EOSError(std::string message, uint32_t error_code)
      : Exception(std::move(message)), error_code_(error_code) {}
  uint32_t ErrorCode() const { return error_code_; }

 private:
  uint32_t error_code_;
};

// A failed COM-style call, with its result.
class EOleSysError : public EOleError {
 public:
  EOleSysError(std::string message, int32_t error_code)
      : EOleError(std::move(message)), error_code_(error_code) {}
  int32_t ErrorCode() const { return error_code_; }

 private:
  int32_t error_code_;
};

// EOSError for the calling thread's last error (GetLastError):
// "System Error.  Code: 5." with the system's text of the code.
[[noreturn]] void RaiseLastOSError();
// EOleSysError when `result` is a failure (negative); `result` otherwise.
int32_t OleCheck(int32_t result);

// Throws EAssertionFailed when `condition` is false. The message keeps
// `message` whole and adds where the check stands:
// "Node must not be nil. (Tree.cpp, line 120)".
void Assert(bool condition, std::string_view message = "Assertion failure",
            SourceLocation where = SourceLocation::current());

}  // namespace qs
