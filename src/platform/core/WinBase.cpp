/*
 * Keeps one error code per thread, translates errno values into that code's numbering, scales
 * integers without 32-bit overflow, and reads process and thread ids from the kernel.
 * ErrorFromErrno just returns its result, so a caller that wants GetLastError to report it must
 * pass it to SetLastError.
 */
#include "platform/core/WinBase.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qs {
namespace {
// One copy per thread, so a failure on one thread cannot overwrite the code another is about to
// read.
thread_local DWORD t_last_error = ERROR_SUCCESS;
}  // namespace

DWORD GetLastError() { return t_last_error; }
void SetLastError(DWORD error) { t_last_error = error; }

DWORD ErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EISDIR:
      return ERROR_DIRECTORY;
    case ENOSYS:
    case EOPNOTSUPP:
      return ERROR_NOT_SUPPORTED;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const int64_t product = int64_t(number) * numerator;
  const bool negative = (product < 0) != (denominator < 0);
  // |product| < 2^62 and |denominator| <= 2^31: no overflow below.
  const uint64_t p = uint64_t(product < 0 ? -product : product);
  const uint64_t d =
      uint64_t(denominator < 0 ? -int64_t(denominator) : int64_t(denominator));
  // Adding half the divisor rounds to nearest: 7 * 1 / 2 gives (7 + 1) / 2 = 4, and -7 gives -4
  // once the sign returns.
  const uint64_t q = (p + d / 2) / d;
  // The negative side reaches one further, to 2^31, because INT32_MIN fits.
  if (q > (negative ? uint64_t(1) << 31 : uint64_t(INT32_MAX))) return -1;
  return negative ? int(-int64_t(q)) : int(q);
}

DWORD GetCurrentProcessId() { return DWORD(getpid()); }
DWORD GetCurrentThreadId() { return DWORD(syscall(SYS_gettid)); }

}  // namespace qs
