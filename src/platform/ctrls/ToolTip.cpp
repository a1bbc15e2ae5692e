/*
 * Shows a small text pop-up when the pointer stays on a registered tool, or at a place the
 * application chooses for a tracking tool. Mouse messages arrive through TTM_RELAYEVENT, sent by
 * the application or by SubclassProc on the tool's window; Relay turns them into a current tool
 * and a show timer, and the timer leads to ShowAt and later to Hide. Tools are referred to by
 * their index in the list, so removing one has to correct the stored indices. Notifications run
 * application code that may destroy the tip, which is why IsWindow is checked and the state
 * fetched again after many calls.
 */
#include "platform/ctrls/ToolTip.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/ctrls/ControlState.h"
#include "platform/ctrls/ControlSupport.h"

namespace qs {

namespace {

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
constexpr int kPad = 3;  // text inset inside the frame

// The pair of hwnd and id identifies a tool. With TTF_IDISHWND the id is itself a window handle,
// and hit testing then ignores rect.
struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  std::u16string text;
  bool callback = false;  // LPSTR_TEXTCALLBACK
  LPARAM param = 0;
};

// The window a subclassing tool listens to: the tool itself when it is a
// window, else the window its rectangle lies in.
HWND ToolWindow(const Tool& t) {
  return (t.flags & TTF_IDISHWND) ? HWND(t.id) : t.hwnd;
}

struct Tip {
  std::vector<Tool> tools;
  bool active = true;
  // Both delays are in milliseconds; a negative value in TTM_SETDELAYTIME brings these defaults
  // back.
  UINT initial = 500;
  UINT autopop = 5000;
  int current = -1;     // the tool under the pointer
  int suppressed = -1;  // the tool pressed on: no tip until it is left
  bool shown = false;
  int tracking = -1;  // the tool of an active tracking tip
  POINT track_at{};
  // Zero or less means no limit: the text stays on a single line. A positive width turns on word
  // wrapping.
  int max_width = -1;
  HFONT font = nullptr;
  std::u16string text;  // what is shown
};

using TipState = ctrls_internal::ControlState<Tip>;

Tip* State(HWND h) { return TipState::Of(h); }

// ---- TTF_SUBCLASS: the tool's window relays its own mouse messages.
// A subclassed window keeps, in a property, the procedure it had and the
// tips that listen to it; the last tip to leave puts the procedure back
// when nobody subclassed the window after it.

constexpr char16_t kSubclassProp[] = u"qsToolTipSubclass";

struct Subclass {
  WNDPROC old_proc = nullptr;
  std::vector<HWND> tips;  // one entry per subclassing tool
};

Subclass* SubclassOf(HWND w) {
  return reinterpret_cast<Subclass*>(GetPropW(w, kSubclassProp));
}

LRESULT SubclassProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  Subclass* sub = SubclassOf(w);
  if (!sub) return DefWindowProcW(w, m, wp, lp);
  // Read before anything is sent: a tip told below may remove its last tool and so free sub, and
  // WM_NCDESTROY deletes it as well, yet the old procedure is still needed for the final call.
  WNDPROC old = sub->old_proc;
  switch (m) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: {
      MSG msg{};
      msg.hwnd = w;
      msg.message = m;
      msg.wParam = wp;
      msg.lParam = lp;
      msg.time = GetMessageTime();
      // A copy: a tip may leave while it is told.
      std::vector<HWND> tips = sub->tips;
      // A tip with several tools in this window is listed several times, but must get each message
      // once. Sorting brings equal handles together so that unique can drop them.
      std::sort(tips.begin(), tips.end());
      tips.erase(std::unique(tips.begin(), tips.end()), tips.end());
      for (HWND tip : tips)
        if (IsWindow(tip)) SendMessageW(tip, TTM_RELAYEVENT, 0, LPARAM(&msg));
      if (!IsWindow(w)) return 0;
      break;
    }
    case WM_NCDESTROY:
      RemovePropW(w, kSubclassProp);
      SetWindowLongPtrW(w, GWLP_WNDPROC, LONG_PTR(old));
      delete sub;
      break;
    default:
      break;
  }
  return CallWindowProcW(old, w, m, wp, lp);
}

void SubclassTool(HWND tip, HWND w) {
  if (!IsWindow(w)) return;
  Subclass* sub = SubclassOf(w);
  // The first tool on a window installs the procedure and later ones only add an entry. A record
  // that UnsubclassTool had to leave behind with no tips is picked up again here.
  if (!sub) {
    sub = new Subclass;
    sub->old_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(w, GWLP_WNDPROC, LONG_PTR(&SubclassProc)));
    SetPropW(w, kSubclassProp, HANDLE(sub));
  }
  sub->tips.push_back(tip);
}

void UnsubclassTool(HWND tip, HWND w) {
  Subclass* sub = IsWindow(w) ? SubclassOf(w) : nullptr;
  if (!sub) return;
  // Removes a single entry, because the tip may have other tools in the same window that still
  // need its messages.
  auto it = std::find(sub->tips.begin(), sub->tips.end(), tip);
  if (it != sub->tips.end()) sub->tips.erase(it);
  if (!sub->tips.empty()) return;
  // Someone who subclassed the window later keeps our procedure in their
  // chain: it then stays, passing everything on.
  if (GetWindowLongPtrW(w, GWLP_WNDPROC) != LONG_PTR(&SubclassProc)) return;
  SetWindowLongPtrW(w, GWLP_WNDPROC, LONG_PTR(sub->old_proc));
  RemovePropW(w, kSubclassProp);
  delete sub;
}

HFONT Font(const Tip* s) {
  return s->font ? s->font : HFONT(GetStockObject(DEFAULT_GUI_FONT));
}

bool IsCallback(const void* text) { return intptr_t(text) == -1; }

int Find(const Tip& s, HWND hwnd, UINT_PTR id) {
  for (size_t i = 0; i < s.tools.size(); ++i)
    if (s.tools[i].hwnd == hwnd && s.tools[i].id == id) return int(i);
  return -1;
}

template <typename T>
Tool ToolOf(const T& info, bool unicode) {
  Tool t;
  t.flags = info.uFlags;
  t.hwnd = info.hwnd;
  t.id = info.uId;
  t.rect = info.rect;
  t.param = info.lParam;
  // The callback mark is a pointer value of -1, so it has to be ruled out before the text is read.
  if (IsCallback(info.lpszText)) {
    t.callback = true;
  } else if (info.lpszText && unicode) {
    t.text = reinterpret_cast<const char16_t*>(info.lpszText);
  } else if (info.lpszText) {
    t.text = Utf8ToUtf16(reinterpret_cast<const char*>(info.lpszText));
  }
  return t;
}

// The tool under a point of `hwnd`'s client area, or -1.
int ToolAt(const Tip& s, HWND hwnd, POINT pt) {
  // The first match in list order wins where rectangles overlap. Tracking tools are passed over,
  // since TTM_TRACKACTIVATE shows them and the pointer does not. PtInRect leaves out the right and
  // bottom edges, so of two tools spanning 0 to 10 and 10 to 20, x = 10 belongs to the second.
  for (size_t i = 0; i < s.tools.size(); ++i) {
    const Tool& t = s.tools[i];
    if (t.flags & TTF_TRACK) continue;
    if (t.flags & TTF_IDISHWND) {
      if (HWND(t.id) == hwnd) return int(i);
    } else if (t.hwnd == hwnd && PtInRect(&t.rect, pt)) {
      return int(i);
    }
  }
  return -1;
}

// Tells the tool's window; returns the answer.
LRESULT NotifyTool(HWND h, const Tool& t, UINT code) {
  if (!t.hwnd) return 0;
  NMHDR nm;
  nm.hwndFrom = h;
  nm.idFrom = t.id;
  nm.code = code;
  return SendMessageW(t.hwnd, WM_NOTIFY, nm.idFrom, LPARAM(&nm));
}

// The tool's text, asked of its window when it is a callback.
std::u16string TextOf(HWND h, int index) {
  Tip* s = State(h);
  // A copy, because the window that answers the notification may add or delete tools and so move
  // the list's elements.
  Tool t = s->tools[size_t(index)];
  if (!t.callback) return t.text;
  NMTTDISPINFOW di;
  di.hdr.hwndFrom = h;
  di.hdr.idFrom = t.id;
  di.hdr.code = TTN_GETDISPINFOW;
  di.uFlags = t.flags;
  di.lParam = t.param;
  if (t.hwnd) SendMessageW(t.hwnd, WM_NOTIFY, di.hdr.idFrom, LPARAM(&di));
  // The window may answer with a pointer to its own text or fill szText; the pointer is used
  // unless it is null or still the callback mark.
  if (di.lpszText && !IsCallback(di.lpszText))
    return reinterpret_cast<const char16_t*>(di.lpszText);
  return di.szText;
}

void Hide(HWND h) {
  Tip* s = State(h);
  // The timers go even when nothing is visible, as a tip may be waiting for its delay. The shown
  // flag is cleared before the window is told, so a nested Hide returns early. Callers must change
  // current or tracking only afterwards, because TTN_POP is addressed through them.
  KillTimer(h, kShowTimer);
  KillTimer(h, kPopTimer);
  if (!s->shown) return;
  s->shown = false;
  ShowWindow(h, SW_HIDE);
  int index = s->tracking >= 0 ? s->tracking : s->current;
  if (index >= 0 && index < int(s->tools.size()))
    NotifyTool(h, s->tools[size_t(index)], TTN_POP);
}

// Sizes the tip to its text and shows it with its top-left at `at`.
void ShowAt(HWND h, int index, POINT at) {
  std::u16string text = TextOf(h, index);
  // Asking for the text may have destroyed the tip or shortened the tool list, so both are checked
  // before the index is used again. Empty text shows nothing and leaves shown as it was.
  if (!IsWindow(h)) return;
  Tip* s = State(h);
  if (text.empty() || index >= int(s->tools.size())) return;
  s->text = text;
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, Font(s));
  RECT r{0, 0, s->max_width > 0 ? s->max_width : 0, 0};
  UINT flags = DT_CALCRECT | DT_NOPREFIX |
               (s->max_width > 0 ? DT_WORDBREAK : DT_SINGLELINE);
  DrawTextW(dc, text.c_str(), int(text.size()), &r, flags);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  // Each side gets the inset of 3 plus 1 for the frame, so text measuring 60 by 13 makes a window
  // of 68 by 21.
  int w = r.right + 2 * (kPad + 1), hgt = r.bottom + 2 * (kPad + 1);
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // Keeps the whole tip on the primary screen: at a width of 1920, a tip 68 wide starts at 1852 at
  // the latest. The inner max covers a tip larger than the screen, where clamp would otherwise get
  // an upper bound below its lower one.
  at.x = std::clamp<int>(at.x, 0, std::max(sw - w, 0));
  at.y = std::clamp<int>(at.y, 0, std::max(sh - hgt, 0));
  s->shown = true;
  SetWindowPos(h, HWND_TOPMOST, at.x, at.y, w, hgt,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  InvalidateRect(h, nullptr, TRUE);
  if (IsWindow(h)) NotifyTool(h, State(h)->tools[size_t(index)], TTN_SHOW);
}

void Relay(HWND h, const MSG& m) {
  Tip* s = State(h);
  if (!s->active || !m.hwnd) return;
  switch (m.message) {
    case WM_MOUSEMOVE: {
      int tool = ToolAt(*s, m.hwnd,
                        POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)});
      // Off every tool is no tool to stay quiet on: leaving one hides it.
      if (tool >= 0 && tool == s->suppressed) return;
      s->suppressed = -1;
      // Moving about within one tool does not restart the delay, so the tip appears a fixed time
      // after entry. For the same reason a tip that timed out stays away until the pointer changes
      // tools.
      if (tool == s->current) return;
      Hide(h);
      if (!IsWindow(h)) return;
      s = State(h);
      s->current = tool;
      if (tool >= 0) SetTimer(h, kShowTimer, s->initial, nullptr);
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      Hide(h);
      if (!IsWindow(h)) return;
      s = State(h);
      s->suppressed = s->current;
      s->current = -1;
      return;
    default:
      return;
  }
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  Tip* s = State(h);
  RECT rc;
  GetClientRect(h, &rc);
  FillRect(dc, &rc, GetSysColorBrush(COLOR_INFOBK));
  FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME));
  // The inset and the DrawTextW flags must agree with those in ShowAt, or the text would not fit
  // the size measured there.
  InflateRect(&rc, -(kPad + 1), -(kPad + 1));
  HGDIOBJ old = SelectObject(dc, Font(s));
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, s->text.c_str(), int(s->text.size()), &rc,
            DT_NOPREFIX | (s->max_width > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(dc, old);
  EndPaint(h, &ps);
}

template <typename T>
LRESULT AddTool(HWND h, Tip* s, const T* info, bool unicode) {
  if (!info) return FALSE;
  Tool t = ToolOf(*info, unicode);
  // Adding a known hwnd and id replaces that tool in place, so stored indices stay valid. The old
  // subclass entry is released first, while the old flags and id still tell which window holds it.
  int at = Find(*s, t.hwnd, t.id);
  if (at >= 0) {
    const Tool& old = s->tools[size_t(at)];
    if (old.flags & TTF_SUBCLASS) UnsubclassTool(h, ToolWindow(old));
    s->tools[size_t(at)] = t;
  } else {
    s->tools.push_back(t);
  }
  if (t.flags & TTF_SUBCLASS) SubclassTool(h, ToolWindow(t));
  return TRUE;
}

template <typename T>
int ToolIndex(const Tip& s, LPARAM lp) {
  const auto* info = reinterpret_cast<const T*>(lp);
  return info ? Find(s, info->hwnd, info->uId) : -1;
}

LRESULT ToolTipProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) {
    // The state has to be attached before the lookup below, which sends a window without one to
    // DefWindowProcW. Messages that arrive ahead of WM_NCCREATE, such as WM_GETMINMAXINFO, take
    // that path.
    TipState::Attach(h);
    // Always a top-level pop-up that takes no activation.
    DWORD style = DWORD(GetWindowLongW(h, GWL_STYLE));
    SetWindowLongW(
        h, GWL_STYLE,
        LONG((style & ~(WS_CHILD | WS_CAPTION | WS_THICKFRAME)) | WS_POPUP));
    SetWindowLongW(h, GWL_EXSTYLE,
                   GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_TOOLWINDOW |
                       WS_EX_TOPMOST | WS_EX_NOACTIVATE);
    return DefWindowProcW(h, m, wp, lp);
  }
  TipState::Hold hold(h);
  Tip* s = hold.get();
  if (!s) return DefWindowProcW(h, m, wp, lp);
  switch (m) {
    case WM_NCDESTROY:
      // The tool windows must let go of this tip while the list still exists, as Detach ends the
      // state that holds it.
      for (const Tool& t : s->tools)
        if (t.flags & TTF_SUBCLASS) UnsubclassTool(h, ToolWindow(t));
      TipState::Detach(h);
      return DefWindowProcW(h, m, wp, lp);
    case WM_NCHITTEST:
      // Lets the mouse through to the windows of the same thread beneath, so a tip covering its
      // tool does not take the pointer from it.
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      return 0;
    case WM_GETFONT:
      return LRESULT(s->font);
    case WM_ERASEBKGND:
      // Paint fills the whole client area itself, so erasing first would only cause flicker.
      return 1;
    case WM_PAINT:
      Paint(h);
      return 0;
    case WM_TIMER:
      if (wp == kShowTimer) {
        // Window timers repeat, so this one is stopped to act once.
        KillTimer(h, kShowTimer);
        if (s->current >= 0 && s->current < int(s->tools.size()) && s->active) {
          POINT at;
          GetCursorPos(&at);
          // Places the tip below the pointer: a cursor 32 high moves it down by 21.
          at.y += GetSystemMetrics(SM_CYCURSOR) * 2 / 3;
          ShowAt(h, s->current, at);
          // ShowAt may have shown nothing or lost the window, and then there is nothing to time
          // out.
          if (IsWindow(h) && State(h)->shown)
            SetTimer(h, kPopTimer, State(h)->autopop, nullptr);
        }
      } else if (wp == kPopTimer) {
        Hide(h);
      }
      return 0;
    case TTM_ACTIVATE:
      s->active = wp != 0;
      if (!s->active) {
        Hide(h);
        // Forgetting the tool makes the next move over it count as an entry once the tip is active
        // again.
        if (IsWindow(h)) State(h)->current = -1;
      }
      return 0;
    case TTM_SETDELAYTIME: {
      // Only the low word counts, read as signed, so 0xFFFF is -1 and selects the default. For
      // TTDT_AUTOMATIC, 200 gives a show delay of 200 and a display time of 2000.
      int ms = short(LOWORD(lp));
      switch (wp) {
        case TTDT_INITIAL:
          s->initial = ms < 0 ? 500 : UINT(ms);
          break;
        case TTDT_AUTOPOP:
          s->autopop = ms < 0 ? 5000 : UINT(ms);
          break;
        case TTDT_AUTOMATIC:
          s->initial = ms < 0 ? 500 : UINT(ms);
          s->autopop = ms < 0 ? 5000 : UINT(ms) * 10;
          break;
        default:
          break;
      }
      return 0;
    }
    case TTM_ADDTOOLW:
      return AddTool(h, s, reinterpret_cast<const TOOLINFOW*>(lp), true);
    case TTM_ADDTOOLA:
      return AddTool(h, s, reinterpret_cast<const TOOLINFOA*>(lp), false);
    case TTM_DELTOOLW:
    case TTM_DELTOOLA: {
      int i = m == TTM_DELTOOLW ? ToolIndex<TOOLINFOW>(*s, lp)
                                : ToolIndex<TOOLINFOA>(*s, lp);
      if (i < 0) return 0;
      if (i == s->current || i == s->tracking) {
        Hide(h);
        if (!IsWindow(h)) return 0;
        s = State(h);
      }
      if (s->tools[size_t(i)].flags & TTF_SUBCLASS)
        UnsubclassTool(h, ToolWindow(s->tools[size_t(i)]));
      s->tools.erase(s->tools.begin() + i);
      // Later tools move down by one. After deleting tool 1, a stored 3 becomes 2, a stored 1
      // becomes -1, and 0 or -1 stays.
      for (int* k : {&s->current, &s->suppressed, &s->tracking}) {
        if (*k == i) {
          *k = -1;
        } else if (*k > i) {
          --*k;
        }
      }
      return 0;
    }
    case TTM_NEWTOOLRECTW:
    case TTM_NEWTOOLRECTA: {
      int i = m == TTM_NEWTOOLRECTW ? ToolIndex<TOOLINFOW>(*s, lp)
                                    : ToolIndex<TOOLINFOA>(*s, lp);
      if (i >= 0)
        s->tools[size_t(i)].rect = reinterpret_cast<TOOLINFOW*>(lp)->rect;
      return 0;
    }
    case TTM_UPDATETIPTEXTW: {
      int i = ToolIndex<TOOLINFOW>(*s, lp);
      if (i < 0) return 0;
      s->tools[size_t(i)] =
          ToolOf(*reinterpret_cast<const TOOLINFOW*>(lp), true);
      if (s->shown && (i == s->current || i == s->tracking)) {
        s->text = TextOf(h, i);
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    }
    case TTM_GETTOOLCOUNT:
      return LRESULT(s->tools.size());
    case TTM_RELAYEVENT:
      if (lp) Relay(h, *reinterpret_cast<const MSG*>(lp));
      return 0;
    case TTM_TRACKPOSITION:
      // The position is kept even when no tip is tracking, so it can be set before
      // TTM_TRACKACTIVATE. A visible tip goes through ShowAt again, which also measures its text
      // anew.
      s->track_at = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (s->tracking >= 0 && s->shown) ShowAt(h, s->tracking, s->track_at);
      return 0;
    case TTM_TRACKACTIVATE: {
      int i = ToolIndex<TOOLINFOW>(*s, lp);
      if (!wp) {
        // Hide comes before the index is cleared, since it sends TTN_POP to the tracking tool.
        if (s->tracking >= 0) Hide(h);
        if (IsWindow(h)) State(h)->tracking = -1;
        return 0;
      }
      if (i < 0 || !(s->tools[size_t(i)].flags & TTF_TRACK)) return 0;
      Hide(h);
      if (!IsWindow(h)) return 0;
      State(h)->tracking = i;
      ShowAt(h, i, State(h)->track_at);
      return 0;
    }
    case TTM_SETMAXTIPWIDTH: {
      int old = s->max_width;
      s->max_width = int(lp);
      return old;
    }
    case TTM_POP:
      Hide(h);
      return 0;
    case TTM_UPDATE:
      if (s->shown) InvalidateRect(h, nullptr, TRUE);
      return 0;
    default:
      return DefWindowProcW(h, m, wp, lp);
  }
}

}  // namespace

namespace ctrls_internal {

void RegisterToolTipClass() {
  RegisterControlClass(u"tooltips_class32", 0, &ToolTipProc,
                       TipState::kExtraBytes);
}

}  // namespace ctrls_internal
}  // namespace qs
