// The display interface of the window system. A backend supplies the clock,
// the screen and its work area, one display window per top-level window,
// presentation of drawn pixels, and input events. `Headless` (tests, image
// output) and an X11 backend implement it; the window system never talks to a
// display in any other way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/WinTypes.h"

namespace qs {

class Surface;

// One input event from the display, at screen coordinates.
struct InputEvent {
  enum class Kind {
    kMouseMove,
    kButtonDown,
    kButtonUp,
    kWheel,
    kKeyDown,
    kKeyUp,
    // The display gave the keyboard focus to another program.
    kFocusLost,
    // The display gave the keyboard focus to our top-level window `window`.
    kFocusGained,
  };
  Kind kind = Kind::kMouseMove;
  uint64_t time = 0;  // on the backend clock, in milliseconds
  POINT pt;           // pointer position (all kinds)
  int button = 0;     // 0 left, 1 right, 2 middle (buttons)
  int wheel = 0;      // signed delta, WHEEL_DELTA per notch
  int vk = 0;         // virtual-key code (keys)
  // Characters the key types (UTF-16), delivered as WM_CHAR after
  // TranslateMessage; empty for keys that type nothing.
  std::u16string text;
  HWND window = nullptr;  // kFocusGained
};

// What Wait() saw.
enum class WaitResult {
  kEvent,    // an input event may be due (or the queue was woken)
  kTimeout,  // the deadline passed
  kIdle,     // nothing can ever happen without outside help (headless only)
};

// Flags of a top-level display window.
struct DisplayWindowInfo {
  RECT rect;           // screen rectangle
  bool popup = false;  // menus, hints, tool tips, lists: no decoration
  bool topmost = false;
  bool no_activate = false;
};

// ==== services: types of the service calls at the end of Backend
// What the clipboard carries between programs: UTF-8 text, and an HTML
// document (UTF-8, the "text/html" of other programs).
enum class ClipboardKind { kText, kHtml };

// Makes the data of a kind the program offers when another program asks (on
// the user-interface thread); nullopt when it cannot.
using ClipboardRender =
    std::function<std::optional<std::string>(ClipboardKind)>;

// A screen side; the numbers are those of the app-bar edges.
enum class ScreenEdge { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };

struct TaskBarPlace {
  RECT rect;  // screen coordinates
  ScreenEdge edge = ScreenEdge::kBottom;
};

// The task bar as the work area leaves it: the strip between the screen's
// edge and the work area on the side where that strip is widest (ties go to
// the bottom, then left, top, right); with no strip at all, an empty one
// along the bottom, so that there is always an edge.
inline TaskBarPlace TaskBarFromWorkArea(SIZE screen, const RECT& work) {
  const LONG bottom = screen.cy - work.bottom;
  const LONG left = work.left;
  const LONG top = work.top;
  const LONG right = screen.cx - work.right;
  TaskBarPlace bar{{0, work.bottom, screen.cx, screen.cy}, ScreenEdge::kBottom};
  LONG widest = bottom;
  if (left > widest) {
    widest = left;
    bar = {{0, 0, work.left, screen.cy}, ScreenEdge::kLeft};
  }
  if (top > widest) {
    widest = top;
    bar = {{0, 0, screen.cx, work.top}, ScreenEdge::kTop};
  }
  if (right > widest) {
    bar = {{work.right, 0, screen.cx, screen.cy}, ScreenEdge::kRight};
  }
  if (bar.edge == ScreenEdge::kBottom && bottom <= 0) {
    bar.rect = {0, screen.cy, screen.cx, screen.cy};
  }
  return bar;
}
// ==== end of services types

// What a display backend may ask of the window system it serves, and all it
// may ask: the Platform hands itself over as the host when it takes the
// backend and takes itself back before it goes. A backend without a host
// (made bare by a test) answers on its own.
class BackendHost {
 public:
  // Dispatches every message the calling thread can get without waiting.
  virtual int ProcessPendingMessages() = 0;
  // The current surface of a top-level window (null for any other handle).
  virtual std::shared_ptr<Surface> WindowSurface(HWND hwnd) = 0;
  // A copy of the screen as the screen DC sees it: every top-level window's
  // pixels in z-order, and what was drawn above them.
  virtual std::shared_ptr<Surface> ComposeScreen() = 0;
  // The icons WM_SETICON gave a window (null: none).
  virtual void WindowIcons(HWND hwnd, HICON* big, HICON* small) = 0;
  // When the calling thread's next timer is due (UINT64_MAX: none).
  virtual uint64_t NextTimerDue() = 0;

 protected:
  ~BackendHost() = default;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // The window system this display serves; null while none does.
  BackendHost* host() const { return host_; }
  void SetHost(BackendHost* host) { host_ = host; }

  // ---- clock
  // Milliseconds on the backend's monotonic clock (internal reads).
  virtual uint64_t Now() = 0;
  // A read for a program's tick count (GetTickCount, timeGetTime). The
  // headless clock moves 1 ms on a read when no advance is pending, so that a
  // busy-wait ends; a real clock just reads.
  virtual uint64_t ReadTickCount() { return Now(); }
  // Sleep(ms): the headless clock advances, a real one waits.
  virtual void Sleep(uint32_t ms) = 0;

  // ---- screen
  virtual SIZE ScreenSize() = 0;
  virtual RECT WorkArea() = 0;

  // ---- top-level windows (`hwnd` names the window in every call)
  virtual void CreateDisplayWindow(HWND hwnd,
                                   const DisplayWindowInfo& info) = 0;
  virtual void DestroyDisplayWindow(HWND hwnd) = 0;
  virtual void ShowDisplayWindow(HWND hwnd, bool show, bool activate) = 0;
  // New screen rectangle; the surface of the window was replaced when the
  // size changed (`surface` is the current one).
  virtual void MoveDisplayWindow(HWND hwnd, const RECT& rect,
                                 std::shared_ptr<Surface> surface) = 0;
  // Stacking: `above` is the display window now directly above (null: top).
  virtual void RestackDisplayWindow(HWND hwnd, HWND above) {
    (void)hwnd, (void)above;
  }
  // Pixels of the window's surface in `damage` (surface coordinates) changed.
  virtual void Present(HWND hwnd, const Surface& surface,
                       const RECT& damage) = 0;
  // The same for the few rectangles that cover what changed; a display that
  // sends them in one request overrides it.
  virtual void PresentRects(HWND hwnd, const Surface& surface,
                            std::span<const RECT> damage) {
    for (const RECT& r : damage) Present(hwnd, surface, r);
  }
  // The window region changed (shape; null region = rectangular). Region
  // rectangles are in window coordinates.
  virtual void SetDisplayWindowShape(HWND hwnd, const RECT* rects, int count) {
    (void)hwnd, (void)rects, (void)count;
  }
  virtual void SetCursorShape(HCURSOR cursor) { (void)cursor; }
  // The window's text changed (what a window manager shows as its title).
  virtual void SetDisplayWindowTitle(HWND hwnd, std::u16string_view title) {
    (void)hwnd, (void)title;
  }
  // Drawing on the screen above every window (the screen DC): `screen` holds
  // the screen's pixels and `drawn` (screen coordinates) the parts that
  // differ from the windows beneath; an empty list takes the overlay away.
  virtual void ShowOverlay(const Surface& screen, std::span<const RECT> drawn) {
    (void)screen, (void)drawn;
  }

  // ---- input
  // The next input event due now, if any (removes it).
  virtual bool PollEvent(InputEvent* event) = 0;
  // Blocks until an event may be due, Wake() is called, or the clock reaches
  // `deadline` (UINT64_MAX: none). The headless backend never blocks: it
  // advances its clock to the next scripted event or the deadline, and
  // answers kIdle when no scripted event remains.
  virtual WaitResult Wait(uint64_t deadline) = 0;
  // Ends a Wait() from any thread.
  virtual void Wake() = 0;
  // Where the pointer is now (screen coordinates).
  virtual POINT PointerPosition() = 0;
  virtual void SetPointerPosition(POINT pt) = 0;

  // Whether the clock is the program's own (headless) rather than real time.
  virtual bool IsVirtual() const = 0;

  // ==== services: clipboard, volumes, task bar, other programs, icons
  // -- clipboard (the window system keeps the program's own clipboard and
  // its formats; the backend carries text and HTML to and from others)
  // The program owns the clipboard from now on and offers `kinds` (none: an
  // empty clipboard); `render` makes them when asked; `lost` runs (on the
  // user-interface thread) when another program takes the clipboard.
  virtual void TakeClipboard(std::vector<ClipboardKind> kinds,
                             ClipboardRender render,
                             std::function<void()> lost) = 0;
  // What another program offers now (empty while we own the clipboard, when
  // nobody offers anything or its owner does not answer in time).
  virtual std::vector<ClipboardKind> ClipboardKinds() = 0;
  // Another program's data of `kind`; nullopt when it has none or does not
  // answer in time.
  virtual std::optional<std::string> ClipboardData(ClipboardKind kind) = 0;

  // -- volumes
  // Mount points of the mounted volumes a user browses (under /media,
  // /run/media and /mnt), in mount order. A change is broadcast to the
  // top-level windows as WM_DEVICECHANGE (user/DeviceChange.h).
  virtual std::vector<std::string> Volumes() = 0;

  // -- task bar
  TaskBarPlace TaskBar() {
    return TaskBarFromWorkArea(ScreenSize(), WorkArea());
  }

  // -- other programs
  // Starts `argv` (argv[0] found on PATH) detached: never through a shell,
  // without waiting, its exit reaped. False when it cannot be started.
  virtual bool StartProgram(const std::vector<std::string>& argv) = 0;

  // -- window icons
  // The icons of a top-level window changed (WM_SETICON; null: none).
  virtual void SetDisplayWindowIcon(HWND hwnd, HICON big, HICON small) {
    (void)hwnd, (void)big, (void)small;
  }
  // ==== end of services

 private:
  BackendHost* host_ = nullptr;
};

}  // namespace qs
