// A window procedure of the skin engine put in front of a window's own, for
// windows the engine does not own (forms, dialogs of the window system,
// menu windows, bare controls). It goes into the window's subclass chain,
// so it can be taken out at any time, whatever was installed over it since,
// and messages pass on with the call that matches the window's kind.
#pragma once

#include <functional>

#include "platform/user/WinUser.h"

namespace qs {

class TWindowSubclass {
 public:
  using Handler = std::function<LRESULT(UINT msg, WPARAM wp, LPARAM lp)>;

  TWindowSubclass() = default;
  ~TWindowSubclass() { Detach(); }
  TWindowSubclass(const TWindowSubclass&) = delete;
  TWindowSubclass& operator=(const TWindowSubclass&) = delete;

  // Puts `handler` in front of `hwnd`'s procedure; false when the window is
  // gone or already holds this object's handler.
  bool Attach(HWND hwnd, Handler handler);
  // Takes the handler out; harmless when it is not in (any more) or the
  // window is gone. Not while the handler runs.
  void Detach();
  bool Attached() const { return hwnd_ != nullptr; }
  HWND Window() const { return hwnd_; }
  // Inside the handler: the procedure that was there before.
  LRESULT CallNext(UINT msg, WPARAM wp, LPARAM lp);

 private:
  static LRESULT Thunk(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                       DWORD_PTR ref_data);

  HWND hwnd_ = nullptr;
  Handler handler_;
};

}  // namespace qs
