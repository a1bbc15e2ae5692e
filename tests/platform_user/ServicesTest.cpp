// What the display does for the program beyond windows and input: volume
// changes broadcast to the top-level windows, the task bar's place, other
// programs started, window icons, and frames drawn in one handler shown one
// by one.
#include "common/UserTestSupport.h"
#include "platform/core/CodePage.h"
#include "platform/gdi/Artwork.h"
#include "platform/gdi/WinGdi.h"
#include "platform/user/DeviceChange.h"

namespace qs {
namespace {

using ServicesTest = UserTest;

// Nothing is pumped between SetVolumes and the checks, so the handlers must have run by the time
// SetVolumes returns.
TEST_F(ServicesTest, AMountChangeIsBroadcastToEveryTopLevelWindow) {
  // One entry per message received. The name is stored as UTF-8 so it compares directly with the
  // paths given to SetVolumes.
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
        // Both pointers view the same lParam: the interface record begins with the header's
        // fields, so size and type can be read through either.
        const auto* rec =
            reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lp);
        const std::u16string name(rec->dbcc_name);
        // The size is in bytes and covers the name with its terminating null, two bytes per UTF-16
        // unit: "/mnt/backup" has 11 units and adds (11 + 1) * 2 = 24.
        EXPECT_EQ(hdr->dbch_size,
                  offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) +
                      (name.size() + 1) * 2);
        heard.push_back({h, wp, hdr->dbch_devicetype, Utf16ToUtf8(name)});
        return TRUE;
      });
  const HWND shown =
      CreateWindowExW(0, u"Listener", nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                      0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  // Never shown, yet still top-level, so it is expected to hear the broadcast as well.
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
  // One removal and two arrivals, each heard by two windows: entries 0-1 are the removal, 2-3 the
  // first new path, 4-5 the second.
  ASSERT_EQ(heard.size(), 6u);
  EXPECT_EQ(heard[0].event, DBT_DEVICEREMOVECOMPLETE);  // removals first
  EXPECT_EQ(heard[0].name, "/media/u/U 盘");
  EXPECT_EQ(heard[2].event, DBT_DEVICEARRIVAL);
  EXPECT_EQ(heard[2].name, "/media/u/CARD");
  EXPECT_EQ(heard[5].name, "/mnt/backup");
  EXPECT_EQ(hl().Volumes(),
            (std::vector<std::string>{"/media/u/CARD", "/mnt/backup"}));
  heard.clear();
  // The same list again differs in nothing, so no message goes out.
  hl().SetVolumes(hl().Volumes());
  EXPECT_TRUE(heard.empty());
}

TEST(TaskBar, TheWidestStripOutsideTheWorkAreaAndNeverNoEdge) {
  struct Case {
    RECT work;
    RECT bar;
    ScreenEdge edge;
  };
  const SIZE screen{1280, 800};
  // The strip is what the work area leaves free of the screen. In the fifth case 24 pixels are
  // free at the top and 800 - 770 = 30 at the bottom, so the bottom wins; with 30 on both sides it
  // wins too. A work area as large as the screen still yields the bottom edge, with a bar of zero
  // height.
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
  // An empty argument list names no program: the call fails and leaves no record, so the list
  // below has a single entry. The space in the first call's argument does not split it.
  EXPECT_FALSE(backend.StartProgram({}));
  EXPECT_EQ(hl().StartedPrograms(),
            (std::vector<std::vector<std::string>>{
                {"xdg-open", "https://example.org/a b"}}));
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
  // The pair is big icon first, then small; a slot not yet set holds a null handle.
  EXPECT_EQ(hl().DisplayedIcons(top), std::make_pair(big, HICON{}));
  SendMessageW(top, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  EXPECT_EQ(hl().DisplayedIcons(top), std::make_pair(big, small));
  // A child accepts the message, but nothing is passed on to the display, so both slots stay null.
  SendMessageW(child, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(small));
  EXPECT_EQ(hl().DisplayedIcons(child), (std::pair<HICON, HICON>{}));
  // The checks compare handles, so the icons are destroyed only after the last one.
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
  // Reads the presented picture, not the window's own pixels. The fallback value cannot be
  // mistaken for a frame, since RGB() leaves the top byte zero.
  auto shown = [&]() -> COLORREF {
    const auto displayed = hl().Displayed(top);
    if (!displayed) return 0xFFFFFFFF;  // nothing presented yet
    const uint32_t v = displayed->Pixel(5, 5);
    // The display keeps red in bits 16-23 while a COLORREF keeps it in the lowest byte, so
    // 0x00C80000 becomes RGB(200, 0, 0).
    return RGB(BYTE(v >> 16), BYTE(v >> 8), BYTE(v));
  };
  const COLORREF frames[] = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200)};
  std::vector<COLORREF> seen;
  // Held across all the frames with no ReleaseDC or GdiFlush between them, which leaves the waits
  // as the occasion for presenting.
  HDC dc = GetDC(top);
  for (COLORREF colour : frames) {
    RECT r{0, 0, 40, 40};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    const DWORD start = timeGetTime();
    // Polls the clock without retrieving messages. The unsigned difference stays right even if the
    // counter wraps during the wait.
    while (timeGetTime() - start < 20) {
    }
    seen.push_back(shown());
  }
  // Sleeping shows a frame too.
  RECT r{0, 0, 40, 40};
  // Black differs from the last frame's blue, so the sample after Sleep proves that a new picture
  // was presented.
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  Sleep(10);
  seen.push_back(shown());
  // Released after the last sample, so the release cannot be what made a frame visible.
  ReleaseDC(top, dc);
  EXPECT_EQ(seen, (std::vector<COLORREF>{frames[0], frames[1], frames[2],
                                         RGB(0, 0, 0)}));
}

}  // namespace
}  // namespace qs
