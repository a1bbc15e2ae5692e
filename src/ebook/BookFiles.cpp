#include "ebook/BookFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/core/CodePage.h"

namespace qs {
namespace {

bool IsForbidden(char16_t c) {
  return c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':' ||
         c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
         c == u'|';
}

// Length of the longest prefix of `s` of at most `max` bytes that ends on a
// UTF-8 character boundary.
size_t CutUtf8(std::string_view s, size_t max) {
  if (s.size() <= max) return s.size();
  size_t n = max;
  while (n > 0 && (uint8_t(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

std::string SafeFileName(std::u16string_view title, std::string_view ext) {
  std::u16string clean(title);
  for (char16_t& c : clean)
    if (IsForbidden(c)) c = u'_';
  if (clean.find_first_not_of(u'.') == std::u16string::npos)
    for (char16_t& c : clean) c = u'_';
  if (clean.empty()) clean.assign(1, u'_');
  std::string name = Utf16ToUtf8(clean);
  const size_t room = kMaxFileNameBytes - ext.size() - 4;  // 4: ".bak"
  name.resize(CutUtf8(name, room));
  if (name.empty()) name.assign(1, '_');
  return name + std::string(ext);
}

std::optional<TPendingFile> TPendingFile::Create(const std::string& target) {
  std::string path = FolderOf(target) + ".qs-XXXXXX";
  std::vector<char> buffer(path.begin(), path.end());
  buffer.push_back('\0');
  const int fd = mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  TPendingFile file(std::string(buffer.data()), fd);
  // The new file gets the permissions of the one it replaces, or those a
  // new file gets by the user's umask.
  struct stat st;
  mode_t mode;
  if (stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(022);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  return file;
}

TPendingFile::TPendingFile(TPendingFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(other.fd_),
      committed_(other.committed_) {
  other.fd_ = -1;
  other.committed_ = true;
}

TPendingFile& TPendingFile::operator=(TPendingFile&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    committed_ = other.committed_;
    other.fd_ = -1;
    other.committed_ = true;
  }
  return *this;
}

TPendingFile::~TPendingFile() { Discard(); }

void TPendingFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!committed_) unlink(path_.c_str());
  committed_ = true;
}

bool TPendingFile::Write(std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool TPendingFile::Write(std::string_view bytes) {
  return Write(
      std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

bool TPendingFile::Finish() {
  if (fd_ < 0) return false;
  const bool ok = fsync(fd_) == 0;
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  return ok && closed;
}

uint64_t TPendingFile::Size() const {
  struct stat st;
  if (stat(path_.c_str(), &st) != 0) return 0;
  return uint64_t(st.st_size);
}

bool TPendingFile::Commit(const std::string& target, bool no_replace) {
  if (fd_ >= 0 && !Finish()) return false;
  const bool ok = no_replace ? RenameNoReplace(path_, target)
                             : rename(path_.c_str(), target.c_str()) == 0;
  if (ok) committed_ = true;
  return ok;
}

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

bool WriteFileAtomic(const std::string& path, std::string_view bytes) {
  std::optional<TPendingFile> file = TPendingFile::Create(path);
  return file && file->Write(bytes) && file->Commit(path);
}

std::optional<TPendingFile> TPendingFile::CopyOf(const std::string& source,
                                                 const std::string& target) {
  std::optional<TPendingFile> file = Create(target);
  if (!file) return std::nullopt;
  close(file->fd_);
  file->fd_ = -1;
  // The random name is ours: replace the empty file by a link to the source.
  if (unlink(file->path_.c_str()) == 0 &&
      link(source.c_str(), file->path_.c_str()) == 0)
    return file;
  file->fd_ =
      open(file->path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (file->fd_ < 0) return std::nullopt;
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{in};
  struct stat st;
  if (fstat(in, &st) == 0) fchmod(file->fd_, st.st_mode & 07777);
  std::vector<uint8_t> buffer(1 << 20);
  for (;;) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (!file->Write(std::span(buffer.data(), size_t(n)))) return std::nullopt;
  }
  if (!file->Finish()) return std::nullopt;
  return file;
}

std::optional<std::string> ReadWholeFile(const std::string& path,
                                         uint64_t limit) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (out.size() + size_t(n) > limit) return std::nullopt;
    out.append(buffer, size_t(n));
  }
  return out;
}

void SyncFolderOf(const std::string& path) {
  std::string folder = FolderOf(path);
  if (folder.empty()) folder.assign(1, '.');
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

std::string FolderOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos
             ? std::string()
             : std::string(path.substr(0, slash + 1));
}

std::string BaseNameOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path
                                                     : path.substr(slash + 1));
}

std::string ExtensionOf(std::string_view path) {
  const std::string base = BaseNameOf(path);
  const size_t dot = base.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string()
                                              : base.substr(dot);
}

}  // namespace qs
