// Input: hit testing, mouse and key messages made from backend events,
// capture, double clicks, cursor, key state and mouse-leave tracking.
#include <algorithm>
#include <cstdlib>

#include "platform/user/PlatformInternal.h"

namespace qs {

using namespace user_internal;

namespace {

// Tests the bounding rectangle first, then the region, which is held relative to the window's top
// left corner. For a window at (100,50), the screen point (110,70) is looked up in the region as
// (10,20). A window without a region counts as its whole rectangle.
bool InWindowShape(const Window* w, POINT screen) {
  RECT r = WindowRectScreen(w);
  if (!PtInRect(&r, screen)) return false;
  if (w->window_rgn) {
    return w->window_rgn->Contains(POINT{screen.x - r.left, screen.y - r.top});
  }
  return true;
}

// The deepest visible window under the point among `parent`'s children, or
// `parent` itself. Disabled children give the point to their parent;
// transparent ones and those in `skip` let it through to what lies beneath.
Window* DeepestAt(Window* parent, POINT screen,
                  const std::vector<Window*>& skip) {
  // The first child that matches ends the search, so the order of `children` decides which of two
  // overlapping siblings gets the point.
  for (Window* c : parent->children) {
    if (!(c->style & WS_VISIBLE)) continue;
    if (std::find(skip.begin(), skip.end(), c) != skip.end()) continue;
    if (!InWindowShape(c, screen)) continue;
    // A disabled top-level window is returned itself, because WindowAtPoint has to see it to
    // report HTERROR. A disabled child ends the search too, so siblings beneath it are not tried.
    if (c->style & WS_DISABLED) {
      return IsTopLevel(c) ? c : parent;
    }
    if ((c->ex_style & WS_EX_TRANSPARENT) && !IsTopLevel(c)) continue;
    RECT cr = ClientRectScreen(c);
    // Only a point in the client area can belong to a grandchild. One on the border or caption
    // stops at `c`.
    if (PtInRect(&cr, screen)) return DeepestAt(c, screen, skip);
    return c;
  }
  return parent;
}

}  // namespace

namespace user_internal {

// WORD keeps the low 16 bits, so a negative coordinate travels as two's complement: -5 is packed
// as 0xFFFB, and the receiver has to sign-extend it.
LRESULT HitTest(Window* w, POINT screen) {
  return Send(w, WM_NCHITTEST, 0, MAKELPARAM(WORD(screen.x), WORD(screen.y)));
}

// Each HTTRANSPARENT answer puts the window in `skip` and restarts the search from the desktop, so
// the next window beneath is asked. The guard ends this after 64 windows. A null result means
// there is no target, and callers must check it before they use `hit`.
Window* WindowAtPoint(POINT screen, LRESULT* hit) {
  WindowSystem& p = P();
  std::vector<Window*> skip;
  for (int guard = 0; guard < 64; ++guard) {
    Window* w = DeepestAt(p.desktop(), screen, skip);
    if (w == p.desktop()) {
      *hit = HTNOWHERE;
      return nullptr;
    }
    if (w->style & WS_DISABLED) {
      // A disabled top-level window: the click is an error.
      *hit = HTERROR;
      return w;
    }
    // The handle is kept because the WM_NCHITTEST handler may destroy the window. After the send,
    // `w` may be used only if the handle still resolves.
    HWND h = w->hwnd;
    LRESULT r = HitTest(w, screen);
    if (!p.Get(h)) return nullptr;
    if (r == HTTRANSPARENT) {
      skip.push_back(w);
      continue;
    }
    *hit = r;
    return w;
  }
  *hit = HTNOWHERE;
  return nullptr;
}

// The wheel climbs from the pointer's window through its parents, then gets one more climb
// starting at the focus; `wheel_to_focus` marks that second climb. With the pointer over child C
// of T and the focus in sibling E, the order is C, T, E. It stops there, since E's parent T also
// lies above C.
LRESULT PassWheelOn(Window* w, WPARAM wp, LPARAM lp, bool unicode) {
  WindowSystem& p = P();
  InputState& in = p.input;
  Window* pointer = p.Get(in.wheel_pointer);
  if ((w->style & WS_CHILD) && w->parent) {
    // On the way up from the focus, the windows above the pointer's had
    // their turn already.
    if (in.wheel_to_focus && pointer && IsDescendant(w->parent, pointer))
      return 0;
    return Send(w->parent, WM_MOUSEWHEEL, wp, lp, unicode);
  }
  Window* focus = p.Get(in.focus);
  // At the top of the chain nothing is left to ask if the second climb is already running, or if
  // the focus lies above the pointer's window and so was asked on the first.
  if (in.wheel_to_focus || !pointer || !focus || IsDescendant(focus, pointer))
    return 0;
  // The send is synchronous, so nested calls of this function see the flag. It must be cleared
  // afterwards, or later wheel messages would never be offered to the focus.
  in.wheel_to_focus = true;
  const LRESULT r = Send(focus, WM_MOUSEWHEEL, wp, lp, unicode);
  in.wheel_to_focus = false;
  return r;
}

}  // namespace user_internal

HWND WindowFromPoint(POINT pt) {
  LRESULT hit;
  Window* w = WindowAtPoint(pt, &hit);
  return w ? w->hwnd : nullptr;
}

// `pt` is in the parent's client coordinates. Only direct children are looked at, without
// recursion and without WM_NCHITTEST. A point outside the client area gives null, and one that
// hits no child gives the parent itself.
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags) {
  WindowSystem& p = P();
  Window* w = p.Get(parent);
  if (!w) return nullptr;
  RECT cr{0, 0, w->client.right - w->client.left,
          w->client.bottom - w->client.top};
  if (!PtInRect(&cr, pt)) return nullptr;
  POINT screen = pt;
  ClientToScreen(parent, &screen);
  for (Window* c : w->children) {
    if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (c->ex_style & WS_EX_TRANSPARENT))
      continue;
    if (InWindowShape(c, screen)) return c->hwnd;
  }
  return parent;
}

// CWP_ALL sets no skip flag, so hidden, disabled and transparent children are found as well.
HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  return ChildWindowFromPointEx(parent, pt, CWP_ALL);
}

// ---------------------------------------------------------------- events

namespace {

// Reads the live key table. MouseEvent enters the event's own button there first, so a left press
// carries MK_LBUTTON and its release does not.
WPARAM KeyFlags() {
  WindowSystem& p = P();
  WPARAM f = 0;
  if (p.input.keys[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
  if (p.input.keys[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
  if (p.input.keys[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
  if (p.input.keys[VK_SHIFT] & 0x80) f |= MK_SHIFT;
  if (p.input.keys[VK_CONTROL] & 0x80) f |= MK_CONTROL;
  return f;
}

// Bit 7 means down and bit 0 is the toggle. From 0x00, a press gives 0x81, its release 0x01, the
// next press 0x80 and its release 0x00. Auto-repeat finds bit 7 already set and leaves the toggle
// alone.
void SetKey(int vk, bool down) {
  WindowSystem& p = P();
  BYTE& k = p.input.keys[vk & 0xFF];
  if (down) {
    if (!(k & 0x80)) k ^= 1;  // toggle on each press
    k |= 0x80;
  } else {
    k &= BYTE(~0x80);
  }
}

// Ends a mouse-leave tracking when the pointer left the tracked area.
void CheckLeave(Window* target, LRESULT hit) {
  WindowSystem& p = P();
  if (!p.input.leave_hwnd) return;
  // Client tracking holds only while the hit is HTCLIENT, and nonclient tracking only while it is
  // something else. Moving from the client area to the caption of the same window therefore counts
  // as leaving.
  bool inside = target && target->hwnd == p.input.leave_hwnd &&
                ((hit == HTCLIENT) != p.input.leave_nonclient);
  if (inside) return;
  HWND h = p.input.leave_hwnd;
  bool nc = p.input.leave_nonclient;
  // Tracking is one-shot: it is cleared with the leave message, and the window must call
  // TrackMouseEvent again for another.
  p.input.leave_hwnd = nullptr;
  Post(h, nc ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
}

// Gives an input message its serial and records the key state it is made
// under, so that GetKeyState answers as of the message being handled even
// when later input has already been turned into messages.
DWORD StampInput(std::u16string_view text = {}) {
  WindowSystem& p = P();
  std::lock_guard<std::mutex> lock(p.mu);
  InputState& in = p.input;
  DWORD serial = in.next_input++;
  // Zero is kept free when the counter wraps, because TakeInputKeyState reads a zero `lPrivate` as
  // a message without a serial.
  if (in.next_input == 0) in.next_input = 1;
  // A new snapshot is made only when the keys differ from the last one, so a run of mouse moves
  // shares a single array.
  if (!in.last_snapshot || !std::equal(in.last_snapshot->begin(),
                                       in.last_snapshot->end(), in.keys)) {
    auto snap = std::make_shared<std::array<BYTE, 256>>();
    std::copy_n(in.keys, 256, snap->begin());
    in.last_snapshot = std::move(snap);
  }
  in.key_snapshots[serial] = in.last_snapshot;
  if (!text.empty()) p.input.key_texts[serial] = std::u16string(text);
  // Keep the tables small when nobody takes the messages.
  constexpr size_t kKeep = 512;
  // A message whose entry has been dropped leaves the queue's key state as it was, since
  // TakeInputKeyState then finds nothing to copy.
  while (in.key_snapshots.size() > kKeep) {
    in.key_snapshots.erase(in.key_snapshots.begin());
  }
  while (p.input.key_texts.size() > kKeep)
    p.input.key_texts.erase(p.input.key_texts.begin());
  return serial;
}

// Shows a mouse message to the WH_MOUSE hooks, which may discard it, and
// posts it with the event's time and point.
void PostMouse(const InputEvent& ev, HWND h, LRESULT hit, UINT msg, WPARAM wp,
               LPARAM lp) {
  // The hook runs before the message gets its serial, so a discarded message uses none. The button
  // state and cursor position set by the caller stay changed even then.
  if (HasHooks(WH_MOUSE)) {
    MOUSEHOOKSTRUCT mhs{ev.pt, h, UINT(hit), 0};
    if (CallHooks(WH_MOUSE, HC_ACTION, msg, LPARAM(&mhs))) return;
  }
  MSG like;
  like.time = DWORD(ev.time);
  like.pt = ev.pt;
  like.lPrivate = StampInput();
  Post(h, msg, wp, lp, &like);
}

// Cursor and button state are updated first, whatever becomes of the message. Then the target is
// chosen, asked about cursor and activation by synchronous sends, and finally posted to. Any of
// those sends may destroy the target, hence the repeated checks of `h`.
void MouseEvent(const InputEvent& ev) {
  WindowSystem& p = P();
  p.input.cursor = ev.pt;
  UINT base = 0;  // client message for the left button's kind
  bool down = ev.kind == InputEvent::Kind::kButtonDown;
  bool up = ev.kind == InputEvent::Kind::kButtonUp;
  static const int kVk[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
  static const UINT kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  // The button indexes the tables below, so values outside 0 to 2 are pulled to the nearest valid
  // one.
  int button = std::clamp(ev.button, 0, 2);
  if (down || up) SetKey(kVk[button], down);
  if (down) base = kDown[button];
  // For each button the up message is the down message plus 1 and the double click plus 2: 0x201,
  // 0x202 and 0x203 for the left one.
  if (up) base = kDown[button] + 1;
  if (ev.kind == InputEvent::Kind::kMouseMove) base = WM_MOUSEMOVE;

  Window* target = nullptr;
  // With a capture no hit test is made and this value stands. The capturing window then gets
  // client messages even for points outside it, with coordinates that may be negative.
  LRESULT hit = HTCLIENT;
  Window* cap = p.Get(p.input.capture);
  if (cap) {
    target = cap;
  } else {
    target = WindowAtPoint(ev.pt, &hit);
    if (!target) {
      CheckLeave(nullptr, HTNOWHERE);
      return;
    }
  }
  HWND h = target->hwnd;
  CheckLeave(target, hit);

  if (!cap) {
    // The cursor, asked from the window under the pointer.
    Send(target, WM_SETCURSOR, WPARAM(h), MAKELPARAM(WORD(hit), WORD(base)));
    if (!p.Get(h)) return;
    // A disabled top-level window gets WM_SETCURSOR with HTERROR, but no activation and no mouse
    // message.
    if (hit == HTERROR) return;
  }

  if (down && !cap) {
    Window* top = TopLevelOf(target);
    if (top && p.input.active != top->hwnd) {
      LRESULT ma = Send(target, WM_MOUSEACTIVATE, WPARAM(top->hwnd),
                        MAKELPARAM(WORD(hit), WORD(base)));
      if (!p.Get(h)) return;
      // An answer of 0 is taken as MA_ACTIVATE.
      if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT || ma == 0) {
        if (!(top->ex_style & WS_EX_NOACTIVATE)) Activate(top, true);
        if (!p.Get(h)) return;
      }
      // An eaten press returns before the click record below is written, so it cannot be the first
      // half of a double click.
      if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return;
    }
  }

  bool client = hit == HTCLIENT;
  UINT msg = base;
  if (down) {
    // Double clicks: same button, window and area within the time and
    // distance; client ones only for classes that ask for them.
    uint64_t dt = ev.time - p.input.last_down_time;
    int half_x = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
    int half_y = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    // `last_was_dblclk` keeps a third press from pairing with the second: four quick presses give
    // down, double, down, double. The distance is half the metric to each side, so a width of 4
    // allows 2 pixels left or right.
    bool dbl = !p.input.last_was_dblclk && p.input.last_down_msg == base &&
               p.input.last_down_hwnd == h && dt <= GetDoubleClickTime() &&
               std::abs(ev.pt.x - p.input.last_down_pt.x) <= half_x &&
               std::abs(ev.pt.y - p.input.last_down_pt.y) <= half_y &&
               (!client || (target->cls->style & CS_DBLCLKS));
    p.input.last_down_msg = base;
    p.input.last_down_hwnd = h;
    p.input.last_down_time = ev.time;
    p.input.last_down_pt = ev.pt;
    p.input.last_was_dblclk = dbl;
    if (dbl) msg = base + 2;
  }
  WPARAM wp;
  LPARAM lp;
  if (client) {
    POINT c = ev.pt;
    ScreenToClient(h, &c);
    wp = KeyFlags();
    lp = MAKELPARAM(WORD(c.x), WORD(c.y));
  } else {
    // Nonclient messages lie in the same order as the client ones, so a shift converts them:
    // WM_LBUTTONDOWN 0x201 becomes 0x201 - 0x200 + 0xA0 = 0xA1. They carry the hit code and screen
    // coordinates instead of key flags and client coordinates.
    msg = msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    wp = WPARAM(hit);
    lp = MAKELPARAM(WORD(ev.pt.x), WORD(ev.pt.y));
  }
  PostMouse(ev, h, hit, msg, wp, lp);
}

// The wheel scrolls what is under the pointer: the capture's window while
// there is one, else the window under the pointer unless a modal window
// disables it; the focus when there is no such window. Windows that do not
// scroll pass it on (PassWheelOn).
void WheelEvent(const InputEvent& ev) {
  WindowSystem& p = P();
  p.input.cursor = ev.pt;
  HWND h = p.input.capture;
  if (!h) {
    LRESULT hit = HTNOWHERE;
    Window* under = WindowAtPoint(ev.pt, &hit);
    if (under && hit != HTERROR && hit != HTNOWHERE) h = under->hwnd;
  }
  if (!h) h = p.input.focus ? p.input.focus : p.input.active;
  if (!h) return;
  // The wheel distance goes into the high word as a signed 16-bit value, so -120 is stored as
  // 0xFF88. Unlike other client mouse messages, this one carries screen coordinates.
  WPARAM wp = MAKEWPARAM(WORD(KeyFlags()), WORD(int16_t(ev.wheel)));
  LPARAM lp = MAKELPARAM(WORD(ev.pt.x), WORD(ev.pt.y));
  PostMouse(ev, h, HTCLIENT, WM_MOUSEWHEEL, wp, lp);
}

void KeyEvent(const InputEvent& ev) {
  WindowSystem& p = P();
  bool down = ev.kind == InputEvent::Kind::kKeyDown;
  int vk = ev.vk & 0xFF;
  // Must be read before SetKey changes the table. It tells auto-repeat from a first press, both
  // for `alt_alone` and for bit 30 of `lp`.
  bool was_down = p.input.keys[vk] & 0x80;
  SetKey(vk, down);
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) SetKey(VK_SHIFT, down);
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) SetKey(VK_CONTROL, down);
  if (vk == VK_LMENU || vk == VK_RMENU) SetKey(VK_MENU, down);
  bool alt = p.input.keys[VK_MENU] & 0x80;
  bool ctrl = p.input.keys[VK_CONTROL] & 0x80;
  if (vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU) {
    // Set by a fresh press of Alt and cleared by the press of any other key. Repeats of Alt and
    // key releases leave it as it is.
    if (down && !was_down) p.input.alt_alone = true;
  } else if (down) {
    p.input.alt_alone = false;
  }
  HWND h = p.input.focus;
  // Ctrl together with Alt makes an ordinary key message. The Alt keys are named here because on
  // their own release `alt` is already false, yet the message must still be WM_SYSKEYUP.
  bool sys = (alt && !ctrl) || vk == VK_F10 || vk == VK_MENU ||
             vk == VK_LMENU || vk == VK_RMENU;
  if (!h) {
    // Without a focus the active window gets system keys.
    h = p.input.active;
    sys = true;
  }
  if (!h) return;
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN)
                  : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // The low word is a repeat count of 1, bit 29 is Alt, bit 30 the previous state and bit 31 a
  // release. Without Alt, a first press gives 0x00000001, a repeat 0x40000001 and a release
  // 0xC0000001.
  LPARAM lp = 1;
  if (alt) lp |= LPARAM(1) << 29;
  if (down ? was_down : true) lp |= LPARAM(1) << 30;
  if (!down) lp |= LPARAM(uint32_t(1) << 31);
  if (HasHooks(WH_KEYBOARD) &&
      CallHooks(WH_KEYBOARD, HC_ACTION, WPARAM(vk), lp)) {
    return;
  }
  MSG like;
  like.time = DWORD(ev.time);
  like.pt = ev.pt;
  // The event's text is stored under the same serial as the key state, and only for presses.
  like.lPrivate = StampInput(down ? std::u16string_view(ev.text) : u"");
  Post(h, msg, WPARAM(vk), lp, &like);
}

}  // namespace

namespace user_internal {

void ProcessInputEvent(const InputEvent& ev) {
  switch (ev.kind) {
    case InputEvent::Kind::kMouseMove:
    case InputEvent::Kind::kButtonDown:
    case InputEvent::Kind::kButtonUp:
      MouseEvent(ev);
      break;
    case InputEvent::Kind::kWheel:
      WheelEvent(ev);
      break;
    case InputEvent::Kind::kKeyDown:
    case InputEvent::Kind::kKeyUp:
      KeyEvent(ev);
      break;
    case InputEvent::Kind::kFocusLost:
      DeactivateApp();
      break;
    case InputEvent::Kind::kFocusGained:
      DisplayFocusIn(P().Get(ev.window));
      break;
  }
}

// Copies the snapshot made by StampInput into the queue's key state, which GetKeyState and
// GetKeyboardState read. The entry stays in the table, so taking the same message again gives the
// same result.
void TakeInputKeyState(ThreadQueue* q, const MSG& msg) {
  if (!msg.lPrivate) return;
  WindowSystem& p = P();
  std::lock_guard<std::mutex> lock(p.mu);
  auto it = p.input.key_snapshots.find(msg.lPrivate);
  if (it != p.input.key_snapshots.end()) q->key_state = *it->second;
}

}  // namespace user_internal

// ---------------------------------------------------------------- capture

HWND SetCapture(HWND hwnd) {
  WindowSystem& p = P();
  HWND old = p.input.capture;
  Window* w = p.Get(hwnd);
  if (!w) return nullptr;
  if (old == hwnd) return old;
  // The new capture is in place before the old window hears of it, so GetCapture already answers
  // with the new one inside the WM_CAPTURECHANGED handler.
  p.input.capture = hwnd;
  if (Window* o = p.Get(old)) Send(o, WM_CAPTURECHANGED, 0, LPARAM(hwnd));
  // The handler may have destroyed the old window, so its handle is looked up again before it is
  // returned.
  return p.Get(old) ? old : nullptr;
}

BOOL ReleaseCapture() {
  WindowSystem& p = P();
  HWND old = p.input.capture;
  if (!old) return TRUE;
  // Cleared before the send, so a handler that calls ReleaseCapture itself returns at once instead
  // of being notified again.
  p.input.capture = nullptr;
  if (Window* o = p.Get(old)) Send(o, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return P().input.capture; }

// ---------------------------------------------------------------- cursor

BOOL GetCursorPos(POINT* pt) {
  if (!pt) return FALSE;
  *pt = P().input.cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  WindowSystem& p = P();
  // The position is stored at once, so GetCursorPos agrees without waiting for an event from the
  // backend.
  p.input.cursor = POINT{x, y};
  p.backend().SetPointerPosition(p.input.cursor);
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  WindowSystem& p = P();
  HCURSOR old = p.input.cursor_shape;
  // The backend is told only of real changes, so setting the same shape on each mouse move costs
  // no call to it.
  if (old != cursor) {
    p.input.cursor_shape = cursor;
    p.backend().SetCursorShape(cursor);
  }
  return old;
}

HCURSOR GetCursor() { return P().input.cursor_shape; }

int ShowCursor(BOOL show) {
  WindowSystem& p = P();
  // Calls nest: after two hides it takes two shows to bring the count back.
  p.input.cursor_show += show ? 1 : -1;
  return p.input.cursor_show;
}

// ---------------------------------------------------------------- keys

int16_t GetKeyState(int vk) {
  // Answers from the calling thread's queue, as of the last input message taken, while
  // GetAsyncKeyState reads the live table. A held key gives a negative result because 0x8000 is
  // the sign bit.
  BYTE k = P().CurrentQueue()->key_state[vk & 0xFF];
  return int16_t(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

int16_t GetAsyncKeyState(int vk) {
  BYTE k = P().input.keys[vk & 0xFF];
  return int16_t((k & 0x80) ? 0x8000 : 0);
}

BOOL GetKeyboardState(BYTE* state) {
  if (!state) return FALSE;
  const auto& keys = P().CurrentQueue()->key_state;
  std::copy(keys.begin(), keys.end(), state);
  return TRUE;
}

// Sets the thread's state and the live one (the display's state after the
// keyboard came back from another program).
BOOL SetKeyboardState(const BYTE* state) {
  if (!state) return FALSE;
  WindowSystem& p = P();
  std::copy_n(state, 256, P().CurrentQueue()->key_state.begin());
  // StampInput compares and copies the live table under this same lock.
  std::lock_guard<std::mutex> lock(p.mu);
  std::copy_n(state, 256, p.input.keys);
  return TRUE;
}

// Works from the caller's `key_state`, not the live keys, with a US layout. Returns 1 with the
// character in `out[0]`, or 0 when the key makes none, leaving `out` untouched.
int ToAscii(UINT vk, UINT scan_code, const BYTE* key_state, WORD* out,
            UINT flags) {
  (void)scan_code, (void)flags;
  if (!key_state || !out) return 0;
  auto down = [&](int k) { return (key_state[k] & 0x80) != 0; };
  bool shift = down(VK_SHIFT) || down(VK_LSHIFT) || down(VK_RSHIFT);
  bool ctrl = down(VK_CONTROL) || down(VK_LCONTROL) || down(VK_RCONTROL);
  bool alt = down(VK_MENU) || down(VK_LMENU) || down(VK_RMENU);
  bool caps = key_state[VK_CAPITAL] & 1;
  int c = 0;
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter gives its control code: Ctrl+C is 67 - 65 + 1 = 3. Ctrl and Alt together
    // give no character.
    if (ctrl && !alt) {
      c = int(vk) - 'A' + 1;
    } else if (!ctrl) {
      // Shift and Caps Lock cancel each other, so both together give a lower-case letter, which
      // lies 32 above the upper-case code.
      c = (shift != caps) ? int(vk) : int(vk) + 32;
    }
  } else if (ctrl) {
    return 0;
  } else if (vk >= '0' && vk <= '9') {
    c = shift ? ")!@#$%^&*("[vk - '0'] : int(vk);
  } else if (vk >= UINT(VK_NUMPAD0) && vk <= UINT(VK_NUMPAD0) + 9) {
    c = '0' + int(vk - VK_NUMPAD0);
  } else {
    // Unshifted and shifted characters of the other typing keys.
    static const struct {
      int vk;
      char plain, shifted;
    } kKeys[] = {{VK_SPACE, ' ', ' '},      {VK_RETURN, '\r', '\r'},
                 {VK_BACK, '\b', '\b'},     {VK_TAB, '\t', '\t'},
                 {VK_ESCAPE, 27, 27},       {VK_MULTIPLY, '*', '*'},
                 {VK_ADD, '+', '+'},        {VK_SUBTRACT, '-', '-'},
                 {VK_DECIMAL, '.', '.'},    {VK_DIVIDE, '/', '/'},
                 {VK_OEM_1, ';', ':'},      {VK_OEM_PLUS, '=', '+'},
                 {VK_OEM_COMMA, ',', '<'},  {VK_OEM_MINUS, '-', '_'},
                 {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
                 {VK_OEM_3, '`', '~'},      {VK_OEM_4, '[', '{'},
                 {VK_OEM_5, '\\', '|'},     {VK_OEM_6, ']', '}'},
                 {VK_OEM_7, '\'', '"'}};
    for (const auto& k : kKeys) {
      if (int(vk) == k.vk) c = shift ? k.shifted : k.plain;
    }
  }
  if (c == 0) return 0;
  out[0] = WORD(c);
  return 1;
}

// There is one tracking record in the shared input state, so a new request replaces another
// window's.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
  WindowSystem& p = P();
  if (!tme || tme->cbSize != sizeof(TRACKMOUSEEVENT)) return FALSE;
  // A query is answered before the window lookup, because here `hwndTrack` is an output and need
  // not name a window.
  if (tme->dwFlags & TME_QUERY) {
    tme->dwFlags =
        p.input.leave_hwnd
            ? (TME_LEAVE | (p.input.leave_nonclient ? TME_NONCLIENT : 0))
            : 0;
    tme->hwndTrack = p.input.leave_hwnd;
    return TRUE;
  }
  Window* w = p.Get(tme->hwndTrack);
  if (!w) return FALSE;
  bool nc = tme->dwFlags & TME_NONCLIENT;
  if (tme->dwFlags & TME_CANCEL) {
    if ((tme->dwFlags & TME_LEAVE) && p.input.leave_hwnd == tme->hwndTrack) {
      p.input.leave_hwnd = nullptr;
    }
    return TRUE;
  }
  if (tme->dwFlags & TME_LEAVE) {
    // The pointer may already be elsewhere: the leave comes at once.
    LRESULT hit = HTNOWHERE;
    // While a window holds the capture no hit test is made, and `under` stays null. Only the
    // capturing window can then be inside, judged by its rectangle below.
    Window* under =
        p.Get(p.input.capture) ? nullptr : WindowAtPoint(p.input.cursor, &hit);
    bool inside = under == w && ((hit == HTCLIENT) != nc);
    if (p.Get(p.input.capture) == w) {
      RECT r = nc ? WindowRectScreen(w) : ClientRectScreen(w);
      inside = PtInRect(&r, p.input.cursor);
    }
    if (!inside) {
      Post(tme->hwndTrack, nc ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
      if (p.input.leave_hwnd == tme->hwndTrack) p.input.leave_hwnd = nullptr;
      return TRUE;
    }
    p.input.leave_hwnd = tme->hwndTrack;
    p.input.leave_nonclient = nc;
  }
  return TRUE;
}

// ---------------------------------------------------------------- carets

namespace {

// Drawing inverts the pixels, so a second call at the same place and size erases the caret.
// `drawn` records which of the two is on screen, so position and size must not change while it is
// true.
void DrawCaret(Caret& c) {
  WindowSystem& p = P();
  Window* w = p.Get(c.hwnd);
  if (!w || c.width <= 0 || c.height <= 0) return;
  HDC dc = GetDC(c.hwnd);
  if (!dc) return;
  // Held to the window's client area even where its DC is its parent's.
  RECT client;
  GetClientRect(c.hwnd, &client);
  IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
  RECT r{c.pos.x, c.pos.y, c.pos.x + c.width, c.pos.y + c.height};
  InvertRect(dc, &r);
  ReleaseDC(c.hwnd, dc);
  c.drawn = !c.drawn;
}

// The caret belongs to the calling thread's queue, so each thread has its own and the calls below
// act only on that one.
Caret& MyCaret() {
  WindowSystem& p = P();
  return p.CurrentQueue()->caret;
}

// Blinks a shown caret on its timer.
void CaretBlink(HWND, UINT, UINT_PTR, DWORD) {
  Caret& c = MyCaret();
  if (c.hwnd && c.hide_count == 0) DrawCaret(c);
}

}  // namespace

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
  WindowSystem& p = P();
  Window* w = p.Get(hwnd);
  if (!w) return FALSE;
  // A thread holds one caret, so the old one is erased and its timer stopped before the fields are
  // overwritten.
  DestroyCaret();
  Caret& c = MyCaret();
  c.hwnd = hwnd;
  c.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
  c.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
  // Only values above 1 are used as bitmap handles, because 1 is the Win32 mark for a grey caret.
  // A real bitmap overrides the given width and height.
  if (bitmap && reinterpret_cast<uintptr_t>(bitmap) > 1) {
    BITMAP bm;
    if (GetObjectW(bitmap, sizeof bm, &bm)) {
      c.width = bm.bmWidth;
      c.height = bm.bmHeight;
    }
  }
  c.pos = POINT{};
  // The caret starts hidden, so the first ShowCaret brings the count to 0 and draws it. The timer
  // runs from the start, but CaretBlink draws nothing until then.
  c.hide_count = 1;
  c.drawn = false;
  c.timer = SetTimer(nullptr, 0, GetCaretBlinkTime(), &CaretBlink);
  return TRUE;
}

BOOL DestroyCaret() {
  Caret& c = MyCaret();
  if (!c.hwnd) return FALSE;
  // Erasing needs the old position and size, and KillTimer the old id, so both come before the
  // reset.
  if (c.drawn) DrawCaret(c);
  if (c.timer) KillTimer(nullptr, c.timer);
  c = Caret{};
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  Caret& c = MyCaret();
  if (!c.hwnd || (hwnd && hwnd != c.hwnd)) return FALSE;
  // Hides add up: after CreateCaret (1) and one HideCaret (2), the first ShowCaret only lowers the
  // count to 1 and the second draws. Further calls at 0 change nothing.
  if (c.hide_count > 0 && --c.hide_count == 0 && !c.drawn) DrawCaret(c);
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  Caret& c = MyCaret();
  if (!c.hwnd || (hwnd && hwnd != c.hwnd)) return FALSE;
  // Only the hide that leaves 0 has something to erase, and only if the blink has the caret on
  // screen at that moment.
  if (c.hide_count++ == 0 && c.drawn) DrawCaret(c);
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  Caret& c = MyCaret();
  if (!c.hwnd) return FALSE;
  // A drawn caret is erased at the old place and redrawn at the new one. If it is hidden or in the
  // dark half of a blink, only the position changes and the next draw uses it.
  bool shown = c.drawn;
  if (shown) DrawCaret(c);
  c.pos = POINT{x, y};
  if (shown) DrawCaret(c);
  return TRUE;
}

BOOL GetCaretPos(POINT* pt) {
  Caret& c = MyCaret();
  if (!c.hwnd || !pt) return FALSE;
  *pt = c.pos;
  return TRUE;
}

}  // namespace qs
