// The state behind X11Display, shared by the X11 units (display, keys,
// selections). Included only by src/platform/backend/X11*.cpp: it brings in
// Xlib, whose names must not leak into the rest of the program.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/backend/X11Display.h"

namespace qs {

struct X11Atoms {
  Atom wm_protocols, wm_delete_window, wm_state;
  Atom net_wm_name, net_wm_pid, utf8_string, net_workarea;
  Atom net_current_desktop, net_active_window, net_supporting_wm_check;
  Atom net_wm_state, net_wm_state_above, net_wm_state_skip_taskbar;
  Atom net_wm_state_skip_pager, net_wm_window_type, net_wm_window_type_normal;
  Atom net_wm_window_type_utility, net_wm_user_time, motif_wm_hints;
  Atom clipboard, targets, text, incr, timestamp, qs_selection;
  Atom xdnd_aware, xdnd_enter, xdnd_position, xdnd_status, xdnd_leave;
  Atom xdnd_drop, xdnd_finished, xdnd_selection, xdnd_type_list;
  Atom xdnd_action_copy, uri_list;
  Atom text_html, text_plain_utf8, net_wm_icon;
};

// A shared-memory image a window presents through.
struct X11ShmImage {
  XImage* image = nullptr;
  XShmSegmentInfo info{};
  bool pending = false;  // the server may still be reading it
};

struct X11WindowData {
  X11WindowKind kind = X11WindowKind::kForm;
  RECT bounds{};
  // The request that last showed, hid or iconified the window: news of its
  // map state from before it is stale.
  unsigned long state_request = 0;
  bool accept_files = false;
  XIC xic = nullptr;
  std::array<X11ShmImage, 2> shm;
};

// A drag from another program over one of our windows.
struct X11DropState {
  Window source = 0;
  Window target = 0;
  bool has_uri_list = false;
  bool accepted = false;
  bool converting = false;  // dropped; waiting for the data
  POINT pt{};
  int version = 0;
};

struct X11Display::Impl {
  X11Display* owner = nullptr;
  Display* dpy = nullptr;
  int screen = 0;
  Window root = 0;
  Visual* visual = nullptr;
  int depth = 0;
  bool direct_pixels = false;  // the visual's pixels are our BGRX words
  GC gc = nullptr;
  bool shm_available = false;  // MIT-SHM works with this server
  long shm_min_area = 0;
  int shm_completion = -1;  // event type of ShmCompletion
  bool shape = false;
  unsigned numlock_mask = 0;
  X11Atoms atoms{};
  Window utility = 0;  // unmapped: owns selections, receives conversions
  int wake_fd = -1;
  XIM xim = nullptr;
  Time last_time = CurrentTime;
  std::unordered_map<Window, X11WindowData> windows;
  std::array<Cursor, 16> cursors{};
  std::deque<X11Event> queue;
  // Per virtual key: 0x80 down, 0x01 toggled.
  std::array<std::uint8_t, 256> keys{};
  std::array<std::uint16_t, 256> pressed_vk{};  // per X key code
  // Clipboard.
  bool owns_clipboard = false;
  X11ClipboardOffer clipboard_offer;
  X11DropState drop;

  X11WindowData* Find(Window w);
  // Sends a 32-bit client message about `about` to `to`: to the window
  // manager (through the root window) when `to` is the root, else to the
  // client that made `to`.
  void SendClientMessage(Window to, Window about, Atom type,
                         std::array<long, 5> data);
  // Whether a window manager that follows the extended hints runs.
  bool HasWindowManager();
  // Marks the next request as the one that sets the window's map state.
  void NoteStateRequest(Window w);
  // Reports a form the window manager keeps as an icon now (its WM_STATE
  // says IconicState) as kIconified, or, unless `unmapped`, one in
  // NormalState as kMapped.
  void ReportWindowState(Window w, const X11WindowData& data, bool unmapped);
  // Where the pointer is (screen coordinates) and the modifier state.
  POINT QueryPointer(unsigned* mask = nullptr) const;
  void Push(X11Event event) { queue.push_back(std::move(event)); }
  // Reads every event the connection has and translates it.
  void Pump();
  void Handle(XEvent& ev);
  void SetKeyDown(std::uint8_t vk, bool down);

  // Shared-memory images of a window: one the server is not reading, big
  // enough for `width` x `height`, or null when shared memory fails.
  X11ShmImage* TakeShmImage(X11WindowData& data, int width, int height);
  bool AttachShmImage(X11ShmImage& shm, int width, int height);
  void FreeShmImages(X11WindowData& data);
  // Marks the images whose completion events have come as free.
  void TakeShmCompletions();
  void ShmDone(const XEvent& ev);

  // X11Keys.cpp
  void InitKeys();
  void OpenInputMethod();
  void CreateInputContext(Window w, X11WindowData& data);
  void HandleKey(XKeyEvent& ev, bool press);
  void UpdateLockState(unsigned state);
  std::uint32_t StateBits(unsigned state) const;

  // X11Selection.cpp
  void HandleSelectionRequest(const XSelectionRequestEvent& req);
  void HandleSelectionClear(const XSelectionClearEvent& ev);
  void HandleClientMessage(const XClientMessageEvent& ev);
  void HandleDropData(const XSelectionEvent& ev);
  void SendDndFinished(bool success);
  // Waits for an event on the utility window matching `pred`, serving
  // selection requests meanwhile; false after the deadline.
  bool WaitUtilityEvent(const std::function<bool(const XEvent&)>& pred,
                        XEvent& out,
                        std::chrono::steady_clock::time_point deadline);
  std::optional<std::string> ReadSelection(
      Atom selection, Atom target,
      std::chrono::steady_clock::time_point deadline, Atom* type_out);
  // Reads a whole property (and deletes it); nullopt when absent.
  std::optional<std::string> ReadProperty(Window w, Atom property,
                                          Atom* type_out, bool remove);
};

// Records X protocol errors instead of ending the process (the default), so
// a stale window of another client cannot bring the program down.
void InstallX11ErrorHandler();
// The code of the last error since the previous call (0 = none).
int TakeX11Error();

}  // namespace qs
