// An exclusive advisory lock (flock) on a file that writers hold while they
// replace it: a save or an archive update takes it before it compares the
// file with what it read, and keeps it until its new file has taken the
// old one's place. Two writers of one file therefore never interleave, and
// the second one sees the first one's file.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

namespace qs {

class TFileLock {
 public:
  // How long Lock waits for another writer by default.
  static constexpr int kDefaultWaitMs = 10000;

  TFileLock() = default;
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;
  ~TFileLock() { Unlock(); }

  // Locks the regular file that `path` names (through symbolic links),
  // waiting up to `wait_ms` for a writer that holds it. A file replaced
  // while Lock waited is let go and the file now at `path` locked instead.
  // 0, or errno: ENOENT (no file), EINVAL (not a regular file), EWOULDBLOCK
  // (still held by another writer), or the failed call's.
  int Lock(const std::string& path, int wait_ms = kDefaultWaitMs);
  void Unlock();
  bool Locked() const { return fd_ >= 0; }
  // The locked file, opened for reading, and what fstat told of it once it
  // was locked.
  int Handle() const { return fd_; }
  const struct stat& Stat() const { return stat_; }

  // Test seam: called each time Lock finds the file held, before it waits.
  std::function<void()> OnWait;

 private:
  int fd_ = -1;
  struct stat stat_ {};
};

// Takes an exclusive lock on `fd` without waiting: true when it is now held.
bool TryLock(int fd);

}  // namespace qs
