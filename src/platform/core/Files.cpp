/*
 * Works on files directly through POSIX calls and reports failure by return value. ListFiles
 * filters a folder through MatchesMask, and FindCompanionFile falls back on ListFiles when the
 * name built by ChangeFileExt does not exist as spelled. RemoveTree hands its path to the
 * recursive RemoveAt, which goes down by folder descriptors instead of rebuilt paths. TTempFolder
 * creates its folder under SystemTempDir and deletes it with RemoveTree; an empty path in it means
 * that it owns nothing.
 */
#include "platform/core/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace qs {
namespace {

// Splits UTF-8 text into characters for mask matching. A byte that does not
// start a well-formed sequence stands for itself, mapped above U+10FFFF so it
// never equals a real character.
std::vector<char32_t> Characters(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint8_t b = uint8_t(s[i]);
    // The lead byte gives the length. Continuation bytes, 0xC0, 0xC1 and anything above 0xF4
    // cannot start a sequence and get 0.
    int len = b < 0x80                 ? 1
              : b >= 0xC2 && b <= 0xDF ? 2
              : b >= 0xE0 && b <= 0xEF ? 3
              : b >= 0xF0 && b <= 0xF4 ? 4
                                       : 0;
    bool ok = len > 0 && i + len <= s.size();
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : (b & 0x0F);
    if (len == 4) c = b & 0x07;
    for (int k = 1; ok && k < len; ++k) {
      uint8_t cb = uint8_t(s[i + k]);
      ok = (cb & 0xC0) == 0x80;
      c = c << 6 | (cb & 0x3F);
    }
    if (!ok) {
      // A lone 0xE9 becomes 0x1100E9, which matches only the same stray byte or a wildcard. Just
      // one byte is consumed, so a valid character right after it is still recognised.
      out.push_back(0x110000 + b);
      ++i;
      continue;
    }
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    out.push_back(c);
    i += len;
  }
  return out;
}

// RemoveTree depends on this: "link/" would resolve to the folder behind the link, while "link"
// names the link itself. "/" is kept as it is.
std::string WithoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

// Removes the entry `name` of the folder `dir_fd`; see RemoveTree. Works on
// descriptors so that a link swapped in for a folder is never followed.
bool RemoveAt(int dir_fd, const char* name) {
  struct stat st;
  // An entry that is already gone counts as removed, here and at both unlinkat calls, since the
  // goal is that it no longer exists.
  if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT;
  if (!S_ISDIR(st.st_mode))
    return unlinkat(dir_fd, name, 0) == 0 || errno == ENOENT;

  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(dir_fd, name, kFlags);
  if (fd < 0 && errno == EACCES) {
    // Unreadable folder: give the owner access, then open it again. The
    // reopen uses O_NOFOLLOW, so a link put in its place meanwhile fails.
    fchmodat(dir_fd, name, (st.st_mode & 07777) | S_IRWXU, 0);
    fd = openat(dir_fd, name, kFlags);
  }
  if (fd < 0) return false;
  struct stat opened;
  // Equal device and inode numbers show that the opened folder is the one examined above.
  if (fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev ||
      opened.st_ino != st.st_ino) {
    close(fd);
    return false;  // replaced between the two looks: leave it alone
  }
  // The owner needs read to list the folder, and write and search to remove its entries. Mode 0500
  // becomes 0700.
  if ((opened.st_mode & S_IRWXU) != S_IRWXU)
    fchmod(fd, (opened.st_mode & 07777) | S_IRWXU);

  // On success the stream takes over `fd`, and closedir closes it. Only when fdopendir fails must
  // it be closed by hand.
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  bool ok = true;
  // Names are collected first: removing entries while reading the folder
  // may make readdir skip some.
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string_view n = entry->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  // The recursive call stands before `&& ok`, so the remaining entries are still tried after a
  // failure. `fd` must stay open until this loop ends, which is why closedir comes after it.
  for (const std::string& n : names) ok = RemoveAt(fd, n.c_str()) && ok;
  closedir(dir);
  if (!ok) return false;
  return unlinkat(dir_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

}  // namespace

std::optional<uint64_t> FileSize64(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return uint64_t(st.st_size);
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  // Taken literally, "*.*" would demand a dot and miss a name such as "README".
  if (mask == "*.*") mask = "*";
  const std::vector<char32_t> n = Characters(name);
  const std::vector<char32_t> m = Characters(mask);
  // Greedy matching with one backtrack point: the last "*" seen.
  size_t ni = 0, mi = 0, star = SIZE_MAX, star_n = 0;
  while (ni < n.size()) {
    if (mi < m.size() && (m[mi] == '?' || m[mi] == n[ni])) {
      ++ni;
      ++mi;
    } else if (mi < m.size() && m[mi] == '*') {
      star = mi++;
      star_n = ni;
    } else if (star != SIZE_MAX) {
      // The last "*" takes one more character and matching resumes after it. For "aab" and "*ab",
      // the first "a" matches but the second is not "b", so "*" takes one "a" and "ab" then fits
      // the rest.
      mi = star + 1;
      ni = ++star_n;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m[mi] == '*') ++mi;
  // Only stars may be left over: "ab" matches "ab*" but not "ab?".
  return mi == m.size();
}

std::vector<std::string> ListFiles(const std::string& dir,
                                   std::string_view mask) {
  std::vector<std::string> names;
  const std::string base = dir.empty() ? std::string(".") : dir;
  DIR* d = opendir(base.c_str());
  if (d == nullptr) return names;
  const int fd = dirfd(d);
  while (dirent* entry = readdir(d)) {
    std::string_view n = entry->d_name;
    if (n == "." || n == ".." || !MatchesMask(n, mask)) continue;
    bool is_file = entry->d_type == DT_REG;
    // The entry type usually spares a stat. Links and file systems that give no type need one, and
    // flags 0 follows the link, so a link to a folder or to nothing is left out.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st;
      is_file = fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    if (is_file) names.emplace_back(n);
  }
  closedir(d);
  return names;
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  const size_t slash = path.rfind('/');
  const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  std::string out(path);
  // A dot counts only in the last component: "v1.2/readme" with ".txt" gives "v1.2/readme.txt".
  // Only the last extension goes, so "a.tar.gz" with ".zip" gives "a.tar.zip".
  if (dot != std::string_view::npos && dot >= start) out.resize(dot);
  out += ext;
  return out;
}

std::optional<std::string> FindCompanionFile(std::string_view path,
                                             std::string_view ext) {
  const std::string exact = ChangeFileExt(path, ext);
  struct stat st;
  if (stat(exact.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return exact;

  const size_t slash = exact.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : exact.substr(0, slash + 1);
  // Kept apart from `dir` so that a bare name comes back bare, as "book.idx" and not "./book.idx".
  const std::string prefix =
      slash == std::string::npos ? std::string() : exact.substr(0, slash + 1);
  // `want` and `stem` are views into `exact`, which must stay unchanged while they are used. For
  // "Book.idx" and ".idx" the stem is "Book".
  const std::string_view want = std::string_view(exact).substr(
      slash == std::string::npos ? 0 : slash + 1);
  const std::string_view stem = want.substr(0, want.size() - ext.size());
  std::vector<std::string> found;
  for (std::string& name : ListFiles(dir, "*")) {
    // Equal length and an exact stem leave a tail as long as `ext`, so only the extension's case
    // can still differ.
    if (name.size() != want.size() || !name.starts_with(stem)) continue;
    std::string_view tail = std::string_view(name).substr(stem.size());
    bool same = std::equal(tail.begin(), tail.end(), ext.begin(), ext.end(),
                           [](char a, char b) {
                             auto fold = [](char c) {
                               return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
                             };
                             return fold(a) == fold(b);
                           });
    if (same) found.push_back(std::move(name));
  }
  if (found.empty()) return std::nullopt;
  // Taking the smallest makes the choice independent of the listing order: "b.IDX" comes before
  // "b.Idx", as capitals sort first.
  return prefix + *std::min_element(found.begin(), found.end());
}

bool RemoveTree(const std::string& path) {
  if (path.empty()) return false;
  return RemoveAt(AT_FDCWD, WithoutTrailingSlashes(path).c_str());
}

std::string SystemTempDir() {
  const char* env = std::getenv("TMPDIR");
  // A TMPDIR that is unset, empty or relative is passed over for "/tmp", so the result is always
  // absolute.
  std::string dir = env != nullptr && *env == '/' ? env : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::optional<TTempFolder> TTempFolder::Create(std::string_view prefix) {
  std::string pattern = SystemTempDir();
  pattern += prefix;
  pattern += "XXXXXX";
  // mkdtemp overwrites the six X's in place, so `pattern` then holds the real name. They must end
  // the string, so the slash is added only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  return TTempFolder(pattern + "/");
}

TTempFolder::TTempFolder(TTempFolder&& other) noexcept
    : path_(std::move(other.path_)) {
  // A moved-from string has no guaranteed content. Clearing it keeps the other object's destructor
  // from deleting the folder that now belongs here.
  other.path_.clear();
}

TTempFolder& TTempFolder::operator=(TTempFolder&& other) noexcept {
  // Without this test, assigning an object to itself would delete its own folder. Otherwise the
  // folder held so far is deleted before the new one is taken over.
  if (this != &other) {
    if (!path_.empty()) RemoveTree(path_);
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

TTempFolder::~TTempFolder() {
  if (!path_.empty()) RemoveTree(path_);
}

}  // namespace qs
