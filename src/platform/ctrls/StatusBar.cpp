/*
 * Runs the status bar's window procedure: it keeps each bar's parts, texts and colours, answers
 * the SB_ messages and paints. State is attached at WM_NCCREATE and detached at WM_NCDESTROY;
 * between the two, handlers change it and invalidate, and WM_PAINT draws from it later. One
 * routine works out part rectangles for painting, invalidating and SB_GETRECT, so the three agree.
 * Sending to the parent, or moving the window, can run code that changes or destroys the bar, so
 * the code checks the window or fetches the state again before relying on it afterwards.
 */
#include "platform/ctrls/StatusBar.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/ctrls/ControlState.h"
#include "platform/ctrls/ControlSupport.h"

namespace qs {

namespace {

constexpr int kBorderH = 0;  // above and below the parts, as told
constexpr int kBorderV = 2;  // left and right of the parts
constexpr int kGap = 2;      // between parts
constexpr int kTop = 2;      // the bevels start below the bar's top line
constexpr int kMaxParts = 256;

struct Part {
  // Right edge in client pixels; a negative value runs to the client's right edge, wherever that
  // is after a resize.
  int right = -1;
  std::u16string text;
  ULONG_PTR data = 0;  // SBT_OWNERDRAW
  WPARAM type = 0;     // the SBT_ flags it was set with
};

struct StatusBar {
  // Holds at least one part: SB_SETPARTS refuses a count of zero, and WM_CREATE and WM_SETTEXT
  // rely on part 0 being there.
  std::vector<Part> parts{Part{}};
  Part simple;
  bool simple_mode = false;
  HFONT font = nullptr;
  // CLR_DEFAULT stands for the button-face colour, looked up at each paint.
  COLORREF back = CLR_DEFAULT;
  int min_height = 0;
  bool placing = false;  // inside its own SetWindowPos
};

using StatusBarState = ctrls_internal::ControlState<StatusBar>;

StatusBar* State(HWND h) { return StatusBarState::Of(h); }

DWORD Style(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }

HFONT Font(const StatusBar* s) {
  return s->font ? s->font : HFONT(GetStockObject(DEFAULT_GUI_FONT));
}

// The grip's square at the right end, empty without SBARS_SIZEGRIP.
RECT GripRect(HWND h) {
  // The side is the scroll bar's width, or the bar's height if that is less. With a 400 by 20
  // client and a scroll bar 16 wide, the square is (384, 4) to (400, 20).
  RECT rc;
  GetClientRect(h, &rc);
  if (!(Style(h) & SBARS_SIZEGRIP)) return RECT{};
  int size = std::min<int>(GetSystemMetrics(SM_CXVSCROLL), rc.bottom);
  return RECT{rc.right - size, rc.bottom - size, rc.right, rc.bottom};
}

// The bevel of part i (SB_SIMPLEID for the simple part).
bool PartRect(HWND h, const StatusBar& s, int i, RECT* out) {
  // With edges 100, 250 and -1 in a client 400 wide, the parts span 2 to 100, 102 to 250 and 252
  // to 400. Returns false, leaving the output alone, for an index that names no part.
  RECT rc;
  GetClientRect(h, &rc);
  // In simple mode whatever index is asked for gets the simple part's rectangle.
  if (s.simple_mode || i == int(SB_SIMPLEID)) {
    *out = RECT{kBorderV, kTop, rc.right - kBorderV, rc.bottom - kBorderH};
    return true;
  }
  if (i < 0 || i >= int(s.parts.size())) return false;
  int left = kBorderV;
  if (i > 0) {
    int prev = s.parts[size_t(i - 1)].right;
    left = (prev < 0 ? rc.right : prev) + kGap;
  }
  int right = s.parts[size_t(i)].right;
  // Edges are stored as given, in any order. A part whose right edge falls before its left, such
  // as one after a part of -1, becomes empty instead of inverted.
  if (right < 0) right = rc.right;
  *out = RECT{left, kTop, std::max(left, right), rc.bottom - kBorderH};
  return true;
}

// The height the bar wants for its font.
int NaturalHeight(HWND h, const StatusBar& s) {
  // Room for a line of text, kTop twice and two pixels more: a font 13 high gives 19. The minimum
  // height applies to this whole sum, not to the text alone.
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, Font(&s));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return std::max<int>(tm.tmHeight + 2 * kTop + 2, s.min_height);
}

// Follows the parent's client area unless told to keep its bounds.
void Place(HWND h, StatusBar* s) {
  DWORD style = Style(h);
  HWND parent = GetParent(h);
  if ((style & CCS_NORESIZE) || !parent || s->placing) return;
  RECT pc, mine;
  GetClientRect(parent, &pc);
  GetWindowRect(h, &mine);
  // SetWindowPos takes a child's position in parent coordinates, so the screen rectangle is mapped
  // before its top can serve as y.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&mine), 2);
  int height = NaturalHeight(h, *s);
  int y = (style & CCS_NOPARENTALIGN) ? mine.top : pc.bottom - height;
  // SetWindowPos sends WM_SIZE to the bar before it returns, and that handler calls Place again;
  // the flag ends the nested call at once.
  s->placing = true;
  SetWindowPos(h, nullptr, 0, y, pc.right, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // Handlers run by the move may have destroyed the bar, and its state with it.
  if (IsWindow(h)) s->placing = false;
}

bool OverGrip(HWND h, POINT screen) {
  RECT grip = GripRect(h);
  if (IsRectEmpty(&grip)) return false;
  // A maximised window has no corner to drag, so the grip, though still drawn, stops answering the
  // mouse.
  if (IsZoomed(GetAncestor(h, GA_ROOT))) return false;
  POINT pt = screen;
  ScreenToClient(h, &pt);
  return PtInRect(&grip, pt);
}

void DrawPart(HWND h, HDC dc, const Part& part, int index, RECT r) {
  WPARAM type = part.type;
  if (!(type & SBT_NOBORDERS)) {
    DrawEdge(dc, &r, (type & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER,
             BF_RECT);
  }
  // DrawEdge without BF_ADJUST leaves r as it was, so this inset is what keeps content off the
  // bevel. It applies to borderless parts too, so their text lines up with the others.
  InflateRect(&r, -1, -1);
  if (type & SBT_OWNERDRAW) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_STATIC;
    dis.CtlID = UINT(GetDlgCtrlID(h));
    dis.itemID = UINT(index);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.hwndItem = h;
    dis.hDC = dc;
    dis.rcItem = r;
    dis.itemData = part.data;
    if (HWND parent = ctrls_internal::NotifyWindow(h))
      SendMessageW(parent, WM_DRAWITEM, WPARAM(dis.CtlID), LPARAM(&dis));
    return;
  }
  // Tabs split the text into left, centred and right-aligned pieces.
  std::u16string_view text = part.text;
  // Views into the part's text, which must outlive them. "A\tB\tC\tD" gives "A", "B" and "C\tD",
  // since the third piece takes all that is left; "\tReady" leaves the first empty and centres
  // "Ready".
  std::u16string_view pieces[3];
  if (type & SBT_NOTABPARSING) {
    pieces[0] = text;
  } else {
    size_t at = 0;
    for (int k = 0; k < 3; ++k) {
      size_t tab = k < 2 ? text.find(u'\t', at) : std::u16string_view::npos;
      pieces[k] = text.substr(at, tab == std::u16string_view::npos
                                      ? std::u16string_view::npos
                                      : tab - at);
      if (tab == std::u16string_view::npos) break;
      at = tab + 1;
    }
  }
  RECT tr = r;
  tr.left += 2;
  tr.right -= 2;
  const UINT align[3] = {DT_LEFT, DT_CENTER, DT_RIGHT};
  for (int k = 0; k < 3; ++k) {
    if (pieces[k].empty()) continue;
    // The pieces share one rectangle, so long ones can overlap.
    DrawTextW(dc, pieces[k].data(), int(pieces[k].size()), &tr,
              align[k] | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

void PaintTo(HWND h, HDC dc) {
  StatusBar* s = State(h);
  RECT rc;
  GetClientRect(h, &rc);
  COLORREF back = s->back == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : s->back;
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
  HGDIOBJ old_font = SelectObject(dc, Font(s));
  int old_mode = SetBkMode(dc, TRANSPARENT);
  COLORREF old_color = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  int count = s->simple_mode ? 1 : int(s->parts.size());
  for (int i = 0; i < count; ++i) {
    RECT r;
    int index = s->simple_mode ? int(SB_SIMPLEID) : i;
    PartRect(h, *s, index, &r);
    // The part's text is copied: an owner's WM_DRAWITEM may change it or
    // destroy the bar.
    Part part = s->simple_mode ? s->simple : s->parts[size_t(i)];
    DrawPart(h, dc, part, index, r);
    // The owner may have destroyed the bar while drawing, and then there is no state left to go on
    // with.
    if (!IsWindow(h)) return;
    s = State(h);
    // The owner may also have changed the parts or the mode, so the loop's bound is taken afresh;
    // a stale count could index past the end of the vector.
    count = s->simple_mode ? 1 : int(s->parts.size());
  }
  // Drawn after the parts, so that it covers whatever the last one put in that corner.
  RECT grip = GripRect(h);
  if (!IsRectEmpty(&grip)) {
    FillRect(dc, &grip, GetSysColorBrush(COLOR_BTNFACE));
    DrawFrameControl(dc, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  }
  SetTextColor(dc, old_color);
  SetBkMode(dc, old_mode);
  SelectObject(dc, old_font);
}

void Paint(HWND h, HDC given) {
  if (given) {
    PaintTo(h, given);
    return;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  PaintTo(h, dc);
  // A bar destroyed during painting has no paint session left to end.
  if (IsWindow(h)) EndPaint(h, &ps);
}

void InvalidatePart(HWND h, const StatusBar& s, int i) {
  RECT r;
  if (PartRect(h, s, i, &r)) InvalidateRect(h, &r, TRUE);
}

// SB_SETTEXTA/W: the part in the low byte, the SBT_ flags above it.
LRESULT SetText(HWND h, StatusBar* s, WPARAM wp, LPARAM lp, bool ansi) {
  // A wParam of 0x1001 means part 1 with SBT_OWNERDRAW.
  int index = int(wp & 0xFF);
  Part* part = nullptr;
  if (index == int(SB_SIMPLEID)) {
    part = &s->simple;
  } else if (index < int(s->parts.size())) {
    part = &s->parts[size_t(index)];
  } else {
    return FALSE;
  }
  part->type = wp & ~WPARAM(0xFF);
  if (wp & SBT_OWNERDRAW) {
    // Text and data replace each other, so a part that changes kind keeps nothing of the old one.
    part->text.clear();
    part->data = ULONG_PTR(lp);
  } else if (ansi) {
    const char* text = reinterpret_cast<const char*>(lp);
    // Narrow text is read as UTF-8; a null pointer gives an empty text.
    part->text = text ? Utf8ToUtf16(text) : std::u16string();
    part->data = 0;
  } else {
    const char16_t* text = reinterpret_cast<const char16_t*>(lp);
    part->text = text ? text : u"";
    part->data = 0;
  }
  // Repaints if the part is on view: the simple part in simple mode, the others outside it. A
  // hidden part's change appears when SB_SIMPLE switches the mode and invalidates the whole bar.
  if ((index == int(SB_SIMPLEID)) == s->simple_mode)
    InvalidatePart(h, *s, index);
  return TRUE;
}

const Part* PartOf(const StatusBar& s, WPARAM wp) {
  int index = int(wp & 0xFF);
  if (index == int(SB_SIMPLEID)) return &s.simple;
  if (index < int(s.parts.size())) return &s.parts[size_t(index)];
  return nullptr;
}

// SB_GETTEXT and SB_GETTEXTLENGTH answer the length in the low word and the
// SBT_ flags in the high word; an owner-drawn part answers its data.
LRESULT GetText(const StatusBar& s, WPARAM wp, LPARAM lp, bool ansi,
                bool copy) {
  const Part* part = PartOf(s, wp);
  if (!part) return 0;
  if (part->type & SBT_OWNERDRAW) return LRESULT(part->data);
  size_t length = part->text.size();
  if (ansi) {
    std::string utf8 = Utf16ToUtf8(part->text);
    // The narrow length counts UTF-8 bytes, not characters. The copy adds a terminator and the
    // message carries no buffer size, so the caller must have room for the length plus one.
    length = utf8.size();
    if (copy && lp)
      std::memcpy(reinterpret_cast<char*>(lp), utf8.c_str(), utf8.size() + 1);
  } else if (copy && lp) {
    std::memcpy(reinterpret_cast<char16_t*>(lp), part->text.c_str(),
                (part->text.size() + 1) * sizeof(char16_t));
  }
  return MAKELPARAM(WORD(length), WORD(part->type >> 8));
}

LRESULT StatusBarProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) {
    StatusBarState::Attach(h);
    return DefWindowProcW(h, m, wp, lp);
  }
  StatusBarState::Hold hold(h);
  StatusBar* s = hold.get();
  if (!s) return DefWindowProcW(h, m, wp, lp);
  switch (m) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      if (cs->lpszName) s->parts[0].text = cs->lpszName;
      Place(h, s);
      return 0;
    }
    case WM_NCDESTROY:
      // The state is given up here, so s must not be used after this call.
      StatusBarState::Detach(h);
      return DefWindowProcW(h, m, wp, lp);
    case WM_SETTEXT: {
      // The default procedure stores the window text; SetText then gives the same text to part 0
      // and, with a wParam of 0, clears that part's SBT_ flags.
      DefWindowProcW(h, m, wp, lp);
      return SetText(h, s, 0, lp, false);
    }
    case WM_SETFONT:
      // The font stays the caller's. The bar takes the new font's height at its next WM_SIZE, not
      // here.
      s->font = reinterpret_cast<HFONT>(wp);
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return LRESULT(s->font);
    case WM_SIZE:
      // The parent forwards its own WM_SIZE; the bar follows the parent.
      Place(h, s);
      // Parts with a negative edge, and the grip, move with the right side, so all of it is
      // redrawn.
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_NCHITTEST: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      // This answer makes a press on the grip arrive as WM_NCLBUTTONDOWN with HTBOTTOMRIGHT,
      // handled below.
      if (OverGrip(h, pt)) return HTBOTTOMRIGHT;
      return DefWindowProcW(h, m, wp, lp);
    }
    case WM_NCLBUTTONDOWN:
      if (wp == WPARAM(HTBOTTOMRIGHT)) {
        // The grip sizes the top-level window, not the bar.
        HWND root = GetAncestor(h, GA_ROOT);
        SendMessageW(root, WM_SYSCOMMAND, SC_SIZE + WMSZ_BOTTOMRIGHT, lp);
        return 0;
      }
      return DefWindowProcW(h, m, wp, lp);
    case WM_ERASEBKGND:
      // Claims the erase as done: PaintTo fills the whole client itself, and erasing first would
      // flicker.
      return 1;
    case WM_PAINT:
      Paint(h, reinterpret_cast<HDC>(wp));
      return 0;
    case WM_PRINTCLIENT:
      PaintTo(h, reinterpret_cast<HDC>(wp));
      return 0;
    case SB_SETTEXTA:
    case SB_SETTEXTW:
      return SetText(h, s, wp, lp, m == SB_SETTEXTA);
    case SB_GETTEXTA:
    case SB_GETTEXTW:
      return GetText(*s, wp, lp, m == SB_GETTEXTA, true);
    case SB_GETTEXTLENGTHA:
    case SB_GETTEXTLENGTHW:
      return GetText(*s, wp, lp, m == SB_GETTEXTLENGTHA, false);
    case SB_SETPARTS: {
      int count = int(wp);
      const int* edges = reinterpret_cast<const int*>(lp);
      if (count <= 0 || count > kMaxParts || !edges) return FALSE;
      // Parts that remain keep their text and flags, those past the new count are dropped, and
      // added ones start empty.
      s->parts.resize(size_t(count));
      for (int i = 0; i < count; ++i) s->parts[size_t(i)].right = edges[i];
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case SB_GETPARTS: {
      int* edges = reinterpret_cast<int*>(lp);
      int count = int(s->parts.size());
      if (edges) {
        // Copies no more edges than the caller has room for but still answers the full count: room
        // for 2 of 3 parts gets two edges and the answer 3.
        for (int i = 0; i < std::min(count, int(wp)); ++i)
          edges[i] = s->parts[size_t(i)].right;
      }
      return count;
    }
    case SB_GETBORDERS: {
      int* out = reinterpret_cast<int*>(lp);
      if (!out) return FALSE;
      out[0] = kBorderH;
      out[1] = kBorderV;
      out[2] = kGap;
      return TRUE;
    }
    case SB_SETMINHEIGHT:
      s->min_height = int(wp);
      return 0;
    case SB_SIMPLE: {
      bool simple = wp != 0;
      // Setting the mode it already has neither repaints nor notifies.
      if (simple == s->simple_mode) return 0;
      s->simple_mode = simple;
      InvalidateRect(h, nullptr, TRUE);
      NMHDR nm;
      nm.hwndFrom = h;
      nm.idFrom = UINT_PTR(GetDlgCtrlID(h));
      nm.code = SBN_SIMPLEMODECHANGE;
      // Sent last, with the new mode in place, so a parent that asks sees it; nothing touches the
      // state after this.
      if (HWND parent = ctrls_internal::NotifyWindow(h))
        SendMessageW(parent, WM_NOTIFY, nm.idFrom, LPARAM(&nm));
      return 0;
    }
    case SB_ISSIMPLE:
      return s->simple_mode;
    case SB_GETRECT: {
      auto* out = reinterpret_cast<RECT*>(lp);
      RECT r;
      if (!out || !PartRect(h, *s, int(wp), &r)) return FALSE;
      *out = r;
      return TRUE;
    }
    case SB_SETBKCOLOR: {
      COLORREF old = s->back;
      s->back = COLORREF(lp);
      InvalidateRect(h, nullptr, TRUE);
      return LRESULT(old);
    }
    default:
      return DefWindowProcW(h, m, wp, lp);
  }
}

}  // namespace

namespace ctrls_internal {

void RegisterStatusBarClass() {
  // CS_VREDRAW repaints the bar when its height changes, and the extra window bytes are those
  // ControlState asks for.
  RegisterControlClass(u"msctls_statusbar32", CS_DBLCLKS | CS_VREDRAW,
                       &StatusBarProc, StatusBarState::kExtraBytes);
}

}  // namespace ctrls_internal
}  // namespace qs
