#include "skin/SkinSubclass.h"

#include <memory>

namespace qs {

// The handler goes in as a window procedure of its own kind (W for a
// Unicode window), keeping the one it replaced. Taken out while it is still
// the window's procedure, the replaced one comes back; taken out under
// another's, it stays in place and passes everything on. The window system
// keeps the procedure (and so this state) until it ends.
struct TWindowSubclass::State {
  WNDPROC old = nullptr;
  WNDPROC mine = nullptr;
  bool unicode = true;
  bool live = true;
  TWindowSubclass* owner = nullptr;
};

bool TWindowSubclass::Attach(HWND hwnd, Handler handler) {
  if (hwnd_ || !IsWindow(hwnd)) return false;
  auto state = std::make_shared<State>();
  state->unicode = IsWindowUnicode(hwnd);
  state->owner = this;
  handler_ = std::move(handler);
  state->mine = AllocateWindowProc(
      [state](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (state->live) return state->owner->handler_(msg, wp, lp);
        return state->unicode ? CallWindowProcW(state->old, h, msg, wp, lp)
                              : CallWindowProcA(state->old, h, msg, wp, lp);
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
  std::shared_ptr<State> state = std::move(state_);
  state->live = false;
  if (IsWindow(hwnd_) &&
      WNDPROC(GetWindowLongPtrW(hwnd_, GWLP_WNDPROC)) == state->mine) {
    if (state->unicode)
      SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, LONG_PTR(state->old));
    else
      SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, LONG_PTR(state->old));
  }
  hwnd_ = nullptr;
}

LRESULT TWindowSubclass::CallNext(UINT msg, WPARAM wp, LPARAM lp) {
  if (!state_) return DefWindowProcW(hwnd_, msg, wp, lp);
  return state_->unicode ? CallWindowProcW(state_->old, hwnd_, msg, wp, lp)
                         : CallWindowProcA(state_->old, hwnd_, msg, wp, lp);
}

}  // namespace qs
