#include "archive/NewFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "archive/FileLock.h"

namespace qs {
namespace {

constexpr size_t kRandomPart = 6;
constexpr std::string_view kNameLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

int DefaultFileMode() {
  // The process umask, read without changing it (umask() would change it
  // for every thread meanwhile).
  int mask = 022;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0)
      mask = int(std::strtol(line.c_str() + 6, nullptr, 8));
  return 0666 & ~mask;
}

std::string DirOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string RandomName(std::string_view prefix) {
  uint8_t bytes[kRandomPart];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0)
      got += size_t(n);
    else if (errno != EINTR)
      break;
  }
  std::string name(prefix);
  for (uint8_t b : bytes) name += kNameLetters[b % kNameLetters.size()];
  return name;
}

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kRandomPart || !name.starts_with(prefix))
    return false;
  for (char c : name.substr(prefix.size()))
    if (kNameLetters.find(c) == std::string_view::npos) return false;
  return true;
}

// A visible name of our pattern could still be a user's own file
// ("zodiac123"): it is taken for a leftover only when it reads as an
// unfinished archive, empty or starting with a zip signature. Hidden
// names (a leading dot) are ours alone.
bool LooksLikeLeftover(int fd, std::string_view prefix) {
  if (prefix.starts_with('.')) return true;
  char head[2];
  const ssize_t n = pread(fd, head, sizeof head, 0);
  return n == 0 || (n == 2 && head[0] == 'P' && head[1] == 'K');
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Copies the file `source` to `target` through a new file of its own.
int CopyFile(const std::string& source, const std::string& target,
             std::string_view prefix) {
  const int in = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return errno;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{in};
  TNewFile copy;
  if (const int e = copy.Create(target, prefix)) return e;
  struct stat st;
  if (fstat(in, &st) == 0) fchmod(copy.Handle(), st.st_mode & 07777);
  std::vector<uint8_t> buffer(size_t(1) << 20);
  for (;;) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    if (!copy.Write(std::span(buffer.data(), size_t(n)))) return errno;
  }
  return copy.Commit(target);
}

}  // namespace

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot rename without replacing: link refuses an
  // existing target too.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  if (unlink(from.c_str()) != 0) {
    const int saved = errno;
    unlink(to.c_str());
    errno = saved;
    return false;
  }
  return true;
}

std::string FollowLinks(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  if (char* target = realpath(path.c_str(), nullptr)) {
    std::string resolved = target;
    std::free(target);
    return resolved;
  }
  // A link to a file not made yet: it is made where the link points,
  // through any further links.
  std::string at = path;
  for (int hops = 0;
       hops < 40 && lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
       ++hops) {
    std::string link(size_t(PATH_MAX), '\0');
    const ssize_t n = readlink(at.c_str(), link.data(), link.size());
    if (n <= 0) break;
    link.resize(size_t(n));
    at = link[0] == '/' ? link : DirOf(at) + "/" + link;
  }
  return at;
}

void RemoveStaleTemporaries(const std::string& folder,
                            std::string_view prefix) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const int dfd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!IsTemporaryName(name, prefix)) continue;
    const int fd = openat(dfd, entry->d_name,
                          O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, now;
    // A writer holds the lock of its temporary until it is in place.
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && TryLock(fd) &&
        LooksLikeLeftover(fd, prefix) &&
        fstatat(dfd, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(held, now))
      unlinkat(dfd, entry->d_name, 0);
    close(fd);
  }
  closedir(dir);
}

TNewFile::TNewFile(TNewFile&& other) noexcept { *this = std::move(other); }

TNewFile& TNewFile::operator=(TNewFile&& other) noexcept {
  if (this != &other) {
    Discard();
    fd_ = other.fd_;
    unnamed_ = other.unnamed_;
    committed_ = other.committed_;
    folder_ = std::move(other.folder_);
    prefix_ = std::move(other.prefix_);
    final_name_ = std::move(other.final_name_);
    temp_name_ = std::move(other.temp_name_);
    size_ = other.size_;
    UseUnnamed = other.UseUnnamed;
    FaultSeam = std::move(other.FaultSeam);
    other.fd_ = -1;
    other.temp_name_.clear();
  }
  return *this;
}

int TNewFile::Create(const std::string& target, std::string_view prefix) {
  Discard();
  committed_ = false;
  unnamed_ = false;
  size_ = 0;
  prefix_ = prefix;
  final_name_ = FollowLinks(target);
  folder_ = DirOf(final_name_);
  RemoveStaleTemporaries(folder_, prefix_);
  struct stat st;
  const bool exists = stat(final_name_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode))
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  const mode_t mode = exists ? (st.st_mode & 07777) : mode_t(DefaultFileMode());

  fd_ = UseUnnamed ? open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode)
                   : -1;
  if (fd_ >= 0 && access(ProcPath(fd_).c_str(), F_OK) == 0) {
    unnamed_ = true;
    TryLock(fd_);
  } else {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    // A named temporary, locked at once; one that a cleaner of another
    // writer took away before the lock is made anew.
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
      std::string name = folder_ + "/" + prefix_ + "XXXXXX";
      const int fd = mkostemp(name.data(), O_CLOEXEC);
      if (fd < 0) return errno;
      struct stat held, now;
      if (TryLock(fd) && fstat(fd, &held) == 0 &&
          stat(name.c_str(), &now) == 0 && SameFile(held, now)) {
        fd_ = fd;
        temp_name_ = std::move(name);
      } else {
        close(fd);
      }
    }
    if (fd_ < 0) return EAGAIN;
  }
  if (fchmod(fd_, mode) != 0) {
    const int e = errno;
    Discard();
    return e;
  }
  // Another owner's file: the new one keeps its group where it can.
  if (exists && fchown(fd_, st.st_uid, st.st_gid) != 0) {
  }
  return 0;
}

std::string TNewFile::ReadPath() const {
  if (committed_) return final_name_;
  return unnamed_ ? ProcPath(fd_) : temp_name_;
}

bool TNewFile::Write(std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

bool TNewFile::Write(std::string_view bytes) {
  return Write(
      std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

uint64_t TNewFile::Size() const {
  struct stat st;
  if (fd_ >= 0 && fstat(fd_, &st) == 0) return uint64_t(st.st_size);
  return size_;
}

int TNewFile::Step(std::string_view step, const std::function<int()>& action) {
  if (FaultSeam)
    if (const int e = FaultSeam(step)) return e;
  return action() == 0 ? 0 : (errno ? errno : EIO);
}

int TNewFile::Finish() {
  if (fd_ < 0) return EBADF;
  return Step("fsync", [&] { return fsync(fd_); });
}

int TNewFile::NameIt() {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = folder_ + "/" + RandomName(prefix_);
    if (linkat(AT_FDCWD, ProcPath(fd_).c_str(), AT_FDCWD, name.c_str(),
               AT_SYMLINK_FOLLOW) == 0) {
      unnamed_ = false;
      temp_name_ = std::move(name);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int TNewFile::Close() {
  size_ = Size();
  const int fd = fd_;
  fd_ = -1;
  return close(fd) == 0 ? 0 : errno;
}

void TNewFile::SyncFolder() {
  const int dir = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  // The new name is durable once the folder is; a failure here cannot undo
  // the commit and fails nothing.
  Step("dirsync", [&] { return fsync(dir); });
  close(dir);
}

int TNewFile::Commit(const std::string& path) {
  if (fd_ < 0) return EBADF;
  int e = Finish();
  // Named only now, and put in place at once: the moment in which a process
  // killed would leave the name behind is two calls long. The descriptor
  // stays open, and with it the lock that keeps cleaners away, until the
  // file is in place.
  if (e == 0 && unnamed_) e = NameIt();
  if (e == 0)
    e = Step("rename",
             [&] { return rename(temp_name_.c_str(), path.c_str()); });
  if (e != 0) {
    Discard();
    return e;
  }
  return Committed();
}

int TNewFile::CommitNew(const std::string& path) {
  if (fd_ < 0) return EBADF;
  int e = Finish();
  if (e == 0 && unnamed_) {
    e = Step("rename", [&] {
      return linkat(AT_FDCWD, ProcPath(fd_).c_str(), AT_FDCWD, path.c_str(),
                    AT_SYMLINK_FOLLOW);
    });
    if (e == 0) {
      return Committed();
    }
    Discard();
    return e;
  }
  if (e == 0)
    e = Step("rename",
             [&] { return RenameNoReplace(temp_name_, path) ? 0 : -1; });
  if (e != 0) {
    Discard();
    return e;
  }
  return Committed();
}

int TNewFile::CommitWithBackup(const std::string& path,
                               const std::string& backup) {
  if (fd_ < 0) return EBADF;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return CommitNew(path);
  if (lstat(backup.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    Discard();
    return EISDIR;
  }
  if (const int e = Finish()) {
    Discard();
    return e;
  }
  if (unnamed_) {
    // The new file under the backup's name, then the two names swapped in
    // one step: no moment without the old file or the new one at `path`,
    // and no temporary name at any moment.
    if (unlink(backup.c_str()) != 0 && errno != ENOENT) {
      const int e = errno;
      Discard();
      return e;
    }
    if (linkat(AT_FDCWD, ProcPath(fd_).c_str(), AT_FDCWD, backup.c_str(),
               AT_SYMLINK_FOLLOW) != 0) {
      const int e = errno;
      Discard();
      return e;
    }
    const int e = Step("rename", [&] {
      return renameat2(AT_FDCWD, backup.c_str(), AT_FDCWD, path.c_str(),
                       RENAME_EXCHANGE);
    });
    if (e == 0) {
      return Committed();
    }
    // A file system that cannot swap names: the new file takes a temporary
    // name and goes the named way.
    if ((e != EINVAL && e != ENOSYS && e != EOPNOTSUPP) || NameIt() != 0) {
      unlink(backup.c_str());
      Discard();
      return e;
    }
    unlink(backup.c_str());
  }
  // The old file becomes the backup: a second link to it, or a copy where
  // the file system has no links.
  std::string link_name = folder_ + "/" + RandomName(prefix_);
  int e = 0;
  if (link(path.c_str(), link_name.c_str()) == 0) {
    if (rename(link_name.c_str(), backup.c_str()) != 0) {
      e = errno;
      unlink(link_name.c_str());
    }
  } else if (errno == EPERM || errno == EXDEV || errno == EMLINK ||
             errno == ENOTSUP) {
    e = CopyFile(path, backup, prefix_);
  } else {
    e = errno;
  }
  if (e != 0) {
    Discard();
    return e;
  }
  return Commit(path);
}

int TNewFile::Committed() {
  committed_ = true;
  temp_name_.clear();
  Close();
  SyncFolder();
  return 0;
}

void TNewFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!committed_ && !temp_name_.empty()) unlink(temp_name_.c_str());
  temp_name_.clear();
}

}  // namespace qs
