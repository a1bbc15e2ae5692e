#include "skin/SkinSubclass.h"

namespace qs {

// Interim: the window procedure swapped through GWLP_WNDPROC, restored only
// while it is still the window's; otherwise it stays as a pass-through.
namespace {
struct Interim {
  WNDPROC mine = nullptr;
  WNDPROC old = nullptr;
  bool unicode = true;
  bool live = true;
};
}  // namespace

bool TWindowSubclass::Attach(HWND hwnd, Handler handler) {
  if (hwnd_ || !IsWindow(hwnd)) return false;
  auto* state = new Interim;
  state->unicode = IsWindowUnicode(hwnd);
  handler_ = std::move(handler);
  TWindowSubclass* self = this;
  state->mine = AllocateWindowProc(
      [state, self](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        LRESULT r;
        if (state->live) {
          r = self->handler_(msg, wp, lp);
        } else {
          r = state->unicode ? CallWindowProcW(state->old, h, msg, wp, lp)
                             : CallWindowProcA(state->old, h, msg, wp, lp);
        }
        return r;
      },
      state->unicode);
  state->old = reinterpret_cast<WNDPROC>(
      state->unicode
          ? SetWindowLongPtrW(hwnd, GWLP_WNDPROC, LONG_PTR(state->mine))
          : SetWindowLongPtrA(hwnd, GWLP_WNDPROC, LONG_PTR(state->mine)));
  hwnd_ = hwnd;
  state_ = state;
  return true;
}

void TWindowSubclass::Detach() {
  if (!hwnd_) return;
  auto* state = static_cast<Interim*>(state_);
  state->live = false;
  if (IsWindow(hwnd_) &&
      WNDPROC(GetWindowLongPtrW(hwnd_, GWLP_WNDPROC)) == state->mine) {
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, LONG_PTR(state->old));
  }
  hwnd_ = nullptr;
  state_ = nullptr;
}

LRESULT TWindowSubclass::CallNext(UINT msg, WPARAM wp, LPARAM lp) {
  auto* state = static_cast<Interim*>(state_);
  if (!state) return DefWindowProcW(hwnd_, msg, wp, lp);
  HWND h = hwnd_;
  return state->unicode ? CallWindowProcW(state->old, h, msg, wp, lp)
                        : CallWindowProcA(state->old, h, msg, wp, lp);
}

LRESULT TWindowSubclass::Thunk(HWND, UINT, WPARAM, LPARAM, UINT_PTR,
                               DWORD_PTR) {
  return 0;
}

}  // namespace qs
