// The window system on a real (virtual) X server: windows with children
// reach the server's pixels, XTEST input arrives as messages, timers fire on
// the real clock while the program waits.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "XvfbServer.h"
#include "platform/backend/X11Backend.h"
#include "platform/gdi/WinGdi.h"
#include "platform/user/Platform.h"
#include "platform/user/WinUser.h"

// Xlib last: its macros (None, Status ...) must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "XdndSource.h"

namespace qs {
namespace {

struct Record {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

class X11BackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<XvfbServer>();
    X11Display::Options options;
    options.display_name = server_->Name();
    auto backend = std::make_unique<X11Backend>(options);
    backend_ = backend.get();
    platform_ = std::make_unique<Platform>(std::move(backend));
    peer_ = XOpenDisplay(server_->Name().c_str());
    ASSERT_NE(peer_, nullptr);
    auto proc = [this](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_KEYDOWN ||
          m == WM_KEYUP || m == WM_CHAR || m == WM_TIMER) {
        log_.push_back({h, m, wp, lp});
      }
      return DefWindowProcW(h, m, wp, lp);
    };
    Register(u"Red", proc, RGB(200, 0, 0));
    Register(u"Green", proc, RGB(0, 160, 0));
    Register(u"Blue", proc, RGB(0, 0, 220));
    frame_ = CreateWindowExW(0, u"Red", u"X11 框架", WS_POPUP | WS_VISIBLE, 40,
                             50, 300, 200, nullptr, nullptr, nullptr, nullptr);
    left_ = CreateWindowExW(0, u"Green", nullptr, WS_CHILD | WS_VISIBLE, 10, 20,
                            100, 60, frame_, nullptr, nullptr, nullptr);
    right_ = CreateWindowExW(0, u"Blue", nullptr, WS_CHILD | WS_VISIBLE, 150,
                             20, 120, 150, frame_, nullptr, nullptr, nullptr);
    UpdateWindow(frame_);
    platform_->ProcessPendingMessages();
  }

  void TearDown() override {
    platform_.reset();
    for (WNDPROC p : procs_) FreeWindowProc(p);
    if (peer_) XCloseDisplay(peer_);
    server_.reset();
  }

  void Register(const std::u16string& name, BoundWndProc proc, COLORREF color) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = AllocateWindowProc(std::move(proc));
    procs_.push_back(wc.lpfnWndProc);
    wc.hbrBackground = CreateSolidBrush(color);
    wc.lpszClassName = name.c_str();
    ASSERT_NE(RegisterClassW(&wc), 0);
  }

  // Runs the message loop until `done`; the limit only ends a test whose
  // message never comes.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      if (done()) return true;
      backend_->Wait(backend_->Now() + 50);
    }
    return false;
  }

  const Record* Find(HWND hwnd, UINT msg) const {
    for (const Record& r : log_) {
      if (r.hwnd == hwnd && r.msg == msg) return &r;
    }
    return nullptr;
  }

  std::uint32_t PixelAt(int x, int y) {
    backend_->display().Sync();
    XImage* image = XGetImage(peer_, backend_->XWindow(frame_), x, y, 1, 1,
                              AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFF;
    const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0));
    XDestroyImage(image);
    return pixel & 0xFFFFFF;
  }

  std::unique_ptr<XvfbServer> server_;
  X11Backend* backend_ = nullptr;
  std::unique_ptr<Platform> platform_;
  Display* peer_ = nullptr;
  std::vector<WNDPROC> procs_;
  std::vector<Record> log_;
  HWND frame_ = nullptr;
  HWND left_ = nullptr;
  HWND right_ = nullptr;
};

TEST_F(X11BackendTest, WindowWithChildrenReachesTheServer) {
  ASSERT_NE(backend_->XWindow(frame_), 0u);
  EXPECT_EQ(backend_->XWindow(left_), 0u);  // children are drawn, not windows
  XWindowAttributes attributes{};
  XGetWindowAttributes(peer_, backend_->XWindow(frame_), &attributes);
  EXPECT_EQ(attributes.x, 40);
  EXPECT_EQ(attributes.y, 50);
  EXPECT_EQ(attributes.width, 300);
  EXPECT_EQ(attributes.map_state, IsViewable);
  XTextProperty title{};
  const Atom net_wm_name = XInternAtom(peer_, "_NET_WM_NAME", False);
  ASSERT_TRUE(
      XGetTextProperty(peer_, backend_->XWindow(frame_), &title, net_wm_name));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(title.value), title.nitems),
            "X11 框架");
  XFree(title.value);

  EXPECT_EQ(PixelAt(2, 2), 0xC80000u);
  EXPECT_EQ(PixelAt(15, 25), 0x00A000u);
  EXPECT_EQ(PixelAt(109, 79), 0x00A000u);
  EXPECT_EQ(PixelAt(110, 80), 0xC80000u);
  EXPECT_EQ(PixelAt(200, 100), 0x0000DCu);

  // A move of a child repaints what it uncovered and where it went.
  MoveWindow(left_, 20, 120, 100, 60, TRUE);
  platform_->ProcessPendingMessages();
  EXPECT_EQ(PixelAt(15, 25), 0xC80000u);
  EXPECT_EQ(PixelAt(25, 125), 0x00A000u);
}

TEST_F(X11BackendTest, ClicksAndKeysArriveAsMessages) {
  // Pointer to (5, 7) in the left child's client area, then a click.
  XTestFakeMotionEvent(peer_, -1, 40 + 10 + 5, 50 + 20 + 7, 0);
  XTestFakeButtonEvent(peer_, 1, True, 0);
  XTestFakeButtonEvent(peer_, 1, False, 0);
  XFlush(peer_);
  ASSERT_TRUE(PumpUntil([&] { return Find(left_, WM_LBUTTONUP) != nullptr; }));
  const Record* down = Find(left_, WM_LBUTTONDOWN);
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(GET_X_LPARAM(down->lp), 5);
  EXPECT_EQ(GET_Y_LPARAM(down->lp), 7);
  POINT pt{};
  GetCursorPos(&pt);
  EXPECT_EQ(pt, (POINT{55, 77}));

  SetFocus(left_);
  log_.clear();
  const unsigned a = XKeysymToKeycode(peer_, XK_a);
  XTestFakeKeyEvent(peer_, a, True, 0);
  XTestFakeKeyEvent(peer_, a, False, 0);
  XFlush(peer_);
  ASSERT_TRUE(PumpUntil([&] { return Find(left_, WM_KEYUP) != nullptr; }));
  const Record* key = Find(left_, WM_KEYDOWN);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->wp, WPARAM('A'));
  const Record* ch = Find(left_, WM_CHAR);
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(ch->wp, WPARAM(u'a'));
}

TEST_F(X11BackendTest, TheOverlayShowsAboveAndLetsInputThrough) {
  auto screen = Surface::Create(1280, 800);
  for (int y = 70; y < 90; ++y) std::fill_n(screen->Row(y) + 60, 40, 0xFF00FFu);
  const RECT drawn{60, 70, 100, 90};
  backend_->ShowOverlay(*screen, {&drawn, 1});
  auto screen_pixel = [&](int x, int y) {
    backend_->display().Sync();
    XImage* image = XGetImage(peer_, DefaultRootWindow(peer_), x, y, 1, 1,
                              AllPlanes, ZPixmap);
    const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0));
    XDestroyImage(image);
    return pixel & 0xFFFFFF;
  };
  EXPECT_EQ(screen_pixel(70, 80), 0xFF00FFu);
  EXPECT_EQ(screen_pixel(45, 55), 0xC80000u);  // the frame, beside it

  // A click on the overlay reaches the window beneath it.
  XTestFakeMotionEvent(peer_, -1, 75, 85, 0);
  XTestFakeButtonEvent(peer_, 1, True, 0);
  XTestFakeButtonEvent(peer_, 1, False, 0);
  XFlush(peer_);
  ASSERT_TRUE(PumpUntil([&] { return Find(left_, WM_LBUTTONUP) != nullptr; }));

  // Gone, it leaves an exposure that the window's surface repaints.
  backend_->ShowOverlay(*screen, {});
  EXPECT_TRUE(PumpUntil([&] { return screen_pixel(70, 80) == 0x00A000u; }));
}

TEST_F(X11BackendTest, FilesDropOnTheWindowThatAcceptsThem) {
  SetWindowLongPtrW(left_, GWL_EXSTYLE,
                    GetWindowLongPtrW(left_, GWL_EXSTYLE) | WS_EX_ACCEPTFILES);
  std::vector<std::pair<HWND, std::vector<std::string>>> drops;
  backend_->OnDropFiles = [&](HWND target, POINT pt,
                              const std::vector<std::string>& files) {
    EXPECT_EQ(pt, (POINT{60, 80}));
    drops.emplace_back(target, files);
  };
  DragSource source(peer_);
  source.uri_list = "file:///tmp/one%20book.jar\r\n";
  auto serve = [&] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    backend_->Wait(backend_->Now() + 5);
  };
  const X11WindowId xid = backend_->XWindow(frame_);
  source.Enter(xid);
  source.Position(xid, 40 + 200, 50 + 100);  // over the right child: no
  auto status = source.Receive("XdndStatus", serve);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->data.l[1] & 1, 0);
  source.Position(xid, 40 + 20, 50 + 30);  // over the left child: yes
  status = source.Receive("XdndStatus", serve);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->data.l[1] & 1, 1);
  source.Send(xid, "XdndDrop", 0, CurrentTime, 0, 0);
  auto finished = source.Receive("XdndFinished", serve);
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->data.l[1] & 1, 1);
  ASSERT_TRUE(PumpUntil([&] { return !drops.empty(); }));
  EXPECT_EQ(drops[0].first, left_);
  EXPECT_EQ(drops[0].second, std::vector<std::string>{"/tmp/one book.jar"});
}

TEST_F(X11BackendTest, AMinimisedFormComesBackThroughTheDisplay) {
  const X11WindowId xid = backend_->XWindow(frame_);
  ShowWindow(frame_, SW_MINIMIZE);
  backend_->display().Sync();
  XWindowAttributes attributes{};
  XGetWindowAttributes(peer_, xid, &attributes);
  EXPECT_EQ(attributes.map_state, IsUnmapped);
  // What a window manager does when the task-bar entry is clicked.
  XMapWindow(peer_, xid);
  XFlush(peer_);
  ASSERT_TRUE(PumpUntil([&] { return !IsIconic(frame_); }));
  EXPECT_TRUE(IsWindowVisible(frame_));
}

TEST_F(X11BackendTest, CaptureGrabsThePointer) {
  SetCapture(left_);
  platform_->ProcessPendingMessages();  // the backend follows the capture
  // A click far outside every window of ours still goes to the capture.
  XTestFakeMotionEvent(peer_, -1, 900, 700, 0);
  XTestFakeButtonEvent(peer_, 1, True, 0);
  XTestFakeButtonEvent(peer_, 1, False, 0);
  XFlush(peer_);
  ASSERT_TRUE(PumpUntil([&] { return Find(left_, WM_LBUTTONUP) != nullptr; }));
  const Record* down = Find(left_, WM_LBUTTONDOWN);
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(GET_X_LPARAM(down->lp), 900 - 50);
  EXPECT_EQ(GET_Y_LPARAM(down->lp), 700 - 70);

  ReleaseCapture();
  platform_->ProcessPendingMessages();
  backend_->display().Sync();
  log_.clear();
  XTestFakeButtonEvent(peer_, 1, True, 0);
  XTestFakeButtonEvent(peer_, 1, False, 0);
  XTestFakeMotionEvent(peer_, -1, 40 + 200, 50 + 100, 0);
  XTestFakeButtonEvent(peer_, 1, True, 0);
  XTestFakeButtonEvent(peer_, 1, False, 0);
  XFlush(peer_);
  ASSERT_TRUE(PumpUntil([&] { return Find(right_, WM_LBUTTONUP) != nullptr; }));
  EXPECT_EQ(Find(left_, WM_LBUTTONDOWN), nullptr);
}

TEST_F(X11BackendTest, PopupsAreOursAndFormsTheWindowManagers) {
  const HWND tip = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"Blue",
                                   nullptr, WS_POPUP, 0, 0, 50, 20, frame_,
                                   nullptr, nullptr, nullptr);
  XWindowAttributes attributes{};
  XGetWindowAttributes(peer_, backend_->XWindow(tip), &attributes);
  EXPECT_TRUE(attributes.override_redirect);
  XGetWindowAttributes(peer_, backend_->XWindow(frame_), &attributes);
  EXPECT_FALSE(attributes.override_redirect);

  // A window manager moves the form: the window system follows.
  XMoveWindow(peer_, backend_->XWindow(frame_), 333, 222);
  XFlush(peer_);
  RECT rect{};
  ASSERT_TRUE(PumpUntil([&] {
    GetWindowRect(frame_, &rect);
    return rect.left == 333;
  }));
  EXPECT_EQ(rect, (RECT{333, 222, 633, 422}));
  DestroyWindow(tip);
}

TEST_F(X11BackendTest, TimersFireOnTimeWhileTheLoopWaits) {
  // Should the timer never come, a watchdog wakes the loop with a message.
  std::mutex mu;
  std::condition_variable cv;
  bool finished = false;
  const DWORD ui_thread = GetCurrentThreadId();
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mu);
    if (!cv.wait_for(lock, std::chrono::seconds(10),
                     [&] { return finished; })) {
      PostThreadMessageW(ui_thread, WM_USER + 99, 0, 0);
    }
  });
  for (UINT elapse : {30u, 120u}) {
    log_.clear();
    // Measured on the clock timers run on, in its whole milliseconds.
    const uint64_t start = backend_->Now();
    SetTimer(frame_, 7, elapse, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
      if (msg.message == WM_USER + 99) break;
      DispatchMessageW(&msg);
      if (msg.message == WM_TIMER) break;
    }
    const uint64_t elapsed = backend_->Now() - start;
    KillTimer(frame_, 7);
    ASSERT_NE(Find(frame_, WM_TIMER), nullptr);
    EXPECT_GE(elapsed, elapse);
  }
  {
    std::lock_guard<std::mutex> lock(mu);
    finished = true;
  }
  cv.notify_all();
  watchdog.join();
}

}  // namespace
}  // namespace qs
