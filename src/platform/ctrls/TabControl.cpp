#include "platform/ctrls/TabControl.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/ctrls/ControlState.h"
#include "platform/ctrls/ControlSupport.h"
#include "platform/ctrls/UpDown.h"
#include "platform/user/Dialog.h"

namespace qs {

namespace {

constexpr int kMargin = 2;  // room for the selected tab's lift
constexpr int kPad = 6;     // text inset at each side of a tab
constexpr int kGap = 3;     // between buttons with TCS_BUTTONS
constexpr int kFrame = 4;   // display area inside the frame

struct Tab {
  std::u16string text;
  int image = -1;
  LPARAM param = 0;
  DWORD state = 0;
  RECT rect{};
  int width = -1;  // measured from the text and image; -1 until measured
  int row = 0;
  bool shown = true;  // false while scrolled out to the left
};

struct TabControl {
  std::vector<Tab> tabs;
  int cur = -1;
  int first = 0;  // first tab shown in a scrolled single row
  int rows = 1;
  int row_height = 20;
  bool row_height_known = false;  // measured with the current font
  int avail = 0;  // right end of the tabs' area (the arrows beyond)
  HIMAGELIST images = nullptr;
  HFONT font = nullptr;
  HWND arrows = nullptr;
  // Tabs were inserted or deleted while the control was hidden, since the
  // last layout: the next message that reads the layout makes it, so that
  // filling or emptying a hidden control of many tabs lays them out once,
  // not once per tab.
  bool stale = false;
};

using TabControlState = ctrls_internal::ControlState<TabControl>;

TabControl* State(HWND h) { return TabControlState::Of(h); }

DWORD Style(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }

HFONT Font(TabControl* s) {
  return s->font ? s->font : HFONT(GetStockObject(DEFAULT_GUI_FONT));
}

// The height of the tab rows above the display area.
int HeaderHeight(HWND h, TabControl* s) {
  if (Style(h) & TCS_BUTTONS) return s->rows * (s->row_height + kGap);
  return kMargin + s->rows * s->row_height;
}

// Forgets every tab's measured width, after the font or the images changed.
void Remeasure(TabControl* s) {
  for (Tab& t : s->tabs) t.width = -1;
  s->row_height_known = false;
}

// Measures the row height and the tabs not measured yet. A tab keeps its
// width until its text or image changes, so that inserting or renaming one
// tab of many measures that one alone.
void Measure(HWND h, TabControl* s) {
  bool all = !s->row_height_known;
  if (!all && std::none_of(s->tabs.begin(), s->tabs.end(),
                           [](const Tab& t) { return t.width < 0; }))
    return;
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, Font(s));
  int icon_w = 0, icon_h = 0;
  if (s->images) ImageList_GetIconSize(s->images, &icon_w, &icon_h);
  if (all) {
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    s->row_height = std::max<int>(tm.tmHeight, icon_h) + 6;
    s->row_height_known = true;
  }
  for (Tab& t : s->tabs) {
    if (t.width >= 0) continue;
    SIZE sz{0, 0};
    GetTextExtentPoint32W(dc, t.text.c_str(), int(t.text.size()), &sz);
    t.width = 2 * kPad + sz.cx;
    if (s->images && t.image >= 0) t.width += icon_w + 3;
  }
  SelectObject(dc, old);
  ReleaseDC(h, dc);
}

// Places every tab: widths from the text and image, rows, the scrolled
// offset, and the arrows child shown or hidden.
void Layout(HWND h, TabControl* s) {
  s->stale = false;
  DWORD style = Style(h);
  bool buttons = style & TCS_BUTTONS;
  RECT client;
  GetClientRect(h, &client);
  Measure(h, s);
  auto widths = [s](size_t i) { return s->tabs[i].width; };

  int step = buttons ? kGap : 0;
  int right_end = client.right - kMargin;
  s->rows = 1;
  s->avail = client.right;
  bool overflow = false;
  if (style & TCS_MULTILINE) {
    int x = kMargin, row = 0;
    for (size_t i = 0; i < s->tabs.size(); ++i) {
      if (x > kMargin && x + widths(i) > right_end) {
        ++row;
        x = kMargin;
      }
      s->tabs[i].row = row;
      s->tabs[i].rect = RECT{x, 0, x + widths(i), 0};
      s->tabs[i].shown = true;
      x += widths(i) + step;
    }
    s->rows = row + 1;
    s->first = 0;
  } else {
    int total = kMargin;
    for (const Tab& t : s->tabs) total += t.width + step;
    overflow = total > client.right && s->tabs.size() > 1;
    int arrows_w = 2 * (s->row_height - 2);
    if (overflow) s->avail = client.right - arrows_w;
    // The largest first tab that still fills the row.
    int max_first = 0;
    if (overflow) {
      int tail = kMargin;
      max_first = int(s->tabs.size());
      for (int i = int(s->tabs.size()) - 1; i >= 0; --i) {
        tail += widths(size_t(i)) + step;
        if (tail > s->avail) break;
        max_first = i;
      }
    }
    s->first = overflow ? std::clamp(s->first, 0, max_first) : 0;
    int x = kMargin;
    for (int i = 0; i < s->first; ++i) x -= widths(size_t(i)) + step;
    for (size_t i = 0; i < s->tabs.size(); ++i) {
      s->tabs[i].row = 0;
      s->tabs[i].rect = RECT{x, 0, x + widths(i), 0};
      s->tabs[i].shown = int(i) >= s->first;
      x += widths(i) + step;
    }
    if (overflow) {
      if (!s->arrows || !IsWindow(s->arrows)) {
        s->arrows =
            CreateWindowExW(0, u"msctls_updown32", nullptr, WS_CHILD | UDS_HORZ,
                            0, 0, 0, 0, h, nullptr, nullptr, nullptr);
      }
      if (s->arrows) {
        SendMessageW(s->arrows, UDM_SETRANGE32, 0, max_first);
        SendMessageW(s->arrows, UDM_SETPOS32, 0, s->first);
        SetWindowPos(s->arrows, nullptr, s->avail, kMargin, arrows_w,
                     s->row_height - 2,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
      }
    }
  }
  if (!overflow && s->arrows && IsWindow(s->arrows))
    ShowWindow(s->arrows, SW_HIDE);
  // Rows from the top; the selected tab's row goes last, next to the
  // display area.
  int sel_row = s->cur >= 0 ? s->tabs[size_t(s->cur)].row : s->rows - 1;
  for (Tab& t : s->tabs) {
    int shown_row = t.row;
    if (t.row == sel_row) {
      shown_row = s->rows - 1;
    } else if (t.row > sel_row) {
      shown_row = t.row - 1;
    }
    int top = buttons ? shown_row * (s->row_height + kGap)
                      : kMargin + shown_row * s->row_height;
    t.rect.top = top;
    t.rect.bottom = top + s->row_height;
  }
}

void Refresh(HWND h, TabControl* s) {
  Layout(h, s);
  InvalidateRect(h, nullptr, TRUE);
}

// After tabs were inserted or deleted: a control in sight is laid out at
// once (its arrows show or hide with the change), a hidden one when next
// asked.
void TabsChanged(HWND h, TabControl* s) {
  if (IsWindowVisible(h)) {
    Refresh(h, s);
  } else {
    s->stale = true;
    InvalidateRect(h, nullptr, TRUE);
  }
}

// Scrolls a single row so that tab i shows whole, where it can.
void Reveal(HWND h, TabControl* s, int i) {
  if (i < 0 || (Style(h) & TCS_MULTILINE)) return;
  if (i >= s->first && s->tabs[size_t(i)].rect.right <= s->avail) return;
  if (i < s->first) s->first = i;
  Layout(h, s);
  // The first tab that leaves room for tab i, found in one pass.
  const int step = (Style(h) & TCS_BUTTONS) ? kGap : 0;
  int first = s->first;
  int right = s->tabs[size_t(i)].rect.right;
  while (first < i && right > s->avail) {
    right -= s->tabs[size_t(first)].width + step;
    ++first;
  }
  if (first == s->first) return;
  s->first = first;
  Layout(h, s);
}

LRESULT Notify(HWND h, UINT code) {
  HWND parent = ctrls_internal::NotifyWindow(h);
  if (!parent) return 0;
  NMHDR nm;
  nm.hwndFrom = h;
  nm.idFrom = UINT_PTR(GetDlgCtrlID(h));
  nm.code = code;
  return SendMessageW(parent, WM_NOTIFY, nm.idFrom, LPARAM(&nm));
}

// A selection the user makes: asks, changes, tells.
void Choose(HWND h, int i) {
  TabControl* s = State(h);
  if (i < 0 || i >= int(s->tabs.size()) || i == s->cur) return;
  if (Notify(h, TCN_SELCHANGING) || !IsWindow(h)) return;
  s = State(h);
  if (i >= int(s->tabs.size())) return;  // tabs deleted while asked
  s->cur = i;
  Reveal(h, s, i);
  InvalidateRect(h, nullptr, TRUE);
  Notify(h, TCN_SELCHANGE);
}

int HitTest(TabControl* s, POINT pt, UINT* flags) {
  if (flags) *flags = TCHT_NOWHERE;
  if (pt.x >= s->avail) return -1;
  for (size_t i = 0; i < s->tabs.size(); ++i) {
    const Tab& t = s->tabs[i];
    if (t.shown && PtInRect(&t.rect, pt)) {
      if (flags) *flags = TCHT_ONITEMLABEL;
      return int(i);
    }
  }
  return -1;
}

void AdjustRect(HWND h, TabControl* s, bool larger, RECT* r) {
  int header = HeaderHeight(h, s);
  int inset = (Style(h) & TCS_BUTTONS) ? 0 : kFrame;
  if (larger) {
    r->left -= inset;
    r->right += inset;
    r->bottom += inset;
    r->top -= header + inset;
  } else {
    r->left += inset;
    r->right -= inset;
    r->bottom -= inset;
    r->top += header + inset;
  }
}

// Sets the fields `mask` names; returns whether the size may change.
bool Apply(Tab* t, const TCITEMW& item, std::u16string&& text) {
  bool remeasure = false;
  if (item.mask & TCIF_TEXT) {
    remeasure = remeasure || t->text != text;
    t->text = std::move(text);
  }
  if (item.mask & TCIF_IMAGE) {
    remeasure = remeasure || t->image != item.iImage;
    t->image = item.iImage;
  }
  if (remeasure) t->width = -1;
  if (item.mask & TCIF_PARAM) t->param = item.lParam;
  if (item.mask & TCIF_STATE)
    t->state =
        (t->state & ~item.dwStateMask) | (item.dwState & item.dwStateMask);
  return remeasure;
}

std::u16string TextOf(const TCITEMW& item) {
  return (item.mask & TCIF_TEXT) && item.pszText ? std::u16string(item.pszText)
                                                 : std::u16string();
}

// The A records share the W layout but for the text pointer's type.
TCITEMW Widen(const TCITEMA& a, std::u16string* text) {
  TCITEMW w;
  w.mask = a.mask;
  w.dwState = a.dwState;
  w.dwStateMask = a.dwStateMask;
  w.iImage = a.iImage;
  w.lParam = a.lParam;
  if ((a.mask & TCIF_TEXT) && a.pszText) *text = Utf8ToUtf16(a.pszText);
  return w;
}

bool GetItem(TabControl* s, int i, TCITEMW* w, TCITEMA* a) {
  if (i < 0 || i >= int(s->tabs.size())) return false;
  const Tab& t = s->tabs[size_t(i)];
  UINT mask = w ? w->mask : a->mask;
  if (mask & TCIF_TEXT) {
    if (w && w->pszText && w->cchTextMax > 0) {
      size_t n = std::min(t.text.size(), size_t(w->cchTextMax - 1));
      std::copy_n(t.text.begin(), n, w->pszText);
      w->pszText[n] = 0;
    }
    if (a && a->pszText && a->cchTextMax > 0) {
      std::string u = Utf16ToUtf8(t.text);
      size_t n = std::min(u.size(), size_t(a->cchTextMax - 1));
      std::copy_n(u.begin(), n, a->pszText);
      a->pszText[n] = 0;
    }
  }
  auto fill = [&](auto* r) {
    if (mask & TCIF_IMAGE) r->iImage = t.image;
    if (mask & TCIF_PARAM) r->lParam = t.param;
    if (mask & TCIF_STATE) r->dwState = t.state & r->dwStateMask;
  };
  if (w) fill(w);
  if (a) fill(a);
  return true;
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  TabControl* s = State(h);
  DWORD style = Style(h);
  bool buttons = style & TCS_BUTTONS;
  RECT rc;
  GetClientRect(h, &rc);
  FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
  if (!buttons) {
    RECT frame = rc;
    frame.top = HeaderHeight(h, s);
    DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT | BF_SOFT);
  }
  if (s->avail < rc.right)
    ExcludeClipRect(dc, s->avail, 0, rc.right, HeaderHeight(h, s));
  HGDIOBJ old_font = SelectObject(dc, Font(s));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(
      dc, GetSysColor(IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  int icon_w = 0, icon_h = 0;
  if (s->images) ImageList_GetIconSize(s->images, &icon_w, &icon_h);
  for (size_t i = 0; i < s->tabs.size(); ++i) {
    const Tab& t = s->tabs[i];
    if (!t.shown) continue;
    bool sel = int(i) == s->cur;
    RECT r = t.rect;
    if (buttons) {
      bool down = sel || (t.state & TCIS_BUTTONPRESSED);
      if (down) {
        DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
      } else if (!(style & TCS_FLATBUTTONS)) {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
      }
    } else {
      if (sel) {
        r.left -= 2;
        r.top -= 2;
        r.right += 2;
        r.bottom += 1;  // covers the frame's top line under it
      }
      FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
      DrawEdge(dc, &r, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_SOFT);
    }
    RECT inner = r;
    InflateRect(&inner, -2, -2);
    if (style & TCS_OWNERDRAWFIXED) {
      DRAWITEMSTRUCT di;
      di.CtlType = ODT_TAB;
      di.CtlID = UINT(GetDlgCtrlID(h));
      di.itemID = UINT(i);
      di.itemAction = ODA_DRAWENTIRE;
      di.itemState = sel ? ODS_SELECTED : 0;
      di.hwndItem = h;
      di.hDC = dc;
      di.rcItem = inner;
      di.itemData = ULONG_PTR(t.param);
      HWND parent = ctrls_internal::NotifyWindow(h);
      if (parent) SendMessageW(parent, WM_DRAWITEM, di.CtlID, LPARAM(&di));
      if (!IsWindow(h)) return;  // freed while drawing: the DC went with it
      continue;
    }
    int x = r.left + kPad;
    if (s->images && t.image >= 0) {
      ImageList_Draw(s->images, t.image, dc, x, (r.top + r.bottom - icon_h) / 2,
                     ILD_TRANSPARENT);
      x += icon_w + 3;
    }
    RECT text{x, r.top, r.right - kPad + 2, r.bottom};
    DrawTextW(dc, t.text.c_str(), int(t.text.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    if (sel && GetFocus() == h) DrawFocusRect(dc, &inner);
  }
  SelectObject(dc, old_font);
  EndPaint(h, &ps);
}

// ---------------------------------------------------------------- handlers

LRESULT OnNcDestroy(HWND h, WPARAM wp, LPARAM lp) {
  TabControlState::Detach(h);
  return DefWindowProcW(h, WM_NCDESTROY, wp, lp);
}

LRESULT OnRefresh(HWND h, TabControl* s) {
  Refresh(h, s);
  return 0;
}

LRESULT OnSetFont(HWND h, TabControl* s, HFONT font, LPARAM redraw) {
  s->font = font;
  Remeasure(s);
  Layout(h, s);
  if (LOWORD(uintptr_t(redraw))) InvalidateRect(h, nullptr, TRUE);
  return 0;
}

LRESULT OnGetDlgCode() {
  return DLGC_WANTARROWS | (GetKeyState(VK_CONTROL) < 0 ? DLGC_WANTTAB : 0);
}

// The arrows that scroll a tab row too long for the control.
LRESULT OnHScroll(HWND h, TabControl* s, WPARAM wp, HWND from) {
  if (from == s->arrows && LOWORD(wp) == SB_THUMBPOSITION) {
    s->first = short(HIWORD(wp));
    Layout(h, s);
    RECT row{0, 0, s->avail, HeaderHeight(h, s)};
    InvalidateRect(h, &row, TRUE);
  }
  return 0;
}

LRESULT OnLButtonDown(HWND h, TabControl* s, LPARAM lp) {
  int i = HitTest(s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, nullptr);
  if (i < 0) return 0;
  if (!(Style(h) & TCS_FOCUSNEVER) && GetFocus() != h) {
    SetFocus(h);
    if (!IsWindow(h)) return 0;
  }
  Choose(h, i);
  return 0;
}

LRESULT OnKeyDown(HWND h, TabControl* s, WPARAM vk, LPARAM lp) {
  int n = int(s->tabs.size());
  if (n == 0) return 0;
  int cur = s->cur;
  switch (vk) {
    case VK_LEFT:
      Choose(h, std::max(cur - 1, 0));
      break;
    case VK_RIGHT:
      Choose(h, std::min(cur + 1, n - 1));
      break;
    case VK_HOME:
      Choose(h, 0);
      break;
    case VK_END:
      Choose(h, n - 1);
      break;
    case VK_TAB:
      if (GetKeyState(VK_CONTROL) < 0) {
        int step = GetKeyState(VK_SHIFT) < 0 ? n - 1 : 1;
        Choose(h, cur < 0 ? 0 : (cur + step) % n);
      }
      break;
    default:
      return DefWindowProcW(h, WM_KEYDOWN, vk, lp);
  }
  return 0;
}

LRESULT Redraw(HWND h) {
  InvalidateRect(h, nullptr, TRUE);
  return 0;
}

LRESULT OnSetImageList(HWND h, TabControl* s, HIMAGELIST images) {
  HIMAGELIST old = s->images;
  s->images = images;
  Remeasure(s);
  Refresh(h, s);
  return LRESULT(old);
}

LRESULT OnGetItem(TabControl* s, UINT m, WPARAM index, LPARAM lp) {
  if (!lp) return FALSE;
  return GetItem(s, int(index),
                 m == TCM_GETITEMW ? reinterpret_cast<TCITEMW*>(lp) : nullptr,
                 m == TCM_GETITEMA ? reinterpret_cast<TCITEMA*>(lp) : nullptr);
}

// The item a TCM_SETITEM or TCM_INSERTITEM message carries, with its text.
TCITEMW ItemOf(UINT m, LPARAM lp, std::u16string* text) {
  if (m == TCM_SETITEMA || m == TCM_INSERTITEMA) {
    return Widen(*reinterpret_cast<const TCITEMA*>(lp), text);
  }
  TCITEMW item = *reinterpret_cast<const TCITEMW*>(lp);
  *text = TextOf(item);
  return item;
}

LRESULT OnSetItem(HWND h, TabControl* s, UINT m, WPARAM index, LPARAM lp) {
  if (!lp) return FALSE;
  std::u16string text;
  const TCITEMW item = ItemOf(m, lp, &text);
  int i = int(index);
  if (i < 0 || i >= int(s->tabs.size())) return FALSE;
  if (Apply(&s->tabs[size_t(i)], item, std::move(text))) {
    Layout(h, s);
    // Only the tab row changes.
    RECT row{0, 0, LONG(0x7FFF), HeaderHeight(h, s) + 1};
    InvalidateRect(h, &row, TRUE);
  } else {
    RECT r = s->tabs[size_t(i)].rect;
    InflateRect(&r, 2, 2);
    InvalidateRect(h, &r, TRUE);
  }
  return TRUE;
}

LRESULT OnInsertItem(HWND h, TabControl* s, UINT m, WPARAM index, LPARAM lp) {
  if (!lp) return -1;
  std::u16string text;
  const TCITEMW item = ItemOf(m, lp, &text);
  int i = int(index);
  if (i < 0) return -1;
  i = std::min(i, int(s->tabs.size()));
  Tab t;
  Apply(&t, item, std::move(text));
  s->tabs.insert(s->tabs.begin() + i, std::move(t));
  if (s->cur < 0) {
    s->cur = 0;  // the first tab is selected without a word
  } else if (i <= s->cur) {
    ++s->cur;
  }
  TabsChanged(h, s);
  return i;
}

LRESULT OnDeleteItem(HWND h, TabControl* s, WPARAM index) {
  int i = int(index);
  if (i < 0 || i >= int(s->tabs.size())) return FALSE;
  s->tabs.erase(s->tabs.begin() + i);
  if (i == s->cur) {
    s->cur = -1;
  } else if (i < s->cur) {
    --s->cur;
  }
  TabsChanged(h, s);
  return TRUE;
}

LRESULT OnDeleteAllItems(HWND h, TabControl* s) {
  s->tabs.clear();
  s->cur = -1;
  s->first = 0;
  Refresh(h, s);
  return TRUE;
}

LRESULT OnGetItemRect(TabControl* s, WPARAM index, RECT* r) {
  int i = int(index);
  if (i < 0 || i >= int(s->tabs.size()) || !r) return FALSE;
  *r = s->tabs[size_t(i)].rect;
  return s->tabs[size_t(i)].shown;
}

LRESULT OnSetCurSel(HWND h, TabControl* s, WPARAM index) {
  int i = int(index);
  if (i < 0 || i >= int(s->tabs.size())) return -1;
  int old = s->cur;
  s->cur = i;
  Reveal(h, s, i);
  // The selected tab's row moves next to the display area.
  if (old != i && (Style(h) & TCS_MULTILINE)) Layout(h, s);
  InvalidateRect(h, nullptr, TRUE);
  return old;
}

LRESULT OnSetCurFocus(HWND h, WPARAM index) {
  Choose(h, int(index));
  return 0;
}

LRESULT OnHitTest(TabControl* s, TCHITTESTINFO* info) {
  if (!info) return -1;
  return HitTest(s, info->pt, &info->flags);
}

LRESULT OnAdjustRect(HWND h, TabControl* s, WPARAM larger, RECT* r) {
  if (r) AdjustRect(h, s, larger != 0, r);
  return 0;
}

LRESULT OnPaint(HWND h) {
  Paint(h);
  return 0;
}

// Whether message m may read or show the tabs' places: all but those that
// only add, remove or read items, and the news of a child window made or
// destroyed (a page of a page control).
bool NeedsLayout(UINT m) {
  switch (m) {
    case WM_NCDESTROY:
    case WM_PARENTNOTIFY:
    case TCM_GETITEMCOUNT:
    case TCM_GETITEMW:
    case TCM_GETITEMA:
    case TCM_INSERTITEMW:
    case TCM_INSERTITEMA:
    case TCM_DELETEITEM:
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS:
      return false;
    default:
      return true;
  }
}

LRESULT TabProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) {
    TabControlState::Attach(h);
    return DefWindowProcW(h, m, wp, lp);
  }
  TabControlState::Hold hold(h);
  TabControl* s = hold.get();
  if (!s) return DefWindowProcW(h, m, wp, lp);
  if (s->stale && NeedsLayout(m)) Layout(h, s);
  switch (m) {
    case WM_NCDESTROY:
      return OnNcDestroy(h, wp, lp);
    case WM_SIZE:
    case WM_STYLECHANGED:
      return OnRefresh(h, s);
    case WM_SETFONT:
      return OnSetFont(h, s, reinterpret_cast<HFONT>(wp), lp);
    case WM_GETFONT:
      return LRESULT(s->font);
    case WM_GETDLGCODE:
      return OnGetDlgCode();
    case WM_HSCROLL:
      return OnHScroll(h, s, wp, HWND(lp));
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return OnLButtonDown(h, s, lp);
    case WM_KEYDOWN:
      return OnKeyDown(h, s, wp, lp);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      return Redraw(h);
    case TCM_GETIMAGELIST:
      return LRESULT(s->images);
    case TCM_SETIMAGELIST:
      return OnSetImageList(h, s, reinterpret_cast<HIMAGELIST>(lp));
    case TCM_GETITEMCOUNT:
      return LRESULT(s->tabs.size());
    case TCM_GETITEMW:
    case TCM_GETITEMA:
      return OnGetItem(s, m, wp, lp);
    case TCM_SETITEMW:
    case TCM_SETITEMA:
      return OnSetItem(h, s, m, wp, lp);
    case TCM_INSERTITEMW:
    case TCM_INSERTITEMA:
      return OnInsertItem(h, s, m, wp, lp);
    case TCM_DELETEITEM:
      return OnDeleteItem(h, s, wp);
    case TCM_DELETEALLITEMS:
      return OnDeleteAllItems(h, s);
    case TCM_GETITEMRECT:
      return OnGetItemRect(s, wp, reinterpret_cast<RECT*>(lp));
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS:
      return s->cur;
    case TCM_SETCURSEL:
      return OnSetCurSel(h, s, wp);
    case TCM_SETCURFOCUS:
      return OnSetCurFocus(h, wp);
    case TCM_HITTEST:
      return OnHitTest(s, reinterpret_cast<TCHITTESTINFO*>(lp));
    case TCM_ADJUSTRECT:
      return OnAdjustRect(h, s, wp, reinterpret_cast<RECT*>(lp));
    case TCM_GETROWCOUNT:
      return s->rows;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      return OnPaint(h);
    default:
      return DefWindowProcW(h, m, wp, lp);
  }
}

}  // namespace

namespace ctrls_internal {

void RegisterTabControlClass() {
  RegisterControlClass(u"SysTabControl32", CS_DBLCLKS, &TabProc,
                       TabControlState::kExtraBytes);
}

}  // namespace ctrls_internal
}  // namespace qs
