// The X11 display backend: the window system's top-level windows as real X
// windows, their surfaces presented to the server, and the server's input as
// the window system's input events.
//
// Beyond the display interface it keeps the X side in step with the window
// system: it grabs the pointer (and, for popups such as menus and drop-down
// lists, the keyboard) while a window holds the capture, follows focus given
// by the window manager, repaints exposed parts from the window surfaces and
// passes file drops and close requests on.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/backend/X11Display.h"
#include "platform/core/Mounts.h"
#include "platform/user/Backend.h"

namespace qs {

class X11Backend : public Backend {
 public:
  // Opens the display; throws std::runtime_error when it cannot.
  explicit X11Backend(const X11Display::Options& options = {});
  ~X11Backend() override;

  X11Display& display() { return display_; }
  // The X window of a top-level window (0 when it has none).
  X11WindowId XWindow(HWND hwnd) const;

  // ---- Backend
  uint64_t Now() override;
  void Sleep(uint32_t ms) override;
  SIZE ScreenSize() override;
  RECT WorkArea() override;
  void CreateDisplayWindow(HWND hwnd, const DisplayWindowInfo& info) override;
  void DestroyDisplayWindow(HWND hwnd) override;
  void ShowDisplayWindow(HWND hwnd, bool show, bool activate) override;
  void MoveDisplayWindow(HWND hwnd, const RECT& rect,
                         std::shared_ptr<Surface> surface) override;
  void RestackDisplayWindow(HWND hwnd, HWND above) override;
  void Present(HWND hwnd, const Surface& surface, const RECT& damage) override;
  void PresentRects(HWND hwnd, const Surface& surface,
                    std::span<const RECT> damage) override;
  void SetDisplayWindowShape(HWND hwnd, const RECT* rects, int count) override;
  void SetCursorShape(HCURSOR cursor) override;
  void SetDisplayWindowTitle(HWND hwnd, std::u16string_view title) override;
  bool PollEvent(InputEvent* event) override;
  WaitResult Wait(uint64_t deadline) override;
  void Wake() override;
  POINT PointerPosition() override;
  void SetPointerPosition(POINT pt) override;
  bool IsVirtual() const override { return false; }
  void TakeClipboard(std::vector<ClipboardKind> kinds, ClipboardRender render,
                     std::function<void()> lost) override;
  std::vector<ClipboardKind> ClipboardKinds() override;
  std::optional<std::string> ClipboardData(ClipboardKind kind) override;
  std::vector<std::string> Volumes() override;
  bool StartProgram(const std::vector<std::string>& argv) override;
  void SetDisplayWindowIcon(HWND hwnd, HICON big, HICON small) override;

  // Drawing on the screen above every window (the screen DC): `screen` holds
  // the screen's pixels and `drawn` (screen coordinates) the parts that differ
  // from the windows beneath. They show in an input-transparent overlay; an
  // empty list takes it away.
  void ShowOverlay(const Surface& screen, std::span<const RECT> drawn) override;

  // ---- what the display interface does not carry
  X11WindowId OverlayWindow() const { return overlay_; }

 private:
  struct TopLevel {
    X11WindowId xid = 0;
    bool popup = false;
    bool shown = false;
    std::shared_ptr<Surface> surface;
    // A shaped window's new place waits for its new shape (a window region
    // is made anew for each size) so that the two reach the server together.
    bool shaped = false;
    std::optional<RECT> pending_bounds;
  };

  // Sends the places held back for shapes that did not come.
  void FlushPendingBounds();
  // Broadcasts a change of the mount table the watch reported.
  void FollowMounts();

  void HandleEvent(const X11Event& ev);
  // ShowWindow(hwnd, cmd) for a change of map state the server made: the
  // display window already has it.
  void FollowMapState(HWND hwnd, int cmd);
  void FollowCapture();
  // Tells drag sources which forms take dropped files now (styles change
  // without the display hearing of it).
  void FollowDropTargets();
  // Key and button state as the server has it now, for the window system
  // (keys pressed or released while another program had the keyboard).
  void SyncKeyState();
  HWND HwndOf(X11WindowId xid) const;

  X11Display display_;
  std::map<HWND, TopLevel> windows_;
  std::deque<InputEvent> input_;
  X11WindowId pointer_grab_ = 0;
  bool keyboard_grabbed_ = false;
  X11WindowId overlay_ = 0;
  bool overlay_shown_ = false;
  bool key_state_synced_ = false;
  HWND following_ = nullptr;  // see FollowMapState
  HCURSOR cursor_ = nullptr;
  std::map<HCURSOR, std::uint64_t> custom_cursors_;
  std::function<void()> clipboard_lost_;
  std::vector<std::string> volumes_;
  std::atomic<bool> mounts_changed_{false};
  // Last: its thread calls Wake() on display_ until it is gone.
  std::unique_ptr<MountWatch> mount_watch_;
};

// The display for this run: X11 when a display is named and opens (and
// `headless` is false), else the headless one.
std::unique_ptr<Backend> CreateDisplayBackend(bool headless);

}  // namespace qs
