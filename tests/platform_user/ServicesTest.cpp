// What the display does for the program beyond windows and input: volume
// changes broadcast to the top-level windows, the task bar's place, other
// programs started, window icons, and frames drawn in one handler shown one
// by one.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "UserTestSupport.h"
#include "platform/backend/Mounts.h"
#include "platform/backend/Programs.h"
#include "platform/core/CodePage.h"
#include "platform/gdi/Artwork.h"
#include "platform/gdi/WinGdi.h"
#include "platform/user/DeviceChange.h"

namespace qs {
namespace {

using ServicesTest = UserTest;

TEST_F(ServicesTest, AMountChangeIsBroadcastToEveryTopLevelWindow) {
  struct Heard {
    HWND hwnd;
    WPARAM event;
    DWORD type;
    std::string name;
  };
  std::vector<Heard> heard;
  RegisterClass(
      u"Listener", 0, [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m != WM_DEVICECHANGE) return DefWindowProcW(h, m, wp, lp);
        const auto* hdr = reinterpret_cast<const DEV_BROADCAST_HDR*>(lp);
        const auto* rec =
            reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lp);
        const std::u16string name(rec->dbcc_name);
        EXPECT_EQ(hdr->dbch_size,
                  offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) +
                      (name.size() + 1) * 2);
        heard.push_back({h, wp, hdr->dbch_devicetype, Utf16ToUtf8(name)});
        return TRUE;
      });
  const HWND shown =
      CreateWindowExW(0, u"Listener", nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                      0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  const HWND hidden =
      CreateWindowExW(0, u"Listener", nullptr, WS_POPUP, 0, 0, 10, 10, nullptr,
                      nullptr, nullptr, nullptr);
  CreateWindowExW(0, u"Listener", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                  shown, nullptr, nullptr, nullptr);
  EXPECT_TRUE(hl().Volumes().empty());

  hl().SetVolumes({"/media/u/U 盘"});
  ASSERT_EQ(heard.size(), 2u);  // not the child
  for (const Heard& h : heard) {
    EXPECT_TRUE(h.hwnd == shown || h.hwnd == hidden);
    EXPECT_EQ(h.event, DBT_DEVICEARRIVAL);
    EXPECT_EQ(h.type, DBT_DEVTYP_DEVICEINTERFACE);  // never a volume record
    EXPECT_EQ(h.name, "/media/u/U 盘");
  }
  heard.clear();
  hl().SetVolumes({"/media/u/CARD", "/mnt/backup"});
  ASSERT_EQ(heard.size(), 6u);
  EXPECT_EQ(heard[0].event, DBT_DEVICEREMOVECOMPLETE);  // removals first
  EXPECT_EQ(heard[0].name, "/media/u/U 盘");
  EXPECT_EQ(heard[2].event, DBT_DEVICEARRIVAL);
  EXPECT_EQ(heard[2].name, "/media/u/CARD");
  EXPECT_EQ(heard[5].name, "/mnt/backup");
  EXPECT_EQ(hl().Volumes(),
            (std::vector<std::string>{"/media/u/CARD", "/mnt/backup"}));
  heard.clear();
  hl().SetVolumes(hl().Volumes());
  EXPECT_TRUE(heard.empty());
}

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

TEST(TaskBar, TheWidestStripOutsideTheWorkAreaAndNeverNoEdge) {
  struct Case {
    RECT work;
    RECT bar;
    ScreenEdge edge;
  };
  const SIZE screen{1280, 800};
  const Case cases[] = {
      {{0, 0, 1280, 770}, {0, 770, 1280, 800}, ScreenEdge::kBottom},
      {{48, 0, 1280, 800}, {0, 0, 48, 800}, ScreenEdge::kLeft},
      {{0, 24, 1280, 800}, {0, 0, 1280, 24}, ScreenEdge::kTop},
      {{0, 0, 1220, 800}, {1220, 0, 1280, 800}, ScreenEdge::kRight},
      {{0, 24, 1280, 770}, {0, 770, 1280, 800}, ScreenEdge::kBottom},
      {{0, 30, 1280, 770}, {0, 770, 1280, 800}, ScreenEdge::kBottom},  // tie
      {{0, 0, 1280, 800}, {0, 800, 1280, 800}, ScreenEdge::kBottom},
  };
  for (const Case& c : cases) {
    const TaskBarPlace bar = TaskBarFromWorkArea(screen, c.work);
    EXPECT_EQ(bar.rect, c.bar) << c.work.left << "," << c.work.top;
    EXPECT_EQ(bar.edge, c.edge);
  }
}

TEST_F(ServicesTest, TheHeadlessTaskBarIsThirtyPixelsAtTheBottom) {
  const TaskBarPlace bar = platform().backend().TaskBar();
  EXPECT_EQ(bar.rect, (RECT{0, 770, 1280, 800}));
  EXPECT_EQ(bar.edge, ScreenEdge::kBottom);
}

TEST_F(ServicesTest, StartedProgramsAreRecorded) {
  Backend& backend = platform().backend();
  EXPECT_TRUE(backend.StartProgram({"xdg-open", "https://example.org/a b"}));
  EXPECT_FALSE(backend.StartProgram({}));
  EXPECT_EQ(hl().StartedPrograms(),
            (std::vector<std::vector<std::string>>{
                {"xdg-open", "https://example.org/a b"}}));
}

TEST(Programs, AProgramGetsItsArgumentsAsTheyAreAndIsReaped) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("qs-programs-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // A shell would expand or split this name.
  const std::string name = (dir / "a b;$(echo x)*'\"").string();
  const pid_t pid = StartDetachedProgram({"touch", name});
  ASSERT_GT(pid, 0);
  // It ran in a session of its own and was reaped: the process id goes
  // away (the limit only ends a test whose child hangs).
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_NE(kill(pid, 0), 0);
  EXPECT_TRUE(std::filesystem::exists(name));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(StartDetachedProgram({"qs-no-such-program"}), -1);
  EXPECT_EQ(StartDetachedProgram({}), -1);
  std::filesystem::remove_all(dir);
}

TEST_F(ServicesTest, IconsSetOnATopLevelWindowReachTheDisplay) {
  RegisterClass(u"Plain");
  const HWND top =
      CreateWindowExW(0, u"Plain", nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                      nullptr, nullptr, nullptr, nullptr);
  const HWND child = CreateWindowExW(0, u"Plain", nullptr, WS_CHILD, 0, 0, 10,
                                     10, top, nullptr, nullptr, nullptr);
  const uint32_t pixels[4] = {0xFFFF0000, 0xFF00FF00, 0x800000FF, 0};
  const HICON big = CreateIconFromPixels(2, 2, pixels, {0, 0}, true);
  const HICON small = CreateIconFromPixels(2, 2, pixels, {0, 0}, true);
  SendMessageW(top, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  EXPECT_EQ(hl().DisplayedIcons(top), std::make_pair(big, HICON{}));
  SendMessageW(top, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  EXPECT_EQ(hl().DisplayedIcons(top), std::make_pair(big, small));
  SendMessageW(child, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(small));
  EXPECT_EQ(hl().DisplayedIcons(child), (std::pair<HICON, HICON>{}));
  DestroyIcon(big);
  DestroyIcon(small);
}

// An animation that keeps one window DC through its frames and waits on the
// clock between them shows every frame, not only the last.
TEST_F(ServicesTest, FramesDrawnThroughAHeldDcShowDuringTimedWaits) {
  RegisterClass(u"Plain");
  const HWND top =
      CreateWindowExW(0, u"Plain", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 40, 40,
                      nullptr, nullptr, nullptr, nullptr);
  hl().PumpUntilIdle();
  auto shown = [&]() -> COLORREF {
    const auto displayed = hl().Displayed(top);
    if (!displayed) return 0xFFFFFFFF;  // nothing presented yet
    const uint32_t v = displayed->Pixel(5, 5);
    return RGB(BYTE(v >> 16), BYTE(v >> 8), BYTE(v));
  };
  const COLORREF frames[] = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200)};
  std::vector<COLORREF> seen;
  HDC dc = GetDC(top);
  for (COLORREF colour : frames) {
    RECT r{0, 0, 40, 40};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    const DWORD start = timeGetTime();
    while (timeGetTime() - start < 20) {
    }
    seen.push_back(shown());
  }
  // Sleeping shows a frame too.
  RECT r{0, 0, 40, 40};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  Sleep(10);
  seen.push_back(shown());
  ReleaseDC(top, dc);
  EXPECT_EQ(seen, (std::vector<COLORREF>{frames[0], frames[1], frames[2],
                                         RGB(0, 0, 0)}));
}

}  // namespace
}  // namespace qs
