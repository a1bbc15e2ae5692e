// The window procedure of the "Edit" and "RichEdit" classes: a table of the
// messages, each calling its handler over the text engine (EditState.h).
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/ctrls/ControlState.h"
#include "platform/ctrls/ControlSupport.h"
#include "platform/ctrls/Edit.h"
#include "platform/ctrls/EditState.h"
#include "platform/ctrls/RichEdit.h"

namespace qs {

namespace {

using ctrls_internal::EditState;
using ctrls_internal::IsHigh;
using ctrls_internal::NormalizeBreaks;
using ctrls_internal::NotifyParent;

LRESULT MAKELONG(WORD lo, WORD hi) {
  return LRESULT(DWORD(lo) | DWORD(hi) << 16);
}

using EditStateRef = ctrls_internal::ControlState<EditState>;

// ---------------------------------------------------------------- handlers

LRESULT OnNcCreate(HWND h, WPARAM wp, LPARAM lp, bool rich) {
  // EditProc finds no state for the window until Attach has run, and hands the window's other
  // messages to DefWindowProcW until then, so this must come first.
  EditState& s = EditStateRef::Attach(h, h, rich);
  s.SetFont(nullptr);
  auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
  // The name goes straight into the buffer rather than through SetText, so the parent gets no
  // EN_UPDATE or EN_CHANGE for it. Nothing has been laid out yet, so no Relayout is needed.
  if (cs && cs->lpszName)
    s.text_.Assign(s.Multi() ? NormalizeBreaks(cs->lpszName) : cs->lpszName);
  if ((cs->style & ES_PASSWORD) && !s.Multi()) s.password_ = u'*';
  s.vscroll_ = cs && (cs->style & WS_VSCROLL);
  return DefWindowProcW(h, WM_NCCREATE, wp, lp);
}

// The window forgets the state; a handler further up the stack that still
// holds it sees `dead_` and returns.
LRESULT OnNcDestroy(EditState& s, WPARAM wp, LPARAM lp) {
  // Detach comes first, so a message that arrives from here on finds no state and goes to
  // DefWindowProcW. `s` itself stays usable to the end because EditProc's Hold is still on the
  // stack.
  EditStateRef::Detach(s.h_);
  s.dead_ = true;
  // The text went with the state: a caller asking now gets none (the
  // window keeps its creation text otherwise).
  DefWindowProcW(s.h_, WM_SETTEXT, 0, LPARAM(u""));
  return DefWindowProcW(s.h_, WM_NCDESTROY, wp, lp);
}

LRESULT OnGetDlgCode(const EditState& s) {
  LRESULT code = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
  // In the Win32 dialog protocol this hands the control Enter, Tab and Escape too, which a
  // single-line control leaves to the dialog.
  if (s.Multi()) code |= DLGC_WANTALLKEYS;
  return code;
}

LRESULT OnSetFont(EditState& s, HFONT font, LPARAM redraw) {
  const HWND h = s.h_;
  s.SetFont(font);
  // A caret keeps the height it was created with, so a focused control must destroy it and create
  // one with the new line height. Without focus there is nothing to do; OnSetFocus will use the
  // current height.
  if (s.focused_) {
    DestroyCaret();
    CreateCaret(h, nullptr, 1, s.line_height_);
    s.PlaceCaret();
    ShowCaret(h);
  }
  if (LOWORD(uintptr_t(redraw))) InvalidateRect(h, nullptr, TRUE);
  return 0;
}

LRESULT OnSetText(EditState& s, LPCWSTR text) {
  s.SetText(text ? std::u16string_view(text) : std::u16string_view());
  return TRUE;
}

// `room` counts the terminating zero, so with room 4 the text "abcde" is copied as "abc" and the
// result is 3. Neither the return value nor Size() includes the zero.
LRESULT OnGetText(EditState& s, WPARAM room, char16_t* out) {
  if (room == 0 || !out) return 0;
  size_t n = std::min(size_t(room) - 1, s.Size());
  if (n > 0 && n < s.Size() && IsHigh(s.text_[n - 1])) --n;
  std::u16string t = s.text_.Substr(0, n);
  std::copy(t.begin(), t.end(), out);
  out[n] = 0;
  return LRESULT(n);
}

LRESULT OnSize(EditState& s) {
  // Wrapped lines depend on the width, so they are laid out again; unwrapped lines end only at a
  // line break and stay valid. The scroll bar needs an update in both cases, since the page size
  // follows the height.
  if (s.Wraps()) s.Relayout();
  s.UpdateScrollBar();
  InvalidateRect(s.h_, nullptr, TRUE);
  return 0;
}

LRESULT OnPaint(EditState& s) {
  s.Paint();
  if (!s.complete_) s.UpdateScrollBar();
  return 0;
}

LRESULT OnSetFocus(EditState& s) {
  const HWND h = s.h_;
  // Set before PlaceCaret, which does nothing for a control without focus. The repaint further
  // down is for the selection, which is drawn without focus only under ES_NOHIDESEL.
  s.focused_ = true;
  CreateCaret(h, nullptr, 1, s.line_height_);
  s.PlaceCaret();
  ShowCaret(h);
  InvalidateRect(h, nullptr, FALSE);
  NotifyParent(h, EN_SETFOCUS);
  return 0;
}

LRESULT OnKillFocus(EditState& s) {
  s.focused_ = false;
  DestroyCaret();
  InvalidateRect(s.h_, nullptr, FALSE);
  NotifyParent(s.h_, EN_KILLFOCUS);
  return 0;
}

// The I-beam over the text, a hand over a link.
LRESULT OnSetCursor(EditState& s, WPARAM wp, LPARAM lp) {
  const HWND h = s.h_;
  if (LOWORD(lp) != HTCLIENT) return DefWindowProcW(h, WM_SETCURSOR, wp, lp);
  POINT pt;
  GetCursorPos(&pt);
  ScreenToClient(h, &pt);
  bool link = false;
  if (s.rich_) {
    size_t line = 0;
    size_t pos = s.CharFromPos(pt.x, pt.y, &line);
    link = s.LinkAt(pos).has_value();
  }
  SetCursor(
      LoadCursorW(nullptr, MAKEINTRESOURCEW(link ? IDC_HAND : IDC_IBEAM)));
  return TRUE;
}

// A mouse message over a link, sent to the parent as EN_LINK; its answer.
LRESULT NotifyLink(EditState& s, UINT m, WPARAM wp, LPARAM lp,
                   const CHARRANGE& link) {
  const HWND h = s.h_;
  // The ENLINK lives on this stack frame, so the parent may use it only during the send. A nonzero
  // answer tells OnLButtonDown that the parent has dealt with the press.
  ENLINK en;
  en.nmhdr = {h, UINT_PTR(GetDlgCtrlID(h)), EN_LINK};
  en.msg = m;
  en.wParam = wp;
  en.lParam = lp;
  en.chrg = link;
  return SendMessageW(ctrls_internal::NotifyWindow(h), WM_NOTIFY,
                      WPARAM(en.nmhdr.idFrom), LPARAM(&en));
}

// A press first offers a link to the parent, then takes the focus, and last sets the selection.
// Both the notification and SetFocus can run the parent's code, which may destroy the control, so
// `dead_` is checked after them.
LRESULT OnLButtonDown(EditState& s, UINT m, WPARAM wp, LPARAM lp) {
  const HWND h = s.h_;
  int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
  size_t pos = s.CharFromPos(x, y);
  if (s.rich_ && (s.event_mask_ & ENM_LINK)) {
    if (auto link = s.LinkAt(pos)) {
      // Mouse messages over a link reach the parent first.
      if (NotifyLink(s, m, wp, lp, *link)) return 0;
      if (s.dead_) return 0;
    }
  }
  if (GetFocus() != h) SetFocus(h);
  if (s.dead_) return 0;
  if (m == WM_LBUTTONDBLCLK) {
    // A word is the run of characters above the space on both sides of the click: in "see foo-bar
    // now" a double click at 6 selects [4, 11). No drag starts, so the next mouse move leaves the
    // word selected.
    size_t b = pos, e = pos;
    while (b > 0 && s.text_[b - 1] > u' ') --b;
    while (e < s.Size() && s.text_[e] > u' ') ++e;
    s.SetSel(b, e);
  } else {
    bool shift = wp & MK_SHIFT;
    // Shift keeps the anchor and moves the other end; a plain press puts both ends at the click.
    // OnMouseMove extends from this anchor for as long as `tracking_` is set.
    s.SetSel(shift ? s.anchor_ : pos, pos);
    s.tracking_ = true;
    SetCapture(h);
  }
  s.ScrollCaret();
  return 0;
}

LRESULT OnMouseMove(EditState& s, LPARAM lp) {
  if (s.tracking_) {
    size_t pos = s.CharFromPos(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    s.SetSel(s.anchor_, pos);
    s.ScrollCaret();
  }
  return 0;
}

LRESULT OnLButtonUp(EditState& s, WPARAM wp, LPARAM lp) {
  // A press that the parent answered left `tracking_` false, so its release goes to the parent as
  // well. The release that ends a drag skips this and falls through to free the capture.
  if (s.rich_ && (s.event_mask_ & ENM_LINK) && !s.tracking_) {
    // Mouse messages over a link reach the parent first.
    size_t pos = s.CharFromPos(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    if (auto link = s.LinkAt(pos)) {
      NotifyLink(s, WM_LBUTTONUP, wp, lp, *link);
      return 0;
    }
  }
  if (s.tracking_) {
    // Cleared before ReleaseCapture, which itself sends WM_CAPTURECHANGED; that handler also
    // covers a drag cut short when another window takes the capture.
    s.tracking_ = false;
    ReleaseCapture();
  }
  return 0;
}

LRESULT OnCaptureChanged(EditState& s) {
  s.tracking_ = false;
  return 0;
}

LRESULT OnMouseWheel(EditState& s, WPARAM wp) {
  int delta = int16_t(HIWORD(wp));
  // Turning the wheel away from the user gives a positive delta and scrolls up: 120 becomes -3
  // lines, -120 becomes 3. The signed cast above is what keeps a downward turn negative.
  long lines = -long(delta) * 3 / WHEEL_DELTA;
  s.SetFirstLine(size_t(std::max(0L, long(s.first_line_) + lines)));
  s.PlaceCaret();
  return 0;
}

LRESULT OnVScroll(EditState& s, WPARAM wp, HWND bar) {
  size_t first = s.first_line_;
  size_t page = size_t(s.VisibleLines());
  switch (LOWORD(wp)) {
    case SB_LINEUP:
      first = first > 0 ? first - 1 : 0;
      break;
    case SB_LINEDOWN:
      ++first;
      break;
    case SB_PAGEUP:
      first = first > page ? first - page : 0;
      break;
    case SB_PAGEDOWN:
      first += page;
      break;
    case SB_TOP:
      first = 0;
      break;
    case SB_BOTTOM:
      first = s.LineCount();
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      first = HIWORD(wp);
      // The message has just 16 bits for the thumb position. For the window's own bar the full
      // position is read from the scroll info instead, so lines past 65535 can still be reached.
      if (!bar) {
        SCROLLINFO si;
        si.cbSize = sizeof(si);
        si.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(s.h_, SB_VERT, &si)) first = size_t(si.nTrackPos);
      }
      break;
    default:
      return 0;
  }
  // Lays out one page beyond the new first line to learn whether the text ends there. If it does,
  // the view stops at a full last page: 10 lines with a page of 4 and SB_BOTTOM give first 10, and
  // 14 > 10 moves it back to 6. An unfinished layout counts first + page + 1 lines, so nothing is
  // clamped.
  size_t count = s.complete_ ? s.lines_.size() : first + page + 1;
  s.LayUntil(first + page, 0);
  count = s.complete_ ? s.lines_.size() : count;
  if (first + page > count) first = count > page ? count - page : 0;
  s.SetFirstLine(first);
  s.PlaceCaret();
  return 0;
}

LRESULT OnKeyDown(EditState& s, WPARAM vk, LPARAM lp) {
  if (s.KeyDown(vk)) return 0;
  return DefWindowProcW(s.h_, WM_KEYDOWN, vk, lp);
}

// The control answers a character it took with 1.
LRESULT OnChar(EditState& s, WPARAM ch) {
  s.Char(char16_t(ch));
  return 1;
}

LRESULT OnCut(EditState& s) {
  s.Cut();
  return 0;
}

LRESULT OnCopy(EditState& s) {
  s.Copy();
  return 0;
}

LRESULT OnPaste(EditState& s) {
  s.Paste();
  return 0;
}

LRESULT OnClear(EditState& s) {
  if (!s.ReadOnly()) s.ReplaceSel(u"", true, false, false);
  return 0;
}

LRESULT OnEmptyUndoBuffer(EditState& s) {
  s.undo_.reset();
  return 0;
}

// The pointers receive the full positions; the packed result holds 16 bits for each end, and a
// position above 65535 is given there as 65535.
LRESULT OnGetSel(EditState& s, DWORD* start, DWORD* end) {
  auto [b, e] = s.Sel();
  if (start) *start = DWORD(b);
  if (end) *end = DWORD(e);
  return MAKELONG(WORD(std::min<size_t>(b, 0xFFFF)),
                  WORD(std::min<size_t>(e, 0xFFFF)));
}

LRESULT OnSetSel(EditState& s, UINT m, WPARAM wp, LPARAM lp) {
  long a, c;
  if (m == EM_EXSETSEL) {
    if (!lp) return 0;
    auto* r = reinterpret_cast<const CHARRANGE*>(lp);
    a = r->cpMin;
    c = r->cpMax;
  } else {
    a = long(int(wp));
    c = long(int(lp));
  }
  long n = long(s.Size());
  if (a < 0) {
    // -1 as the start keeps the caret and drops the selection
    s.SetSel(s.caret_, s.caret_);
  } else {
    // Start 0 and end -1 select everything, since a negative or too large end becomes the text
    // length. The start may lie after the end: it becomes the anchor and the end becomes the
    // caret.
    if (c < 0 || c > n) c = n;
    if (a > n) a = n;
    s.SetSel(size_t(a), size_t(c));
  }
  if (s.rich_) s.ScrollCaret();
  return m == EM_EXSETSEL ? LRESULT(s.Sel().second) : 0;
}

LRESULT OnExGetSel(EditState& s, CHARRANGE* range) {
  if (!range) return 0;
  auto [b, e] = s.Sel();
  *range = {LONG(b), LONG(e)};
  return 0;
}

LRESULT OnGetSelText(EditState& s, char16_t* out) {
  auto [b, e] = s.Sel();
  std::u16string t = s.text_.Substr(b, e);
  if (out) {
    std::copy(t.begin(), t.end(), out);
    out[t.size()] = 0;
  }
  return LRESULT(t.size());
}

LRESULT OnGetTextRange(EditState& s, TEXTRANGEW* tr) {
  if (!tr || !tr->lpstrText) return 0;
  size_t b = size_t(std::max<LONG>(0, tr->chrg.cpMin));
  size_t e = tr->chrg.cpMax < 0 ? s.Size() : size_t(tr->chrg.cpMax);
  std::u16string t = s.text_.Substr(b, e);
  std::copy(t.begin(), t.end(), tr->lpstrText);
  tr->lpstrText[t.size()] = 0;
  return LRESULT(t.size());
}

LRESULT OnReplaceSel(EditState& s, WPARAM can_undo, LPCWSTR text) {
  std::u16string t = text ? std::u16string(text) : u"";
  // Passing false for `limited` lets a program insert beyond the limit, which is applied to typing
  // and pasting.
  s.ReplaceSel(std::move(t), can_undo != 0, false, false);
  return 0;
}

LRESULT OnGetRect(EditState& s, RECT* r) {
  if (r) *r = s.Fmt();
  return 0;
}

LRESULT OnSetRect(EditState& s, UINT m, const RECT* r) {
  if (!s.Multi()) return 0;
  // A rectangle given here takes the place of the client area less its margins in Fmt() until a
  // null one restores that. Single-line controls ignore the message.
  if (r) {
    s.fmt_ = *r;
    s.fmt_set_ = true;
  } else {
    s.fmt_set_ = false;
  }
  if (s.Wraps()) s.Relayout();
  if (m == EM_SETRECT) InvalidateRect(s.h_, nullptr, TRUE);
  s.PlaceCaret();
  return 0;
}

LRESULT OnSetMargins(EditState& s, WPARAM which, LPARAM lp) {
  if (which & EC_LEFTMARGIN) s.left_margin_ = LOWORD(lp);
  if (which & EC_RIGHTMARGIN) s.right_margin_ = HIWORD(lp);
  if (s.Wraps()) s.Relayout();
  InvalidateRect(s.h_, nullptr, TRUE);
  return 0;
}

// A limit of 0 is the largest there is.
LRESULT OnLimitText(EditState& s, size_t limit) {
  // Lowering the limit leaves existing text alone; ReplaceSel then finds no room for typed text
  // until enough is deleted.
  s.limit_ = limit != 0  ? limit
             : s.Multi() ? kEditMultiLineMaxLimit
                         : kEditMaxLimit;
  return 0;
}

LRESULT OnSetReadOnly(EditState& s, WPARAM on) {
  const HWND h = s.h_;
  LONG st = GetWindowLongW(h, GWL_STYLE);
  SetWindowLongW(h, GWL_STYLE,
                 on ? st | LONG(ES_READONLY) : st & ~LONG(ES_READONLY));
  InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

LRESULT OnSetPasswordChar(EditState& s, WPARAM ch) {
  if (s.Multi()) return 0;
  s.password_ = char16_t(ch);
  s.Relayout();
  InvalidateRect(s.h_, nullptr, TRUE);
  return 0;
}

LRESULT OnSetModify(EditState& s, WPARAM modified) {
  s.modified_ = modified != 0;
  return 0;
}

LRESULT OnLineIndex(EditState& s, WPARAM wp) {
  long line = long(int(wp));
  if (line < 0) return LRESULT(s.LineStart(s.LineOf(s.caret_)));
  s.LayUntil(size_t(line), 0);
  if (size_t(line) >= s.lines_.size()) return -1;
  return LRESULT(s.lines_[size_t(line)]);
}

LRESULT OnLineLength(EditState& s, WPARAM wp) {
  long pos = long(int(wp));
  if (pos < 0) {
    // the unselected characters of the lines the selection meets
    auto [b, e] = s.Sel();
    // In "abc", CR LF, "defg" with 1 to 7 selected, one character precedes the selection on its
    // first line and two follow it on its last, so the result is 3.
    size_t lb = s.LineOf(b), le = s.LineOf(e);
    return LRESULT((b - s.LineStart(lb)) + (s.LineEnd(le) - e));
  }
  size_t line = s.LineOf(size_t(pos));
  return LRESULT(s.LineEnd(line) - s.LineStart(line));
}

LRESULT OnGetLine(EditState& s, WPARAM line, LPARAM lp) {
  if (!lp) return 0;
  auto* out = reinterpret_cast<char16_t*>(lp);
  // The caller puts the buffer's size into its first WORD, so it must be read before the copy
  // overwrites it.
  size_t room = *reinterpret_cast<WORD*>(lp);
  s.LayUntil(size_t(line), 0);
  if (size_t(line) >= s.lines_.size()) return 0;
  std::u16string t = s.text_.Substr(s.LineStart(line), s.LineEnd(line));
  size_t n = std::min(room, t.size());
  std::copy(t.begin(), t.begin() + std::ptrdiff_t(n), out);
  return LRESULT(n);  // no terminating zero, as documented
}

LRESULT OnLineFromChar(EditState& s, long pos) {
  if (pos < 0) pos = long(s.Sel().first);
  return LRESULT(s.LineOf(size_t(pos)));
}

LRESULT OnLineScroll(EditState& s, WPARAM columns, LPARAM lines) {
  long first = long(s.first_line_) + long(lines);
  s.SetFirstLine(size_t(std::max(0L, first)));
  if (!s.Wraps() && int(columns) != 0) {
    s.x_offset_ = std::max(0, s.x_offset_ + int(columns) * s.ave_width_);
    InvalidateRect(s.h_, nullptr, TRUE);
  }
  s.PlaceCaret();
  return TRUE;
}

// A single-line control has no lines to scroll.
LRESULT OnScroll(EditState& s, WPARAM wp) {
  UINT code = UINT(wp);
  if (code > SB_PAGEDOWN || !s.Multi()) return 0;
  size_t before = s.first_line_;
  // Sent through WM_VSCROLL so that both messages clamp alike. The result reports the lines really
  // moved: one line up gives 0xFFFF in the low word, and a call at the top gives 0.
  SendMessageW(s.h_, WM_VSCROLL, code, 0);
  long moved = long(s.first_line_) - long(before);
  return LRESULT(MAKELONG(WORD(moved), 1));
}

LRESULT OnScrollCaret(EditState& s) {
  s.ScrollCaret();
  s.PlaceCaret();
  return TRUE;
}

// The rich form fills a point; the plain one packs it in the result.
LRESULT OnPosFromChar(EditState& s, WPARAM wp, LPARAM lp) {
  if (s.rich_) {
    auto* pt = reinterpret_cast<POINTL*>(wp);
    if (!pt) return 0;
    POINT p = s.PosFromChar(size_t(lp));
    *pt = {p.x, p.y};
    return 0;
  }
  // Only characters have a position: the end of the text has none.
  if (wp >= s.Size()) return -1;
  POINT p = s.PosFromChar(size_t(wp));
  return MAKELONG(WORD(short(p.x)), WORD(short(p.y)));
}

LRESULT OnCharFromPos(EditState& s, LPARAM lp) {
  if (s.rich_) {
    auto* pt = reinterpret_cast<const POINTL*>(lp);
    if (!pt) return 0;
    return LRESULT(s.CharFromPos(pt->x, pt->y));
  }
  size_t line = 0;
  size_t pos = s.CharFromPos(GET_X_LPARAM(lp), GET_Y_LPARAM(lp), &line);
  return MAKELONG(WORD(std::min<size_t>(pos, 0xFFFF)),
                  WORD(std::min<size_t>(line, 0xFFFF)));
}

LRESULT OnSetEventMask(EditState& s, LPARAM mask) {
  if (!s.rich_) return 0;
  DWORD old = s.event_mask_;
  s.event_mask_ = DWORD(mask);
  return LRESULT(old);
}

LRESULT OnAutoUrlDetect(EditState& s, WPARAM on) {
  if (!s.rich_) return 0;
  // No ranges are stored for detected links; painting and LinkAt look for them in the text on
  // demand, so a repaint is all that is needed.
  s.auto_url_ = on != 0;
  InvalidateRect(s.h_, nullptr, TRUE);
  return 0;
}

// Only the link effect is kept, as character ranges.
LRESULT OnSetCharFormat(EditState& s, WPARAM which, const CHARFORMATW* cf) {
  if (!s.rich_ || !cf || !(cf->dwMask & CFM_LINK)) return s.rich_;
  auto [b, e] =
      (which & SCF_ALL) ? std::pair<size_t, size_t>{0, s.Size()} : s.Sel();
  if (b == e) return TRUE;
  // Cuts [b, e) out of the stored links, then adds it back if the link effect is on. With [2, 10)
  // stored and 4 to 6 selected, [2, 4) and [6, 10) remain; links that lie outside pass through
  // whole.
  std::vector<CHARRANGE> kept;
  for (CHARRANGE r : s.links_) {
    // keep the parts outside [b, e)
    if (size_t(r.cpMin) < b)
      kept.push_back({r.cpMin, LONG(std::min<size_t>(r.cpMax, b))});
    if (size_t(r.cpMax) > e)
      kept.push_back({LONG(std::max<size_t>(r.cpMin, e)), r.cpMax});
  }
  if (cf->dwEffects & CFE_LINK) kept.push_back({LONG(b), LONG(e)});
  s.links_ = std::move(kept);
  InvalidateRect(s.h_, nullptr, TRUE);
  return TRUE;
}

LRESULT OnGetCharFormat(EditState& s, CHARFORMATW* cf) {
  if (!s.rich_ || !cf) return 0;
  auto [b, e] = s.Sel();
  cf->dwMask = CFM_LINK;
  cf->dwEffects = 0;
  for (CHARRANGE r : s.links_) {
    // One stored range must cover the whole selection. For a bare caret `b + 1` makes that the
    // character after it; an empty range would also match a link that ends at the caret.
    if (size_t(r.cpMin) <= b && size_t(r.cpMax) >= std::max(e, b + 1))
      cf->dwEffects |= CFE_LINK;
  }
  return LRESULT(cf->dwMask);
}

LRESULT OnRestyle(EditState& s, UINT m, WPARAM wp, LPARAM lp) {
  // The text and background colours depend on the enabled state and the read-only style, so a
  // change in either needs a full repaint.
  InvalidateRect(s.h_, nullptr, TRUE);
  return DefWindowProcW(s.h_, m, wp, lp);
}

LRESULT EditProc(HWND h, UINT m, WPARAM wp, LPARAM lp, bool rich) {
  if (m == WM_NCCREATE) return OnNcCreate(h, wp, lp, rich);
  // Messages that come before WM_NCCREATE or after the state is detached find no state and get the
  // default treatment. The Hold keeps the state alive while a handler runs, even if the window is
  // destroyed during it.
  EditStateRef::Hold hold(h);
  if (!hold) return DefWindowProcW(h, m, wp, lp);
  EditState& s = *hold;
  switch (m) {
    case WM_NCDESTROY:
      return OnNcDestroy(s, wp, lp);
    case WM_GETDLGCODE:
      return OnGetDlgCode(s);
    case WM_SETFONT:
      return OnSetFont(s, reinterpret_cast<HFONT>(wp), lp);
    case WM_GETFONT:
      return LRESULT(s.font_);
    case WM_SETTEXT:
      return OnSetText(s, reinterpret_cast<LPCWSTR>(lp));
    case WM_GETTEXTLENGTH:
      return LRESULT(s.Size());
    case WM_GETTEXT:
      return OnGetText(s, wp, reinterpret_cast<char16_t*>(lp));
    case WM_SIZE:
      return OnSize(s);
    case WM_ERASEBKGND:
      // Claims the erase as done, because Paint fills the whole client area itself; erasing here
      // too would flicker.
      return 1;
    case WM_PAINT:
      return OnPaint(s);
    case WM_SETFOCUS:
      return OnSetFocus(s);
    case WM_KILLFOCUS:
      return OnKillFocus(s);
    case WM_SETCURSOR:
      return OnSetCursor(s, wp, lp);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return OnLButtonDown(s, m, wp, lp);
    case WM_MOUSEMOVE:
      return OnMouseMove(s, lp);
    case WM_LBUTTONUP:
      return OnLButtonUp(s, wp, lp);
    case WM_CAPTURECHANGED:
      return OnCaptureChanged(s);
    case WM_MOUSEWHEEL:
      return OnMouseWheel(s, wp);
    case WM_VSCROLL:
      return OnVScroll(s, wp, reinterpret_cast<HWND>(lp));
    case WM_KEYDOWN:
      return OnKeyDown(s, wp, lp);
    case WM_CHAR:
    case WM_IME_CHAR:
      return OnChar(s, wp);
    case WM_CUT:
      return OnCut(s);
    case WM_COPY:
      return OnCopy(s);
    case WM_PASTE:
      return OnPaste(s);
    case WM_CLEAR:
      return OnClear(s);
    case WM_UNDO:
    case EM_UNDO:
      return s.DoUndo();
    case EM_CANUNDO:
      return s.undo_.has_value();
    case EM_EMPTYUNDOBUFFER:
      return OnEmptyUndoBuffer(s);
    case EM_GETSEL:
      return OnGetSel(s, reinterpret_cast<DWORD*>(wp),
                      reinterpret_cast<DWORD*>(lp));
    case EM_SETSEL:
    case EM_EXSETSEL:
      return OnSetSel(s, m, wp, lp);
    case EM_EXGETSEL:
      return OnExGetSel(s, reinterpret_cast<CHARRANGE*>(lp));
    case EM_GETSELTEXT:
      return OnGetSelText(s, reinterpret_cast<char16_t*>(lp));
    case EM_GETTEXTRANGE:
      return OnGetTextRange(s, reinterpret_cast<TEXTRANGEW*>(lp));
    case EM_REPLACESEL:
      return OnReplaceSel(s, wp, reinterpret_cast<LPCWSTR>(lp));
    case EM_GETRECT:
      return OnGetRect(s, reinterpret_cast<RECT*>(lp));
    case EM_SETRECT:
    case EM_SETRECTNP:
      return OnSetRect(s, m, reinterpret_cast<const RECT*>(lp));
    case EM_SETMARGINS:
      return OnSetMargins(s, wp, lp);
    case EM_GETMARGINS:
      return MAKELONG(WORD(s.left_margin_), WORD(s.right_margin_));
    case EM_LIMITTEXT:
      return OnLimitText(s, size_t(wp));
    case EM_EXLIMITTEXT:
      return OnLimitText(s, size_t(lp));
    case EM_GETLIMITTEXT:
      return LRESULT(s.limit_);
    case EM_SETREADONLY:
      return OnSetReadOnly(s, wp);
    case EM_SETPASSWORDCHAR:
      return OnSetPasswordChar(s, wp);
    case EM_GETPASSWORDCHAR:
      return s.password_;
    case EM_GETMODIFY:
      return s.modified_;
    case EM_SETMODIFY:
      return OnSetModify(s, wp);
    case EM_GETLINECOUNT:
      return LRESULT(s.LineCount());
    case EM_LINEINDEX:
      return OnLineIndex(s, wp);
    case EM_LINELENGTH:
      return OnLineLength(s, wp);
    case EM_GETLINE:
      return OnGetLine(s, wp, lp);
    case EM_LINEFROMCHAR:
      return OnLineFromChar(s, long(int(wp)));
    case EM_EXLINEFROMCHAR:
      return OnLineFromChar(s, long(lp));
    case EM_GETFIRSTVISIBLELINE:
      return LRESULT(s.first_line_);
    case EM_LINESCROLL:
      return OnLineScroll(s, wp, lp);
    case EM_SCROLL:
      return OnScroll(s, wp);
    case EM_SCROLLCARET:
      return OnScrollCaret(s);
    case EM_POSFROMCHAR:
      return OnPosFromChar(s, wp, lp);
    case EM_CHARFROMPOS:
      return OnCharFromPos(s, lp);
    case EM_GETEVENTMASK:
      return s.rich_ ? LRESULT(s.event_mask_) : 0;
    case EM_SETEVENTMASK:
      return OnSetEventMask(s, lp);
    case EM_AUTOURLDETECT:
      return OnAutoUrlDetect(s, wp);
    case EM_GETAUTOURLDETECT:
      return s.rich_ && s.auto_url_;
    case EM_SETCHARFORMAT:
      return OnSetCharFormat(s, wp, reinterpret_cast<const CHARFORMATW*>(lp));
    case EM_GETCHARFORMAT:
      return OnGetCharFormat(s, reinterpret_cast<CHARFORMATW*>(lp));
    case WM_ENABLE:
    case WM_STYLECHANGED:
      return OnRestyle(s, m, wp, lp);
    default:
      return DefWindowProcW(h, m, wp, lp);
  }
}

LRESULT PlainProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  return EditProc(h, m, wp, lp, false);
}
LRESULT RichProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  return EditProc(h, m, wp, lp, true);
}

}  // namespace

namespace ctrls_internal {

// CS_DBLCLKS is what makes the window receive WM_LBUTTONDBLCLK, on which word selection by mouse
// depends. The extra bytes are reserved in each window for EditStateRef.
void RegisterEditClasses() {
  RegisterControlClass(u"Edit", CS_DBLCLKS | CS_PARENTDC, &PlainProc,
                       EditStateRef::kExtraBytes);
  RegisterControlClass(kRichEditClass, CS_DBLCLKS, &RichProc,
                       EditStateRef::kExtraBytes);
}

}  // namespace ctrls_internal
}  // namespace qs
