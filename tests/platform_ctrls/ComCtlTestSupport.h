// A host window that logs the notifications and scroll messages its
// children send, and lets a test answer them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Records.h"
#include "CtrlsTestSupport.h"

namespace qs {

class HostTest : public CtrlsTest {
 protected:
  HostTest() {
    RegisterClass(
        u"Host", 0,
        [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
          if (on_message_) {
            if (std::optional<LRESULT> r = on_message_(m, w, l)) return *r;
          }
          if (m == WM_NOTIFY) {
            auto* nm = reinterpret_cast<NMHDR*>(l);
            log_.push_back("N" + std::to_string(int(nm->code)));
            if (on_notify_) return on_notify_(nm);
            return 0;
          }
          if (m == WM_VSCROLL || m == WM_HSCROLL) {
            log_.push_back((m == WM_VSCROLL ? "V" : "H") +
                           std::to_string(LOWORD(w)) + ":" +
                           std::to_string(short(HIWORD(w))));
            return 0;
          }
          if (m == WM_DRAWITEM && on_draw_) {
            on_draw_(reinterpret_cast<DRAWITEMSTRUCT*>(l));
            return TRUE;
          }
          return DefWindowProcW(h, m, w, l);
        },
        reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1)));
    host_ =
        CreateWindowExW(0, u"Host", u"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                        0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  }

  HWND Child(const char16_t* cls, DWORD style, int x, int y, int w, int h,
             int id = 7) {
    HWND c = CreateWindowExW(
        0, cls, u"", WS_CHILD | WS_VISIBLE | style, x, y, w, h, host_,
        reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
    hl().PumpUntilIdle();
    return c;
  }

  POINT Screen(HWND c, int x, int y) {
    POINT pt{x, y};
    ClientToScreen(c, &pt);
    return pt;
  }

  // The colour at a client point of a child, read from the host's surface.
  COLORREF ChildPixel(HWND c, int x, int y) {
    POINT pt = Screen(c, x, y);
    RECT wr;
    GetWindowRect(host_, &wr);
    return Pixel(host_, pt.x - wr.left, pt.y - wr.top);
  }

  HWND host_ = nullptr;
  std::vector<std::string> log_;
  std::function<LRESULT(NMHDR*)> on_notify_;
  std::function<void(DRAWITEMSTRUCT*)> on_draw_;
  // Sees every message first; an answer ends its handling.
  std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)> on_message_;
};

}  // namespace qs
