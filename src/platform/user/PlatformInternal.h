// The window system's own state, shared by the source files of
// platform/user and by nothing else (the public face is Platform.h): the
// window records behind HWND values, classes, atoms and procedure handles,
// the threads' message queues and hooks, the input state, window DCs and the
// screen, and the tables of dialogs, menus, the clipboard and dropped files.
// `user_internal::P()` is the current Platform's `WindowSystem`.
#pragma once

#include <pixman.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/core/Sync.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/Backend.h"
#include "platform/user/Platform.h"
#include "platform/user/WinUser.h"

namespace qs {

// A pixman region with value semantics (the window system's own regions:
// update, visible and window regions).
class Rgn {
 public:
  Rgn() { pixman_region32_init(&r_); }
  explicit Rgn(const RECT& rc);
  Rgn(const Rgn& o) {
    pixman_region32_init(&r_);
    pixman_region32_copy(&r_, &o.r_);
  }
  Rgn& operator=(const Rgn& o) {
    if (this != &o) pixman_region32_copy(&r_, &o.r_);
    return *this;
  }
  ~Rgn() { pixman_region32_fini(&r_); }

  pixman_region32_t* get() { return &r_; }
  const pixman_region32_t* get() const { return &r_; }
  bool Empty() const {
    return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&r_));
  }
  RECT Box() const;
  void Clear() { pixman_region32_clear(&r_); }
  void Set(const RECT& rc);
  void Union(const Rgn& o) { pixman_region32_union(&r_, &r_, &o.r_); }
  void Union(const RECT& rc);
  void Intersect(const Rgn& o) { pixman_region32_intersect(&r_, &r_, &o.r_); }
  void Intersect(const RECT& rc);
  void Subtract(const Rgn& o) { pixman_region32_subtract(&r_, &r_, &o.r_); }
  void Subtract(const RECT& rc);
  void Offset(int dx, int dy) { pixman_region32_translate(&r_, dx, dy); }
  bool Contains(POINT pt) const;
  bool Intersects(const RECT& rc) const;
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int Kind() const;

 private:
  pixman_region32_t r_;
};

// A window procedure as stored in classes and windows: a plain function of
// the given kind, or a handle value of the platform's procedure table.
struct ProcRef {
  WNDPROC fn = nullptr;
  bool unicode = true;
};

struct WndClass {
  std::u16string name;
  ATOM atom = 0;
  UINT style = 0;
  ProcRef proc;
  int cls_extra = 0;
  int wnd_extra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON icon_small = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::u16string menu_name;
  std::vector<uint8_t> extra;
  int windows = 0;
  HDC class_dc = nullptr;  // CS_CLASSDC: the one DC its windows share
};

struct ScrollState {
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
  int track_pos = 0;
  bool tracking = false;
  UINT disabled = ESB_ENABLE_BOTH;
  bool set = false;
  // Part pressed while tracking (for drawing), 0 = none.
  int pressed = 0;
};

struct ThreadQueue;
struct DialogInfo;     // the dialog manager's state of one dialog (Dialog.cpp)
struct SubclassChain;  // the window's subclass chain (WindowSubclass.cpp)

struct Window {
  HWND hwnd = nullptr;
  ThreadQueue* queue = nullptr;
  std::shared_ptr<WndClass> cls;
  DWORD style = 0;
  DWORD ex_style = 0;
  Window* parent = nullptr;  // the desktop for top-level windows
  Window* owner = nullptr;
  std::deque<Window*> children;  // z-order, top first
  RECT rect;                     // window rectangle, parent client coords
  RECT client;                   // client rectangle, parent client coords
  RECT normal_rect;              // restored rectangle while maximised
  std::u16string text;
  LONG_PTR id = 0;
  LONG_PTR user_data = 0;
  HINSTANCE instance = nullptr;
  ProcRef proc;
  // Characters on their way between kinds: the UTF-8 bytes of a character
  // sent to a Unicode procedure byte by byte, and a high surrogate sent to
  // an ANSI one (TextMessages.cpp).
  std::string char_bytes;
  char16_t char_high = 0;
  std::vector<uint8_t> extra;
  std::vector<std::pair<ATOM, HANDLE>> props;
  std::optional<Rgn> window_rgn;  // window coordinates
  // Painting state. The update region is in window coordinates.
  Rgn update;
  bool erase = false;
  bool ncpaint = false;
  bool internal_paint = false;
  bool redraw_off = false;
  bool nc_active = false;
  // Activation of this window is under way: a hook or handler that
  // activates it again meanwhile (a button pressed during HCBT_ACTIVATE
  // takes the focus) must not start it over.
  bool activating = false;
  bool destroying = false;
  bool created = false;
  ScrollState sb[2];
  HICON icon_small = nullptr;
  HICON icon_big = nullptr;
  // Top-level windows: the menu bar and the window's own system menu.
  HMENU menu = nullptr;
  HMENU system_menu = nullptr;
  std::shared_ptr<Surface> surface;  // top-level windows only
  HDC own_dc = nullptr;              // CS_OWNDC
  std::shared_ptr<SubclassChain> subclasses;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT interval = 0;
  TIMERPROC proc = nullptr;
  uint64_t due = 0;
};

struct Hook {
  HHOOK handle = nullptr;
  int type = 0;
  HOOKPROC proc = nullptr;
  bool dead = false;
};

struct SentMessage {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wp = 0;
  LPARAM lp = 0;
  bool unicode = true;
  LRESULT result = 0;
  bool done = false;
  ThreadQueue* sender = nullptr;
};

struct Caret {
  HWND hwnd = nullptr;
  int width = 0;
  int height = 0;
  POINT pos;
  int hide_count = 1;
  bool drawn = false;
  UINT_PTR timer = 0;  // the blink timer (a thread timer)
};

inline constexpr int kHookTypes = 16;  // indexed by type + 1

struct ThreadQueue {
  DWORD thread_id = 0;
  std::thread::id std_id;
  std::deque<MSG> posted;
  // The bytes still to come of a character an ANSI retrieval began
  // (GetMessageA and PeekMessageA give UTF-8 bytes).
  std::deque<MSG> ansi_bytes;
  std::deque<SentMessage*> sent_in;
  std::condition_variable cv;
  bool quit = false;
  int quit_code = 0;
  std::vector<Timer> timers;
  std::array<std::vector<std::unique_ptr<Hook>>, kHookTypes> hooks;
  int hook_depth = 0;
  int send_depth = 0;
  MSG current;  // the message being handled (time, point)
  Caret caret;
  UINT_PTR next_timer_id = 0x7FFF0000;
  int paint_windows = 0;  // windows of this thread with a pending paint
  // The key state as of the last input message taken from this queue
  // (GetKeyState); the live state is InputState::keys.
  std::array<BYTE, 256> key_state{};
  bool ui_thread = false;  // the thread that made the Platform (takes input)
  // The thread has exited: nothing sent or posted to its windows is ever
  // handled, so sends return 0 at once and posts fail.
  bool ended = false;
  // Serves sent messages inside the thread's waits on kernel objects.
  std::shared_ptr<TWaitHook> wait_hook;
};

using KeyStateSnapshot = std::shared_ptr<const std::array<BYTE, 256>>;

struct InputState {
  BYTE keys[256] = {};  // live (GetAsyncKeyState)
  // Each input message carries a serial in MSG::lPrivate: the key state it
  // was made under is found here when it is taken from the queue, and the
  // characters it types in key_texts. Guarded by WindowSystem::mu.
  DWORD next_input = 1;
  std::map<DWORD, KeyStateSnapshot> key_snapshots;
  KeyStateSnapshot last_snapshot;
  POINT cursor;
  HWND capture = nullptr;
  HWND focus = nullptr;
  HWND active = nullptr;
  HCURSOR cursor_shape = nullptr;
  int cursor_show = 0;
  // Double-click detection.
  UINT last_down_msg = 0;
  HWND last_down_hwnd = nullptr;
  uint64_t last_down_time = 0;
  POINT last_down_pt;
  bool last_was_dblclk = false;
  // TrackMouseEvent.
  HWND leave_hwnd = nullptr;
  bool leave_nonclient = false;
  // Alt pressed alone (SC_KEYMENU on release).
  bool alt_alone = false;
  // The focus when another program took the activation; it gets the focus
  // back when its top-level window is activated again.
  HWND app_focus = nullptr;
  // The characters each key message types, by serial (WM_CHAR after
  // TranslateMessage). Guarded by WindowSystem::mu.
  std::map<DWORD, std::u16string> key_texts;
  // While a wheel message taken from the queue is handled: the window it
  // was posted to (the one under the pointer), and whether it has gone on
  // to the focus because no window from there up took it.
  HWND wheel_pointer = nullptr;
  bool wheel_to_focus = false;
};

struct MenuTable;       // MenuInternal.h
struct ClipboardState;  // Clipboard.cpp

// The window records behind HWND values. A handle is an index into the
// table in its low bits and the slot's generation in its high bits, so a
// handle whose window went finds nothing, even after the slot is reused.
class WindowTable {
 public:
  WindowTable();
  // Null for a stale or made-up handle.
  Window* Get(HWND hwnd) const {
    const uintptr_t v = reinterpret_cast<uintptr_t>(hwnd);
    const uint32_t index = uint32_t(v & kIndexMask);
    if (index == 0 || index >= windows_.size() ||
        (v >> kIndexBits) > kGenerationMask) {
      return nullptr;
    }
    if (generations_[index] != uint32_t(v >> kIndexBits)) return nullptr;
    return windows_[index].get();
  }
  // Takes `w` and hands out its handle (the caller holds the lock).
  HWND Add(Window* w);
  // The window of `hwnd` leaves the table; its handle is stale at once.
  std::unique_ptr<Window> Remove(HWND hwnd);
  // Whether a window still in the table belongs to `q`.
  bool AnyOfQueue(const ThreadQueue* q) const;
  // Frees every window record (the Platform's end).
  void Clear();

 private:
  static constexpr int kIndexBits = 20;
  static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
  static constexpr uint32_t kGenerationMask = 0x7FF;

  std::vector<std::unique_ptr<Window>> windows_;
  std::vector<uint32_t> generations_;
  std::vector<uint32_t> free_indices_;
};

// What is registered by name or handed out as a number: window classes,
// atoms, registered messages, and the procedure handles that
// GetWindowLongPtr(GWLP_WNDPROC) gives for procedures of the other kind or
// bound to an object.
struct Registry {
  std::map<std::u16string, std::shared_ptr<WndClass>> classes;  // folded names
  std::map<std::u16string, ATOM> atoms;                         // folded names
  std::map<ATOM, std::pair<std::u16string, int>> atom_names;
  ATOM next_atom = 0xC000;
  std::map<std::u16string, UINT> registered_messages;
  UINT next_message = 0xC000;
  struct ProcEntry {
    WNDPROC fn = nullptr;
    // Shared with the calls running it, so that freeing it meanwhile is safe.
    std::shared_ptr<const BoundWndProc> bound;
    bool unicode = true;
    bool live = false;
    uint16_t generation = 0;  // counts the entry's reuses (WindowProc.cpp)
  };
  std::vector<ProcEntry> procs{1};  // index 0 is no procedure
  std::vector<uint32_t> free_procs;
};

// Shared with the threads that have a queue here, which call
// EndThreadQueue through it when they end; cleared when the Platform goes.
struct ThreadExitLink {
  std::mutex mu;
  Platform* platform = nullptr;
};

// The threads that use the window system: their queues and hooks.
struct ThreadTable {
  std::unordered_map<std::thread::id, std::unique_ptr<ThreadQueue>> queues;
  // Queues of ended threads that windows or hooks still refer to.
  std::vector<std::unique_ptr<ThreadQueue>> ended_queues;
  std::map<HHOOK, Hook*> hooks_by_handle;
  uintptr_t next_hook = 0x10;
  std::shared_ptr<ThreadExitLink> exit_link;
};

// Window DCs and the screen: what the DCs handed out for windows are, and
// the screen DC's surfaces.
struct DcTable {
  std::map<HDC, HWND> window_dcs;  // the screen DC maps to null
  // What a window DC is beyond its window: the DC kinds and the region
  // GetDCEx was handed with DCX_INTERSECTRGN or DCX_EXCLUDERGN, which the DC
  // owns (deleted at ReleaseDC of a cache DC, when replaced for an own or
  // class DC). Released cache DCs wait in free_dcs for the next GetDCEx.
  struct WindowDcInfo {
    enum class Kind { kCache, kOwn, kClass } kind = Kind::kCache;
    HRGN region = nullptr;
  };
  std::map<HDC, WindowDcInfo> dc_info;
  std::vector<HDC> free_dcs;
  std::shared_ptr<Surface> screen_surface;  // what the screen DC draws on
  std::shared_ptr<Surface> screen_overlay;  // pixels drawn above the windows
  Rgn overlay_mask;                         // where the overlay has pixels
};

// Files dropped from other programs, by HDROP value, until DragFinish
// (DropFiles.cpp). They go with the Platform, so a drop a test never
// finished is not seen by the next one.
struct DroppedFiles {
  std::vector<std::string> names;  // UTF-8, as the other program gave them
  POINT pt{};                      // client coordinates of the target
  bool in_client = false;
};

// The state of one Platform's window system. It answers its display
// backend as the backend's host.
struct WindowSystem final : BackendHost {
  explicit WindowSystem(Platform& platform);
  ~WindowSystem();
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;

  Platform& platform;
  Backend& backend() { return platform.backend(); }
  Gdi& gdi() { return platform.gdi(); }
  uint64_t serial() const { return platform.serial(); }
  HINSTANCE ProgramInstance() const { return platform.ProgramInstance(); }
  HINSTANCE SystemInstance() const { return platform.SystemInstance(); }

  Window* Get(HWND hwnd) const { return windows.Get(hwnd); }
  Window* desktop() { return desktop_window; }
  ThreadQueue* CurrentQueue();
  ThreadQueue* QueueOf(DWORD thread_id);
  HWND NewHandle(Window* w);
  void FreeHandle(HWND hwnd);
  void EndThreadQueue();

  // BackendHost.
  int ProcessPendingMessages() override;
  std::shared_ptr<Surface> WindowSurface(HWND hwnd) override;
  std::shared_ptr<Surface> ComposeScreen() override;
  void WindowIcons(HWND hwnd, HICON* big, HICON* small) override;
  uint64_t NextTimerDue() override;

  std::mutex mu;  // guards the handle table and the queues' shared parts
  WindowTable windows;
  Window* desktop_window = nullptr;
  Registry registry;
  ThreadTable threads;
  InputState input;  // guarded by `mu` where it says so
  // Deferred window positions: the open DeferWindowPos batches.
  std::map<HDWP, std::vector<WINDOWPOS>> defers;
  uintptr_t next_defer = 0x1000;
  HWND locked_window = nullptr;  // LockWindowUpdate
  DcTable dcs;
  // Dropped files by HDROP value; guarded by `mu`.
  std::map<uintptr_t, DroppedFiles> drops;
  int beeps = 0;
  // Windows the dialog manager keeps state for (dialogs and windows whose
  // procedure passes messages to DefDlgProc).
  std::map<HWND, std::shared_ptr<DialogInfo>> dialogs;
  // Menus and the menu loop's state (Menu.cpp).
  std::unique_ptr<MenuTable, void (*)(MenuTable*)> menus{nullptr, nullptr};
  // The clipboard (Clipboard.cpp), made when first used.
  std::shared_ptr<ClipboardState> clipboard;
};

// ---- helpers shared by the window system's source files
namespace user_internal {

// The current Platform's window system.
inline WindowSystem& P() { return *Platform::Current()->ws_; }
// The same, or null while no Platform exists.
inline WindowSystem* CurrentWindowSystem() {
  Platform* p = Platform::Current();
  return p ? &P() : nullptr;
}

// Folds ASCII letters to upper case (class names, atoms).
std::u16string Fold(std::u16string_view s);
std::u16string NameFromW(LPCWSTR s);  // "#n" for integer atoms
std::u16string NameFromA(LPCSTR s);
bool IsIntAtom(const void* p);

RECT WindowRectScreen(const Window* w);
RECT ClientRectScreen(const Window* w);
POINT ClientOrigin(const Window* w);  // screen coordinates
Window* TopLevelOf(Window* w);
bool IsTopLevel(const Window* w);
bool IsVisibleChain(const Window* w);
bool IsDescendant(const Window* ancestor, const Window* w);

// Window procedures (WindowProc.cpp). The value of a procedure as a caller
// of the given kind sees it (a handle for a plain procedure of the other
// kind), the procedure a value stands for, and its kind.
LONG_PTR ProcValue(ProcRef ref, bool unicode);
ProcRef ProcFromValue(LONG_PTR v, bool unicode);
bool ProcUnicode(ProcRef proc);
// Copies the fields before the strings of one CREATESTRUCT kind to the other.
template <typename To, typename From>
void CopyCreateHead(To* to, const From& from) {
  to->lpCreateParams = from.lpCreateParams;
  to->hInstance = from.hInstance;
  to->hMenu = from.hMenu;
  to->hwndParent = from.hwndParent;
  to->cy = from.cy;
  to->cx = from.cx;
  to->y = from.y;
  to->x = from.x;
  to->style = from.style;
}
// Calls a procedure as it is (a freed handle answers 0).
LRESULT CallRaw(ProcRef proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Gives the display the shape of a top-level window: its window region, or
// none (Geometry.cpp).
void ShowDisplayShape(Window* w);
// Frees the window's subclass chain once it has heard WM_NCDESTROY
// (WindowSubclass.cpp).
void EndSubclassChain(Window* w);
// Calls a window procedure with the message in the caller's kind, converting
// text-carrying messages when the procedure is of the other kind.
LRESULT CallProc(ProcRef proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                 bool caller_unicode);
// The conversion itself, for a procedure of the other kind than the caller
// (TextMessages.cpp).
LRESULT CallConverting(ProcRef proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                       bool caller_unicode);
// Sends on the window's own thread (hooks included), or across threads.
LRESULT Send(Window* w, UINT msg, WPARAM wp, LPARAM lp, bool unicode = true);
LRESULT Send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode = true);
bool Post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, const MSG* like = nullptr);
// The hook that lets the waits of `q`'s thread serve messages sent to it.
std::shared_ptr<TWaitHook> MakeQueueWaitHook(ThreadQueue* q);
LRESULT CallHooks(int type, int code, WPARAM wp, LPARAM lp);
bool HasHooks(int type);

// Window positions and sizes are kept to what messages carry (16-bit
// halves): sizes 0..32767, positions -32768..32767, so rectangles never
// overflow and surfaces stay of a size that can be made.
inline int ClampWindowSize(int v) { return v < 0 ? 0 : v > 32767 ? 32767 : v; }
inline int ClampWindowPos(int v) {
  return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

// Window management.
bool SetWindowPosImpl(Window* w, HWND after, int x, int y, int cx, int cy,
                      UINT flags);
void Activate(Window* top, bool by_mouse);
// WM_ACTIVATEAPP to every top-level window of the thread of `q`.
void SendActivateApp(ThreadQueue* q, bool active);
// Another program took the activation: the active window and the focus are
// told, and every top-level window of the active window's thread hears
// WM_ACTIVATEAPP. The focus is kept for when the program comes back.
void DeactivateApp();
// The display gave the focus to the top-level window `top` (returning from
// another program, or a move between our own windows made outside).
void DisplayFocusIn(Window* top);
// The active window `going` is hidden or minimised: activation passes on
// as NextToActivate says, or the program ends up without an active window.
void PassActivationOn(Window* going);
// Where activation goes when the active window `going` is hidden or
// destroyed: its owner, else the topmost visible, enabled top-level window
// that takes activation (never a tool window or a no-activate window).
Window* NextToActivate(Window* going, Window* owner);
void FocusImpl(Window* w);
void DestroyWindowImpl(Window* w);
void KillWindowTimers(Window* w);
// Recomputes the client rectangle with WM_NCCALCSIZE (lppos filled).
void RecalcClient(Window* w, WINDOWPOS* pos);
// The classic maximised size and position and tracking limits.
void FillMinMax(Window* w, MINMAXINFO* mmi);

// Input: turns one backend event into messages.
void ProcessInputEvent(const InputEvent& ev);
// An input message was taken from `q`'s queue: the thread's key state
// becomes the one the message was made under.
void TakeInputKeyState(ThreadQueue* q, const MSG& msg);
LRESULT HitTest(Window* w, POINT screen);
Window* WindowAtPoint(POINT screen, LRESULT* hit);
// The default handling of WM_MOUSEWHEEL: a child passes it to its parent; a
// top-level window that got it from under the pointer hands it to the
// focus, when the focus is not one of the windows that had it already.
LRESULT PassWheelOn(Window* w, WPARAM wp, LPARAM lp, bool unicode);

// Painting.
void Invalidate(Window* w, const Rgn& rgn_window_coords, UINT flags);
bool NeedsPaint(const Window* w);
Window* FindPaintWindow(ThreadQueue* q, HWND filter);
void PaintNow(Window* w, bool children);
void EnsureSurface(Window* top);
void Present(Window* top);
void PresentAll();
// Visible region of a window in its top-level surface coordinates.
Rgn VisibleRegion(Window* w, bool client, bool clip_children,
                  bool clip_siblings);
POINT SurfaceOffset(const Window* w, bool client);
// A DC of the window clipped to its visible region (and `clip`, client or
// window coordinates): its own or class DC for a client DC of such a class
// unless DCX_CACHE is asked, else a cache DC. `region` (a handle the DC
// takes over) replaces the region an own or class DC held.
HDC MakeWindowDc(Window* w, bool client, DWORD flags, const Rgn* clip,
                 HRGN region = nullptr);
// The window goes: its cache DCs return to the cache, its own DC is deleted
// and a class DC it held forgets it.
void ReleaseWindowDcs(Window* w);
// The class goes: its class DC is deleted.
void DeleteClassDc(WndClass& c);

// Non-client area (NonClient.cpp) and window scroll bars
// (WindowScrollBars.cpp).
LRESULT DefNcCalcSize(Window* w, bool calc_valid, RECT* rects);
LRESULT DefNcHitTest(Window* w, POINT screen);
void PaintFrame(Window* w, HDC dc, bool active);
bool ScrollBarRect(Window* w, int bar, RECT* out);  // window coordinates
void PaintScrollBars(Window* w, HDC dc);
void TrackScrollBar(Window* w, int bar, POINT screen);
void MoveSizeLoop(Window* w, WPARAM cmd, POINT screen);
bool WaitForInput(uint64_t deadline);
void RedrawFrame(Window* w);
// A window's two scroll bars get their information together, each with the
// range 0 to 100, the first time either is set up.
void EnsureScrollInfo(Window* w);
// The default window procedure's handlers of the non-client messages.
LRESULT OnNcPaint(Window* w, HRGN rgn);
LRESULT OnNcActivate(Window* w, bool active);
LRESULT OnNcLButtonDown(Window* w, LRESULT hit, LPARAM lp);
LRESULT OnNcLButtonDblClk(Window* w, LRESULT hit, LPARAM lp);
LRESULT OnSysCommand(Window* w, WPARAM wp, LPARAM lp);

// Sends WM_CANCELMODE to the active window, as a dialog, message box or menu
// appears (its default releases the capture).
void CancelModeOfActiveWindow();
// Registers the "#32770" dialog class (the Platform does, once).
void RegisterDialogClass();

// Menus.
// Registers "#32768" and makes the menu table (Platform's constructor).
void InitMenus(WindowSystem& p);
// The window's menu bar and system menu go with it.
void DestroyWindowMenus(Window* w);
// Where the classic frame puts the menu bar (window coordinates); false for
// a window without one.
bool MenuBarRect(Window* w, RECT* out);
// Height of the window's menu bar laid out at the given width (0: none).
int MenuBarHeight(Window* w, int width);
void PaintMenuBar(Window* w, HDC dc);
// Default WM_SYSCOMMAND for SC_MOUSEMENU and SC_KEYMENU, and the system menu
// at a screen point (caption right-click).
void MouseMenu(Window* w, WPARAM hit, POINT screen);
void KeyMenu(Window* w, WPARAM ch);
void TrackSystemMenu(Window* w, POINT screen, bool keyboard);
// A key release whose press ended a menu loop is not taken as a new menu
// key.
bool MenuSwallowsKeyUp(WPARAM vk);

}  // namespace user_internal
}  // namespace qs
