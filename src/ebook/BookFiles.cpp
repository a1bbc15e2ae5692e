/*
 * Turns titles into file names, writes and reads whole files, syncs folders and cuts paths at
 * their last slash. SafeFileName replaces characters while the title is still UTF-16 and shortens
 * it only after conversion, because the limit counts UTF-8 bytes. The functions share no state and
 * report failure through their results, except SyncFolderOf, which returns nothing.
 */
#include "ebook/BookFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "archive/NewFile.h"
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
  // s[n] is the first byte dropped: while it is a continuation byte, the cut would split a
  // character. "é" (C3 A9) with max 1 moves back to 0.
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
  // With ".jar" this leaves 255 - 4 - 4 = 247 bytes for the title.
  const size_t room = kMaxFileNameBytes - ext.size() - 4;  // 4: ".bak"
  name.resize(CutUtf8(name, room));
  if (name.empty()) name.assign(1, '_');
  return name + std::string(ext);
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes) {
  TNewFile file;
  return file.Create(path, ".qs-") == 0 && file.Write(bytes) &&
         file.Commit(file.FinalName()) == 0;
}

std::optional<std::string> ReadWholeFile(const std::string& path,
                                         uint64_t limit) {
  // Without waiting: a pipe named like the file must not hang the read.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st;
  // Opening a folder or a pipe can succeed too, so the type is checked on the open descriptor
  // before reading.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return std::nullopt;
  }
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    // Checked before appending, so the result never outgrows the limit; a file of exactly that
    // size passes.
    if (out.size() + size_t(n) > limit) return std::nullopt;
    out.append(buffer, size_t(n));
  }
  return out;
}

void SyncFolderOf(const std::string& path) {
  std::string folder = FolderOf(path);
  if (folder.empty()) folder.assign(1, '.');
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: the caller is not told of a failure.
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
  // Searching the base name keeps folder dots out: "a.b/c" has no extension, "x.tar.gz" gives
  // ".gz".
  const size_t dot = base.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string()
                                              : base.substr(dot);
}

}  // namespace qs
