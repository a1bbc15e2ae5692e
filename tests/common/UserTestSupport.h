// A fresh platform on the headless display per test, window classes whose
// procedures are lambdas, and a message log.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/Headless.h"
#include "platform/user/Platform.h"
#include "platform/user/WinUser.h"

namespace qs {

// Builds a Platform on a headless display in the constructor and gives tests direct access to
// both. RegisterClass wraps a lambda through Bound, which records the procedure in procs_; Logger
// makes a lambda that writes to a test's vector, using Name for readable text. Order matters at
// the end: TearDown destroys the platform while members of derived fixtures still exist, and the
// destructor frees the recorded procedures only after that.
class UserTest : public ::testing::Test {
 protected:
  UserTest() {
    auto headless = std::make_unique<Headless>();
    // The bare pointer has to be taken before the move, which leaves the local unique_ptr null.
    headless_ = headless.get();
    platform_ = std::make_unique<Platform>(std::move(headless));
  }
  // The platform goes before the fixtures' members that window procedures
  // use.
  void TearDown() override { platform_.reset(); }
  ~UserTest() override {
    // Does nothing when TearDown has already run. The platform must be gone before the loop, so
    // that no window is left that could call a freed procedure.
    platform_.reset();
    for (WNDPROC p : procs_) FreeWindowProc(p);
  }

  // Both accessors dereference without a check, so they may be used only until TearDown resets the
  // platform.
  Headless& hl() { return *headless_; }
  Platform& platform() { return *platform_; }

  // Registers a Unicode class whose procedure is `proc` (DefWindowProcW when
  // empty).
  void RegisterClass(const std::u16string& name, UINT style = 0,
                     BoundWndProc proc = nullptr, HBRUSH background = nullptr) {
    if (!proc)
      proc = [](HWND h, UINT m, WPARAM w, LPARAM l) {
        return DefWindowProcW(h, m, w, l);
      };
    WNDCLASSW wc;
    wc.style = style;
    wc.lpfnWndProc = Bound(std::move(proc));
    wc.hbrBackground = background;
    wc.lpszClassName = name.c_str();
    // ASSERT_NE needs a function returning void. On failure it leaves this helper only, and the
    // calling test goes on.
    ASSERT_NE(RegisterClassW(&wc), 0);
  }

  // The fixture keeps ownership of the returned procedure, so callers must not free it themselves.
  WNDPROC Bound(BoundWndProc proc, bool unicode = true) {
    WNDPROC p = AllocateWindowProc(std::move(proc), unicode);
    procs_.push_back(p);
    return p;
  }

  // A procedure that logs the messages in `names` and passes everything on.
  BoundWndProc Logger(std::vector<std::string>* log, std::vector<UINT> which,
                      std::string tag = {}) {
    // `which` and `tag` are copied, but `log` stays a bare pointer: the vector must outlive every
    // window that can still receive a message through this procedure.
    return [log, which, tag](HWND h, UINT m, WPARAM w, LPARAM l) {
      if (std::find(which.begin(), which.end(), m) != which.end()) {
        // Logged before the default handling, so messages sent from inside DefWindowProcW come
        // later in the log. With tag "a:" a WM_SIZE is logged as "a:SIZE".
        log->push_back(tag + Name(m));
      }
      return DefWindowProcW(h, m, w, l);
    };
  }

  static std::string Name(UINT m) {
    switch (m) {
      case WM_CREATE:
        return "CREATE";
      case WM_DESTROY:
        return "DESTROY";
      case WM_MOVE:
        return "MOVE";
      case WM_SIZE:
        return "SIZE";
      case WM_ACTIVATE:
        return "ACTIVATE";
      case WM_ACTIVATEAPP:
        return "ACTIVATEAPP";
      case WM_SETFOCUS:
        return "SETFOCUS";
      case WM_KILLFOCUS:
        return "KILLFOCUS";
      case WM_PAINT:
        return "PAINT";
      case WM_ERASEBKGND:
        return "ERASEBKGND";
      case WM_SHOWWINDOW:
        return "SHOWWINDOW";
      case WM_NCCREATE:
        return "NCCREATE";
      case WM_NCDESTROY:
        return "NCDESTROY";
      case WM_NCCALCSIZE:
        return "NCCALCSIZE";
      case WM_NCPAINT:
        return "NCPAINT";
      case WM_NCACTIVATE:
        return "NCACTIVATE";
      case WM_WINDOWPOSCHANGING:
        return "POSCHANGING";
      case WM_WINDOWPOSCHANGED:
        return "POSCHANGED";
      case WM_GETMINMAXINFO:
        return "GETMINMAXINFO";
      case WM_ENTERSIZEMOVE:
        return "ENTERSIZEMOVE";
      case WM_EXITSIZEMOVE:
        return "EXITSIZEMOVE";
      case WM_MOVING:
        return "MOVING";
      case WM_SIZING:
        return "SIZING";
      case WM_SYSCOMMAND:
        return "SYSCOMMAND";
      case WM_CAPTURECHANGED:
        return "CAPTURECHANGED";
      case WM_TIMER:
        return "TIMER";
      case WM_MOUSEMOVE:
        return "MOUSEMOVE";
      case WM_LBUTTONDOWN:
        return "LBUTTONDOWN";
      case WM_LBUTTONUP:
        return "LBUTTONUP";
      case WM_LBUTTONDBLCLK:
        return "LBUTTONDBLCLK";
      case WM_NCLBUTTONDOWN:
        return "NCLBUTTONDOWN";
      case WM_NCLBUTTONDBLCLK:
        return "NCLBUTTONDBLCLK";
      case WM_MOUSEACTIVATE:
        return "MOUSEACTIVATE";
      case WM_SETCURSOR:
        return "SETCURSOR";
      case WM_MOUSELEAVE:
        return "MOUSELEAVE";
      case WM_KEYDOWN:
        return "KEYDOWN";
      case WM_KEYUP:
        return "KEYUP";
      case WM_CHAR:
        return "CHAR";
      default:
        // Unlisted messages stay distinguishable by number: 0x0400 becomes "0x400".
        return "0x" + ToHex(m);
    }
  }

  // Gives the handle's value without a "0x" prefix or leading zeros; a null handle gives "0".
  static std::string ToHexLower(HWND h) {
    char buf[32];
    std::snprintf(
        buf, sizeof buf, "%llx",
        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h)));
    return buf;
  }

  static std::string ToHex(UINT m) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", m);
    return buf;
  }

  // The colour of a pixel of a top-level window's surface (window coords).
  COLORREF Pixel(HWND top, int x, int y) {
    auto s = platform().WindowSurface(top);
    uint32_t v = s->Pixel(x, y);
    // The surface keeps red in bits 16 to 23, while COLORREF keeps it in the lowest byte, so the
    // channels are taken apart and repacked. A surface value of 0xFF8000 becomes 0x0080FF.
    return RGB(BYTE(v >> 16), BYTE(v >> 8), BYTE(v));
  }

  std::unique_ptr<Platform> platform_;
  // Not owned: the object was handed to the platform, so this pointer must not be used once
  // platform_ is reset.
  Headless* headless_ = nullptr;
  std::vector<WNDPROC> procs_;
};

inline POINT Pt(int x, int y) { return POINT{x, y}; }

}  // namespace qs
