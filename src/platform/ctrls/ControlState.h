// The state a control class keeps per window, behind a pointer in the
// window's first extra bytes.
//
// The state is made at creation (WM_NCCREATE) and the window forgets it at
// WM_NCDESTROY, but it is freed only once no message to the window is being
// handled any more. A control destroyed from inside one of its own messages
// (its parent answers a notification by destroying it) thus finds its state
// still there when the notification returns; `Hold::Detached()` tells it
// that the window went, so it returns without using the handle again.
//
// A window procedure holds the state for each message it handles:
//
//   using ListState = ControlState<List>;
//   LRESULT ListBoxProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
//     if (m == WM_NCCREATE) return OnNcCreate(h, lp);  // ListState::Attach
//     ListState::Hold l(h);
//     if (!l) return DefWindowProcW(h, m, wp, lp);
//     switch (m) {
//       case WM_NCDESTROY: return OnNcDestroy(h, *l);  // ListState::Detach
//       ...
//     }
//   }
#pragma once

#include <memory>
#include <utility>

#include "platform/user/WinUser.h"

namespace qs::ctrls_internal {

template <typename T>
class ControlState {
  // The state and how many messages to the window hold it now.
  struct Block {
    template <typename... Args>
    explicit Block(Args&&... args) : state(std::forward<Args>(args)...) {}
    T state;
    int holds = 0;
    bool detached = false;
  };

 public:
  // The window's extra bytes that keep the state.
  static constexpr int kExtraBytes = int(sizeof(void*));

  // Makes the window's state (at WM_NCCREATE).
  template <typename... Args>
  static T& Attach(HWND h, Args&&... args) {
    auto block = std::make_unique<Block>(std::forward<Args>(args)...);
    T& state = block->state;
    SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(block.release()));
    return state;
  }

  // The window forgets its state (at WM_NCDESTROY); the state goes when the
  // last message holding it returns, at once when none does.
  static void Detach(HWND h) {
    Block* block = BlockOf(h);
    if (!block) return;
    SetWindowLongPtrW(h, 0, 0);
    block->detached = true;
    if (block->holds == 0) delete block;
  }

  // The window's state, null before creation and from WM_NCDESTROY on.
  static T* Of(HWND h) {
    Block* block = BlockOf(h);
    return block ? &block->state : nullptr;
  }

  // Keeps the window's state alive for the length of one message.
  class Hold {
   public:
    explicit Hold(HWND h) : block_(BlockOf(h)) {
      if (block_) ++block_->holds;
    }
    ~Hold() {
      if (block_ && --block_->holds == 0 && block_->detached) delete block_;
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    explicit operator bool() const { return block_ != nullptr; }
    T& operator*() const { return block_->state; }
    T* operator->() const { return &block_->state; }
    T* get() const { return block_ ? &block_->state : nullptr; }
    // The window went (WM_NCDESTROY) while the state was held.
    bool Detached() const { return block_->detached; }

   private:
    Block* block_;
  };

 private:
  static Block* BlockOf(HWND h) {
    return reinterpret_cast<Block*>(GetWindowLongPtrW(h, 0));
  }
};

}  // namespace qs::ctrls_internal
