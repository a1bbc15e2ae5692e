// Showing and tracking menus: the layout and drawing of pop-up menus and of
// the menu bar, the "#32768" window that shows one pop-up level, and the
// modal menu loop behind TrackPopupMenu, the menu bar and the system menu.
//
// The loop takes every message of the thread. Mouse messages count by their
// screen point, whichever window they were sent to; keys count wherever they
// were posted (a WM_KEYDOWN posted to a menu window is a menu key). Each
// message goes through the WH_MSGFILTER hooks with MSGF_MENU first, which
// may change or consume it. A button pressed outside every open menu ends
// the loop and stays queued for the window under it.
#include <algorithm>
#include <climits>
#include <optional>

#include "platform/user/MenuInternal.h"

namespace qs {

using namespace user_internal;
using namespace menu_internal;

namespace {

// ---------------------------------------------------------------- metrics

constexpr int kFrame = 3;            // the pop-up window's frame
constexpr int kSeparatorHeight = 8;  // a separator item
constexpr int kAccelGap = 12;        // between an item's text and its keys
constexpr int kBarItemPadding = 7;   // left and right of a bar item's text
// Where the source is black (S = 0) the result is P, the brush colour; where it is white (S = 1)
// the two P terms cancel and D, the pixel already there, stays. DrawMenuGlyph relies on this to
// tint a black-on-white glyph without painting its white box.
constexpr DWORD kRopPatternWhereBlack = 0x00B8074A;  // P ^ (S & (D ^ P))

int CheckWidth() { return GetSystemMetrics(SM_CXMENUCHECK); }
// Text starts right of the check-mark column: DrawPopupItem puts the mark 2 pixels in, which
// leaves 4 pixels before the text. With a check width of 13 the text starts at 19. RightColumn
// reserves the same width for the sub-menu arrow, so a change to either must fit both the layout
// and the drawing.
int TextLeft() { return CheckWidth() + 6; }
int RightColumn() { return CheckWidth() + 6; }

// Holds the menu font selected in a DC for the length of a scope. The DC must outlive the object,
// which is why the layout functions let it go out of scope before they call ReleaseDC.
class MenuFont {
 public:
  MenuFont(HDC dc, bool bold) : dc_(dc) {
    NONCLIENTMETRICSW m;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
    if (bold) m.lfMenuFont.lfWeight = FW_BOLD;
    font_ = CreateFontIndirectW(&m.lfMenuFont);
    old_ = SelectObject(dc, font_);
  }
  ~MenuFont() {
    // The old font goes back first, because a font must not be deleted while it is selected into a
    // DC.
    SelectObject(dc_, old_);
    DeleteObject(font_);
  }
  MenuFont(const MenuFont&) = delete;
  MenuFont& operator=(const MenuFont&) = delete;

 private:
  HDC dc_;
  HFONT font_;
  HGDIOBJ old_;
};

// The text of an item before and after its tab (keys shown at the right).
std::pair<std::u16string, std::u16string> SplitText(const std::u16string& t) {
  // The first tab splits, so any later one stays in the second part. "Open\tCtrl+O" gives "Open"
  // and "Ctrl+O"; a text without a tab gives an empty second part, which measures as zero and
  // draws nothing.
  size_t tab = t.find(u'\t');
  if (tab == std::u16string::npos) return {t, {}};
  return {t.substr(0, tab), t.substr(tab + 1)};
}

SIZE TextSize(HDC dc, const std::u16string& text) {
  if (text.empty()) return SIZE{0, 0};
  RECT r{0, 0, 0, 0};
  // DT_CALCRECT measures without drawing. Prefix handling stays on, so an "&" mark adds no width,
  // just as DrawItemText later draws it.
  DrawTextW(dc, text.c_str(), int(text.size()), &r,
            DT_SINGLELINE | DT_CALCRECT);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

int TextItemHeight(HDC dc) {
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  // The taller of the system's menu height less one and the font's height with 4 pixels of air.
  // With SM_CYMENU at 20, a font 15 high gives 19 and one 18 high gives 22.
  return std::max<int>(GetSystemMetrics(SM_CYMENU) - 1, tm.tmHeight + 4);
}

// Asks the owner for an owner-drawn item's size, once per change of the
// item. The width grows by the check-mark column, as the classic menu
// widens every owner-drawn item.
void MeasureOwnerDrawn(HMENU menu, size_t index, HWND owner, int default_h) {
  // The menu must exist and the index be in range here; both callers check this just before the
  // call.
  MenuObj* m = Get(menu);
  MenuItem& it = m->items[index];
  if (it.measured) return;
  MEASUREITEMSTRUCT mis;
  mis.CtlType = ODT_MENU;
  mis.itemID = it.id;
  mis.itemHeight = UINT(default_h);
  mis.itemData = it.data;
  if (owner) Send(owner, WM_MEASUREITEM, 0, LPARAM(&mis));
  // The owner's handler may have destroyed the menu or changed its items, so `it` may dangle after
  // the send. Menu and item are looked up afresh, and the answer is dropped if either is gone.
  // Callers must likewise fetch their own pointer again.
  m = Get(menu);
  if (!m || index >= m->items.size()) return;
  MenuItem& again = m->items[index];
  again.measured = true;
  // The owner's height is taken as it is. A width answer of 100 with a check width of 13 is stored
  // as 112.
  again.od_size =
      SIZE{LONG(mis.itemWidth) + CheckWidth() - 1, LONG(mis.itemHeight)};
}

// Lays a pop-up menu out (item rectangles in client coordinates); returns
// the client size.
SIZE LayoutPopup(HMENU menu, HWND owner) {
  // The screen's DC serves for measuring because Open lays the menu out before its window exists:
  // the size found here decides where the window goes and how large it is.
  HDC dc = GetDC(nullptr);
  int label_w = 0, accel_w = 0, od_w = 0, text_h = 0;
  {
    MenuFont font(dc, false);
    text_h = TextItemHeight(dc);
  }
  MenuObj* m = Get(menu);
  for (size_t i = 0; m && i < m->items.size(); ++i) {
    if (m->items[i].owner_drawn()) {
      MeasureOwnerDrawn(menu, i, owner, text_h);
      m = Get(menu);
      if (!m || i >= m->items.size()) break;
      od_w = std::max(od_w, int(m->items[i].od_size.cx));
      continue;
    }
    if (m->items[i].separator()) continue;
    // Default items are drawn bold, so they are measured bold too; with the normal font a wide
    // default label could be cut off.
    MenuFont font(dc, m->items[i].state & MFS_DEFAULT);
    auto [label, accel] = SplitText(m->items[i].text);
    label_w = std::max(label_w, int(TextSize(dc, label).cx));
    accel_w = std::max(accel_w, int(TextSize(dc, accel).cx));
  }
  ReleaseDC(nullptr, dc);
  if (!m) return SIZE{0, 0};
  // One width serves the whole pop-up. With a check width of 13, a widest label of 80 and widest
  // keys of 40, it is 19 + 80 + 12 + 40 + 19 = 170; without any keys the gap goes too and it is
  // 118. A wider owner-drawn item wins over this.
  int text_w = TextLeft() + label_w + (accel_w ? kAccelGap + accel_w : 0) +
               RightColumn();
  int width = std::max(text_w, od_w);
  int y = 0;
  for (auto& it : m->items) {
    int h = it.owner_drawn() ? int(it.od_size.cy)
            : it.separator() ? kSeparatorHeight
                             : text_h;
    // Items are stacked without gaps and span the full width, so the sum of their heights is the
    // client height and a point inside the client area falls on an item.
    it.rect = RECT{0, y, width, y + h};
    y += h;
  }
  m->size = SIZE{width, y};
  // Keys start at one common x, right of the widest label, so that they line up in a column
  // whatever the length of their own label.
  m->accel_x = TextLeft() + label_w + kAccelGap;
  return m->size;
}

// Draws a glyph of DFC_MENU (black on white) in the given colour.
void DrawMenuGlyph(HDC dc, const RECT& r, UINT glyph, COLORREF color) {
  // The glyph is first drawn into a memory bitmap of the target's format, then used as a mask
  // through which the brush colour is painted. What lies under its white parts, such as a
  // highlighted row, shows through.
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old_bmp = SelectObject(mem, bmp);
  RECT g{0, 0, w, h};
  DrawFrameControl(mem, &g, DFC_MENU, glyph);
  HBRUSH brush = CreateSolidBrush(color);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  BitBlt(dc, r.left, r.top, w, h, mem, 0, 0, kRopPatternWhereBlack);
  SelectObject(dc, old_brush);
  DeleteObject(brush);
  // The bitmap is taken out of the memory DC before both are deleted, since a selected bitmap
  // can't be deleted.
  SelectObject(mem, old_bmp);
  DeleteObject(bmp);
  DeleteDC(mem);
}

// Translates item state into the ODS_ bits an owner expects. Grayed and disabled are tested bit by
// bit: MFS_GRAYED (3) reports both, while MF_DISABLED alone (2) reports just ODS_DISABLED.
UINT OwnerDrawState(const MenuItem& it, bool selected) {
  UINT s = 0;
  if (selected) s |= ODS_SELECTED;
  if (it.state & MF_GRAYED) s |= ODS_GRAYED;
  if (it.state & MF_DISABLED) s |= ODS_DISABLED;
  if (it.state & MF_CHECKED) s |= ODS_CHECKED;
  if (it.state & MFS_DEFAULT) s |= ODS_DEFAULT;
  return s;
}

// Picks one of three looks: engraved for a disabled item, flat gray for a disabled item under the
// selection, and `normal` otherwise. The background mode is transparent, so the caller must have
// filled the row first.
void DrawItemText(HDC dc, const std::u16string& text, RECT r, UINT align,
                  bool disabled, bool selected, COLORREF normal) {
  if (text.empty()) return;
  UINT f = DT_SINGLELINE | DT_VCENTER | align;
  SetBkMode(dc, TRANSPARENT);
  if (disabled && !selected) {
    // The classic engraved look.
    RECT lit = r;
    OffsetRect(&lit, 1, 1);
    // The light copy, one pixel down and right, is drawn first; the shadow-coloured text then
    // covers it, leaving a light rim. In the other order the rim would lie over the text.
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextW(dc, text.c_str(), int(text.size()), &lit, f);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
  } else if (disabled) {
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  } else {
    SetTextColor(dc, normal);
  }
  DrawTextW(dc, text.c_str(), int(text.size()), &r, f);
}

// Draws one item of a pop-up (client coordinates of its window).
void DrawPopupItem(HMENU menu, int index, HDC dc, UINT action) {
  MenuObj* m = Get(menu);
  // A stale index or -1 is quietly ignored, so RedrawItem can be called for "no selection" and
  // after the menu has shrunk.
  if (!m || index < 0 || size_t(index) >= m->items.size()) return;
  MenuItem& it = m->items[size_t(index)];
  RECT r = it.rect;
  bool selected = m->selected == index;
  if (it.owner_drawn()) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_MENU;
    dis.itemID = it.id;
    dis.itemAction = action;
    dis.itemState = OwnerDrawState(it, selected);
    dis.hwndItem = reinterpret_cast<HWND>(menu);
    dis.hDC = dc;
    dis.rcItem = r;
    dis.itemData = it.data;
    // The owner gets the DC with menu font and colours already set, so a handler that just writes
    // text matches the other items.
    MenuFont font(dc, false);
    SetBkMode(dc, OPAQUE);
    SetTextColor(dc,
                 GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    // The handler may change or destroy the menu. Nothing of `m` or `it` is read after this send,
    // and a new line below it must keep to that.
    if (m->owner) Send(m->owner, WM_DRAWITEM, 0, LPARAM(&dis));
    return;
  }
  if (it.separator()) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
    // The etched edge is two pixels high and drawn at the top of this rectangle. In a separator 8
    // high it starts at 0 + 4 - 1 = 3, which centres it with three pixels above and three below.
    RECT line{r.left, r.top + (r.bottom - r.top) / 2 - 1, r.right, r.bottom};
    DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
    return;
  }
  FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
  COLORREF text = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
  COLORREF glyph_color = it.disabled() ? GetSysColor(COLOR_GRAYTEXT) : text;
  int cw = CheckWidth();
  // Centres a square of the check width in the row: a row 19 high and a mark of 13 leave 3 pixels
  // above. The sub-menu arrow uses the same position.
  int cy = r.top + (r.bottom - r.top - cw) / 2;
  if (it.state & MF_CHECKED) {
    RECT c{r.left + 2, cy, r.left + 2 + cw, cy + cw};
    DrawMenuGlyph(dc, c,
                  (it.type & MFT_RADIOCHECK) ? DFCS_MENUBULLET : DFCS_MENUCHECK,
                  glyph_color);
  }
  if (it.submenu) {
    RECT a{r.right - cw - 2, cy, r.right - 2, cy + cw};
    DrawMenuGlyph(dc, a, DFCS_MENUARROW, glyph_color);
  }
  MenuFont font(dc, it.state & MFS_DEFAULT);
  auto [label, accel] = SplitText(it.text);
  RECT lr{r.left + TextLeft(), r.top, r.right - RightColumn(), r.bottom};
  DrawItemText(dc, label, lr, DT_LEFT, it.disabled(), selected, text);
  RECT ar{r.left + m->accel_x, r.top, r.right - RightColumn(), r.bottom};
  DrawItemText(dc, accel, ar, DT_LEFT, it.disabled(), selected, text);
}

void DrawPopupItems(HMENU menu, HDC dc, UINT action) {
  MenuObj* m = Get(menu);
  for (size_t i = 0; m && i < m->items.size(); ++i) {
    DrawPopupItem(menu, int(i), dc, action);
    // Drawing an owner-drawn item calls the owner, who may destroy the menu, so the pointer is
    // fetched again before the loop tests it.
    m = Get(menu);
  }
}

void PaintPopupFrame(HWND hwnd, HDC dc) {
  RECT r;
  GetWindowRect(hwnd, &r);
  // The frame is drawn in window coordinates, so the screen rectangle is moved to start at 0, 0.
  OffsetRect(&r, -r.left, -r.top);
  // BF_ADJUST shrinks the rectangle past the two-pixel raised edge, and FrameRect then fills one
  // more pixel. Together they make the three pixels of kFrame that WM_NCCALCSIZE takes off, so
  // these must change together.
  DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
  FrameRect(dc, &r, GetSysColorBrush(COLOR_MENU));
}

// Draws an item of an open pop-up now (a change of selection).
void RedrawItem(HMENU menu, int index) {
  MenuObj* m = Get(menu);
  if (!m || !m->window || index < 0) return;
  HDC dc = GetDC(m->window);
  if (!dc) return;
  DrawPopupItem(menu, index, dc, ODA_SELECT);
  ReleaseDC(m->window, dc);
}

// ---------------------------------------------------------------- bar

// Lays the bar's items out in rows from `origin` (window coordinates) and
// returns the bar's height.
int LayoutBar(HMENU bar, HWND owner, POINT origin, int width) {
  // Item rectangles are overwritten on every call and count from the `origin` given. Hit testing,
  // painting and GetMenuItemRect therefore lay the bar out again first; the rectangles left by
  // MenuBarHeight, which starts from 0, 0, would be off.
  MenuObj* m = Get(bar);
  if (!m || m->items.empty()) return 0;
  int row_h = GetSystemMetrics(SM_CYMENU);
  HDC dc = GetDC(nullptr);
  int x = 0, y = 0;
  {
    MenuFont font(dc, false);
    for (size_t i = 0; i < m->items.size(); ++i) {
      int w;
      if (m->items[i].owner_drawn()) {
        MeasureOwnerDrawn(bar, i, owner, row_h);
        m = Get(bar);
        if (!m || i >= m->items.size()) break;
        w = m->items[i].od_size.cx;
      } else if (m->items[i].separator()) {
        // A separator takes no room in the bar but still gets an empty rectangle, so the later
        // passes can treat all items alike.
        w = 0;
      } else {
        w = TextSize(dc, m->items[i].text).cx + 2 * kBarItemPadding;
      }
      // An item wraps when it would pass the right edge or asks for a break. In a bar 200 wide,
      // items of 90, 90 and 60 put the third at 180, which would reach 240, so it opens a second
      // row. The test for x > 0 keeps an item wider than the bar from leaving an empty row above
      // itself.
      if (x > 0 && (x + w > width || (m->items[i].type & MFT_MENUBREAK))) {
        x = 0;
        y += row_h;
      }
      m->items[i].rect = RECT{origin.x + x, origin.y + y, origin.x + x + w,
                              origin.y + y + row_h};
      x += w;
    }
  }
  ReleaseDC(nullptr, dc);
  // A right-justified (help) item and those after it on its row sit at the
  // bar's right edge.
  for (size_t i = 0; m && i < m->items.size(); ++i) {
    if (!(m->items[i].type & MFT_RIGHTJUSTIFY)) continue;
    size_t end = i;
    while (end + 1 < m->items.size() &&
           m->items[end + 1].rect.top == m->items[i].rect.top) {
      ++end;
    }
    // The group moves as one by the free space behind its last item: with an origin of 4, a width
    // of 400 and a right end of 304 the shift is 100. A full row gives zero or less and stays
    // where it is.
    int shift = origin.x + width - m->items[end].rect.right;
    if (shift > 0) {
      for (size_t k = i; k <= end; ++k) OffsetRect(&m->items[k].rect, shift, 0);
    }
    break;
  }
  return y + row_h;
}

int BarItemAt(Window* w, POINT screen) {
  RECT bar;
  if (!MenuBarRect(w, &bar)) return -1;
  MenuObj* m = Get(w->menu);
  if (!m) return -1;
  RECT wr = WindowRectScreen(w);
  // Bar items are laid out in window coordinates, so the screen point is taken relative to the
  // window's corner, not to its client area.
  POINT p{screen.x - wr.left, screen.y - wr.top};
  LayoutBar(w->menu, w->hwnd, POINT{bar.left, bar.top}, bar.right - bar.left);
  m = Get(w->menu);
  for (size_t i = 0; m && i < m->items.size(); ++i) {
    if (!m->items[i].separator() && PtInRect(&m->items[i].rect, p))
      return int(i);
  }
  return -1;
}

void RedrawBar(Window* w) {
  // Callers pass the result of a window lookup, so null is allowed. A hidden window or one with
  // redrawing turned off is left alone.
  if (!w || !IsVisibleChain(w) || w->redraw_off || !w->menu) return;
  HDC dc = GetWindowDC(w->hwnd);
  if (!dc) return;
  PaintMenuBar(w, dc);
  ReleaseDC(w->hwnd, dc);
}

// ---------------------------------------------------------------- tracking

bool IsButtonDown(UINT m) {
  // Double-clicks count as presses, since the second of two quick presses arrives as one; without
  // them it would be lost to the menu.
  return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN ||
         m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK ||
         m == WM_MBUTTONDBLCLK || m == WM_NCLBUTTONDOWN ||
         m == WM_NCRBUTTONDOWN || m == WM_NCMBUTTONDOWN ||
         m == WM_NCLBUTTONDBLCLK || m == WM_NCRBUTTONDBLCLK ||
         m == WM_NCMBUTTONDBLCLK;
}

bool IsButtonUp(UINT m) {
  return m == WM_LBUTTONUP || m == WM_RBUTTONUP || m == WM_MBUTTONUP ||
         m == WM_NCLBUTTONUP || m == WM_NCRBUTTONUP || m == WM_NCMBUTTONUP;
}

// Gives 0 for left, 1 for right and 2 for middle. HandleMouse uses the number to decide which
// releases may choose an item and to fill in a replayed press.
int ButtonOf(UINT m) {
  switch (m) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_NCRBUTTONDBLCLK:
      return 1;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONUP:
    case WM_NCMBUTTONDBLCLK:
      return 2;
    default:
      return 0;
  }
}

// The screen point a mouse message speaks of.
POINT ScreenPoint(const MSG& m) {
  // The macros keep the sign, so points left of or above the origin survive. Non-client and wheel
  // messages already carry screen coordinates; others are converted through their window, and when
  // that fails the point stored with the message is used.
  POINT pt{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
  if (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK) return pt;
  if (m.message == WM_MOUSEWHEEL) return pt;
  if (m.hwnd && ClientToScreen(m.hwnd, &pt)) return pt;
  return m.pt;
}

}  // namespace

// One run of menu mode. The caller sets the bar or the system flag if needed, calls Start, opens a
// pop-up or a bar item, and then calls Run, which also cleans up. Levels count from 0 for the root
// pop-up, and -1 means the menu bar. Handlers may destroy windows and menus during almost any
// send, so methods look their objects up again afterwards.
class MenuTracker {
 public:
  MenuTracker(HWND owner, UINT flags, bool popup_call)
      : owner_(owner),
        flags_(flags),
        notify_(!(flags & TPM_NONOTIFY)),
        popup_call_(popup_call) {}

  // Enters menu mode: the owner hears WM_ENTERMENULOOP and WM_INITMENU.
  bool Start(HMENU init_menu) {
    MenuTable& t = Table();
    if (t.tracker) return false;
    t.tracker = this;
    active_at_start_ = GetActiveWindow();
    // Seeds the last mouse position, so that a move message without real movement does not select
    // the item that happens to appear under a resting mouse.
    GetCursorPos(&last_move_);
    CancelModeOfActiveWindow();
    if (notify_ && IsWindow(owner_)) {
      Send(owner_, WM_ENTERMENULOOP, popup_call_, 0);
      // The first message may have destroyed the owner, hence the second check. The owner can fill
      // or change the menu in WM_INITMENU, before anything is laid out.
      if (IsWindow(owner_)) Send(owner_, WM_INITMENU, WPARAM(init_menu), 0);
    }
    return IsWindow(owner_);
  }

  void SetBar(HMENU bar) { bar_ = bar; }
  void ExecuteBar(int index) { Execute(-1, index); }
  void SetSystem(bool system) { system_ = system; }
  // Sets a flag and nothing more, because this may be called from a handler deep inside the
  // tracker's own methods. Run sees it on its next round and does the closing.
  void Cancel() { done_ = true; }

  // Opens the root pop-up at a screen point (TrackPopupMenu's alignment).
  bool OpenRoot(HMENU menu, POINT at, bool select_first) {
    // The placing function receives the outer size, frame included, once Open has laid the menu
    // out; it can't be worked out earlier because WM_INITMENUPOPUP may still change the items.
    return Open(
        menu, 0,
        [&](SIZE s) {
          POINT p = at;
          if (flags_ & TPM_CENTERALIGN) {
            p.x -= s.cx / 2;
          } else if (flags_ & TPM_RIGHTALIGN) {
            p.x -= s.cx;
          }
          if (flags_ & TPM_VCENTERALIGN) {
            p.y -= s.cy / 2;
          } else if (flags_ & TPM_BOTTOMALIGN) {
            p.y -= s.cy;
          }
          SIZE screen = P().backend().ScreenSize();
          if (p.x + s.cx > screen.cx) {
            // A left-aligned menu that would run off the right edge opens to the left of the
            // point: on a screen 1920 wide, a menu of 200 at 1800 moves to 1600. Centred and
            // right-aligned ones, and those without room on the left, are pushed back to the edge
            // instead.
            p.x = (at.x - s.cx >= 0 &&
                   !(flags_ & (TPM_CENTERALIGN | TPM_RIGHTALIGN)))
                      ? at.x - s.cx
                      : screen.cx - s.cx;
          }
          if (p.y + s.cy > screen.cy) {
            p.y = at.y - s.cy >= 0 ? at.y - s.cy : screen.cy - s.cy;
          }
          // This clamp comes last, so a menu larger than the screen keeps its top left corner
          // visible and loses its far end.
          return POINT{std::max<LONG>(p.x, 0), std::max<LONG>(p.y, 0)};
        },
        select_first);
  }

  // Selects a bar item and, when it has one, opens its drop-down.
  void OpenBarItem(int index, bool by_mouse, bool open, bool select_first) {
    CloseFrom(0);
    Select(-1, index, by_mouse);
    // Looked up after the two calls above, since both can send messages to the owner. A disabled
    // item, or one without a sub-menu, ends up highlighted with nothing open.
    MenuObj* b = Get(bar_);
    if (!open || !b || index < 0 || size_t(index) >= b->items.size()) return;
    const MenuItem& it = b->items[size_t(index)];
    if (!it.submenu || it.disabled()) return;
    Window* w = P().Get(owner_);
    if (!w) return;
    // The rectangle is copied because Open sends messages that may change the item. It is in
    // window coordinates from the last bar layout, hence the shift to the screen.
    RECT r = it.rect;
    RECT wr = WindowRectScreen(w);
    OffsetRect(&r, wr.left, wr.top);
    Open(
        it.submenu, index,
        [&](SIZE s) {
          SIZE screen = P().backend().ScreenSize();
          POINT p{r.left, r.bottom};
          // A drop-down too tall for the space below goes above the bar if it fits there;
          // otherwise it stays below and may be cut off.
          if (p.y + s.cy > screen.cy && r.top - s.cy >= 0) p.y = r.top - s.cy;
          if (p.x + s.cx > screen.cx) p.x = screen.cx - s.cx;
          return POINT{std::max<LONG>(p.x, 0), std::max<LONG>(p.y, 0)};
        },
        select_first);
  }

  // Runs the loop until the menu closes; returns the chosen identifier
  // (0 for none).
  UINT Run() {
    WindowSystem& p = P();
    while (!done_) {
      // Tracking ends by itself when the owner or a shown menu is gone, another window was
      // activated, or someone else took the capture. The capture test is skipped while no pop-up
      // is open, because capture_ is null then.
      if (!IsWindow(owner_) || !LevelsAlive() ||
          GetActiveWindow() != active_at_start_ ||
          (capture_ && GetCapture() != capture_)) {
        break;
      }
      // With a bar the loop goes on without any open pop-up, as the keyboard can still move along
      // the bar. Without one there is nothing left to track.
      if (levels_.empty() && !bar_) break;
      MSG m;
      if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        // Nothing more will come (the headless script is used up).
        if (!WaitForInput(UINT64_MAX)) break;
        continue;
      }
      if (CallMsgFilterW(&m, MSGF_MENU)) continue;
      Handle(m);
    }
    // Closing comes before everything below. The capture is free and this tracker is no longer
    // registered, so a replayed press reaches the window under it and may start a menu of its own.
    Finish();
    if (replay_) {
      // A real press outside went to the menu's capture: the window under
      // it gets it as if no menu had been open.
      ProcessInputEvent(*replay_);
    }
    if (requeue_) {
      ThreadQueue* q = p.CurrentQueue();
      std::lock_guard<std::mutex> lock(p.mu);
      // The press goes to the front of the queue, so it is handled before messages that were
      // posted after it.
      q->posted.push_front(*requeue_);
    }
    // The choice is posted, not sent, and only after the closing messages, so the owner handles
    // the command with menu mode over. With TPM_RETURNCMD the caller gets the identifier instead.
    if (chosen_ && !(flags_ & TPM_RETURNCMD) && IsWindow(owner_)) {
      if (chosen_system_) {
        POINT c = p.input.cursor;
        PostMessageW(owner_, WM_SYSCOMMAND, id_,
                     MAKELPARAM(WORD(c.x), WORD(c.y)));
      } else {
        PostMessageW(owner_, WM_COMMAND, MAKEWPARAM(WORD(id_), 0), 0);
      }
    }
    // An item whose identifier is 0 can't be told from no choice by this result.
    return chosen_ ? id_ : 0;
  }

 private:
  // One open pop-up. In levels_ the root comes first and each further entry is a sub-menu opened
  // from the one before it.
  struct Level {
    HMENU menu;
    HWND wnd;
  };

  template <typename Place>
  bool Open(HMENU menu, int index_in_parent, Place place, bool select_first) {
    WindowSystem& p = P();
    // The owner is told before the menu is looked up and laid out, so items added in
    // WM_INITMENUPOPUP are measured and shown. The high word marks the root of a system menu,
    // which is the case while no level is open yet.
    if (notify_) {
      Send(owner_, WM_INITMENUPOPUP, WPARAM(menu),
           MAKELPARAM(WORD(index_in_parent), system_ && levels_.empty()));
      if (!IsWindow(owner_)) return false;
    }
    MenuObj* m = Get(menu);
    if (!m) return false;
    m->owner = owner_;
    m->selected = -1;
    SIZE s = LayoutPopup(menu, owner_);
    // The frame is added on both sides: a client size of 170 by 100 needs a window of 176 by 106.
    SIZE outer{s.cx + 2 * kFrame, s.cy + 2 * kFrame};
    POINT at = place(outer);
    MenuTable& t = Table();
    // MenuWindowProc reads this during CreateWindowExW to bind the new window to its menu. It is
    // cleared right after the call, or the next window of the class could be bound to this menu.
    t.creating = menu;
    HWND wnd =
        CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"#32768", nullptr,
                        WS_POPUP | WS_CLIPSIBLINGS, at.x, at.y, outer.cx,
                        outer.cy, owner_, nullptr, p.SystemInstance(), nullptr);
    t.creating = nullptr;
    // Hooks and handlers run during creation and may destroy the menu, in which case the new
    // window is taken down again.
    m = Get(menu);
    if (!wnd) return false;
    if (!m) {
      DestroyWindow(wnd);
      return false;
    }
    t.windows[wnd] = menu;
    m->window = wnd;
    levels_.push_back(Level{menu, wnd});
    // The root alone takes the capture and keeps it for all deeper levels; HandleMouse finds the
    // level by screen point, whichever window received the message.
    if (levels_.size() == 1) {
      SetCapture(wnd);
      capture_ = wnd;
    }
    // Shown without activation: a change of the active window would make Run end the menu it has
    // just opened.
    SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    UpdateWindow(wnd);
    if (select_first) SelectNext(int(levels_.size()) - 1, -1, 1);
    return true;
  }

  // Closes the levels from `n` on (the deepest first).
  void CloseFrom(size_t n) {
    while (levels_.size() > n) {
      Level l = levels_.back();
      // The level is removed and its menu marked closed before the window is destroyed and the
      // owner told, so handlers running during those calls see a consistent state. Clearing
      // capture_ here also keeps Run from taking the lost capture for a reason to stop.
      levels_.pop_back();
      if (MenuObj* m = Get(l.menu)) {
        m->window = nullptr;
        m->selected = -1;
      }
      Table().windows.erase(l.wnd);
      if (capture_ == l.wnd) capture_ = nullptr;
      DestroyWindow(l.wnd);
      if (notify_ && IsWindow(owner_)) {
        Send(owner_, WM_UNINITMENUPOPUP, WPARAM(l.menu),
             MAKELPARAM(0, WORD(system_ && levels_.empty() ? MF_SYSMENU : 0)));
      }
    }
    if (!levels_.empty() && levels_.size() > n) return;
    if (n > 0 && n <= levels_.size()) {
      // The parent of what closed keeps its selection.
    }
  }

  bool LevelsAlive() {
    for (auto& l : levels_) {
      if (!IsWindow(l.wnd) || !Get(l.menu)) return false;
    }
    // A bar destroyed by a handler ends tracking as well; no bar at all is fine.
    return !bar_ || Get(bar_);
  }

  HMENU MenuAt(int level) {
    return level < 0 ? bar_ : levels_[size_t(level)].menu;
  }

  void Select(int level, int index, bool by_mouse) {
    HMENU menu = MenuAt(level);
    MenuObj* m = Get(menu);
    // Reselecting the same item does nothing, which keeps repeated mouse moves from repainting it
    // and sending WM_MENUSELECT again.
    if (!m || m->selected == index) return;
    int old = m->selected;
    // Stored before the redraw, because the drawing code reads it to pick the colours: the old
    // item is then painted plain and the new one highlighted.
    m->selected = index;
    if (level < 0) {
      RedrawBar(P().Get(owner_));
    } else {
      RedrawItem(menu, old);
      RedrawItem(menu, index);
    }
    // Repainting may have called the owner for owner-drawn items, so the menu and the index are
    // checked again.
    m = Get(menu);
    if (!notify_ || index < 0 || !m || size_t(index) >= m->items.size()) return;
    const MenuItem& it = m->items[size_t(index)];
    UINT f = MF_HILITE | (it.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)) |
             (it.type & (MFT_OWNERDRAW | MFT_SEPARATOR | MFT_BITMAP));
    if (it.submenu) f |= MF_POPUP;
    if (by_mouse) f |= MF_MOUSESELECT;
    if (m->system) f |= MF_SYSMENU;
    // WM_MENUSELECT names an item with a sub-menu by its position and others by identifier; the
    // third item with a sub-menu is reported as 2 together with MF_POPUP.
    UINT id = it.submenu ? UINT(index) : it.id;
    Send(owner_, WM_MENUSELECT, MAKEWPARAM(WORD(id), WORD(f)), LPARAM(menu));
  }

  // Moves the selection of a level by `step` from `from`, over separators,
  // wrapping around.
  void SelectNext(int level, int from, int step) {
    MenuObj* m = Get(MenuAt(level));
    if (!m || m->items.empty()) return;
    int n = int(m->items.size());
    int i = from;
    for (int k = 0; k < n; ++k) {
      // C++ keeps the sign of a remainder, so n is added before the second one: with four items, a
      // step of -1 from 0 gives -1, then 3. After n tries without a usable item the selection is
      // left alone.
      i = ((i + step) % n + n) % n;
      if (!m->items[size_t(i)].separator()) {
        Select(level, i, false);
        return;
      }
    }
  }

  // Where a screen point lies: the deepest open level that holds it and the
  // item there (-1 over a separator or the frame).
  bool HitLevels(POINT pt, int* level, int* index) {
    // The deepest level is searched first because a sub-menu overlaps its parent's frame and lies
    // on top. A true result with index -1 means the point is inside a menu but on no item, so a
    // press there must not close it.
    for (int l = int(levels_.size()) - 1; l >= 0; --l) {
      RECT wr;
      GetWindowRect(levels_[size_t(l)].wnd, &wr);
      if (!PtInRect(&wr, pt)) continue;
      *level = l;
      *index = -1;
      MenuObj* m = Get(levels_[size_t(l)].menu);
      POINT c{pt.x - wr.left - kFrame, pt.y - wr.top - kFrame};
      for (size_t i = 0; m && i < m->items.size(); ++i) {
        if (!m->items[i].separator() && PtInRect(&m->items[i].rect, c)) {
          *index = int(i);
        }
      }
      return true;
    }
    return false;
  }

  int BarAt(POINT pt) {
    if (!bar_) return -1;
    Window* w = P().Get(owner_);
    // The owner may have been given a different bar meanwhile; positions in that one would mean
    // nothing for bar_.
    return w && w->menu == bar_ ? BarItemAt(w, pt) : -1;
  }

  // Opens the sub-menu of a level's item, beside the item.
  void OpenSub(int level, int index, bool select_first) {
    MenuObj* m = Get(MenuAt(level));
    if (!m) return;
    // What is needed of the item is copied out first, since closing and opening levels sends
    // messages that may change the items. The level must be an open pop-up and the index valid.
    const MenuItem& it = m->items[size_t(index)];
    HMENU sub = it.submenu;
    RECT ir = it.rect;
    RECT wr;
    GetWindowRect(levels_[size_t(level)].wnd, &wr);
    CloseFrom(size_t(level) + 1);
    Open(
        sub, index,
        [&](SIZE s) {
          SIZE screen = P().backend().ScreenSize();
          // The sub-menu overlaps its parent's frame by 3 pixels. Its own frame makes up for the
          // one left out of the y position, so its first item lines up with the item that opened
          // it. Without room on the right it flips to the left with the same overlap.
          POINT p{wr.right - kFrame, wr.top + ir.top};
          if (p.x + s.cx > screen.cx) p.x = wr.left - s.cx + kFrame;
          if (p.y + s.cy > screen.cy) p.y = screen.cy - s.cy;
          return POINT{std::max<LONG>(p.x, 0), std::max<LONG>(p.y, 0)};
        },
        select_first);
  }

  void Choose(int level, int index) {
    MenuObj* m = Get(MenuAt(level));
    if (!m || index < 0 || size_t(index) >= m->items.size()) return;
    const MenuItem& it = m->items[size_t(index)];
    // Items that can't be chosen leave the menu open. For the others the choice is recorded and
    // Run acts on it once everything is closed.
    if (it.separator() || it.disabled() || it.submenu) return;
    id_ = it.id;
    chosen_ = true;
    chosen_system_ = m->system;
    done_ = true;
  }

  // The keyboard's or a mnemonic's "do it": opens a sub-menu with its first
  // item selected, or chooses the item.
  void Execute(int level, int index) {
    MenuObj* m = Get(MenuAt(level));
    if (!m || index < 0 || size_t(index) >= m->items.size()) return;
    const MenuItem& it = m->items[size_t(index)];
    // In the bar an item without a drop-down is chosen at once. OpenBarItem makes the selection
    // itself and refuses a disabled item.
    if (level < 0) {
      if (it.submenu) {
        OpenBarItem(index, false, true, true);
      } else {
        Select(-1, index, false);
        Choose(-1, index);
      }
      return;
    }
    Select(level, index, false);
    if (it.submenu) {
      if (!it.disabled()) OpenSub(level, index, true);
    } else {
      Choose(level, index);
    }
  }

  // Gives -1 when no pop-up is open, which MenuAt turns into the bar. This is how keys reach the
  // bar without a case of their own.
  int Deepest() { return int(levels_.size()) - 1; }

  void MoveBar(int step) {
    MenuObj* b = Get(bar_);
    if (!b || b->items.empty()) return;
    int n = int(b->items.size());
    // Read before OpenBarItem closes the levels: moving along the bar opens the next drop-down if
    // one was open and just moves the highlight if not.
    bool open = !levels_.empty();
    int i = b->selected;
    for (int k = 0; k < n; ++k) {
      i = ((i + step) % n + n) % n;
      if (!b->items[size_t(i)].separator()) break;
    }
    OpenBarItem(i, false, open, true);
  }

  void HandleKey(const MSG& m) {
    WPARAM vk = m.wParam;
    int L = Deepest();
    MenuObj* cur = Get(MenuAt(L));
    int sel = cur ? cur->selected : -1;
    switch (vk) {
      case VK_UP:
      case VK_DOWN:
        if (L >= 0) {
          // Without a selection Down starts from -1 and reaches the first item. Up must start from
          // 0, because a step of -1 from -1 would land on the last item but one; from 0 it wraps
          // to the last.
          SelectNext(L, sel < 0 && vk == VK_UP ? 0 : sel, vk == VK_UP ? -1 : 1);
        } else if (sel >= 0) {
          OpenBarItem(sel, false, true, true);
        }
        return;
      case VK_LEFT:
        // Left closes one nested level and returns to its parent, whose selection is still set.
        // From the first drop-down it moves along the bar, and in a pop-up without a bar it does
        // nothing.
        if (L > 0) {
          CloseFrom(size_t(L));
        } else if (bar_) {
          MoveBar(-1);
        }
        return;
      case VK_RIGHT:
        if (L >= 0 && sel >= 0 && cur->items[size_t(sel)].submenu &&
            !cur->items[size_t(sel)].disabled()) {
          OpenSub(L, sel, true);
        } else if (bar_) {
          MoveBar(1);
        }
        return;
      case VK_RETURN:
        if (sel >= 0) Execute(L, sel);
        return;
      case VK_ESCAPE:
        // Escape goes back one step. Closing a bar's drop-down leaves its bar item selected, and a
        // second Escape then ends the menu; a root pop-up without a bar ends at once.
        if (L > 0 || (L == 0 && bar_)) {
          CloseFrom(size_t(L));
        } else {
          done_ = true;
        }
        return;
      case VK_MENU:
      case VK_F10:
        // The key that ended menu mode does not start it again on release.
        Table().swallow_key_up = vk;
        P().input.alt_alone = false;
        done_ = true;
        return;
      default:
        break;
    }
    // Codes of letter and digit keys equal their upper-case characters, so they are matched
    // directly and not translated, which would bring the same key again as WM_CHAR. Other keys are
    // translated, and the character that results comes back through Handle.
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
      HandleChar(char16_t(vk));
      return;
    }
    MSG copy = m;
    TranslateMessage(&copy);
  }

  void HandleChar(char16_t ch) {
    // Mnemonic returns upper-case letters, so the character must be raised to match: "f" (102)
    // becomes "F" (70).
    if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - 32);
    int L = Deepest();
    HMENU menu = MenuAt(L);
    MenuObj* m = Get(menu);
    if (!m) return;
    std::vector<int> hits;
    for (size_t i = 0; i < m->items.size(); ++i) {
      const MenuItem& it = m->items[i];
      // An owner-drawn item is not matched by its text; its letter goes to the owner through
      // WM_MENUCHAR below.
      if (it.separator() || it.owner_drawn()) continue;
      if (Mnemonic(it.text) == ch) hits.push_back(int(i));
    }
    if (hits.size() == 1) {
      Execute(L, hits[0]);
      return;
    }
    if (hits.size() > 1) {
      // Several items share the letter: the next of them is selected.
      int next = hits[0];
      // With hits at 1, 4 and 6 and item 4 selected, 6 is next; from 6 no hit is greater and
      // `next` stays at the first, 1. Nothing is executed, so the user can step through the items.
      for (int h : hits) {
        if (h > m->selected) {
          next = h;
          break;
        }
      }
      if (L >= 0) {
        Select(L, next, false);
      } else {
        OpenBarItem(next, false, false, false);
      }
      return;
    }
    LRESULT r = 0;
    if (notify_) {
      WORD f = WORD((L >= 0 ? MF_POPUP : 0) | (m->system ? MF_SYSMENU : 0));
      r = Send(owner_, WM_MENUCHAR, MAKEWPARAM(ch, f), LPARAM(menu));
      // The handler may have closed the owner or destroyed the menu; the switch below uses both.
      if (!IsWindow(owner_) || !Get(menu)) return;
    }
    int index = LOWORD(uintptr_t(r));
    switch (HIWORD(uintptr_t(r))) {
      case MNC_CLOSE:
        done_ = true;
        break;
      case MNC_EXECUTE:
        Execute(L, index);
        break;
      case MNC_SELECT:
        // The owner's position is checked here because Select stores an index without testing it.
        // MNC_EXECUTE needs no such check, as Execute makes its own.
        if (size_t(index) < Get(menu)->items.size()) {
          if (L >= 0) {
            Select(L, index, false);
          } else {
            OpenBarItem(index, false, false, false);
          }
        }
        break;
      default:
        MessageBeep(0);
        break;
    }
  }

  void HandleMouse(const MSG& msg) {
    POINT pt = ScreenPoint(msg);
    int L = -1, idx = -1;
    bool in_menu = HitLevels(pt, &L, &idx);
    // Pop-ups cover the bar where they overlap, so the bar is asked only when no pop-up holds the
    // point.
    int b = in_menu ? -1 : BarAt(pt);
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
      if (pt.x == last_move_.x && pt.y == last_move_.y) return;
      last_move_ = pt;
      if (in_menu && idx >= 0) {
        MenuObj* m = Get(MenuAt(L));
        HMENU sub = m->items[size_t(idx)].submenu;
        bool sub_ok = sub && !m->items[size_t(idx)].disabled();
        Select(L, idx, true);
        // An open sub-menu that belongs to another item is closed. If it belongs to this one it
        // stays, so moving back from a sub-menu to its parent item does not reopen it.
        if (levels_.size() > size_t(L) + 1 &&
            levels_[size_t(L) + 1].menu != sub) {
          CloseFrom(size_t(L) + 1);
        }
        if (sub_ok && levels_.size() == size_t(L) + 1) OpenSub(L, idx, false);
      } else if (b >= 0 && b != Get(bar_)->selected) {
        // Passing over the bar switches drop-downs while one is open; otherwise it just moves the
        // highlight.
        OpenBarItem(b, true, !levels_.empty(), false);
      }
      return;
    }
    if (IsButtonDown(msg.message)) {
      if (in_menu) {
        if (idx >= 0) {
          MenuObj* m = Get(MenuAt(L));
          const MenuItem& it = m->items[size_t(idx)];
          // A press on an item whose sub-menu is already open is ignored, since the mouse move
          // before it has usually opened it.
          if (it.submenu && !it.disabled() &&
              (levels_.size() <= size_t(L) + 1 ||
               levels_[size_t(L) + 1].menu != it.submenu)) {
            Select(L, idx, true);
            OpenSub(L, idx, false);
          }
        }
        return;
      }
      if (b >= 0) {
        if (b == Get(bar_)->selected && !levels_.empty()) {
          done_ = true;  // a second press on the open item closes it
        } else {
          OpenBarItem(b, true, true, false);
        }
        return;
      }
      // Outside every menu: tracking ends and the press is kept.
      done_ = true;
      // A press that went to a menu window can't simply be queued again, as that window is about
      // to be destroyed. It is fed back as raw input at its screen point instead; a press sent to
      // another window keeps its message.
      bool to_menu = msg.hwnd && (msg.hwnd == capture_ ||
                                  MenuOfWindow(msg.hwnd) != nullptr);
      if (to_menu) {
        InputEvent ev;
        ev.kind = InputEvent::Kind::kButtonDown;
        ev.time = msg.time;
        ev.pt = pt;
        ev.button = ButtonOf(msg.message);
        replay_ = ev;
      } else {
        requeue_ = msg;
      }
      return;
    }
    if (IsButtonUp(msg.message)) {
      int button = ButtonOf(msg.message);
      // The middle button chooses nothing. The right one does so in a pop-up call only with
      // TPM_RIGHTBUTTON, but works in menus opened from the bar or as the system menu.
      if (button == 2 ||
          (button == 1 && popup_call_ && !(flags_ & TPM_RIGHTBUTTON))) {
        return;
      }
      // Choosing on release lets the user press on the bar, drag to an item and let go. A release
      // elsewhere, or on an item with a sub-menu, leaves the menu open.
      if (in_menu && idx >= 0) {
        Choose(L, idx);
      } else if (b >= 0 && b == Get(bar_)->selected) {
        const MenuItem& it = Get(bar_)->items[size_t(b)];
        if (!it.submenu) Choose(-1, b);
      }
    }
  }

  void Handle(MSG& m) {
    switch (m.message) {
      case WM_QUIT:
        // The quit message was taken from the queue here, so it is posted again for the program's
        // own loop to find.
        PostQuitMessage(int(m.wParam));
        done_ = true;
        return;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        HandleKey(m);
        return;
      case WM_CHAR:
      case WM_SYSCHAR:
        HandleChar(char16_t(m.wParam));
        return;
      case WM_KEYUP:
      case WM_SYSKEYUP:
        return;
      default:
        break;
    }
    // Mouse messages stop here and reach no window procedure while a menu is tracked. Painting,
    // timers and other messages are still dispatched below.
    if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
        (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK)) {
      if (m.message != WM_MOUSEWHEEL) HandleMouse(m);
      return;
    }
    DispatchMessageW(&m);
  }

  void Finish() {
    CloseFrom(0);
    WindowSystem& p = P();
    if (bar_) {
      // The selection is cleared before the redraw, so the bar is painted without a highlight.
      if (MenuObj* b = Get(bar_)) b->selected = -1;
      RedrawBar(p.Get(owner_));
    }
    if (capture_ && GetCapture() == capture_) ReleaseCapture();
    capture_ = nullptr;
    // Cleared before the last messages go out, so a handler of WM_EXITMENULOOP may open another
    // menu without being refused.
    Table().tracker = nullptr;
    if (notify_ && IsWindow(owner_)) {
      // Flags of 0xFFFF with a null menu are the agreed sign that the menu has closed; owners use
      // it to clear their help text.
      Send(owner_, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
      if (IsWindow(owner_)) Send(owner_, WM_EXITMENULOOP, popup_call_, 0);
    }
  }

  HWND owner_;
  UINT flags_;
  bool notify_;
  bool popup_call_;
  HMENU bar_ = nullptr;
  bool system_ = false;
  std::vector<Level> levels_;
  // The root pop-up's window while it holds the capture, null while just the bar is active.
  HWND capture_ = nullptr;
  HWND active_at_start_ = nullptr;
  POINT last_move_;
  bool done_ = false;
  bool chosen_ = false;
  bool chosen_system_ = false;
  UINT id_ = 0;
  // At most one of this and requeue_ is set, by the outside press that ended the loop.
  std::optional<InputEvent> replay_;
  std::optional<MSG> requeue_;
};

// ---------------------------------------------------------------- "#32768"

namespace menu_internal {

LRESULT MenuWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  MenuTable& t = Table();
  // Binds the window on its first message, before CreateWindowExW returns to Open, so painting and
  // MN_GETHMENU find the menu that early.
  if (t.creating && !t.windows.count(hwnd)) t.windows[hwnd] = t.creating;
  HMENU menu = MenuOfWindow(hwnd);
  switch (msg) {
    case MN_GETHMENU:
      return LRESULT(menu);
    case WM_NCCALCSIZE: {
      // With a non-zero wParam the first rectangle of the parameter block is meant, otherwise
      // lParam is the rectangle itself. Taking the frame off each side turns the outer size from
      // Open back into the laid-out client size; a window too small for its frame gets an empty
      // client area.
      RECT* r = wp ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0]
                   : reinterpret_cast<RECT*>(lp);
      if (r) {
        InflateRect(r, -kFrame, -kFrame);
        if (r->right < r->left) r->right = r->left;
        if (r->bottom < r->top) r->bottom = r->top;
      }
      return 0;
    }
    case WM_NCHITTEST: {
      RECT wr;
      GetWindowRect(hwnd, &wr);
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      return PtInRect(&wr, pt) ? HTCLIENT : HTNOWHERE;
    }
    case WM_NCPAINT: {
      // The value 1 stands for the whole window and is not a real region, so clipping to it is
      // asked for only above 1.
      HRGN rgn = reinterpret_cast<HRGN>(wp);
      HDC dc = GetDCEx(
          hwnd, rgn,
          DCX_WINDOW | DCX_USESTYLE |
              (reinterpret_cast<uintptr_t>(rgn) > 1 ? DCX_INTERSECTRGN : 0));
      if (dc) {
        PaintPopupFrame(hwnd, dc);
        ReleaseDC(hwnd, dc);
      }
      return 0;
    }
    case WM_NCACTIVATE:
      return TRUE;
    case WM_MOUSEACTIVATE:
      // A click must not activate the pop-up, or Run would see a new active window and end.
      return MA_NOACTIVATE;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, GetSysColorBrush(COLOR_MENU));
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) DrawPopupItems(menu, dc, ODA_DRAWENTIRE);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      DrawPopupItems(menu, reinterpret_cast<HDC>(wp), ODA_DRAWENTIRE);
      return 0;
    case WM_PRINT: {
      HDC dc = reinterpret_cast<HDC>(wp);
      if ((lp & PRF_CHECKVISIBLE) && !IsWindowVisible(hwnd)) return 0;
      if (lp & PRF_NONCLIENT) PaintPopupFrame(hwnd, dc);
      POINT old;
      // Client drawing counts from inside the frame, so the origin moves by its width while the
      // client parts are printed, and goes back afterwards for the caller.
      OffsetViewportOrgEx(dc, kFrame, kFrame, &old);
      if (lp & PRF_ERASEBKGND) SendMessageW(hwnd, WM_ERASEBKGND, wp, 0);
      if (lp & PRF_CLIENT) SendMessageW(hwnd, WM_PRINTCLIENT, wp, lp);
      SetViewportOrgEx(dc, old.x, old.y, nullptr);
      return 0;
    }
    case WM_CANCELMODE:
      EndMenu();
      return 0;
    case WM_NCDESTROY:
      t.windows.erase(hwnd);
      // The menu may already be shown by another window, so its link is cleared only if it still
      // points to this one. `menu` was looked up before the entry was erased.
      if (MenuObj* m = Get(menu); m && m->window == hwnd) m->window = nullptr;
      return DefWindowProcW(hwnd, msg, wp, lp);
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

}  // namespace menu_internal

// ---------------------------------------------------------------- calls

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner,
                      const TPMPARAMS* params) {
  (void)params;
  WindowSystem& p = P();
  if (!Get(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!p.Get(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (Table().tracker) {
    // One menu loop at a time: a second one asked for from inside the
    // first (a handler of its messages) is refused.
    SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
    return FALSE;
  }
  MenuTracker tracker(owner, flags, true);
  if (!tracker.Start(menu)) return FALSE;
  // If the root can't be opened, Run is still called with the flag set: it skips the loop but runs
  // Finish, which unregisters the tracker and sends the messages that pair with those of Start.
  if (!tracker.OpenRoot(menu, POINT{x, y}, false)) {
    tracker.Cancel();
    tracker.Run();
    return FALSE;
  }
  UINT id = tracker.Run();
  return (flags & TPM_RETURNCMD) ? BOOL(id) : TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved,
                    HWND owner, const RECT* ignored) {
  (void)reserved, (void)ignored;
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL EndMenu() {
  WindowSystem* p = CurrentWindowSystem();
  // Each step may be missing on a thread without a window system or without any menus, and then
  // there is nothing to end.
  if (!p || !p->menus || !p->menus->tracker) return FALSE;
  p->menus->tracker->Cancel();
  return TRUE;
}

BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, RECT* rect) {
  WindowSystem& p = P();
  MenuObj* m = Get(menu);
  if (!m || !rect || position >= m->items.size()) return FALSE;
  // A menu that is not a pop-up, or a pop-up not shown now when a window is given, is looked up as
  // that window's bar. Otherwise the open pop-up's own window supplies the origin.
  if (!m->popup || (!m->window && hwnd)) {
    Window* w = p.Get(hwnd);
    RECT bar;
    if (!w || w->menu != menu || !MenuBarRect(w, &bar)) return FALSE;
    LayoutBar(menu, hwnd, POINT{bar.left, bar.top}, bar.right - bar.left);
    *rect = Get(menu)->items[position].rect;
    RECT wr = WindowRectScreen(w);
    OffsetRect(rect, wr.left, wr.top);
    return TRUE;
  }
  if (!m->window) return FALSE;
  *rect = m->items[position].rect;
  POINT o{0, 0};
  ClientToScreen(m->window, &o);
  OffsetRect(rect, o.x, o.y);
  return TRUE;
}

BOOL GetMenuBarInfo(HWND hwnd, LONG object, LONG item, MENUBARINFO* info) {
  WindowSystem& p = P();
  Window* w = p.Get(hwnd);
  if (!w || !info || info->cbSize != sizeof(MENUBARINFO) || item < 0) {
    return FALSE;
  }
  HMENU menu = object == OBJID_MENU      ? w->menu
               : object == OBJID_SYSMENU ? GetSystemMenu(hwnd, FALSE)
                                         : nullptr;
  MenuObj* m = Get(menu);
  // Items count from 1 here and 0 means the whole menu, so an item equal to the count is valid.
  // For the system menu the rectangle stays empty.
  if (!m || size_t(item) > m->items.size()) return FALSE;
  info->hMenu = menu;
  info->hwndMenu = nullptr;
  info->rcBar = RECT{0, 0, 0, 0};
  if (object == OBJID_MENU) {
    RECT bar;
    if (!MenuBarRect(w, &bar)) return FALSE;
    if (item == 0) {
      info->rcBar = bar;
      RECT wr = WindowRectScreen(w);
      OffsetRect(&info->rcBar, wr.left, wr.top);
    } else if (!GetMenuItemRect(hwnd, menu, UINT(item - 1), &info->rcBar)) {
      return FALSE;
    }
  }
  // A bar has no pop-up window of its own, so its selection is what shows that it is being
  // tracked.
  const bool tracked = m->window != nullptr || m->selected >= 0;
  info->fBarFocused = tracked;
  info->fFocused = item > 0 && m->selected == item - 1;
  return TRUE;
}

namespace user_internal {

int MenuBarHeight(Window* w, int width) {
  if ((w->style & WS_CHILD) || !GetMenu(w->hwnd)) return 0;
  // Even a bar without items, for which LayoutBar gives 0, keeps the height of one row.
  return std::max(LayoutBar(w->menu, w->hwnd, POINT{0, 0}, width),
                  GetSystemMetrics(SM_CYMENU));
}

void PaintMenuBar(Window* w, HDC dc) {
  RECT bar;
  if (!MenuBarRect(w, &bar)) return;
  HMENU menu = w->menu;
  HWND hwnd = w->hwnd;
  LayoutBar(menu, hwnd, POINT{bar.left, bar.top}, bar.right - bar.left);
  FillRect(dc, &bar, GetSysColorBrush(COLOR_MENU));
  MenuObj* m = Get(menu);
  MenuFont font(dc, false);
  for (size_t i = 0; m && i < m->items.size(); ++i) {
    MenuItem& it = m->items[i];
    bool selected = m->selected == int(i);
    if (it.separator()) continue;
    if (it.owner_drawn()) {
      DRAWITEMSTRUCT dis;
      dis.CtlType = ODT_MENU;
      dis.itemID = it.id;
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = OwnerDrawState(it, selected);
      dis.hwndItem = reinterpret_cast<HWND>(menu);
      dis.hDC = dc;
      dis.rcItem = it.rect;
      dis.itemData = it.data;
      Send(hwnd, WM_DRAWITEM, 0, LPARAM(&dis));
      // The window's handler may have replaced or destroyed the menu; a null pointer ends the
      // loop.
      m = Get(menu);
      continue;
    }
    RECT r = it.rect;
    if (selected) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    DrawItemText(dc, it.text, r, DT_CENTER, it.disabled(), selected,
                 GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  }
}

// Where the system menu drops: below the caption's left end.
POINT SystemMenuPoint(Window* w) {
  RECT wr = WindowRectScreen(w);
  // Half the difference between window and client width is the side frame: 400 against 392 gives
  // 4, which puts the menu under the start of the caption.
  int f =
      (w->rect.right - w->rect.left - (w->client.right - w->client.left)) / 2;
  RECT bar;
  int top = MenuBarRect(w, &bar) ? bar.top : ClientRectScreen(w).top - wr.top;
  return POINT{wr.left + f, wr.top + top};
}

void MouseMenu(Window* w, WPARAM hit, POINT screen) {
  HWND hwnd = w->hwnd;
  if (hit == WPARAM(HTSYSMENU)) {
    TrackSystemMenu(w, SystemMenuPoint(w), false);
    return;
  }
  if (hit != WPARAM(HTMENU) || !GetMenu(hwnd)) return;
  int item = BarItemAt(w, screen);
  if (item < 0 || Table().tracker) return;
  MenuTracker tracker(hwnd, 0, false);
  tracker.SetBar(w->menu);
  if (!tracker.Start(w->menu)) return;
  // Opened by mouse, the drop-down shows with no item selected; KeyMenu's path through ExecuteBar
  // selects the first one.
  tracker.OpenBarItem(item, true, true, false);
  tracker.Run();
}

void KeyMenu(Window* w, WPARAM ch) {
  HWND hwnd = w->hwnd;
  if (Table().tracker) return;
  // A space asks for the system menu. Zero, a menu key without a letter, selects the first bar
  // item without opening it, and any other character is looked up as a mnemonic.
  if (ch == u' ') {
    if (w->style & WS_SYSMENU) TrackSystemMenu(w, SystemMenuPoint(w), true);
    return;
  }
  HMENU bar = GetMenu(hwnd);
  if (!bar) return;
  int index = 0;
  if (ch) {
    char16_t up = char16_t(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    MenuObj* m = Get(bar);
    index = -1;
    for (size_t i = 0; i < m->items.size(); ++i) {
      if (!m->items[i].owner_drawn() && Mnemonic(m->items[i].text) == up) {
        index = int(i);
        break;
      }
    }
    if (index < 0) {
      // No item has the letter: the window may name one.
      LRESULT r = Send(w, WM_MENUCHAR, MAKEWPARAM(WORD(up), 0), LPARAM(bar));
      // The handler may have destroyed the window or the bar, and `w` must not be used in that
      // case.
      if (!P().Get(hwnd) || !Get(bar)) return;
      WORD how = HIWORD(uintptr_t(r));
      index = LOWORD(uintptr_t(r));
      if ((how != MNC_EXECUTE && how != MNC_SELECT) ||
          size_t(index) >= Get(bar)->items.size()) {
        MessageBeep(0);
        return;
      }
      // Zeroing the character sends the code below down the same path as a menu key pressed alone,
      // with `index` kept from the answer.
      if (how == MNC_SELECT) ch = 0;  // selected, not opened
    }
  }
  MenuTracker tracker(hwnd, 0, false);
  tracker.SetBar(bar);
  if (!tracker.Start(bar)) return;
  if (ch) {
    // Its drop-down opens, or an item without one is chosen.
    tracker.ExecuteBar(index);
  } else {
    tracker.OpenBarItem(index, false, false, false);
  }
  tracker.Run();
}

void TrackSystemMenu(Window* w, POINT screen, bool keyboard) {
  HWND hwnd = w->hwnd;
  if (!(w->style & WS_SYSMENU) || Table().tracker) return;
  HMENU menu = GetSystemMenu(hwnd, FALSE);
  bool min = w->style & WS_MINIMIZE, max = w->style & WS_MAXIMIZE;
  auto enable = [&](UINT id, bool on) {
    EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
  };
  // Brings the items in line with the window's state on each opening. A maximized window gets
  // Restore, while Move, Size and Maximize are grayed. This happens before Start, so an owner
  // handling WM_INITMENU can still change the result.
  enable(SC_RESTORE, min || max);
  enable(SC_MOVE, !min && !max);
  enable(SC_SIZE, !min && !max && (w->style & WS_THICKFRAME));
  enable(SC_MINIMIZE, !min && (w->style & WS_MINIMIZEBOX));
  enable(SC_MAXIMIZE, !max && (w->style & WS_MAXIMIZEBOX));
  enable(SC_CLOSE, !(w->cls->style & CS_NOCLOSE));
  MenuTracker tracker(hwnd, TPM_RIGHTBUTTON, false);
  tracker.SetSystem(true);
  if (!tracker.Start(menu)) return;
  if (!tracker.OpenRoot(menu, screen, keyboard)) tracker.Cancel();
  tracker.Run();
}

bool MenuSwallowsKeyUp(WPARAM vk) {
  MenuTable& t = Table();
  // Works once: the matching release clears the stored key, so the next press and release of Alt
  // or F10 can open the menu again. Zero means that no key is waiting.
  if (t.swallow_key_up && t.swallow_key_up == vk) {
    t.swallow_key_up = 0;
    return true;
  }
  return false;
}

}  // namespace user_internal
}  // namespace qs
