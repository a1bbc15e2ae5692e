// The window system's per-run object. A `Platform` is made once at start-up
// (tests make a fresh one per test) and owns the window system's tables, the
// drawing layer's `Gdi` and the display backend. The calls of WinUser.h work
// on the current Platform: the one made last and not yet destroyed.
//
// This header is what the program, the other layers and the tests see. The
// tables themselves (windows, classes, queues, hooks, input, DCs) are the
// window system's own, declared in PlatformInternal.h for platform/user
// alone; a display backend reaches the window system through the
// `BackendHost` of Backend.h only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/gdi/Gdi.h"
#include "platform/user/Backend.h"
#include "platform/user/WinUser.h"

namespace qs {

struct WindowSystem;  // PlatformInternal.h
class Platform;
namespace user_internal {
WindowSystem& P();
}

class Platform {
 public:
  explicit Platform(std::unique_ptr<Backend> backend);
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  static Platform* Current() { return current_; }
  // Unique per Platform made in this process (per-thread caches key on it).
  uint64_t serial() const { return serial_; }

  Backend& backend() { return *backend_; }
  Gdi& gdi() { return gdi_; }

  // The instance of the program's own windows, and that of the windows the
  // layer makes for itself (menus, lists, message boxes, control children).
  HINSTANCE ProgramInstance() const { return program_instance_; }
  HINSTANCE SystemInstance() const { return system_instance_; }

  // The surface of a top-level window (null for a child or a stale handle).
  std::shared_ptr<Surface> WindowSurface(HWND hwnd);
  // Dispatches every message this thread can get without waiting (sent,
  // posted, input that is due, paints, due timers). Returns how many.
  int ProcessPendingMessages();
  // For modal loops (scroll-bar and drag tracking): waits until a message or
  // input may be due for this thread, a timer of the thread or the clock
  // reaches `deadline` (UINT64_MAX: none). False when nothing can come any
  // more (a headless script used up, or a thread that takes no input).
  bool WaitForInput(uint64_t deadline);
  // Beeps counted by MessageBeep (the platform is silent).
  int beeps() const;
  // The calling thread is ending: sends waiting for it are released with 0
  // and its windows stay, answering nothing (called at thread exit).
  void EndThreadQueue();

  // ---- for tests and benchmarks
  // The bytes of the window system's record of one window (a benchmark's
  // floor allocates as much per window).
  static size_t WindowRecordSize();
  // Blocks until a message sent to the calling thread waits to be handled,
  // without handling it (tests make a send meet a thread that ends).
  void WaitForIncomingSend();
  // Whether something drawn on the screen DC shows above the windows.
  bool HasScreenOverlay() const;
  // How many windows the dialog manager keeps state for.
  size_t DialogStateCount() const;

 private:
  friend WindowSystem& user_internal::P();

  // The tables go last (they are declared first): windows are destroyed in
  // the destructor's body, while everything else still exists.
  std::unique_ptr<WindowSystem> ws_;
  std::unique_ptr<Backend> backend_;
  Gdi gdi_;
  std::optional<Gdi::Scope> gdi_scope_;
  HINSTANCE program_instance_;
  HINSTANCE system_instance_;
  Platform* previous_ = nullptr;
  uint64_t serial_ = 0;
  static Platform* current_;
};

}  // namespace qs
