#include "platform/core/Trash.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace qs {
namespace {

std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// The device of `path`, or of its nearest existing ancestor (the home trash
// may not exist yet).
std::optional<dev_t> DeviceOf(std::string path) {
  for (;;) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return st.st_dev;
    if (path == "/" || path.empty()) return std::nullopt;
    path = Parent(path);
  }
}

std::string DefaultTopDir(const std::string& abs_path) {
  struct stat st;
  if (lstat(abs_path.c_str(), &st) != 0) return "/";
  std::string cur = Parent(abs_path);
  while (cur != "/") {
    const std::string up = Parent(cur);
    struct stat up_st;
    if (stat(up.c_str(), &up_st) != 0 || up_st.st_dev != st.st_dev) break;
    cur = up;
  }
  return cur;
}

// A folder we may keep trashed files in: one of ours, or one made just now
// with mode 0700 (and its missing ancestors, when `parents`). In the shared
// places of a mount a link is refused, so that nobody can redirect our files;
// the home trash may be a link the user made.
bool EnsurePrivateDir(const std::string& dir, bool parents,
                      bool follow_link = false) {
  if (parents && dir != "/" && !dir.empty()) {
    struct stat st;
    if (stat(Parent(dir).c_str(), &st) != 0 &&
        !EnsurePrivateDir(Parent(dir), true, true))
      return false;
  }
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  const int looked =
      follow_link ? stat(dir.c_str(), &st) : lstat(dir.c_str(), &st);
  return looked == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

std::string DeletionDate() {
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char buf[32];
  strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  return buf;
}

// The trash folder for a file on the device `file_dev` at `abs_path`, and
// the path its info entry records (absolute for the home trash, relative to
// the mount's top folder for a mount's trash). Empty when none can be used.
struct TTrashDir {
  std::string dir;
  std::string recorded_path;
};

TTrashDir ChooseTrash(const std::string& abs_path, dev_t file_dev,
                      const TTrashPlaces& places) {
  const std::optional<dev_t> home_dev = DeviceOf(places.home_trash);
  if (home_dev && *home_dev == file_dev) {
    if (!EnsurePrivateDir(places.home_trash, true, true)) return {};
    return {places.home_trash, abs_path};
  }
  const std::string top =
      places.top_dir_of ? places.top_dir_of(abs_path) : DefaultTopDir(abs_path);
  const std::string top_slash = top == "/" ? "/" : top + "/";
  if (!abs_path.starts_with(top_slash)) return {};
  const std::string relative = abs_path.substr(top_slash.size());
  const std::string uid = std::to_string(geteuid());

  // $topdir/.Trash made by the administrator: a sticky folder, not a link.
  const std::string shared = top_slash + ".Trash";
  struct stat st;
  if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
      (st.st_mode & S_ISVTX) != 0) {
    const std::string mine = shared + "/" + uid;
    if (EnsurePrivateDir(mine, false)) return {mine, relative};
  }
  const std::string own = top_slash + ".Trash-" + uid;
  if (EnsurePrivateDir(own, false)) return {own, relative};
  return {};
}

// Cuts `name` to at most `max` bytes without splitting a UTF-8 sequence.
std::string CutName(const std::string& name, size_t max) {
  if (name.size() <= max) return name;
  size_t n = max;
  while (n > 0 && (uint8_t(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool TrashOne(const std::string& path, const TTrashPlaces& places) {
  if (path.empty()) return false;
  // The absolute path: the containing folder resolved by the kernel (so a
  // ".." after a link means what it meant to the caller), the last component
  // kept as it is, so a link is trashed itself.
  std::string given = path;
  while (given.size() > 1 && given.back() == '/') given.pop_back();
  const size_t slash = given.rfind('/');
  const std::string base_name =
      slash == std::string::npos ? given : given.substr(slash + 1);
  if (base_name.empty() || base_name == "." || base_name == "..") return false;
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                          : given.substr(0, slash);
  char* real = realpath(folder.c_str(), nullptr);
  if (real == nullptr) return false;
  std::string abs = real;
  free(real);
  if (abs.back() != '/') abs += '/';
  abs += base_name;

  struct stat st;
  if (lstat(abs.c_str(), &st) != 0) return false;  // the link itself
  const TTrashDir trash = ChooseTrash(abs, st.st_dev, places);
  if (trash.dir.empty()) return false;
  const std::string files = trash.dir + "/files";
  const std::string info = trash.dir + "/info";
  if (!EnsurePrivateDir(files, false) || !EnsurePrivateDir(info, false))
    return false;  // even in the home trash, these two must be real folders
  struct stat files_st;
  if (stat(files.c_str(), &files_st) != 0 || files_st.st_dev != st.st_dev)
    return false;  // a rename could not get there: never copy instead

  const std::string base = CutName(abs.substr(abs.rfind('/') + 1), 200);
  const std::string contents =
      "[Trash Info]\nPath=" + EncodeTrashPath(trash.recorded_path) +
      "\nDeletionDate=" + DeletionDate() + "\n";
  for (int attempt = 1; attempt < 100000; ++attempt) {
    const std::string name =
        attempt == 1 ? base : base + "." + std::to_string(attempt);
    const std::string info_path = info + "/" + name + ".trashinfo";
    // The info entry is the reservation: whoever creates it owns the name.
    int fd =
        open(info_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    const std::string target = files + "/" + name;
    struct stat taken;
    if (lstat(target.c_str(), &taken) == 0) {
      // A stale file without its info entry: keep it, try the next name.
      close(fd);
      unlink(info_path.c_str());
      continue;
    }
    const bool written = WriteAll(fd, contents);
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(abs.c_str(), target.c_str()) != 0) {
      unlink(info_path.c_str());
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace

TTrashPlaces TTrashPlaces::FromEnvironment() {
  TTrashPlaces places;
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string data_home;
  if (data != nullptr && *data == '/') {
    data_home = data;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home != '/') {
      const passwd* pw = getpwuid(geteuid());
      home = pw != nullptr ? pw->pw_dir : "/";
    }
    data_home = std::string(home) + "/.local/share";
  }
  while (data_home.size() > 1 && data_home.back() == '/') data_home.pop_back();
  places.home_trash = data_home + "/Trash";
  places.top_dir_of = DefaultTopDir;
  return places;
}

std::string EncodeTrashPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (char ch : path) {
    const uint8_t c = uint8_t(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
        c == '~' || c == '/') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

TTrashResult MoveToTrash(std::span<const std::string> paths,
                         const TTrashPlaces& places) {
  TTrashResult result;
  for (const std::string& path : paths)
    if (!TrashOne(path, places)) result.failed.push_back(path);
  return result;
}

}  // namespace qs
