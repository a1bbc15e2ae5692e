// The kernel's mount table: the volumes a user browses, and a watch that
// tells when the table changes.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qs {

// Mount points of the volumes a user browses, in mount order: those strictly
// beneath /media, /run/media and /mnt, read from the text of a mountinfo
// file (octal escapes such as "\040" decoded). A point mounted over again is
// listed once, where it was mounted first.
std::vector<std::string> BrowsableVolumes(std::string_view mountinfo);

// The volumes the kernel's mount table of this process lists now.
std::vector<std::string> ReadBrowsableVolumes(
    const std::string& path = "/proc/self/mountinfo");

// Watches a mountinfo file (the kernel marks it with an exceptional
// condition on every change to the mount table) on a thread of its own and
// calls `changed` there for each change; the owner reads the table again on
// its own thread.
class MountWatch {
 public:
  explicit MountWatch(std::function<void()> changed,
                      const std::string& path = "/proc/self/mountinfo");
  ~MountWatch();
  MountWatch(const MountWatch&) = delete;
  MountWatch& operator=(const MountWatch&) = delete;

  // Whether the table could be opened (no watch otherwise).
  bool watching() const { return fd_ >= 0; }

 private:
  void Run();

  std::function<void()> changed_;
  int fd_ = -1;
  int stop_fd_ = -1;
  std::thread thread_;
};

}  // namespace qs
