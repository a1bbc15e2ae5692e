// The mount table: which volumes a user browses, and the watch that hears
// the table change.
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/core/Mounts.h"

namespace qs {
namespace {

TEST(MountTable, BrowsableVolumesAreThoseBeneathTheMediaFolders) {
  const std::string mountinfo =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "30 22 0:5 / /proc rw - proc proc rw\n"
      "41 22 8:17 / /media/u/My\\040Disk rw - vfat /dev/sdb1 rw\n"
      "42 22 8:18 / /run/media/u/\\344\\271\\246 rw - vfat /dev/sdb2 rw\n"
      "43 22 8:19 / /mnt rw - ext4 /dev/sdb3 rw\n"
      "44 22 8:20 / /mntx/y rw - ext4 /dev/sdb4 rw\n"
      "45 22 8:21 / /mnt/data rw - ext4 /dev/sdb5 rw\n"
      "46 41 8:22 / /media/u/My\\040Disk rw - ext4 /dev/sdb6 rw\n"
      "garbage\n"
      "47 22 8:23 /sub /media/back\\134slash rw - ext4 /dev/sdb7 rw";
  EXPECT_EQ(BrowsableVolumes(mountinfo),
            (std::vector<std::string>{"/media/u/My Disk", "/run/media/u/书",
                                      "/mnt/data", "/media/back\\slash"}));
  EXPECT_TRUE(BrowsableVolumes("").empty());
  // This process's real table parses (whatever it lists).
  for (const std::string& v : ReadBrowsableVolumes()) {
    EXPECT_EQ(v.front(), '/');
  }
  EXPECT_TRUE(ReadBrowsableVolumes("/nonexistent/mountinfo").empty());
}

// A mount in a mount namespace of its own (a child process, so nothing of
// the machine's changes) wakes the watch, and the volume is listed.
TEST(MountTable, TheWatchHearsAMount) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/mnt", "tmpfs", 0, nullptr) != 0 ||
        mkdir("/mnt/qs-volume", 0755) != 0) {
      _exit(77);  // no right to mount here
    }
    int woken[2];
    if (pipe(woken) != 0) _exit(2);
    std::vector<std::string> before;
    {
      MountWatch watch([&] {
        const char c = 1;
        [[maybe_unused]] const ssize_t n = write(woken[1], &c, 1);
      });
      if (!watch.watching()) _exit(3);
      before = ReadBrowsableVolumes();
      if (mount("none", "/mnt/qs-volume", "tmpfs", 0, nullptr) != 0) _exit(5);
      // The limit only ends a test whose watch never wakes.
      pollfd p{woken[0], POLLIN, 0};
      if (poll(&p, 1, 10000) != 1) _exit(6);
    }
    before.push_back("/mnt/qs-volume");
    _exit(ReadBrowsableVolumes() == before ? 0 : 7);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "mount namespaces not allowed";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace qs
