#include "archive/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace qs {

bool TryLock(int fd) {
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

int TFileLock::Lock(const std::string& path, int wait_ms) {
  Unlock();
  // Polled rather than waited for, so that a writer that never lets go
  // costs the caller no more than `wait_ms`.
  constexpr int kPollMs = 10;
  int waited = 0;
  for (;;) {
    // Without waiting: a pipe named like the file must not hang the open.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    if (fstat(fd, &st) != 0) {
      const int error = errno;
      close(fd);
      return error;
    }
    if (!S_ISREG(st.st_mode)) {
      close(fd);
      return EINVAL;
    }
    while (!TryLock(fd)) {
      if (errno != EWOULDBLOCK || waited >= wait_ms) {
        const int error = errno;
        close(fd);
        return error;
      }
      if (OnWait) OnWait();
      const timespec pause{0, kPollMs * 1000000L};
      nanosleep(&pause, nullptr);
      waited += kPollMs;
    }
    // The lock holds the file that was open; the writer that held it may
    // have put another one in its place meanwhile.
    struct stat now;
    if (fstat(fd, &st) == 0 && stat(path.c_str(), &now) == 0 &&
        now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
      fd_ = fd;
      stat_ = st;
      return 0;
    }
    close(fd);
  }
}

void TFileLock::Unlock() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace qs
