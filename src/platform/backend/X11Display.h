// The connection to an X display: real top-level windows, presenting of
// 32-bit BGRX surfaces, input translated to plain records, the clipboard and
// file drops from other programs.
//
// This class knows nothing of the window system above it; the X11 backend
// maps its windows and events to the window system's. Xlib stays inside the
// X11 units: no Xlib type appears here.
//
// One thread uses an X11Display (the user-interface thread); only Wake() may
// be called from other threads.
#pragma once

#include <array>
#include <chrono>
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

// An X window id; 0 means none.
using X11WindowId = std::uint64_t;

enum class X11WindowKind : std::uint8_t {
  kForm,     // managed by the window manager, without its decorations
  kPopup,    // override-redirect: menus, hints, tool tips, drop-down lists,
             // the calendar, notifiers; placed and stacked by us alone
  kOverlay,  // override-redirect and input-transparent: the screen overlay
};

struct X11WindowOptions {
  X11WindowKind kind = X11WindowKind::kForm;
  RECT bounds{0, 0, 1, 1};  // screen coordinates
  std::string title;        // UTF-8
  bool on_taskbar = true;   // forms only: tool windows stay off the task bar
  bool activate = true;     // false: never takes the input focus
  bool topmost = false;
  X11WindowId owner = 0;  // forms: the window it stays above (transient)
};

enum class X11Cursor : std::uint8_t {
  kArrow,
  kIBeam,
  kWait,
  kCross,
  kUpArrow,
  kSizeNWSE,
  kSizeNESW,
  kSizeWE,
  kSizeNS,
  kSizeAll,
  kNo,
  kHand,
  kAppStarting,
  kHelp,
  kHidden,
};

enum class X11EventType : std::uint8_t {
  kMotion,
  kButtonDown,
  kButtonUp,
  kWheel,
  kEnter,
  kLeave,
  kKeyDown,
  kKeyUp,
  kChar,           // text typed (through the input method), UTF-16
  kExpose,         // `rect` (window coordinates) must be presented again
  kConfigure,      // the window now has `rect` (screen coordinates)
  kFocusIn,        // the window got the input focus
  kFocusOut,       // the window lost the input focus
  kClose,          // the window manager asks the window to close
  kMapped,         // the window became visible, or the window manager
                   // brought it back from an icon
  kUnmapped,       // the window was hidden (or iconified)
  kIconified,      // the window manager made the window an icon
  kDropFiles,      // `files` were dropped at `pt` (screen coordinates)
  kClipboardLost,  // another program took the clipboard
  kWorkAreaChanged,
};

enum class X11Button : std::uint8_t { kNone, kLeft, kMiddle, kRight, kX1, kX2 };

// Bits of X11Event::state: modifiers and buttons held just before the event.
inline constexpr std::uint32_t kX11Shift = 0x001;
inline constexpr std::uint32_t kX11Control = 0x002;
inline constexpr std::uint32_t kX11Alt = 0x004;
inline constexpr std::uint32_t kX11Super = 0x008;
inline constexpr std::uint32_t kX11LeftButton = 0x010;
inline constexpr std::uint32_t kX11MiddleButton = 0x020;
inline constexpr std::uint32_t kX11RightButton = 0x040;
inline constexpr std::uint32_t kX11X1Button = 0x080;
inline constexpr std::uint32_t kX11X2Button = 0x100;

struct X11Event {
  X11EventType type = X11EventType::kMotion;
  X11WindowId window = 0;
  POINT pt{};   // pointer events and drops: screen coordinates
  RECT rect{};  // kExpose: window coordinates; kConfigure: screen coordinates
  X11Button button = X11Button::kNone;
  int wheel_delta = 0;      // kWheel: +-120 per step, positive up or right
  bool horizontal = false;  // kWheel
  std::uint32_t state = 0;  // kX11* bits
  std::uint16_t vk = 0;     // keys: virtual-key code
  std::uint16_t scan_code = 0;
  bool extended = false;  // keys: right-hand Ctrl/Alt, navigation block ...
  bool repeat = false;    // kKeyDown: the key was already down
  std::u16string text;    // kChar
  std::vector<std::string> files;  // kDropFiles: UTF-8 paths
  std::uint32_t time = 0;          // server time in ms (0 when unknown)
};

// A surface to present from: rows of 32-bit BGRX pixels.
struct X11Pixels {
  const std::uint32_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row
};

// What the program offers on the clipboard: text, an HTML document, or
// neither (an empty clipboard); `render(html)` makes the UTF-8 data when
// another program asks.
struct X11ClipboardOffer {
  bool text = false;
  bool html = false;
  std::function<std::optional<std::string>(bool html)> render;
};

// An icon image for a window: straight-alpha 0xAARRGGBB pixels, row by row.
struct X11IconImage {
  int width = 0;
  int height = 0;
  std::span<const std::uint32_t> pixels;
};

class X11Display {
 public:
  struct Options {
    std::string display_name;  // empty: $DISPLAY
    bool use_shm = true;       // false: always XPutImage
    // Updates of fewer pixels than this go through XPutImage even when
    // shared memory is used: up to about 100 x 100 pixels a plain request
    // is sent and drawn sooner than a copy into shared memory and its
    // completion (bench/x11, one update or a run of frames).
    long shm_min_area = 100 * 100;
  };

  // Opens the display; throws std::runtime_error when it cannot.
  X11Display();
  explicit X11Display(const Options& options);
  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  // Whether a display is named in the environment.
  static bool Available();

  // --- screen
  SIZE ScreenSize() const;
  // The work area of the current desktop as the window manager publishes it
  // (_NET_WORKAREA), else the whole screen.
  RECT WorkArea() const;
  POINT CursorPos() const;

  // --- windows
  X11WindowId CreateWindow(const X11WindowOptions& options);
  void DestroyWindow(X11WindowId window);
  void Show(X11WindowId window);
  void Hide(X11WindowId window);
  void SetBounds(X11WindowId window, const RECT& bounds);
  RECT Bounds(X11WindowId window) const;
  void Raise(X11WindowId window);
  void Lower(X11WindowId window);
  // Stacks `window` directly beneath `sibling`.
  void PlaceBelow(X11WindowId window, X11WindowId sibling);
  void SetTitle(X11WindowId window, std::string_view utf8);
  void SetTopmost(X11WindowId window, bool topmost);
  void Iconify(X11WindowId window);
  // Gives the window the input focus (through the window manager when there
  // is one).
  void Activate(X11WindowId window);
  // The window that has the input focus now (asks the server); 0 when no
  // window has it or it follows the pointer.
  X11WindowId FocusWindow() const;
  // Cuts the window (drawing and input) to the union of `rects`, in window
  // coordinates. An empty list leaves nothing; ClearShape() undoes it.
  void SetShape(X11WindowId window, std::span<const RECT> rects);
  void ClearShape(X11WindowId window);
  void SetCursor(X11WindowId window, X11Cursor cursor);
  // A cursor from straight-alpha BGRA pixels: the core protocol's kind, two
  // colours (dark pixels black, light ones white) under a mask of the pixels
  // at least half opaque. 0 when it cannot be made.
  std::uint64_t CreateCursor(int width, int height,
                             std::span<const std::uint32_t> pixels,
                             POINT hotspot);
  void FreeCursor(std::uint64_t cursor);
  void SetCustomCursor(X11WindowId window, std::uint64_t cursor);
  // Moves the pointer (screen coordinates).
  void WarpPointer(POINT pt);
  // Makes the window a drop target for files from other programs.
  void SetAcceptFiles(X11WindowId window, bool accept);
  // Asked while a drag of files moves over a window that accepts files:
  // whether a drop at `pt` (screen coordinates) would be taken. Unset: yes.
  std::function<bool(X11WindowId window, POINT pt)> OnDropQuery;

  // --- presenting
  // Sends `rects` (window coordinates) of `surface` to the window.
  void Present(X11WindowId window, const X11Pixels& surface,
               std::span<const RECT> rects);
  bool UsesShm() const;
  void Flush();
  // Waits until the server has handled everything sent.
  void Sync();

  // --- input
  bool GrabPointer(X11WindowId window);
  void UngrabPointer();
  bool GrabKeyboard(X11WindowId window);
  void UngrabKeyboard();
  // GetKeyState-style: 0x80 while down, bit 0 toggled (the lock keys' light).
  std::uint8_t KeyState(std::uint8_t vk) const;
  // Asks the server which keys and buttons are down and which locks are on
  // (keys change while another program has the keyboard); the answer, per
  // virtual key as KeyState gives it, becomes the state KeyState reports.
  std::array<std::uint8_t, 256> ServerKeyState();

  // --- events and time
  // Takes the next event without waiting.
  bool PollEvent(X11Event& event);
  // Waits until an event is queued or Wake() is called (true), or until the
  // timeout has passed (false).
  bool WaitEvent(std::chrono::milliseconds timeout);
  bool WaitEvent();
  // Ends a WaitEvent() in progress or the next one; safe from any thread.
  void Wake();
  // Milliseconds of the monotonic clock.
  std::uint64_t NowMs() const;

  // The icons a window manager shows for the window (_NET_WM_ICON); an
  // empty list takes them away.
  void SetIcons(X11WindowId window, std::span<const X11IconImage> icons);

  // --- clipboard (the CLIPBOARD selection: text and HTML)
  // Takes the clipboard with what `offer` offers; false when the server
  // gave it to another program.
  bool SetClipboardOffer(X11ClipboardOffer offer);
  // What another program's clipboard offers (nothing when it does not
  // answer within `timeout`); our own offer while we own it.
  struct ClipboardTargets {
    bool text = false;
    bool html = false;
  };
  ClipboardTargets ClipboardOffered(std::chrono::milliseconds timeout);
  // The clipboard's HTML document as UTF-8 (text/html; UTF-16 with a byte
  // order mark, as some programs send it, converted).
  std::optional<std::string> ClipboardHtml(std::chrono::milliseconds timeout);
  // Takes the clipboard with a fixed text.
  void SetClipboardText(std::u16string text);
  // Takes the clipboard; `render` makes the text when someone asks for it.
  void SetClipboardRenderer(
      std::function<std::optional<std::u16string>()> render);
  void ReleaseClipboard();
  bool OwnsClipboard() const;
  // The clipboard's text; nullopt when it holds none or its owner does not
  // answer within `timeout`.
  std::optional<std::u16string> ClipboardText(
      std::chrono::milliseconds timeout);
  bool ClipboardHasText(std::chrono::milliseconds timeout);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Turns a text/uri-list into paths: file URIs only (no host, "localhost" or
// this machine's name), percent-decoded; comments and other schemes skipped.
std::vector<std::string> DecodeUriList(std::string_view uri_list);

}  // namespace qs
