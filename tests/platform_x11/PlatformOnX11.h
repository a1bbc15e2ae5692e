// The window system on a private X server for a test, with a second
// connection ("peer") that plays the other programs, and xclip run as the
// other program that copies and pastes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Xclip.h"
#include "common/XvfbServer.h"
#include "platform/backend/X11Backend.h"
#include "platform/user/Platform.h"
#include "platform/user/WinUser.h"

// Xlib last: its macros (None, Status ...) must not reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qs {

inline constexpr auto kPlatformPatience = std::chrono::seconds(10);

class PlatformOnX11 : public ::testing::Test {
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
    WNDCLASSW wc{};
    wc.lpfnWndProc = AllocateWindowProc(
        [this](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
          if (on_message_) on_message_(h, m, wp, lp);
          return DefWindowProcW(h, m, wp, lp);
        });
    proc_ = wc.lpfnWndProc;
    wc.hbrBackground = CreateSolidBrush(RGB(0, 120, 0));
    wc.lpszClassName = u"Services";
    ASSERT_NE(RegisterClassW(&wc), 0);
    hwnd_ =
        CreateWindowExW(0, u"Services", u"services", WS_POPUP | WS_VISIBLE, 40,
                        40, 200, 120, nullptr, nullptr, nullptr, nullptr);
    UpdateWindow(hwnd_);
    Pump(std::chrono::milliseconds(0));
  }

  void TearDown() override {
    platform_.reset();
    if (proc_) FreeWindowProc(proc_);
    if (peer_) XCloseDisplay(peer_);
    server_.reset();
  }

  // Runs the program's message loop for about `wait`.
  void Pump(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    do {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      backend_->Wait(backend_->Now() + 5);
    } while (std::chrono::steady_clock::now() < until);
  }

  bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPlatformPatience;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Pump(std::chrono::milliseconds(5));
    }
    return true;
  }

  // Runs xclip on our server with `args`, feeding `input`, and returns what
  // it prints; the program keeps serving the clipboard meanwhile.
  std::string Xclip(std::vector<std::string> args, const std::string& input) {
    args.insert(args.begin(), {"-selection", "clipboard"});
    return RunXclip(server_->Name(), std::move(args), input,
                    [this] { Pump(std::chrono::milliseconds(0)); });
  }

  // xclip copies `data`; returns once it owns the clipboard (the peer owned
  // it before and hears it go).
  void XclipCopies(const std::string& data, const std::string& target) {
    const ::Window w = XCreateSimpleWindow(peer_, DefaultRootWindow(peer_), 0,
                                           0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(peer_, XInternAtom(peer_, "CLIPBOARD", False), w,
                       CurrentTime);
    XSync(peer_, False);
    Pump(std::chrono::milliseconds(20));  // the program hears it lost
    Xclip({"-i", "-t", target}, data);
    XEvent ev;
    EXPECT_TRUE(PumpUntil([&] {
      return XCheckTypedWindowEvent(peer_, w, SelectionClear, &ev) != 0;
    }));
  }

  std::unique_ptr<XvfbServer> server_;
  X11Backend* backend_ = nullptr;
  std::unique_ptr<Platform> platform_;
  Display* peer_ = nullptr;
  WNDPROC proc_ = nullptr;
  HWND hwnd_ = nullptr;
  // Sees every message of the window before the default procedure.
  std::function<void(HWND, UINT, WPARAM, LPARAM)> on_message_;
};

}  // namespace qs
