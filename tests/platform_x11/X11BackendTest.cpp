// The window system on a real (virtual) X server: windows with children
// reach the server's pixels, XTEST input arrives as messages, timers fire on
// the real clock while the program waits.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/XvfbServer.h"
#include "platform/backend/X11Backend.h"
#include "platform/core/CodePage.h"
#include "platform/gdi/Artwork.h"
#include "platform/gdi/WinGdi.h"
#include "platform/user/DropFiles.h"
#include "platform/user/Platform.h"
#include "platform/user/WinUser.h"

// Xlib last: its macros (None, Status ...) must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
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
          m == WM_KEYUP || m == WM_CHAR || m == WM_TIMER ||
          m == WM_SYSKEYDOWN || m == WM_DROPFILES || m == WM_MOUSEWHEEL ||
          m == WM_MOUSELEAVE || m == WM_NCACTIVATE || m == WM_ACTIVATE ||
          m == WM_ACTIVATEAPP || m == WM_SETFOCUS || m == WM_KILLFOCUS ||
          m == WM_SIZE) {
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

  // What the screen shows at (x, y).
  std::uint32_t ScreenPixel(int x, int y) {
    backend_->display().Sync();
    XImage* image = XGetImage(peer_, DefaultRootWindow(peer_), x, y, 1, 1,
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
  EXPECT_EQ(ScreenPixel(70, 80), 0xFF00FFu);
  EXPECT_EQ(ScreenPixel(45, 55), 0xC80000u);  // the frame, beside it

  // A click on the overlay reaches the window beneath it.
  XTestFakeMotionEvent(peer_, -1, 75, 85, 0);
  XTestFakeButtonEvent(peer_, 1, True, 0);
  XTestFakeButtonEvent(peer_, 1, False, 0);
  XFlush(peer_);
  ASSERT_TRUE(PumpUntil([&] { return Find(left_, WM_LBUTTONUP) != nullptr; }));

  // Gone, it leaves an exposure that the window's surface repaints.
  backend_->ShowOverlay(*screen, {});
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(70, 80) == 0x00A000u; }));
}

TEST_F(X11BackendTest, FilesDropOnTheWindowThatAcceptsThem) {
  const X11WindowId xid = backend_->XWindow(frame_);
  const Atom xdnd_aware = XInternAtom(peer_, "XdndAware", False);
  auto aware = [&] {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(peer_, xid, xdnd_aware, 0, 1, False, AnyPropertyType,
                       &type, &format, &count, &after, &data);
    if (data) XFree(data);
    return type != 0;
  };
  // Drag sources see the form as a target only while a window in it takes
  // files.
  ASSERT_TRUE(PumpUntil([&] { return true; }));
  EXPECT_FALSE(aware());
  DragAcceptFiles(left_, TRUE);
  // A window inside the one that takes files: drops on it go up to it.
  const HWND inner =
      CreateWindowExW(0, u"Blue", nullptr, WS_CHILD | WS_VISIBLE, 10, 10, 30,
                      20, left_, nullptr, nullptr, nullptr);
  ASSERT_TRUE(PumpUntil(aware));

  DragSource source(peer_);
  source.uri_list =
      "file:///tmp/one%20book.jar\r\nfile:///tmp/%E4%B9%A6.jar\r\n";
  auto serve = [&] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    backend_->Wait(backend_->Now() + 5);
  };
  source.Enter(xid);
  source.Position(xid, 40 + 200, 50 + 100);  // over the right child: no
  auto status = source.Receive("XdndStatus", serve);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->data.l[1] & 1, 0);
  // Over the inner window, 5 and 6 pixels into it.
  source.Position(xid, 40 + 10 + 10 + 5, 50 + 20 + 10 + 6);
  status = source.Receive("XdndStatus", serve);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->data.l[1] & 1, 1);
  source.Send(xid, "XdndDrop", 0, CurrentTime, 0, 0);
  auto finished = source.Receive("XdndFinished", serve);
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->data.l[1] & 1, 1);
  ASSERT_TRUE(PumpUntil([&] { return Find(left_, WM_DROPFILES) != nullptr; }));
  EXPECT_EQ(Find(inner, WM_DROPFILES), nullptr);
  const auto drop = reinterpret_cast<HDROP>(Find(left_, WM_DROPFILES)->wp);

  EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 2u);
  WCHAR name[64];
  EXPECT_EQ(DragQueryFileW(drop, 0, nullptr, 0), 17u);
  EXPECT_EQ(DragQueryFileW(drop, 0, name, 64), 17u);
  EXPECT_EQ(std::u16string(name), u"/tmp/one book.jar");
  EXPECT_EQ(DragQueryFileW(drop, 1, name, 64), 10u);
  EXPECT_EQ(std::u16string(name), u"/tmp/书.jar");
  EXPECT_EQ(DragQueryFileW(drop, 0, name, 5), 4u);  // cut, terminated
  EXPECT_EQ(std::u16string(name), u"/tmp");
  EXPECT_EQ(DragQueryFileW(drop, 2, name, 64), 0u);
  // The ANSI form is UTF-8 and never cuts a character in two.
  char bytes[64];
  EXPECT_EQ(DragQueryFileA(drop, 1, nullptr, 0), 12u);
  EXPECT_EQ(DragQueryFileA(drop, 1, bytes, 8), 5u);
  EXPECT_STREQ(bytes, "/tmp/");
  EXPECT_EQ(DragQueryFileA(drop, 1, bytes, 64), 12u);
  EXPECT_STREQ(bytes, "/tmp/书.jar");
  POINT pt{};
  EXPECT_TRUE(DragQueryPoint(drop, &pt));
  EXPECT_EQ(pt, (POINT{15, 16}));  // in the client area of the target
  DragFinish(drop);
  EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 0u);
  EXPECT_FALSE(DragQueryPoint(drop, &pt));

  DragAcceptFiles(left_, FALSE);
  EXPECT_TRUE(PumpUntil([&] { return !aware(); }));
}

TEST_F(X11BackendTest, WheelAndLeavingArriveAsMessages) {
  SetFocus(left_);
  XTestFakeMotionEvent(peer_, -1, 40 + 200, 50 + 100, 0);  // over the right
  XFlush(peer_);
  ASSERT_TRUE(PumpUntil([&] {
    POINT pt{};
    GetCursorPos(&pt);
    return pt == POINT{240, 150};
  }));
  TRACKMOUSEEVENT tme{};
  tme.cbSize = sizeof tme;
  tme.dwFlags = TME_LEAVE;
  tme.hwndTrack = right_;
  ASSERT_TRUE(TrackMouseEvent(&tme));
  // One step up and two down, to the focus (and on to its parent), then off
  // every window of ours.
  for (unsigned button : {4u, 5u, 5u}) {
    XTestFakeButtonEvent(peer_, button, True, 0);
    XTestFakeButtonEvent(peer_, button, False, 0);
  }
  XTestFakeMotionEvent(peer_, -1, 900, 700, 0);
  XFlush(peer_);
  ASSERT_TRUE(
      PumpUntil([&] { return Find(right_, WM_MOUSELEAVE) != nullptr; }));
  std::vector<int> steps;
  for (const Record& r : log_) {
    if (r.hwnd == left_ && r.msg == WM_MOUSEWHEEL) {
      steps.push_back(static_cast<short>(HIWORD(r.wp)));
    }
  }
  EXPECT_EQ(steps, (std::vector<int>{120, -120, -120}));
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

// The test plays the window manager: it marks the form iconic and unmaps
// it, then shows it again.
TEST_F(X11BackendTest, AMinimiseByTheWindowManagerIsRecorded) {
  const X11WindowId xid = backend_->XWindow(frame_);
  const Atom wm_state = XInternAtom(peer_, "WM_STATE", False);
  auto set_state = [&](long state) {
    const long value[2] = {state, 0};
    XChangeProperty(peer_, xid, wm_state, wm_state, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value), 2);
  };
  // The window manager acts after our own showing of the form.
  backend_->display().Sync();
  log_.clear();
  set_state(3);  // IconicState
  XUnmapWindow(peer_, xid);
  XFlush(peer_);
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(frame_) != FALSE; }));
  const Record* size = Find(frame_, WM_SIZE);
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->wp, WPARAM(SIZE_MINIMIZED));
  EXPECT_EQ(GetActiveWindow(), nullptr);  // nothing else to activate

  set_state(1);  // NormalState
  XMapWindow(peer_, xid);
  XFlush(peer_);
  ASSERT_TRUE(PumpUntil([&] { return !IsIconic(frame_); }));
  EXPECT_TRUE(IsWindowVisible(frame_));
  EXPECT_EQ(GetActiveWindow(), frame_);
}

// A bare window of another client takes the keyboard focus and gives it
// back: the program is deactivated and activated again, the focus returning
// to the child that had it. The focus moving between our own forms is no
// deactivation.
TEST_F(X11BackendTest, AnotherProgramTakesTheFocusAndGivesItBack) {
  const X11WindowId xid = backend_->XWindow(frame_);
  SetFocus(left_);
  backend_->display().Sync();
  auto focus = [&](::Window w) {
    XSetInputFocus(peer_, w, RevertToParent, CurrentTime);
    XFlush(peer_);
  };
  // The activation messages logged, in order.
  auto sequence = [&] {
    std::vector<std::string> out;
    for (const Record& r : log_) {
      const char* name = r.msg == WM_NCACTIVATE    ? "NCACTIVATE"
                         : r.msg == WM_ACTIVATE    ? "ACTIVATE"
                         : r.msg == WM_ACTIVATEAPP ? "ACTIVATEAPP"
                         : r.msg == WM_SETFOCUS    ? "SETFOCUS"
                         : r.msg == WM_KILLFOCUS   ? "KILLFOCUS"
                                                   : nullptr;
      if (!name) continue;
      out.push_back(std::string(r.hwnd == frame_ ? "frame " : "left ") + name +
                    " " + std::to_string(r.wp) + " " + (r.lp ? "x" : "0"));
    }
    return out;
  };
  ::Window elsewhere = XCreateSimpleWindow(peer_, DefaultRootWindow(peer_), 600,
                                           600, 50, 50, 0, 0, 0);
  XMapWindow(peer_, elsewhere);
  XSync(peer_, False);
  log_.clear();
  focus(elsewhere);
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == nullptr; }));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(sequence(), (std::vector<std::string>{
                            "frame NCACTIVATE 0 0", "frame ACTIVATE 0 0",
                            "frame ACTIVATEAPP 0 0", "left KILLFOCUS 0 0"}));

  log_.clear();
  focus(xid);
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == left_; }));
  EXPECT_EQ(GetActiveWindow(), frame_);
  EXPECT_EQ(sequence(), (std::vector<std::string>{
                            "frame ACTIVATEAPP 1 0", "frame NCACTIVATE 1 0",
                            "frame ACTIVATE 1 0", "left SETFOCUS 0 0"}));

  // Another form of ours takes the activation; the focus then moves back
  // to the first as a window manager would move it.
  HWND other =
      CreateWindowExW(0, u"Green", nullptr, WS_POPUP | WS_VISIBLE, 500, 100,
                      100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(GetActiveWindow(), other);
  backend_->display().Sync();
  log_.clear();
  focus(xid);
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == frame_; }));
  EXPECT_EQ(Find(frame_, WM_ACTIVATEAPP), nullptr);
  EXPECT_EQ(Find(other, WM_ACTIVATEAPP), nullptr);
  DestroyWindow(other);
  XDestroyWindow(peer_, elsewhere);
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

  // A menu or a drop-down list holding the capture keeps the keyboard too;
  // a form keeps only the pointer.
  auto keyboard_free = [&] {
    backend_->display().Sync();
    const bool free =
        XGrabKeyboard(peer_, DefaultRootWindow(peer_), False, GrabModeAsync,
                      GrabModeAsync, CurrentTime) == GrabSuccess;
    XUngrabKeyboard(peer_, CurrentTime);
    XSync(peer_, False);
    return free;
  };
  SetCapture(left_);
  platform_->ProcessPendingMessages();
  EXPECT_TRUE(keyboard_free());
  const HWND list =
      CreateWindowExW(WS_EX_TOOLWINDOW, u"Blue", nullptr, WS_POPUP | WS_VISIBLE,
                      50, 260, 80, 100, frame_, nullptr, nullptr, nullptr);
  SetCapture(list);
  platform_->ProcessPendingMessages();
  EXPECT_FALSE(keyboard_free());
  ReleaseCapture();
  platform_->ProcessPendingMessages();
  EXPECT_TRUE(keyboard_free());
  DestroyWindow(list);
}

TEST_F(X11BackendTest, PopupsAreOursAndFormsTheWindowManagers) {
  // Menus, lists, tool tips, the calendar, hints and notifiers are placed
  // and stacked by us alone (override-redirect); other windows, pop-up
  // forms without a border included, belong to the window manager.
  struct Case {
    const char16_t* cls;
    DWORD style;
    DWORD ex_style;
    bool override_redirect;
  };
  const Case cases[] = {
      {u"#32768", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, true},  // menu
      {u"ComboLBox", WS_POPUP | WS_BORDER, WS_EX_TOOLWINDOW, true},
      {u"tooltips_class32", WS_POPUP, WS_EX_TOPMOST, true},
      {u"SysMonthCal32", WS_POPUP | WS_BORDER, 0, true},
      {u"Blue", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, true},  // a hint
      {u"Blue", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
       true},                         // a notifier
      {u"Blue", WS_POPUP, 0, false},  // a skinned form
      {u"Blue", WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW, false},
      {u"Blue", WS_OVERLAPPEDWINDOW, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.cls) + " " + std::to_string(c.ex_style));
    WNDCLASSW wc{};
    if (!GetClassInfoW(nullptr, c.cls, &wc)) {
      Register(c.cls, DefWindowProcW, RGB(1, 2, 3));
    }
    const HWND hwnd =
        CreateWindowExW(c.ex_style, c.cls, nullptr, c.style, 0, 0, 50, 20,
                        frame_, nullptr, nullptr, nullptr);
    ASSERT_NE(backend_->XWindow(hwnd), 0u);
    XWindowAttributes attributes{};
    XGetWindowAttributes(peer_, backend_->XWindow(hwnd), &attributes);
    EXPECT_EQ(attributes.override_redirect, c.override_redirect);
    DestroyWindow(hwnd);
  }

  // A window manager moves the form: the window system follows.
  XMoveWindow(peer_, backend_->XWindow(frame_), 333, 222);
  XFlush(peer_);
  RECT rect{};
  ASSERT_TRUE(PumpUntil([&] {
    GetWindowRect(frame_, &rect);
    return rect.left == 333;
  }));
  EXPECT_EQ(rect, (RECT{333, 222, 633, 422}));
}

TEST_F(X11BackendTest, TitleFollowsTheWindowText) {
  const X11WindowId xid = backend_->XWindow(frame_);
  auto title = [&] {
    XTextProperty text{};
    std::string value;
    if (XGetTextProperty(peer_, xid, &text,
                         XInternAtom(peer_, "_NET_WM_NAME", False))) {
      value.assign(reinterpret_cast<char*>(text.value), text.nitems);
      XFree(text.value);
    }
    return value;
  };
  SetWindowTextW(frame_, u"书架 Quillstack v1.00");
  EXPECT_TRUE(PumpUntil([&] { return title() == "书架 Quillstack v1.00"; }));
}

TEST_F(X11BackendTest, WindowRegionsShapeTheXWindow) {
  auto shape = [&](HWND hwnd, int kind) {
    backend_->display().Sync();
    int count = 0;
    int ordering = 0;
    XRectangle* rects = XShapeGetRectangles(peer_, backend_->XWindow(hwnd),
                                            kind, &count, &ordering);
    std::vector<RECT> out;
    for (int i = 0; i < count; ++i) {
      out.push_back({rects[i].x, rects[i].y, rects[i].x + rects[i].width,
                     rects[i].y + rects[i].height});
    }
    if (rects) XFree(rects);
    return out;
  };
  // Cut-away corners, as a skin cuts them; the region changes with the size.
  HRGN rgn = CreateRectRgn(0, 2, 300, 200);
  HRGN top = CreateRectRgn(2, 0, 298, 2);
  CombineRgn(rgn, rgn, top, RGN_OR);
  DeleteObject(top);
  SetWindowRgn(frame_, rgn, TRUE);
  const std::vector<RECT> cut = {{2, 0, 298, 2}, {0, 2, 300, 200}};
  EXPECT_EQ(shape(frame_, ShapeBounding), cut);
  EXPECT_EQ(shape(frame_, ShapeInput), cut);
  // Outside the shape the screen beneath shows.
  EXPECT_EQ(ScreenPixel(40 + 5, 50 + 5), 0xC80000u);
  EXPECT_NE(ScreenPixel(40, 50), 0xC80000u);
  SetWindowRgn(frame_, CreateRectRgn(0, 0, 100, 80), TRUE);
  EXPECT_EQ(shape(frame_, ShapeBounding), (std::vector<RECT>{{0, 0, 100, 80}}));
  SetWindowRgn(frame_, nullptr, TRUE);
  EXPECT_EQ(shape(frame_, ShapeBounding),
            (std::vector<RECT>{{0, 0, 300, 200}}));

  // A region given while the window is being made shapes it from the start.
  procs_.push_back(
      AllocateWindowProc([](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_CREATE)
          SetWindowRgn(h, CreateEllipticRgn(0, 0, 60, 40), FALSE);
        return DefWindowProcW(h, m, wp, lp);
      }));
  WNDCLASSW wc{};
  wc.lpfnWndProc = procs_.back();
  wc.lpszClassName = u"Round";
  ASSERT_NE(RegisterClassW(&wc), 0);
  const HWND round = CreateWindowExW(0, u"Round", nullptr, WS_POPUP, 0, 0, 60,
                                     40, nullptr, nullptr, nullptr, nullptr);
  const std::vector<RECT> rects = shape(round, ShapeBounding);
  EXPECT_GT(rects.size(), 4u);
  ASSERT_FALSE(rects.empty());
  EXPECT_GT(rects.front().left, 0);  // the top row is narrower
  DestroyWindow(round);
}

TEST_F(X11BackendTest, StackingFollowsTheWindowSystem) {
  const HWND other =
      CreateWindowExW(0, u"Blue", nullptr, WS_POPUP | WS_VISIBLE, 200, 100, 200,
                      150, nullptr, nullptr, nullptr, nullptr);
  UpdateWindow(other);
  platform_->ProcessPendingMessages();
  // Stacking order of the server, bottom first.
  auto order = [&] {
    backend_->display().Sync();
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(peer_, DefaultRootWindow(peer_), &root, &parent, &children,
               &count);
    std::vector<X11WindowId> ours;
    for (unsigned i = 0; i < count; ++i) {
      if (children[i] == backend_->XWindow(frame_) ||
          children[i] == backend_->XWindow(other)) {
        ours.push_back(children[i]);
      }
    }
    if (children) XFree(children);
    return ours;
  };
  const X11WindowId frame_xid = backend_->XWindow(frame_);
  const X11WindowId other_xid = backend_->XWindow(other);
  // (320, 230) on the screen lies in both (in the frame's own red).
  EXPECT_EQ(order(), (std::vector<X11WindowId>{frame_xid, other_xid}));
  EXPECT_EQ(ScreenPixel(320, 230), 0x0000DCu);
  SetWindowPos(frame_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(order(), (std::vector<X11WindowId>{other_xid, frame_xid}));
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(320, 230) == 0xC80000u; }));
  SetWindowPos(frame_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(order(), (std::vector<X11WindowId>{frame_xid, other_xid}));

  // Hidden and shown again, moved and sized.
  ShowWindow(other, SW_HIDE);
  XWindowAttributes attributes{};
  backend_->display().Sync();
  XGetWindowAttributes(peer_, other_xid, &attributes);
  EXPECT_EQ(attributes.map_state, IsUnmapped);
  SetWindowPos(other, nullptr, 10, 20, 70, 60, SWP_NOZORDER | SWP_SHOWWINDOW);
  backend_->display().Sync();
  XGetWindowAttributes(peer_, other_xid, &attributes);
  EXPECT_EQ(attributes.map_state, IsViewable);
  EXPECT_EQ(attributes.x, 10);
  EXPECT_EQ(attributes.y, 20);
  EXPECT_EQ(attributes.width, 70);
  EXPECT_EQ(attributes.height, 60);
  DestroyWindow(other);
}

TEST_F(X11BackendTest, KeyStateFollowsTheServerAcrossFocusChanges) {
  const X11WindowId xid = backend_->XWindow(frame_);
  SetFocus(left_);
  auto key = [&](KeySym sym, bool press) {
    XTestFakeKeyEvent(peer_, XKeysymToKeycode(peer_, sym), press ? True : False,
                      0);
    XFlush(peer_);
  };
  auto focus = [&](::Window w) {
    XSetInputFocus(peer_, w, RevertToParent, CurrentTime);
    XSync(peer_, False);
  };
  focus(xid);
  key(XK_Alt_L, true);
  ASSERT_TRUE(PumpUntil([&] { return Find(left_, WM_SYSKEYDOWN) != nullptr; }));
  EXPECT_TRUE(GetKeyState(VK_MENU) & 0x8000);

  // Alt goes up, Shift down and Caps Lock on while another program has the
  // keyboard.
  ::Window elsewhere = XCreateSimpleWindow(peer_, DefaultRootWindow(peer_), 600,
                                           600, 50, 50, 0, 0, 0);
  XMapWindow(peer_, elsewhere);
  XSync(peer_, False);
  focus(elsewhere);
  key(XK_Alt_L, false);
  key(XK_Shift_L, true);
  const bool caps = GetKeyState(VK_CAPITAL) & 1;
  key(XK_Caps_Lock, true);
  key(XK_Caps_Lock, false);
  focus(xid);
  ASSERT_TRUE(PumpUntil([&] { return GetKeyState(VK_SHIFT) & 0x8000; }));
  EXPECT_FALSE(GetKeyState(VK_MENU) & 0x8000);
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, caps ? 0 : 1);

  // So typing is typing again, not a menu key.
  log_.clear();
  key(XK_b, true);
  key(XK_b, false);
  key(XK_Shift_L, false);
  ASSERT_TRUE(PumpUntil([&] { return Find(left_, WM_KEYUP) != nullptr; }));
  EXPECT_EQ(Find(left_, WM_SYSKEYDOWN), nullptr);
  ASSERT_NE(Find(left_, WM_KEYDOWN), nullptr);
  key(XK_Caps_Lock, true);  // as it was
  key(XK_Caps_Lock, false);
}

TEST_F(X11BackendTest, TheCursorIsTheOneSetCursorGives) {
  // What the server shows at the pointer: size, hot spot and pixels.
  struct Image {
    int width = 0;
    int height = 0;
    int xhot = 0;
    int yhot = 0;
    std::vector<unsigned long> pixels;
    bool operator==(const Image&) const = default;
  };
  auto shown = [&] {
    backend_->display().Sync();
    Image image;
    if (XFixesCursorImage* c = XFixesGetCursorImage(peer_)) {
      image = {c->width, c->height, c->xhot, c->yhot,
               std::vector<unsigned long>(c->pixels,
                                          c->pixels + c->width * c->height)};
      XFree(c);
    }
    return image;
  };
  // The server tells each change of what it shows, a moment after the
  // change that causes it; waits for the next (false after the patience).
  const ::Window root = DefaultRootWindow(peer_);
  XFixesSelectCursorInput(peer_, root, XFixesDisplayCursorNotifyMask);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<::Window> entered;
  auto next_change = [&] {
    for (;;) {
      if (XPending(peer_)) {
        XEvent ev;
        XNextEvent(peer_, &ev);
        if (ev.type == EnterNotify) entered.push_back(ev.xcrossing.window);
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{ConnectionNumber(peer_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(left.count()));
    }
  };
  // What the server shows once it shows `expected` (else the last seen).
  auto shows = [&](const Image& expected) {
    Image image = shown();
    while (image != expected && next_change()) image = shown();
    return image;
  };
  // The same shapes on windows of another program, for reference: read
  // once the pointer is in, and the blank cursor of the bare screen gone.
  std::vector<::Window> others;
  auto reference = [&](unsigned shape) {
    const int x = 600 + 50 * static_cast<int>(others.size());
    const ::Window other =
        XCreateSimpleWindow(peer_, root, x, 500, 40, 40, 0, 0, 0);
    others.push_back(other);
    const Cursor cursor = XCreateFontCursor(peer_, shape);
    XDefineCursor(peer_, other, cursor);
    XSelectInput(peer_, other, EnterWindowMask);
    XMapWindow(peer_, other);
    XSync(peer_, False);
    XTestFakeMotionEvent(peer_, -1, x + 20, 520, 0);
    XFlush(peer_);
    while (std::find(entered.begin(), entered.end(), other) == entered.end() &&
           next_change()) {
    }
    Image image = shown();
    while (image.width <= 1 && next_change()) image = shown();
    XFreeCursor(peer_, cursor);
    return image;
  };
  const Image ibeam = reference(XC_xterm);
  const Image wait = reference(XC_watch);
  ASSERT_GT(ibeam.width, 1);
  ASSERT_NE(ibeam, wait);

  // The pointer rests on the frame, where nothing else sets the cursor.
  XTestFakeMotionEvent(peer_, -1, 40 + 290, 50 + 190, 0);
  XFlush(peer_);
  ASSERT_TRUE(PumpUntil([&] {
    POINT pt{};
    GetCursorPos(&pt);
    return pt == POINT{330, 240};
  }));
  SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_IBEAM)));
  EXPECT_EQ(shows(ibeam), ibeam);
  SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_WAIT)));
  EXPECT_EQ(shows(wait), wait);

  // Our own artwork: dark pixels black, light ones white, the rest clear.
  std::vector<uint32_t> pixels(16 * 16, 0);
  for (int i = 0; i < 16; ++i) {
    pixels[i * 16 + i] = 0xFF000000;       // a dark diagonal
    pixels[i * 16 + 15 - i] = 0xFFFFFFFF;  // a light one
  }
  pixels[0 * 16 + 15] = 0x40FFFFFF;  // mostly transparent: clear
  const HCURSOR own =
      CreateIconFromPixels(16, 16, pixels.data(), {3, 4}, false);
  SetCursor(own);
  Image image = shown();
  while (image.width != 16 && next_change()) image = shown();
  EXPECT_EQ(image.width, 16);
  EXPECT_EQ(image.height, 16);
  EXPECT_EQ(image.xhot, 3);
  EXPECT_EQ(image.yhot, 4);
  ASSERT_EQ(image.pixels.size(), 256u);
  EXPECT_EQ(image.pixels[5 * 16 + 5] & 0xFFFFFFFF, 0xFF000000u);
  EXPECT_EQ(image.pixels[5 * 16 + 10] & 0xFFFFFFFF, 0xFFFFFFFFu);
  EXPECT_EQ(image.pixels[2 * 16 + 7] & 0xFF000000, 0u);
  SetCursor(nullptr);  // hidden
  image = shown();
  while (image.width == 16 && next_change()) image = shown();
  for (unsigned long p : image.pixels) EXPECT_EQ(p & 0xFF000000, 0u);
  DestroyCursor(own);
  for (::Window other : others) XDestroyWindow(peer_, other);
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
