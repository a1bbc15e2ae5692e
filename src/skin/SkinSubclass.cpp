/*
 * Hooks a window through the common controls' subclass chain, with the object's address as both
 * subclass id and reference data, so several objects can share one window and the static thunk
 * finds its own handler.
 */
#include "skin/SkinSubclass.h"

#include "platform/user/WindowSubclass.h"

namespace qs {

bool TWindowSubclass::Attach(HWND hwnd, Handler handler) {
  if (hwnd_ || !IsWindow(hwnd)) return false;
  // Stored before the hook goes in, because from then on the thunk calls it for each message.
  handler_ = std::move(handler);
  if (!SetWindowSubclass(hwnd, &TWindowSubclass::Thunk, UINT_PTR(this),
                         DWORD_PTR(this))) {
    handler_ = nullptr;
    return false;
  }
  hwnd_ = hwnd;
  return true;
}

void TWindowSubclass::Detach() {
  if (!hwnd_) return;
  // The chain goes with its window; a window that is gone holds nothing.
  if (IsWindow(hwnd_))
    RemoveWindowSubclass(hwnd_, &TWindowSubclass::Thunk, UINT_PTR(this));
  hwnd_ = nullptr;
}

LRESULT TWindowSubclass::CallNext(UINT msg, WPARAM wp, LPARAM lp) {
  return DefSubclassProc(hwnd_, msg, wp, lp);
}

LRESULT TWindowSubclass::Thunk(HWND, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                               DWORD_PTR ref_data) {
  return reinterpret_cast<TWindowSubclass*>(ref_data)->handler_(msg, wp, lp);
}

}  // namespace qs
