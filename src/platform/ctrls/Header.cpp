/*
 * Implements the "SysHeader32" window class, a strip of column headings that can be sized, clicked
 * and reordered. HeaderProc keeps a Header per window and passes painting, mouse input and HDM_
 * messages to the helpers, which report to the parent through Notify. Items stay in index order
 * while a separate list gives their display order, and edges are computed from the widths on
 * demand. Because the parent can change or destroy the header while it answers a notification,
 * code that goes on after one first checks IsWindow, fetches the state again and checks the index
 * again.
 */
#include "platform/ctrls/Header.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/ctrls/ControlState.h"
#include "platform/ctrls/ControlSupport.h"
#include "platform/ctrls/CustomDraw.h"

namespace qs {

namespace {

using ctrls_internal::CustomDraw;

constexpr int kDivider = 3;  // the divider's reach either side of an edge
constexpr int kPad = 6;      // text inset

// One heading, stored at its item index. The bitmap handle belongs to the caller: it is only
// stored and drawn here, never deleted.
struct Item {
  int width = 50;
  std::u16string text;
  HBITMAP bitmap = nullptr;
  int fmt = HDF_LEFT | HDF_STRING;
  LPARAM param = 0;
  int image = 0;
};

// The state of one header window. `order` must stay a permutation of 0 to items.size() - 1, since
// painting and hit testing use its entries to index `items` without a range check. The font and
// the image list are borrowed handles.
struct Header {
  std::vector<Item> items;
  std::vector<int> order;  // display position -> item index
  HFONT font = nullptr;
  HIMAGELIST images = nullptr;
  // A press and a divider drag each hold the mouse capture, and -1 in `pressed` or `tracking`
  // means that none is under way.
  int pressed = -1;     // the heading held down (HDS_BUTTONS)
  bool pushed = false;  // drawn pushed: the pointer is on it
  int tracking = -1;    // the item whose divider is dragged
  int track_grab = 0;   // pointer offset from the divider
  // The width proposed by the drag so far. Without HDS_FULLDRAG the item keeps its old width until
  // EndTrack applies this one.
  int track_width = 0;
};

using HeaderState = ctrls_internal::ControlState<Header>;

Header* State(HWND h) { return HeaderState::Of(h); }
DWORD Style(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }
int Count(const Header& s) { return int(s.items.size()); }

HFONT Font(const Header* s) {
  return s->font ? s->font : HFONT(GetStockObject(DEFAULT_GUI_FONT));
}

// The item's rectangle by display order (the widths of those before it).
RECT ItemRect(HWND h, const Header& s, int index) {
  // An index that is not in the display order gives an empty rectangle. With widths 50, 30, 40 and
  // order 2, 0, 1, item 0 spans x from 40 to 90.
  RECT rc;
  GetClientRect(h, &rc);
  int x = 0;
  for (int i : s.order) {
    int w = s.items[size_t(i)].width;
    if (i == index) return RECT{x, 0, x + w, rc.bottom};
    x += w;
  }
  return RECT{};
}

// Outside the client area only the direction flags are set, possibly two at a corner, and iItem
// stays -1. Inside, a divider wins over the heading beneath it, so the few pixels at an edge start
// a resize and not a click.
void HitTest(HWND h, const Header& s, HDHITTESTINFO* info) {
  RECT rc;
  GetClientRect(h, &rc);
  POINT pt = info->pt;
  info->iItem = -1;
  info->flags = 0;
  if (pt.y < 0) info->flags |= HHT_ABOVE;
  if (pt.y >= rc.bottom) info->flags |= HHT_BELOW;
  if (pt.x < 0) info->flags |= HHT_TOLEFT;
  if (pt.x >= rc.right) info->flags |= HHT_TORIGHT;
  if (info->flags) return;
  // Dividers first, last in display order first, so that a zero-width item
  // is reached at its right edge.
  for (auto it = s.order.rbegin(); it != s.order.rend(); ++it) {
    // With widths 50, 0, 40 the right edges lie at 50, 50 and 90. At x = 51 the search from the
    // end passes item 2 (87 to 92) and stops at item 1 (47 to 52), whose zero width gives
    // HHT_ONDIVOPEN, so a collapsed column can be pulled open again.
    RECT r = ItemRect(h, s, *it);
    if (pt.x >= r.right - kDivider && pt.x < r.right + kDivider) {
      info->iItem = *it;
      info->flags = r.right == r.left ? HHT_ONDIVOPEN : HHT_ONDIVIDER;
      return;
    }
  }
  for (int i : s.order) {
    RECT r = ItemRect(h, s, i);
    if (pt.x >= r.left && pt.x < r.right) {
      info->iItem = i;
      info->flags = HHT_ONHEADER;
      return;
    }
  }
  info->flags = HHT_NOWHERE;
}

// A header notification in the parent's character set. Returns the answer
// (non-zero vetoes where that applies).
LRESULT Notify(HWND h, UINT code_a, int item, HDITEMW* pitem = nullptr) {
  // SendMessageW is synchronous, so the parent's handler has run to its end when this returns, and
  // may have destroyed the header or deleted items. With no window to notify the answer is 0,
  // which callers take as consent.
  HWND parent = ctrls_internal::NotifyWindow(h);
  if (!parent) return 0;
  NMHEADERW nm;
  nm.hdr.hwndFrom = h;
  nm.hdr.idFrom = UINT_PTR(GetDlgCtrlID(h));
  // Callers pass the ANSI code. The wide form of each header code lies 20 lower: HDN_ITEMCHANGINGA
  // is HDN_FIRST - 0 and HDN_ITEMCHANGINGW is HDN_FIRST - 20.
  nm.hdr.code = IsWindowUnicode(parent) ? code_a - 20 : code_a;
  nm.iItem = item;
  nm.pitem = pitem;
  return SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, LPARAM(&nm));
}

// Changes an item's width with HDN_ITEMCHANGING and HDN_ITEMCHANGED.
// Returns false when the header went away.
bool ChangeWidth(HWND h, int index, int width) {
  HDITEMW change;
  change.mask = HDI_WIDTH;
  change.cxy = width;
  // The handler gets a pointer to `change` and may adjust the width as well as veto it. If 80 is
  // proposed and the handler writes -5, the item gets 0, and HDN_ITEMCHANGED reports that stored
  // 0. A veto still returns true while the window exists.
  if (Notify(h, HDN_ITEMCHANGINGA, index, &change)) return IsWindow(h);
  if (!IsWindow(h)) return false;
  Header* s = State(h);
  if (index >= Count(*s)) return true;
  s->items[size_t(index)].width = std::max(change.cxy, 0);
  InvalidateRect(h, nullptr, TRUE);
  change.cxy = s->items[size_t(index)].width;
  Notify(h, HDN_ITEMCHANGEDA, index, &change);
  return IsWindow(h);
}

// Draws one heading from the outside in: the face and edge, then the image, the bitmap and the
// sort arrow, each of which takes its room from `tr`, and the text in what is left. An owner-drawn
// item is left wholly to the parent, which may destroy the header while drawing, so the caller has
// to check the window afterwards.
void PaintItem(HWND h, HDC dc, const Header& s, int i, RECT r, bool pushed) {
  const Item& item = s.items[size_t(i)];
  if (item.fmt & HDF_OWNERDRAW) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_HEADER;
    dis.CtlID = UINT(GetDlgCtrlID(h));
    dis.itemID = UINT(i);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = pushed ? ODS_SELECTED : 0;
    dis.hwndItem = h;
    dis.hDC = dc;
    dis.rcItem = r;
    dis.itemData = ULONG_PTR(item.param);
    if (HWND parent = ctrls_internal::NotifyWindow(h))
      SendMessageW(parent, WM_DRAWITEM, WPARAM(dis.CtlID), LPARAM(&dis));
    return;
  }
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &r, pushed ? BDR_SUNKENOUTER : EDGE_RAISED,
           BF_RECT | (pushed ? BF_FLAT : 0));
  RECT tr{r.left + kPad, r.top, r.right - kPad, r.bottom};
  // Moving the content one pixel right and down makes the heading look pressed in.
  if (pushed) OffsetRect(&tr, 1, 1);
  if ((item.fmt & HDF_IMAGE) && s.images) {
    int iw = 0, ih = 0;
    ImageList_GetIconSize(s.images, &iw, &ih);
    ImageList_Draw(s.images, item.image, dc, tr.left,
                   (r.top + r.bottom - ih) / 2, ILD_NORMAL);
    tr.left += iw + 3;
  }
  if ((item.fmt & HDF_BITMAP) && item.bitmap) {
    BITMAP bm{};
    GetObjectW(item.bitmap, sizeof bm, &bm);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, item.bitmap);
    int x = (item.fmt & HDF_BITMAP_ON_RIGHT) ? tr.right - bm.bmWidth : tr.left;
    BitBlt(dc, x, (r.top + r.bottom - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight,
           mem, 0, 0, SRCCOPY);
    // The bitmap has to leave the memory DC before the DC is deleted, because a bitmap can be
    // selected into only one DC at a time and the caller still owns it.
    SelectObject(mem, old);
    DeleteDC(mem);
    if (item.fmt & HDF_BITMAP_ON_RIGHT) {
      tr.right -= bm.bmWidth + 3;
    } else {
      tr.left += bm.bmWidth + 3;
    }
  }
  if (item.fmt & (HDF_SORTUP | HDF_SORTDOWN)) {
    // A small triangle at the right: up for ascending.
    int cx = tr.right - 5, cy = (r.top + r.bottom) / 2;
    bool up = item.fmt & HDF_SORTUP;
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ old = SelectObject(dc, pen);
    // LineTo leaves out its end point, so the four rows are 1, 3, 5 and 7 pixels wide. The tip is
    // at cy - 2 for up and at cy + 1 for down. The widest row starts 8 pixels from the right, so
    // taking 12 off the text leaves a gap of 4.
    for (int k = 0; k < 4; ++k) {
      int y = up ? cy - 2 + k : cy + 1 - k;
      MoveToEx(dc, cx - k, y, nullptr);
      LineTo(dc, cx + k + 1, y);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
    tr.right -= 12;
  }
  if (!item.text.empty()) {
    UINT align = (item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT    ? DT_RIGHT
                 : (item.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                                                              : DT_LEFT;
    SetTextColor(
        dc, GetSysColor(IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    DrawTextW(
        dc, item.text.c_str(), int(item.text.size()), &tr,
        align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT rc;
  GetClientRect(h, &rc);
  HGDIOBJ old_font = SelectObject(dc, Font(State(h)));
  int mode = SetBkMode(dc, TRANSPARENT);
  // The answer for the whole control decides what follows: CDRF_SKIPDEFAULT leaves all the drawing
  // to the handler, CDRF_NOTIFYITEMDRAW asks for a call before each item, and CDRF_NOTIFYPOSTPAINT
  // for one at the end.
  LRESULT whole = CustomDraw(h, CDDS_PREPAINT, dc, rc);
  if (!IsWindow(h)) return;
  if (!(whole & CDRF_SKIPDEFAULT)) {
    // Copies: a handler may change the items or free the header.
    Header* s = State(h);
    std::vector<int> order = s->order;
    int right = 0;
    for (int i : order) {
      s = State(h);
      // The copied order can name an item that a handler has deleted since the loop began. Such an
      // index is skipped, here and again after the item's own notification.
      if (i >= Count(*s)) continue;
      RECT r = ItemRect(h, *s, i);
      right = std::max<int>(right, r.right);
      bool pushed = s->pressed == i && s->pushed;
      if (whole & CDRF_NOTIFYITEMDRAW) {
        LRESULT a =
            CustomDraw(h, CDDS_ITEMPREPAINT, dc, r, DWORD_PTR(i),
                       pushed ? CDIS_SELECTED : 0, s->items[size_t(i)].param);
        if (!IsWindow(h)) return;
        s = State(h);
        if (a & CDRF_SKIPDEFAULT) continue;
        if (i >= Count(*s)) continue;
      }
      PaintItem(h, dc, *s, i, r, pushed);
      if (!IsWindow(h)) return;
    }
    // The space to the right of the last heading is drawn as one blank raised heading.
    RECT rest{right, 0, rc.right, rc.bottom};
    if (rest.right > rest.left) {
      FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));
      DrawEdge(dc, &rest, EDGE_RAISED, BF_RECT);
    }
    if (whole & CDRF_NOTIFYPOSTPAINT) CustomDraw(h, CDDS_POSTPAINT, dc, rc);
    if (!IsWindow(h)) return;
  }
  SetBkMode(dc, mode);
  SelectObject(dc, old_font);
  EndPaint(h, &ps);
}

// HDITEM in either character set into an item; only the fields in mask.
template <typename T>
void Apply(Item* item, const T& in, bool unicode) {
  // A negative width is stored as 0. HDI_ORDER is not handled here because the order lives in the
  // Header, so Insert and SetItem see to it themselves.
  if (in.mask & HDI_WIDTH) item->width = std::max(in.cxy, 0);
  // A null text pointer leaves the old text in place even with HDI_TEXT set. Text that is not wide
  // is read as UTF-8.
  if ((in.mask & HDI_TEXT) && in.pszText) {
    if (unicode) {
      item->text = reinterpret_cast<const char16_t*>(in.pszText);
    } else {
      item->text = Utf8ToUtf16(reinterpret_cast<const char*>(in.pszText));
    }
  }
  if (in.mask & HDI_FORMAT) item->fmt = in.fmt;
  if (in.mask & HDI_LPARAM) item->param = in.lParam;
  if (in.mask & HDI_BITMAP) item->bitmap = in.hbm;
  if (in.mask & HDI_IMAGE) item->image = in.iImage;
}

// Fills in the fields that the caller's mask asks for. Text is copied into the caller's buffer,
// cut to fit, and ends with a zero; a null buffer or one without room is left untouched.
template <typename T>
void Read(const Header& s, int i, T* out, bool unicode) {
  const Item& item = s.items[size_t(i)];
  if (out->mask & HDI_WIDTH) out->cxy = item.width;
  if ((out->mask & HDI_TEXT) && out->pszText && out->cchTextMax > 0) {
    size_t cap = size_t(out->cchTextMax) - 1;
    if (unicode) {
      auto* dst = reinterpret_cast<char16_t*>(out->pszText);
      size_t n = std::min(item.text.size(), cap);
      std::copy_n(item.text.data(), n, dst);
      dst[n] = 0;
    } else {
      // The cut must not split a UTF-8 character, so it moves back over continuation bytes. With
      // "a" and a two-byte letter (3 bytes) and cchTextMax 3, n starts at 2, byte 2 is a
      // continuation, n drops to 1, and only "a" is written.
      std::string utf8 = Utf16ToUtf8(item.text);
      size_t n = std::min(utf8.size(), cap);
      while (n > 0 && n < utf8.size() && (uint8_t(utf8[n]) & 0xC0) == 0x80) --n;
      auto* dst = reinterpret_cast<char*>(out->pszText);
      std::copy_n(utf8.data(), n, dst);
      dst[n] = 0;
    }
  }
  if (out->mask & HDI_FORMAT) out->fmt = item.fmt;
  if (out->mask & HDI_LPARAM) out->lParam = item.param;
  if (out->mask & HDI_BITMAP) out->hbm = item.bitmap;
  if (out->mask & HDI_IMAGE) out->iImage = item.image;
  if (out->mask & HDI_ORDER) {
    out->iOrder =
        int(std::find(s.order.begin(), s.order.end(), i) - s.order.begin());
  }
}

// Adds an item at index `at`, clamped to the valid range, and returns the index used, or -1
// without a struct. No notification is sent, so `s` stays good throughout.
template <typename T>
LRESULT Insert(HWND h, Header* s, int at, const T* in, bool unicode) {
  if (!in) return -1;
  Item item;
  Apply(&item, *in, unicode);
  at = std::clamp(at, 0, Count(*s));
  s->items.insert(s->items.begin() + at, item);
  // Items from `at` on have moved up by one, so their entries in the order must follow. Inserting
  // at 1 into the order 2, 0, 1 gives 3, 0, 2, and without HDI_ORDER the new item goes last: 3, 0,
  // 2, 1.
  for (int& o : s->order)
    if (o >= at) ++o;
  int pos = (in->mask & HDI_ORDER) ? std::clamp(in->iOrder, 0, Count(*s) - 1)
                                   : int(s->order.size());
  s->order.insert(
      s->order.begin() + std::min<size_t>(size_t(pos), s->order.size()), at);
  InvalidateRect(h, nullptr, TRUE);
  return at;
}

template <typename T>
LRESULT SetItem(HWND h, int i, const T* in, bool unicode) {
  Header* s = State(h);
  if (!in || i < 0 || i >= Count(*s)) return FALSE;
  HDITEMW change;
  // The text pointer is not copied into `change`, so its mask bit must go too, or the parent would
  // read an unset pointer.
  change.mask = in->mask & ~UINT(HDI_TEXT);
  change.cxy = in->cxy;
  change.fmt = in->fmt;
  change.lParam = in->lParam;
  change.iImage = in->iImage;
  if (Notify(h, HDN_ITEMCHANGINGA, i, &change)) return FALSE;
  if (!IsWindow(h)) return FALSE;
  s = State(h);
  if (i >= Count(*s)) return FALSE;
  // The caller's struct is applied, not `change`, so a handler can veto this change but not adjust
  // it as it can in ChangeWidth.
  Apply(&s->items[size_t(i)], *in, unicode);
  if (in->mask & HDI_ORDER) {
    // The item is taken out before the position is clamped, so iOrder counts among the others.
    // Moving item 0 of 0, 1, 2 to position 2 goes through 1, 2 to 1, 2, 0.
    auto it = std::find(s->order.begin(), s->order.end(), i);
    if (it != s->order.end()) s->order.erase(it);
    int pos = std::clamp(in->iOrder, 0, int(s->order.size()));
    s->order.insert(s->order.begin() + pos, i);
  }
  InvalidateRect(h, nullptr, TRUE);
  Notify(h, HDN_ITEMCHANGEDA, i, &change);
  return TRUE;
}

// Ends a divider drag, if one is under way, and tells the parent. With `apply` the final width,
// which the HDN_ENDTRACK handler may still adjust, goes through ChangeWidth; when live dragging
// has already set that width, no second change is reported.
void EndTrack(HWND h, bool apply) {
  Header* s = State(h);
  int i = s->tracking;
  if (i < 0) return;
  // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED to this window
  // at once, and its handler would otherwise end the same drag a second time.
  s->tracking = -1;
  if (GetCapture() == h) ReleaseCapture();
  HDITEMW item;
  item.mask = HDI_WIDTH;
  item.cxy = s->track_width;
  Notify(h, HDN_ENDTRACKA, i, &item);
  if (!IsWindow(h) || !apply) return;
  s = State(h);
  if (i < Count(*s) && s->items[size_t(i)].width != item.cxy)
    ChangeWidth(h, i, item.cxy);
}

void MouseDown(HWND h, POINT pt, bool dbl) {
  Header* s = State(h);
  HDHITTESTINFO hit;
  hit.pt = pt;
  HitTest(h, *s, &hit);
  if (hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) {
    if (dbl) {
      Notify(h, HDN_DIVIDERDBLCLICKA, hit.iItem);
      return;
    }
    HDITEMW item;
    item.mask = HDI_WIDTH;
    item.cxy = s->items[size_t(hit.iItem)].width;
    // A non-zero answer refuses the drag. Nothing has been stored or captured yet, so there is
    // nothing to undo.
    if (Notify(h, HDN_BEGINTRACKA, hit.iItem, &item) || !IsWindow(h)) return;
    s = State(h);
    if (hit.iItem >= Count(*s)) return;
    RECT r = ItemRect(h, *s, hit.iItem);
    s->tracking = hit.iItem;
    // Keeps the edge from jumping to the pointer. For an item from 50 to 100 grabbed at 102 the
    // offset is 2, and moving to 130 gives 130 - 2 - 50 = 78, the old width of 50 plus the 28
    // pixels moved.
    s->track_grab = pt.x - r.right;
    s->track_width = s->items[size_t(hit.iItem)].width;
    SetCapture(h);
    return;
  }
  if ((hit.flags & HHT_ONHEADER) && (Style(h) & HDS_BUTTONS)) {
    s->pressed = hit.iItem;
    s->pushed = true;
    SetCapture(h);
    InvalidateRect(h, nullptr, TRUE);
  }
}

void MouseMove(HWND h, POINT pt) {
  Header* s = State(h);
  if (s->tracking >= 0) {
    RECT r = ItemRect(h, *s, s->tracking);
    int width = std::max<int>(pt.x - s->track_grab - r.left, 0);
    // Moves that leave the width as it is, such as vertical ones, send no HDN_TRACK.
    if (width == s->track_width) return;
    s->track_width = width;
    HDITEMW item;
    item.mask = HDI_WIDTH;
    item.cxy = width;
    int i = s->tracking;
    if (Notify(h, HDN_TRACKA, i, &item)) {
      if (IsWindow(h)) EndTrack(h, false);  // the parent ends the drag
      return;
    }
    if (IsWindow(h) && (Style(h) & HDS_FULLDRAG)) ChangeWidth(h, i, width);
    return;
  }
  if (s->pressed >= 0) {
    RECT r = ItemRect(h, *s, s->pressed);
    // While the button is held, the heading pops up when the pointer leaves it and goes down again
    // when it returns. MouseUp reports a click only if it is down at that moment.
    bool on = PtInRect(&r, pt);
    if (on != s->pushed) {
      s->pushed = on;
      InvalidateRect(h, &r, TRUE);
    }
  }
}

void MouseUp(HWND h, POINT pt) {
  Header* s = State(h);
  if (s->tracking >= 0) {
    // Takes in the release point first, so that the width applied is the one under the pointer.
    // The parent may end the drag or destroy the header during this move; in the first case
    // EndTrack finds no drag and does nothing.
    MouseMove(h, pt);
    if (IsWindow(h)) EndTrack(h, true);
    return;
  }
  if (s->pressed < 0) return;
  int i = s->pressed;
  bool on = s->pushed;
  // The press is forgotten before the capture goes and before the parent hears of the click, so
  // WM_CAPTURECHANGED finds nothing to cancel and the handler may destroy the header.
  s->pressed = -1;
  s->pushed = false;
  if (GetCapture() == h) ReleaseCapture();
  InvalidateRect(h, nullptr, TRUE);
  if (on) Notify(h, HDN_ITEMCLICKA, i);
}

LRESULT HeaderProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) {
    HeaderState::Attach(h);
    return DefWindowProcW(h, m, wp, lp);
  }
  HeaderState::Hold hold(h);
  Header* s = hold.get();
  // Without attached state the message gets the default handling.
  if (!s) return DefWindowProcW(h, m, wp, lp);
  switch (m) {
    case WM_NCDESTROY:
      HeaderState::Detach(h);
      return DefWindowProcW(h, m, wp, lp);
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return LRESULT(s->font);
    case WM_ERASEBKGND:
      // Paint fills the background along with the headings, so erasing first would only add
      // flicker.
      return 1;
    case WM_PAINT:
      Paint(h);
      return 0;
    case WM_SETCURSOR: {
      POINT pt;
      GetCursorPos(&pt);
      ScreenToClient(h, &pt);
      HDHITTESTINFO hit;
      hit.pt = pt;
      HitTest(h, *s, &hit);
      if (hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) {
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_SIZEWE)));
        return TRUE;
      }
      return DefWindowProcW(h, m, wp, lp);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      MouseDown(h, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)},
                m == WM_LBUTTONDBLCLK);
      return 0;
    case WM_MOUSEMOVE:
      MouseMove(h, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return 0;
    case WM_LBUTTONUP:
      MouseUp(h, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return 0;
    case WM_CAPTURECHANGED:
      // The capture went to another window or to none. A drag ends without applying its width and
      // a press is dropped without a click.
      if (HWND(lp) != h) {
        if (s->tracking >= 0) EndTrack(h, false);
        if (IsWindow(h) && (s = State(h))->pressed >= 0) {
          s->pressed = -1;
          s->pushed = false;
          InvalidateRect(h, nullptr, TRUE);
        }
      }
      return 0;
    case WM_KEYDOWN:
      // Escape ends a divider drag without a change.
      if (wp == VK_ESCAPE && s->tracking >= 0) EndTrack(h, false);
      return 0;
    case HDM_GETITEMCOUNT:
      return Count(*s);
    case HDM_INSERTITEMW:
      return Insert(h, s, int(wp), reinterpret_cast<const HDITEMW*>(lp), true);
    case HDM_INSERTITEMA:
      return Insert(h, s, int(wp), reinterpret_cast<const HDITEMA*>(lp), false);
    case HDM_DELETEITEM: {
      int i = int(wp);
      if (i < 0 || i >= Count(*s)) return FALSE;
      s->items.erase(s->items.begin() + i);
      // The entry goes out of the order as well, and the indexes above it close the gap. Deleting
      // item 0 from the order 2, 0, 1 leaves 2, 1, which becomes 1, 0.
      s->order.erase(std::find(s->order.begin(), s->order.end(), i));
      for (int& o : s->order)
        if (o > i) --o;
      if (s->pressed == i) s->pressed = -1;
      if (s->tracking == i) EndTrack(h, false);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case HDM_GETITEMW:
    case HDM_GETITEMA: {
      int i = int(wp);
      if (!lp || i < 0 || i >= Count(*s)) return FALSE;
      if (m == HDM_GETITEMW) {
        Read(*s, i, reinterpret_cast<HDITEMW*>(lp), true);
      } else {
        Read(*s, i, reinterpret_cast<HDITEMA*>(lp), false);
      }
      return TRUE;
    }
    case HDM_SETITEMW:
      return SetItem(h, int(wp), reinterpret_cast<const HDITEMW*>(lp), true);
    case HDM_SETITEMA:
      return SetItem(h, int(wp), reinterpret_cast<const HDITEMA*>(lp), false);
    // Works out where the header belongs at the top of the caller's rectangle and lowers that
    // rectangle's top by the same height; the window itself is not moved. A font 13 pixels high
    // gives a header of 19, and HDS_HIDDEN gives 0, which leaves the rectangle as it was.
    case HDM_LAYOUT: {
      auto* layout = reinterpret_cast<HDLAYOUT*>(lp);
      if (!layout || !layout->prc || !layout->pwpos) return FALSE;
      HDC dc = GetDC(h);
      HGDIOBJ old = SelectObject(dc, Font(s));
      TEXTMETRICW tm{};
      GetTextMetricsW(dc, &tm);
      SelectObject(dc, old);
      ReleaseDC(h, dc);
      int height = (Style(h) & HDS_HIDDEN) ? 0 : tm.tmHeight + 6;
      RECT* r = layout->prc;
      WINDOWPOS* pos = layout->pwpos;
      pos->hwnd = h;
      pos->hwndInsertAfter = nullptr;
      pos->x = r->left;
      pos->y = r->top;
      pos->cx = r->right - r->left;
      pos->cy = height;
      pos->flags = SWP_NOZORDER | SWP_NOACTIVATE;
      r->top += height;
      return TRUE;
    }
    case HDM_HITTEST: {
      auto* info = reinterpret_cast<HDHITTESTINFO*>(lp);
      if (!info) return -1;
      HitTest(h, *s, info);
      return info->iItem;
    }
    case HDM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      int i = int(wp);
      if (!r || i < 0 || i >= Count(*s)) return FALSE;
      *r = ItemRect(h, *s, i);
      return TRUE;
    }
    case HDM_SETIMAGELIST: {
      HIMAGELIST old = s->images;
      s->images = reinterpret_cast<HIMAGELIST>(lp);
      InvalidateRect(h, nullptr, TRUE);
      return LRESULT(old);
    }
    case HDM_GETIMAGELIST:
      return LRESULT(s->images);
    case HDM_ORDERTOINDEX:
      // A position past the end is returned unchanged.
      return wp < s->order.size() ? s->order[wp] : LRESULT(wp);
    case HDM_GETORDERARRAY: {
      auto* out = reinterpret_cast<int*>(lp);
      // The count must match exactly, because the whole order is copied into the caller's array.
      if (!out || wp != s->order.size()) return FALSE;
      std::copy(s->order.begin(), s->order.end(), out);
      return TRUE;
    }
    case HDM_SETORDERARRAY: {
      auto* in = reinterpret_cast<const int*>(lp);
      if (!in || wp != s->order.size()) return FALSE;
      std::vector<int> order(in, in + wp);
      // Sorted, a valid order reads 0, 1, 2 and so on. An array of 0, 0, 2 fails at the second
      // place, and the old order stays.
      std::vector<int> sorted = order;
      std::sort(sorted.begin(), sorted.end());
      for (size_t k = 0; k < sorted.size(); ++k)
        if (sorted[k] != int(k)) return FALSE;  // not a permutation
      s->order = order;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    default:
      return DefWindowProcW(h, m, wp, lp);
  }
}

}  // namespace

namespace ctrls_internal {

void RegisterHeaderClass() {
  // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive at all, and with it the
  // HDN_DIVIDERDBLCLICK notification. The extra window bytes are those that ControlState asks for.
  RegisterControlClass(u"SysHeader32", CS_DBLCLKS, &HeaderProc,
                       HeaderState::kExtraBytes);
}

}  // namespace ctrls_internal
}  // namespace qs
