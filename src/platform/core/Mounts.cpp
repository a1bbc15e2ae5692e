/*
 * Turns the text of a mountinfo file into a list of volume paths, and runs a thread that reports
 * changes to that file. The parsing is a pure function of its text, so it works without a real
 * mount table. The watching thread parses nothing: it waits on the table and on an eventfd, and
 * calls back. The destructor signals the eventfd, joins the thread and only then closes both
 * descriptors.
 */
#include "platform/core/Mounts.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

namespace qs {

namespace {

// Fields of a mountinfo line are separated by spaces; blanks, tabs, new
// lines and backslashes inside a field are written as three octal digits.
std::string Unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    // The first digit stops at 3 so that the value fits one byte; "\040" gives 0 * 64 + 4 * 8 + 0
    // = 32, a space.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
        field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
        field[i + 3] >= '0' && field[i + 3] <= '7') {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 +
                                      (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

// The slash test keeps "/mediafiles" out of "/media", and the size test drops "/media" and
// "/media/" themselves.
bool Beneath(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() + 1 &&
         path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

}  // namespace

std::vector<std::string> BrowsableVolumes(std::string_view mountinfo) {
  std::vector<std::string> volumes;
  while (!mountinfo.empty()) {
    const size_t end = mountinfo.find('\n');
    std::string_view line = mountinfo.substr(0, end);
    mountinfo = end == std::string_view::npos ? std::string_view()
                                              : mountinfo.substr(end + 1);
    // id, parent id, major:minor, root, mount point, ...
    std::string_view field;
    for (int i = 0; i < 5 && !line.empty(); ++i) {
      const size_t space = line.find(' ');
      field = line.substr(0, space);
      line = space == std::string_view::npos ? std::string_view()
                                             : line.substr(space + 1);
      // A line whose spaces run out before the fifth field leaves `field` empty and is skipped
      // below.
      if (i < 4 && space == std::string_view::npos) field = {};
    }
    if (field.empty()) continue;
    // Decoding comes after the split, or an escaped space would end the field early.
    std::string point = Unescape(field);
    while (point.size() > 1 && point.back() == '/') point.pop_back();
    if (!Beneath(point, "/media") && !Beneath(point, "/run/media") &&
        !Beneath(point, "/mnt")) {
      continue;
    }
    if (std::find(volumes.begin(), volumes.end(), point) == volumes.end()) {
      volumes.push_back(std::move(point));
    }
  }
  return volumes;
}

std::vector<std::string> ReadBrowsableVolumes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return BrowsableVolumes(text.str());
}

MountWatch::MountWatch(std::function<void()> changed, const std::string& path)
    : changed_(std::move(changed)) {
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  stop_fd_ = eventfd(0, EFD_CLOEXEC);
  // Without a way to stop it no thread may start, so the table is closed too and watching() turns
  // false.
  if (stop_fd_ < 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  // Started last, since Run() uses both descriptors at once.
  thread_ = std::thread([this] { Run(); });
}

MountWatch::~MountWatch() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(stop_fd_, &one, sizeof one);
    // Waits for a running callback to return, so the callback must not destroy the watch itself.
    thread_.join();
  }
  if (fd_ >= 0) close(fd_);
  if (stop_fd_ >= 0) close(stop_fd_);
}

void MountWatch::Run() {
  char buffer[4096];
  for (;;) {
    // The table is read through to its end after each change, or the
    // kernel reports the same change again.
    lseek(fd_, 0, SEEK_SET);
    while (read(fd_, buffer, sizeof buffer) > 0) {
    }
    pollfd fds[2] = {{fd_, POLLPRI, 0}, {stop_fd_, POLLIN, 0}};
    const int ready = poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Stopping is tested first: a change that arrives together with the stop is not reported.
    if (fds[1].revents) return;
    if (fds[0].revents & (POLLPRI | POLLERR)) changed_();
  }
}

}  // namespace qs
