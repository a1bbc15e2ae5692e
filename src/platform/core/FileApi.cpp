/*
 * Turns the results of POSIX calls into Win32-shaped answers, mapping errno to last-error codes
 * with ErrorFromErrno. A search starts in FindFirstFileA, which splits the pattern, opens the
 * folder and reads the first match before it registers the FindObject as a handle. FindNextFileA
 * looks that object up and draws further matches from it until FindClose removes the handle.
 * GetFileAttributesA and the searches share AttributesOf, so both describe a file by the same
 * rules, and the module path and command line both rest on ExecutablePath.
 */
#include "platform/core/FileApi.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <memory>

#include "platform/core/Files.h"
#include "platform/core/KernelObject.h"
#include "platform/core/Module.h"

namespace qs {

using namespace core_internal;

namespace {

// The size test keeps "." out and the last test keeps ".." out, while ".profile" and "..." count
// as hidden.
bool IsHiddenName(std::string_view name) {
  return name.size() > 1 && name[0] == '.' && name != "..";
}

// Trailing slashes go first, so "/home/.cfg/" gives ".cfg" and its hidden state is still seen. "/"
// gives an empty name.
std::string_view BaseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The attributes of a file whose link status and target were read.
DWORD AttributesOf(std::string_view name, const struct stat* target,
                   bool is_link) {
  DWORD a = is_link ? FILE_ATTRIBUTE_REPARSE_POINT : 0;
  if (!target) return a;
  if (S_ISDIR(target->st_mode)) {
    a |= FILE_ATTRIBUTE_DIRECTORY;
  } else {
    a |= FILE_ATTRIBUTE_ARCHIVE;
  }
  // This reads the owner's permission bit alone; it does not test whether the current process may
  // write.
  if (!(target->st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  if (IsHiddenName(name)) a |= FILE_ATTRIBUTE_HIDDEN;
  return a;
}

FILETIME ToFileTime(const struct timespec& ts) {
  // 100 ns steps since 1601-01-01: 11644473600 seconds before 1970.
  const uint64_t v = (uint64_t(ts.tv_sec) + 11644473600ull) * 10000000ull +
                     uint64_t(ts.tv_nsec) / 100;
  return FILETIME{DWORD(v), DWORD(v >> 32)};
}

// One running search. It owns the open folder stream, whose read position is the search's only
// progress, and closes it when destroyed.
class FindObject : public KernelObject {
 public:
  FindObject(DIR* dir, std::string folder, std::string mask)
      : dir_(dir), folder_(std::move(folder)), mask_(std::move(mask)) {}
  ~FindObject() override { closedir(dir_); }

  // The next matching entry; false at the end.
  bool Next(WIN32_FIND_DATAA* data) {
    // The lock covers the whole step because threads using the same handle share the stream, and
    // the entry readdir returns may be overwritten by the next read.
    std::lock_guard<std::mutex> lock(mu_);
    while (dirent* e = readdir(dir_)) {
      std::string_view name = e->d_name;
      // A name must be shorter than MAX_PATH to leave room for its zero.
      if (name.size() >= MAX_PATH || !MatchesMask(name, mask_)) continue;
      const std::string full = folder_ + std::string(name);
      struct stat link_st, st;
      if (lstat(full.c_str(), &link_st) != 0) continue;  // gone meanwhile
      const bool is_link = S_ISLNK(link_st.st_mode);
      // `st` is filled only for a link whose target exists. For a dangling link the times and size
      // below are the link's own.
      const bool has_target = !is_link || stat(full.c_str(), &st) == 0;
      const struct stat& s = is_link && has_target ? st : link_st;
      *data = WIN32_FIND_DATAA{};
      data->dwFileAttributes =
          AttributesOf(name, has_target ? &s : nullptr, is_link);
      data->ftCreationTime = ToFileTime(s.st_ctim);
      data->ftLastAccessTime = ToFileTime(s.st_atim);
      data->ftLastWriteTime = ToFileTime(s.st_mtim);
      if (!S_ISDIR(s.st_mode)) {
        // A size of 5 GiB (0x140000000) gives high 1 and low 0x40000000. Folders keep both halves
        // at 0.
        data->nFileSizeHigh = DWORD(uint64_t(s.st_size) >> 32);
        data->nFileSizeLow = DWORD(s.st_size);
      }
      // No zero is copied: the fresh WIN32_FIND_DATAA above already holds zeros after the name.
      std::memcpy(data->cFileName, name.data(), name.size());
      return true;
    }
    return false;
  }

 private:
  std::mutex mu_;
  DIR* dir_;
  std::string folder_;  // with a trailing "/"
  std::string mask_;
};

// Held only so that SetErrorMode can return the previous value.
std::atomic<UINT> g_error_mode{0};

}  // namespace

DWORD GetFileAttributesA(LPCSTR path) {
  if (!path || !*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat link_st, st;
  // lstat looks at the link itself, so a link with a missing target still gets an answer instead
  // of an error.
  if (lstat(path, &link_st) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  const bool is_link = S_ISLNK(link_st.st_mode);
  if (!is_link) return AttributesOf(BaseName(path), &link_st, false);
  const bool has_target = stat(path, &st) == 0;
  return AttributesOf(BaseName(path), has_target ? &st : nullptr, true);
}

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data) {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string_view p = pattern;
  const size_t slash = p.rfind('/');
  std::string folder = slash == std::string_view::npos
                           ? "./"
                           : std::string(p.substr(0, slash + 1));
  std::string mask(slash == std::string_view::npos ? p : p.substr(slash + 1));
  if (mask.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                     : ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  // From here the object owns `dir`, so the early return below closes the stream without an
  // explicit closedir.
  auto find = std::make_shared<FindObject>(dir, std::move(folder), mask);
  if (!find->Next(data)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = AddHandle(std::move(find));
  return h ? h : INVALID_HANDLE_VALUE;
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) {
  auto f = FindHandleAs<FindObject>(find);
  if (!f || !data) {
    SetLastError(f ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (f->Next(data)) return TRUE;
  SetLastError(ERROR_NO_MORE_FILES);
  return FALSE;
}

BOOL FindClose(HANDLE find) {
  // The type is checked before removal, so a handle to another kind of object is refused and not
  // removed.
  if (!FindHandleAs<FindObject>(find) || !RemoveHandle(find)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  // With a null buffer getcwd allocates one of the right size, which has to be released with free.
  std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
  if (!cwd) {
    SetLastError(ErrorFromErrno(errno));
    return 0;
  }
  const size_t n = std::strlen(cwd.get());
  // For "/home" a size of 6 copies the text and returns 5, while a size of 5 copies nothing and
  // returns 6. A result below `size` therefore means success.
  if (!buffer || size < n + 1) return DWORD(n + 1);
  std::memcpy(buffer, cwd.get(), n + 1);
  return DWORD(n);
}

std::string ExecutablePath() {
  std::string path(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return {};
    // readlink adds no zero and cuts silently, so a completely filled buffer may hold a cut path.
    // Only a shorter result is accepted; otherwise the buffer doubles and the link is read again.
    if (size_t(n) < path.size()) {
      path.resize(size_t(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  if (module && module != ProgramInstance() && module != LayerInstance()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const std::string path = ExecutablePath();
  // A 10-byte path needs a size of 11. With a size of 10, nine bytes and a zero are stored and 10
  // is returned.
  if (path.size() < size) {
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return DWORD(path.size());
  }
  std::memcpy(buffer, path.data(), size - 1);
  buffer[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

LPCSTR GetCommandLineA() {
  // Built on the first call, under the language's once-only initialisation of statics, so the
  // returned pointer stays valid and later calls give the same text.
  static const std::string line = [] {
    std::string args;
    std::ifstream f("/proc/self/cmdline", std::ios::binary);
    args.assign(std::istreambuf_iterator<char>(f), {});
    std::string out;
    bool first = true;
    // Each argument ends in a zero byte, so two zeros in a row mark an empty argument, which must
    // be kept: "a", "", "b" arrive as a\0\0b\0.
    for (size_t at = 0; at < args.size();) {
      size_t end = args.find('\0', at);
      if (end == std::string::npos) end = args.size();
      std::string_view arg(args.data() + at, end - at);
      std::string item = first ? ExecutablePath() : std::string(arg);
      // When the executable's path cannot be read, the name the process was started with takes its
      // place.
      if (item.empty() && first) item = std::string(arg);
      if (!out.empty()) out += ' ';
      if (first || item.empty() ||
          item.find_first_of(" \t\"") != std::string::npos) {
        out += '"';
        // The argument say "hi" becomes "say ""hi""".
        for (char c : item) {
          out += c;
          if (c == '"') out += '"';
        }
        out += '"';
      } else {
        out += item;
      }
      first = false;
      at = end + 1;
    }
    return out;
  }();
  return line.c_str();
}

// The exchange is atomic, so of two simultaneous callers each gets the exact value it replaced.
UINT SetErrorMode(UINT mode) { return g_error_mode.exchange(mode); }

}  // namespace qs
