/*
 * Implements the combo box as a window that owns an optional edit child and a list window, and
 * keeps the chosen index itself while the list holds the items. ComboProc fetches the Combo state
 * and hands each message to a handler; item requests are mostly forwarded to the list through
 * ToList. User choices pass through UserChoice and notify the parent, while program choices go
 * through SetChoice silently. Drop shows the list and gives it the mouse capture, and Close undoes
 * both. A notification can run code that destroys the combo or closes its list, so IsWindow and
 * the dropped flag are checked again before work continues.
 */
#include "platform/ctrls/ComboBox.h"

#include <algorithm>
#include <string>

#include "platform/ctrls/ControlState.h"
#include "platform/ctrls/ControlSupport.h"
#include "platform/ctrls/Edit.h"
#include "platform/ctrls/ListBox.h"

namespace qs {

namespace {

using ctrls_internal::ControlBrush;
using ctrls_internal::ListBoxWndProc;
using ctrls_internal::NotifyParent;

// Layout, ItemRect, ButtonRect and WindowHeight all build on kEdge and kPad, so the field, the
// button and the window height change together.
constexpr int kEdge = 2;  // the sunken frame drawn inside the client area
constexpr int kPad = 1;   // between the frame and the field

// State of one combo, attached in WM_NCCREATE and detached in WM_NCDESTROY. The child handles stay
// null until WM_CREATE makes the windows.
struct Combo {
  // Null for a drop-down list, which paints its choice itself; many handlers test this to tell the
  // two designs apart.
  HWND edit = nullptr;
  // A child window for a simple combo, a separate pop-up for the drop-down kinds. OnDestroy clears
  // it for the pop-up, after which ToList answers LB_ERR.
  HWND list = nullptr;
  // The font set by WM_SETFONT, used but not deleted here; null means the stock GUI font.
  HFONT font = nullptr;
  // Index of the choice, or -1 for none. Inserting or deleting an item above it has to shift it.
  int sel = -1;            // the chosen item (the list shows hovers too)
  // Zero until MeasureField first runs, which OnWindowPosChanging takes as a sign to leave the
  // requested height alone.
  int field_height = 0;    // the field's item height
  // Once set, a new font no longer changes the field height.
  bool field_set = false;  // CB_SETITEMHEIGHT -1 fixed it
  // Taken from the height given at creation, then from each later resize request that differs from
  // the one-field height.
  int drop_height = 0;     // the dropped control: combo and list together
  // A minimum: the list is as wide as the control or this, whichever is larger, so 0 follows the
  // control.
  int drop_width = 0;
  // Set before CBN_DROPDOWN is sent and cleared before CBN_CLOSEUP, so the parent sees the
  // matching state in both notifications.
  bool dropped = false;
  // Covers the combo and its edit as one, so focus moving between the two does not produce a
  // second CBN_SETFOCUS.
  bool focused = false;
  // Makes the Down key open a closed list instead of moving the choice.
  bool extended_ui = false;
  // While true, OnEditCommand ignores EN_UPDATE and EN_CHANGE, which would otherwise be taken for
  // typing.
  bool setting_text = false;  // the combo writes the edit's text
  DWORD list_scroll = 0;      // WS_VSCROLL, WS_HSCROLL the combo was made with
};

using ComboState = ctrls_internal::ControlState<Combo>;

// Handlers call this again after sending a notification instead of relying on the pointer they had
// before.
Combo* State(HWND h) { return ComboState::Of(h); }

DWORD Style(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }
// The low two style bits hold the kind as a number, so it is compared as a whole and not tested
// bit by bit.
DWORD Kind(HWND h) { return Style(h) & 0x3; }
bool DropKind(HWND h) { return Kind(h) != CBS_SIMPLE; }

HFONT Font(const Combo* s) {
  return s->font ? s->font : HFONT(GetStockObject(DEFAULT_GUI_FONT));
}

// The combo of a "ComboLBox" (the second window slot).
HWND ComboOf(HWND list) {
  // ComboLBoxProc fills this slot in WM_NCCREATE from the creation parameter.
  return reinterpret_cast<HWND>(GetWindowLongPtrW(list, sizeof(void*)));
}

// The height of a drop-down combo's window: the field inside its frame.
int WindowHeight(const Combo* s) {
  // An 18-pixel field gives 18 + 2 * (2 + 1) = 24. ItemRect subtracts the same margins, so the two
  // must agree.
  return s->field_height + 2 * (kEdge + kPad);
}

RECT ButtonRect(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  // A simple combo has no button; the empty rectangle also makes the hit test in OnLButtonDown
  // fail for it.
  if (!DropKind(h)) return RECT{};
  int w = GetSystemMetrics(SM_CXVSCROLL);
  return RECT{rc.right - kEdge - w, kEdge, rc.right - kEdge, rc.bottom - kEdge};
}

// The field: the edit's place, or where a drop-down list shows its choice.
RECT ItemRect(HWND h, const Combo* s) {
  RECT rc;
  GetClientRect(h, &rc);
  // A simple combo has no frame of its own, so the field is the whole strip above the list.
  if (!DropKind(h)) return RECT{0, 0, rc.right, WindowHeight(s)};
  RECT b = ButtonRect(h);
  // With a 100 by 24 client area and a 16-pixel button, the button spans 82 to 98 and the field is
  // {3, 3, 81, 21}, which is 18 high.
  return RECT{kEdge + kPad, kEdge + kPad, b.left - kPad,
              rc.bottom - kEdge - kPad};
}

void Notify(HWND h, WORD code) { NotifyParent(h, code); }

LRESULT ToList(const Combo* s, UINT m, WPARAM wp, LPARAM lp) {
  // The list is missing before Create makes it and after OnDestroy lets it go; messages in those
  // spans get LB_ERR instead of being sent to a null window.
  return s->list ? SendMessageW(s->list, m, wp, lp) : LB_ERR;
}

int Count(const Combo* s) { return int(ToList(s, LB_GETCOUNT, 0, 0)); }

std::u16string ItemText(const Combo* s, int i) {
  LRESULT n = ToList(s, LB_GETTEXTLEN, WPARAM(i), 0);
  // A negative length means there is no such item, and the caller gets an empty string.
  if (n < 0) return {};
  // One extra unit makes room for the terminator that LB_GETTEXT writes; the resize below cuts it
  // off again.
  std::u16string text(size_t(n) + 1, u'\0');
  n = ToList(s, LB_GETTEXT, WPARAM(i), LPARAM(text.data()));
  text.resize(size_t(std::max<LRESULT>(n, 0)));
  return text;
}

bool HasStrings(HWND h) {
  DWORD style = Style(h);
  // Owner-drawn items are plain data unless CBS_HASSTRINGS is given, and then there is no text to
  // show or search.
  return !(style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) ||
         (style & CBS_HASSTRINGS);
}

// Shows the chosen item in the field (the edit's text, selected while the
// combo has the focus).
void ShowChoice(HWND h, Combo* s) {
  if (s->edit) {
    std::u16string text =
        s->sel >= 0 && HasStrings(h) ? ItemText(s, s->sel) : u"";
    // Without the flag the edit's EN_CHANGE would reach OnEditCommand, which sets sel to -1 and so
    // loses the very choice being shown.
    s->setting_text = true;
    SetWindowTextW(s->edit, text.c_str());
    // Setting the text runs other window procedures, so the window is checked before the state is
    // written again.
    if (!IsWindow(h)) return;
    s->setting_text = false;
    if (s->focused) SendMessageW(s->edit, EM_SETSEL, 0, -1);
  }
  // The drop-down list has no edit, so repainting the field is how its new choice appears.
  RECT r = ItemRect(h, s);
  InvalidateRect(h, &r, FALSE);
}

// Sets the chosen item without a word to anyone.
void SetChoice(HWND h, Combo* s, int i) {
  // Stored before the list and the field are updated, because ShowChoice reads it.
  s->sel = i;
  ToList(s, LB_SETCURSEL, WPARAM(i), 0);
  ShowChoice(h, s);
}

// The choice moved by the user's doing: CBN_SELCHANGE when it changed.
// Returns false when the combo went away.
bool UserChoice(HWND h, int i) {
  Combo* s = State(h);
  // Choosing the same item again is no change and sends nothing. The list's own selection is left
  // untouched here, so callers that move the highlight set it themselves.
  if (i == s->sel) return true;
  // The field already shows the new item when the parent handles CBN_SELCHANGE, so the parent can
  // read the new choice back.
  SetChoice(h, s, i);
  if (!IsWindow(h)) return false;
  Notify(h, CBN_SELCHANGE);
  return IsWindow(h);
}

void MeasureField(HWND h, Combo* s) {
  // A height fixed through CB_SETITEMHEIGHT outlives font changes.
  if (s->field_set) return;
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, Font(s));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The old font goes back before the DC is released, since the combo's font must not stay
  // selected in it.
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  // Text height plus two pixels, so a 16-pixel font gives an 18-pixel field.
  int height = std::max<int>(tm.tmHeight, 1) + 2;
  if (Style(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
    MEASUREITEMSTRUCT mis;
    mis.CtlType = ODT_COMBOBOX;
    mis.CtlID = UINT(GetDlgCtrlID(h));
    mis.itemID = UINT(-1);  // the field
    // The font-based height is offered as the default and stands if the owner leaves it unchanged.
    mis.itemHeight = UINT(height);
    if (HWND parent = ctrls_internal::NotifyWindow(h))
      SendMessageW(parent, WM_MEASUREITEM, WPARAM(mis.CtlID), LPARAM(&mis));
    // The owner's answer is held to 1 to 255, the range OnSetItemHeight also accepts.
    height = std::clamp(int(mis.itemHeight), 1, 255);
  }
  s->field_height = height;
}

// Places the children after a change of size or field height; a drop-down
// combo takes its one-field height.
void Layout(HWND h, Combo* s) {
  RECT rc;
  GetClientRect(h, &rc);
  if (DropKind(h)) {
    RECT wr;
    GetWindowRect(h, &wr);
    // Added back below because SetWindowPos takes the outer height: a window 102 high with a
    // 100-high client has 2 extra, so a 24-high client needs 26.
    int extra = (wr.bottom - wr.top) - rc.bottom;  // a non-client border
    if (rc.bottom != WindowHeight(s)) {
      // This is exactly the height OnWindowPosChanging wants, so it is not mistaken for a new
      // dropped height.
      SetWindowPos(h, nullptr, 0, 0, wr.right - wr.left,
                   WindowHeight(s) + extra,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return;  // WM_SIZE comes back here
    }
    if (s->edit) {
      RECT r = ItemRect(h, s);
      MoveWindow(s->edit, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 TRUE);
    }
    return;
  }
  int field = WindowHeight(s);
  if (s->edit) MoveWindow(s->edit, 0, 0, rc.right, field, TRUE);
  if (s->list) {
    // The list gets what the field leaves, and zero rather than a negative height when the control
    // is shorter than its field.
    MoveWindow(s->list, 0, field, rc.right, std::max<int>(rc.bottom - field, 0),
               TRUE);
  }
}

void Close(HWND h, bool chosen);

void Drop(HWND h) {
  Combo* s = State(h);

  // Simple combos show their list permanently. The dropped test also stops a second call made from
  // inside the CBN_DROPDOWN handler.
  if (!DropKind(h) || s->dropped || !s->list) return;
  // Set before the notification so that a handler calling CB_SHOWDROPDOWN to close the list finds
  // it open and can cancel the drop.
  s->dropped = true;
  Notify(h, CBN_DROPDOWN);  // the parent may size the dropped control here
  if (!IsWindow(h)) return;
  s = State(h);
  if (!s->dropped) return;  // closed again inside the notification
  RECT wr;
  GetWindowRect(h, &wr);
  // At least 1, because the height is divided by this below.
  int item = std::max<int>(int(ToList(s, LB_GETITEMHEIGHT, 0, 0)), 1);
  int border = 2 * GetSystemMetrics(SM_CYBORDER);
  // The dropped height covers field and list together, so the window's own height comes off: 125 -
  // 24 leaves 101 for the list.
  int height = s->drop_height - (wr.bottom - wr.top);
  // Room for one item at the least, even if the control was created no taller than its field.
  height = std::max(height, item + border);
  // Cuts the list to whole items: with 101 available, 16-pixel items and a border of 2, (101 - 2)
  // / 16 * 16 + 2 = 98, or six rows.
  if (!(Style(h) & (CBS_NOINTEGRALHEIGHT | CBS_OWNERDRAWVARIABLE)))
    height = (height - border) / item * item + border;
  // Items that need less than that get a list just their height.
  int n = Count(s);
  // An empty list keeps the full height, since there is nothing to fit it to.
  if (n > 0) {
    int items = 0;
    if (Style(h) & CBS_OWNERDRAWVARIABLE) {
      // Variable heights are added one by one, stopping once the list is full, so a long list is
      // not measured to its end.
      for (int i = 0; i < n && items + border < height; ++i)
        items +=
            std::max<int>(int(ToList(s, LB_GETITEMHEIGHT, WPARAM(i), 0)), 1);
    } else {
      items = n * item;
    }
    // Three 16-pixel items with a border of 2 need 50, so a list allowed 98 shrinks to 50.
    height = std::min(height, items + border);
  }
  // The list may be wider than the combo but not narrower.
  int width = std::max<int>(wr.right - wr.left, s->drop_width);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  int y = wr.bottom;
  // With a work area ending at 768 and a combo from 700 to 724, a 98-high list would end at 822,
  // so it goes to 602. If it fits neither way it stays below.
  if (y + height > work.bottom && wr.top - height >= work.top)
    y = wr.top - height;  // no room below: above the combo
  // Clears a highlight left in the list by hovering or typing, so it opens on the real choice.
  ToList(s, LB_SETCURSEL, WPARAM(s->sel), 0);
  SetWindowPos(s->list, HWND_TOPMOST, wr.left, y, width, height,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  // Showing the list sends messages too, so the combo may be gone or closed again by now.
  if (!IsWindow(h) || !State(h)->dropped) return;
  if (s->sel >= 0) ToList(s, LB_SETTOPINDEX, WPARAM(s->sel), 0);
  // With the capture, presses anywhere reach DroppedMouse, which is how a press outside closes the
  // list.
  SetCapture(s->list);
  InvalidateRect(h, nullptr, FALSE);
}

// Closes the list: chosen keeps the list's item (CBN_SELCHANGE when it
// differs, then CBN_SELENDOK), otherwise the hover is undone
// (CBN_SELENDCANCEL); CBN_CLOSEUP last.
void Close(HWND h, bool chosen) {
  Combo* s = State(h);
  // Makes closing a closed list harmless, so LoseFocus and CB_SHOWDROPDOWN can call this without
  // asking first.
  if (!s->dropped) return;
  if (chosen) {
    // Nothing under the pointer or keys keeps the choice as it was.
    int i = int(ToList(s, LB_GETCURSEL, 0, 0));
    // A false return means the window went away during the notification, so nothing more may be
    // touched.
    if (i >= 0 && i != s->sel && !UserChoice(h, i)) return;
    Notify(h, CBN_SELENDOK);
  } else {
    // Hovering moved just the list's highlight. With item 2 chosen and item 5 hovered, this puts
    // the highlight back on 2.
    ToList(s, LB_SETCURSEL, WPARAM(s->sel), 0);
    Notify(h, CBN_SELENDCANCEL);
  }
  if (!IsWindow(h)) return;
  s = State(h);
  // A handler may already have closed the list; stopping here keeps CBN_CLOSEUP from being sent
  // twice.
  if (!s->dropped) return;
  // Cleared before the capture is released and the list hidden, so messages caused by those steps
  // no longer count as dropped-list input.
  s->dropped = false;
  // Released only if the list still holds it, so a capture taken by another window in the meantime
  // is left alone.
  if (GetCapture() == s->list) ReleaseCapture();
  ShowWindow(s->list, SW_HIDE);
  InvalidateRect(h, nullptr, FALSE);
  if (s->edit && s->focused) SendMessageW(s->edit, EM_SETSEL, 0, -1);
  Notify(h, CBN_CLOSEUP);
}

void GainFocus(HWND h) {
  Combo* s = State(h);
  // Focus can be reported more than once as it moves between combo and edit; the parent hears of
  // it once.
  if (s->focused) return;
  s->focused = true;
  if (s->edit) SendMessageW(s->edit, EM_SETSEL, 0, -1);
  InvalidateRect(h, nullptr, FALSE);
  Notify(h, CBN_SETFOCUS);
}

void LoseFocus(HWND h) {
  Combo* s = State(h);
  if (!s->focused) return;
  // The list closes while the combo still counts as focused, so the parent gets the cancel and
  // close-up notifications before CBN_KILLFOCUS.
  Close(h, false);
  if (!IsWindow(h)) return;
  s = State(h);
  s->focused = false;
  // A start of -1 removes the selection, so an unfocused combo shows no highlighted text.
  if (s->edit) SendMessageW(s->edit, EM_SETSEL, WPARAM(-1), 0);
  InvalidateRect(h, nullptr, FALSE);
  Notify(h, CBN_KILLFOCUS);
}

// The keys of the combo, from the combo itself or its edit. Returns true
// when the key was the combo's.
bool ComboKey(HWND h, WPARAM vk, bool alt) {
  Combo* s = State(h);
  bool drop = DropKind(h);
  // F4, or Alt with an arrow, toggles the list; closing it this way accepts the highlighted item.
  if (drop && (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP)))) {
    if (s->dropped) {
      Close(h, true);
    } else {
      Drop(h);
    }
    return true;
  }
  // Other Alt combinations go back to the caller for default handling, such as menus.
  if (alt) return false;
  if (s->dropped && vk == VK_RETURN) {
    Close(h, true);
    return true;
  }
  if (s->dropped && vk == VK_ESCAPE) {
    Close(h, false);
    return true;
  }
  int n = Count(s);
  // An open list moves from the highlight, which hovering may have shifted, and a closed one from
  // the choice.
  int from = s->dropped ? int(ToList(s, LB_GETCURSEL, 0, 0)) : s->sel;
  int page = 1;
  if (s->list && (s->dropped || !drop)) {
    RECT lr;
    GetClientRect(s->list, &lr);
    int item = std::max<int>(int(ToList(s, LB_GETITEMHEIGHT, 0, 0)), 1);
    // One row less than fits, so a page step keeps one row in view: a 96-pixel client with
    // 16-pixel rows steps by 5.
    page = std::max<int>(lr.bottom / item - 1, 1);
  }
  int to;
  // With an edit and a closed list, Page Up, Page Down, Home and End belong to the edit's caret
  // and are not taken.
  bool list_keys = s->dropped || Kind(h) == CBS_DROPDOWNLIST;
  switch (vk) {
    case VK_UP:
      // With nothing chosen, Up picks the first item; Down gets there too, as -1 + 1 = 0.
      to = from < 0 ? 0 : from - 1;
      break;
    case VK_DOWN:
      if (drop && !s->dropped && s->extended_ui) {
        Drop(h);
        return true;
      }
      to = from + 1;
      break;
    case VK_PRIOR:
      if (!list_keys) return false;
      to = from - page;
      break;
    case VK_NEXT:
      if (!list_keys) return false;
      to = from + page;
      break;
    case VK_HOME:
      if (!list_keys) return false;
      to = 0;
      break;
    case VK_END:
      if (!list_keys) return false;
      to = n - 1;
      break;
    default:
      return false;
  }
  // The key is used up even with no items, and returning here avoids a clamp whose upper bound
  // would be below 0.
  if (n == 0) return true;
  // Moves past either end stop at the first or last item; there is no wrap-around.
  to = std::clamp(to, 0, n - 1);
  // UserChoice does nothing when the target equals the current choice, so an open list's highlight
  // is moved here first. With 2 chosen and 3 hovered, Up has to bring the highlight back to 2.
  if (s->dropped) ToList(s, LB_SETCURSEL, WPARAM(to), 0);
  UserChoice(h, to);
  return true;
}

// A drop-down list's type-ahead: the next item starting with the character.
void TypeAhead(HWND h, char16_t c) {
  Combo* s = State(h);
  // Control characters such as Enter, Escape and Backspace also arrive as WM_CHAR and must not
  // start a search.
  if (c < u' ' || !HasStrings(h)) return;
  std::u16string prefix(1, c);
  // LB_FINDSTRING starts after the given index and wraps round, so typing the same letter again
  // steps through the items that begin with it.
  LRESULT i = ToList(s, LB_FINDSTRING, WPARAM(s->sel), LPARAM(prefix.c_str()));
  if (i < 0) return;
  // Moves the highlight even when the match is the present choice, which UserChoice would skip.
  if (s->dropped) ToList(s, LB_SETCURSEL, WPARAM(i), 0);
  UserChoice(h, int(i));
}

// The edit child, subclassed for the combo's keys.
LRESULT ComboEditProc(HWND e, UINT m, WPARAM wp, LPARAM lp) {
  // Replacing the procedure on the window leaves the class untouched, so the class still holds the
  // original edit procedure to pass messages on to.
  auto edit_proc = reinterpret_cast<WNDPROC>(GetClassLongPtrW(e, GCLP_WNDPROC));
  HWND combo = GetParent(e);
  Combo* s = combo ? State(combo) : nullptr;
  // Confirms that the parent really is a combo that owns this edit before its state is used.
  if (s && s->edit == e) {
    switch (m) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        // Keys the combo declines, such as Home with the list closed, go on to the edit.
        if (ComboKey(combo, wp, m == WM_SYSKEYDOWN)) return 0;
        break;
      case WM_CHAR:
        // Enter and Escape that closed the list type nothing.
        if ((wp == u'\r' || wp == 27) && !s->dropped) break;
        if (wp == u'\r' || wp == 27) return 0;
        break;
      case WM_GETDLGCODE: {
        LRESULT code = CallWindowProcW(edit_proc, e, m, wp, lp);
        // While the list is open the combo needs Enter and Escape, which a dialog would otherwise
        // turn into its default and cancel buttons.
        if (IsWindow(combo) && State(combo)->dropped) code |= DLGC_WANTALLKEYS;
        return code;
      }
      case WM_MOUSEWHEEL:
        // The focus, and so the wheel, stays with the edit; an open list is scrolled from here.
        if (s->dropped) return SendMessageW(s->list, m, wp, lp);
        break;
      default:
        break;
    }
  }
  return CallWindowProcW(edit_proc, e, m, wp, lp);
}

void PaintField(HWND h, HDC dc, Combo* s) {
  RECT r = ItemRect(h, s);
  bool enabled = IsWindowEnabled(h);
  HBRUSH brush =
      ControlBrush(h, dc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
  FillRect(dc, &r, brush);
  // In the other kinds the edit child covers the field and draws the text.
  if (Kind(h) != CBS_DROPDOWNLIST) return;
  // While the list is open the highlight belongs to the list, so the field is drawn plain.
  bool highlight = s->focused && !s->dropped;
  if (Style(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_COMBOBOX;
    dis.CtlID = UINT(GetDlgCtrlID(h));
    // Becomes UINT(-1) when nothing is chosen, with itemData 0, so the owner must test for it
    // before using it as an index.
    dis.itemID = UINT(s->sel);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = ODS_COMBOBOXEDIT |
                    (highlight ? ODS_SELECTED | ODS_FOCUS : 0) |
                    (enabled ? 0 : ODS_DISABLED);
    dis.hwndItem = h;
    dis.hDC = dc;
    dis.rcItem = r;
    dis.itemData = s->sel >= 0
                       ? ULONG_PTR(ToList(s, LB_GETITEMDATA, WPARAM(s->sel), 0))
                       : 0;
    if (HWND parent = ctrls_internal::NotifyWindow(h))
      SendMessageW(parent, WM_DRAWITEM, WPARAM(dis.CtlID), LPARAM(&dis));
    return;
  }
  if (highlight) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else if (!enabled) {
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  }
  if (s->sel >= 0) {
    std::u16string text = ItemText(s, s->sel);
    RECT tr = r;
    tr.left += 2;
    HGDIOBJ old = SelectObject(dc, Font(s));
    int mode = SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text.c_str(), int(text.size()), &tr,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetBkMode(dc, mode);
    SelectObject(dc, old);
  }
  if (highlight) DrawFocusRect(dc, &r);
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  Combo* s = State(h);
  RECT rc;
  GetClientRect(h, &rc);
  if (DropKind(h)) {
    RECT frame = rc;
    FillRect(dc, &frame, GetSysColorBrush(COLOR_WINDOW));
    DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT);
    RECT b = ButtonRect(h);
    DrawFrameControl(dc, &b, DFC_SCROLL,
                     DFCS_SCROLLCOMBOBOX |
                         (s->dropped ? DFCS_PUSHED | DFCS_FLAT : 0) |
                         (IsWindowEnabled(h) ? 0 : DFCS_INACTIVE));
  } else {
    FillRect(dc, &rc, ControlBrush(h, dc, WM_CTLCOLORSTATIC));
  }
  PaintField(h, dc, s);
  // Brush requests and owner drawing run the parent's code, which may destroy the combo during the
  // paint.
  if (IsWindow(h)) EndPaint(h, &ps);
}

// The list's mouse while dropped: it holds the capture, so every press and
// move comes here, in its client coordinates, wherever the pointer is.
bool DroppedMouse(HWND list, UINT m, LPARAM lp) {
  HWND combo = ComboOf(list);
  Combo* s = combo ? State(combo) : nullptr;
  // False sends the message on to the normal list box code. A simple combo's list always takes
  // that path, since Drop refuses that kind.
  if (!s || !s->dropped || s->list != list) return false;
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  RECT rc;
  GetClientRect(list, &rc);
  bool inside = PtInRect(&rc, pt);
  auto hover = [&] {
    LRESULT at = SendMessageW(list, LB_ITEMFROMPOINT, 0, lp);
    // A nonzero high word means the point is outside the client area; the count test rejects an
    // index past the last item.
    if (HIWORD(at) || LOWORD(at) >= Count(s)) return -1;
    int i = int(LOWORD(at));
    // Selecting only on a change spares a repaint for each pixel the pointer moves within one row.
    if (i != int(SendMessageW(list, LB_GETCURSEL, 0, 0)))
      SendMessageW(list, LB_SETCURSEL, WPARAM(i), 0);
    return i;
  };
  switch (m) {
    case WM_MOUSEMOVE:
      if (inside) hover();
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (inside) {
        hover();
        return true;
      }
      POINT screen = pt;
      ClientToScreen(list, &screen);
      // Because of the capture, a press on the scroll bar arrives as a client message, so the hit
      // test has to be made by hand.
      LRESULT hit =
          SendMessageW(list, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
      if (hit == HTVSCROLL || hit == HTHSCROLL) {
        // The list's own scroll bar: tracked as a press on it, after which
        // the list takes the capture back and stays dropped.
        SendMessageW(list, WM_NCLBUTTONDOWN, WPARAM(hit),
                     MAKELPARAM(screen.x, screen.y));
        // Scroll bar tracking may have taken the capture; without it the next press outside would
        // not close the list.
        if (IsWindow(combo) && State(combo)->dropped && IsWindow(list))
          SetCapture(list);
        return true;
      }
      Close(combo, false);  // a press outside closes the list
      return true;
    }
    case WM_LBUTTONUP:
      // Only a release over an item accepts it. The release that ends the press on the drop button
      // falls outside the list and leaves it open.
      if (inside && hover() >= 0) Close(combo, true);
      return true;
    default:
      return false;
  }
}

LRESULT ComboLBoxProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      // Done before the list box code sees its first message, so ComboOf works from then on.
      SetWindowLongPtrW(h, sizeof(void*), LONG_PTR(cs->lpCreateParams));
      break;
    }
    case WM_MOUSEACTIVATE:
      // A click on the list must not activate it: the combo would lose the focus and LoseFocus
      // would close the list mid-click.
      return MA_NOACTIVATE;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
      if (DroppedMouse(h, m, lp)) return 0;
      break;
    case WM_VSCROLL:
      // Whoever sends it, the list scrolls to a thumb position it is given.
      if (LOWORD(wp) == SB_ENDSCROLL) return 0;
      break;
    default:
      break;
  }
  return ListBoxWndProc(h, m, wp, lp);
}

void Create(HWND h, Combo* s, const CREATESTRUCTW* cs) {
  DWORD style = cs->style;
  DWORD kind = style & 0x3;
  // Comes first because Layout needs the field height to size the window and place the children.
  MeasureField(h, s);
  HINSTANCE inst = HINSTANCE(GetWindowLongPtrW(h, GWLP_HINSTANCE));
  if (kind != CBS_DROPDOWNLIST) {
    DWORD es = WS_CHILD | WS_VISIBLE | ES_LEFT;
    if ((style & CBS_AUTOHSCROLL) || kind == CBS_DROPDOWN) es |= ES_AUTOHSCROLL;
    if (style & CBS_UPPERCASE) es |= ES_UPPERCASE;
    if (style & CBS_LOWERCASE) es |= ES_LOWERCASE;
    if (kind == CBS_SIMPLE) es |= WS_BORDER;
    // The 10 by 10 size is a placeholder that Layout replaces.
    s->edit = CreateWindowExW(0, u"Edit", u"", es, 0, 0, 10, 10, h,
                              HMENU(uintptr_t(kComboEditId)), inst, nullptr);
    if (s->edit) {
      // Installed after s->edit is set, because ComboEditProc compares the two before handling a
      // key.
      SetWindowLongPtrW(s->edit, GWLP_WNDPROC, LONG_PTR(&ComboEditProc));
      SendMessageW(s->edit, WM_SETFONT, WPARAM(Font(s)), FALSE);
    }
  }
  // The list's style as callers read it back: a combo's list that notifies
  // the combo, holds strings unless its owner draws data alone, and sizes
  // to the combo's measure (the combo fits it to whole items itself).
  DWORD ls =
      LBS_COMBOBOX | LBS_NOTIFY | WS_CLIPSIBLINGS | WS_BORDER | s->list_scroll;
  // The list takes over the combo's drawing, sorting and sizing styles, since it is the list that
  // holds and draws the items.
  if (style & CBS_OWNERDRAWFIXED) ls |= LBS_OWNERDRAWFIXED;
  if (style & CBS_OWNERDRAWVARIABLE) ls |= LBS_OWNERDRAWVARIABLE;
  if (HasStrings(h)) ls |= LBS_HASSTRINGS;
  if (style & CBS_SORT) ls |= LBS_SORT;
  if (style & CBS_DISABLENOSCROLL) ls |= LBS_DISABLENOSCROLL;
  if (style & CBS_NOINTEGRALHEIGHT) ls |= LBS_NOINTEGRALHEIGHT;
  if (kind == CBS_SIMPLE) {
    // The last argument passes the combo's handle to ComboLBoxProc, which stores it in the list's
    // second slot.
    s->list = CreateWindowExW(0, u"ComboLBox", u"", ls | WS_CHILD | WS_VISIBLE,
                              0, 0, 10, 10, h, HMENU(uintptr_t(1000)), inst, h);
  } else {
    // A pop-up of its own, made topmost when it first drops.
    s->list = CreateWindowExW(WS_EX_TOOLWINDOW, u"ComboLBox", u"",
                              ls | WS_POPUP, 0, 0, 10, 10, h, nullptr, inst, h);
  }
  if (s->list) SendMessageW(s->list, WM_SETFONT, WPARAM(Font(s)), FALSE);
  // Saved before Layout shrinks the window to one field, after which the requested height could
  // not be read back.
  s->drop_height = cs->cy;
  Layout(h, s);
}

// ---------------------------------------------------------------- handlers

LRESULT OnNcCreate(HWND h, WPARAM wp, LPARAM lp) {
  Combo& combo = ComboState::Attach(h);
  // The scroll-bar styles are the list's: the combo shows none.
  DWORD style = Style(h);
  // Kept in the state because the bits leave the window's style here; Create gives them to the
  // list.
  combo.list_scroll = style & (WS_VSCROLL | WS_HSCROLL);
  if (combo.list_scroll)
    SetWindowLongW(h, GWL_STYLE, LONG(style & ~combo.list_scroll));
  return DefWindowProcW(h, WM_NCCREATE, wp, lp);
}

LRESULT OnCreate(HWND h, Combo* s, const CREATESTRUCTW* cs) {
  Create(h, s, cs);
  return 0;
}

// A drop-down list is a pop-up window of its own: it goes with the combo.
LRESULT OnDestroy(HWND h, Combo* s) {
  // A simple combo's list is a child window and is destroyed along with its parent.
  if (s->list && DropKind(h)) {
    HWND list = s->list;
    // Cleared before the call, so messages sent during the destruction find no list and no open
    // state.
    s->list = nullptr;
    s->dropped = false;
    DestroyWindow(list);
  }
  return 0;
}

LRESULT OnNcDestroy(HWND h, WPARAM wp, LPARAM lp) {
  // WM_NCDESTROY is the last message a window gets, so handlers before it, OnDestroy among them,
  // can still use the state.
  ComboState::Detach(h);
  return DefWindowProcW(h, WM_NCDESTROY, wp, lp);
}

// A drop-down combo stays one field tall; the height asked for is the
// dropped control's.
LRESULT OnWindowPosChanging(HWND h, Combo* s, WPARAM wp, LPARAM lp) {
  auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
  // Moves without a resize pass through, as do sizes set during creation, before the field is
  // measured.
  if (DropKind(h) && !(pos->flags & SWP_NOSIZE) && s->field_height) {
    RECT wr, rc;
    GetWindowRect(h, &wr);
    GetClientRect(h, &rc);
    int want = WindowHeight(s) + (wr.bottom - wr.top) - rc.bottom;
    // A request for height 150 on a combo that needs 24 stores 150 as the dropped height and
    // leaves the window at 24. A request for 24 keeps the stored value.
    if (pos->cy != want) {
      s->drop_height = pos->cy;
      pos->cy = want;
    }
  }
  return DefWindowProcW(h, WM_WINDOWPOSCHANGING, wp, lp);
}

LRESULT OnSize(HWND h, Combo* s) {
  Layout(h, s);
  return 0;
}

LRESULT OnSetFont(HWND h, Combo* s, WPARAM font, LPARAM redraw) {
  s->font = reinterpret_cast<HFONT>(font);
  if (s->edit) SendMessageW(s->edit, WM_SETFONT, font, FALSE);
  if (s->list) SendMessageW(s->list, WM_SETFONT, font, FALSE);
  // The new font may change the field height, so measuring comes before layout.
  MeasureField(h, s);
  Layout(h, s);
  if (redraw) InvalidateRect(h, nullptr, TRUE);
  return 0;
}

LRESULT OnGetDlgCode(const Combo* s) {
  // Arrows and characters always go to the combo; Enter, Escape and Tab are added while the list
  // is open.
  return DLGC_WANTARROWS | DLGC_WANTCHARS | (s->dropped ? DLGC_WANTALLKEYS : 0);
}

LRESULT OnEnable(HWND h, Combo* s, WPARAM enable) {
  if (s->edit) EnableWindow(s->edit, BOOL(enable));
  // The pop-up list is hidden unless dropped, so just the always visible list of a simple combo
  // follows the enabled state.
  if (s->list && !DropKind(h)) EnableWindow(s->list, BOOL(enable));
  InvalidateRect(h, nullptr, FALSE);
  return 0;
}

LRESULT OnPaint(HWND h) {
  Paint(h);
  return 0;
}

LRESULT OnSetFocus(HWND h, Combo* s) {
  if (s->edit) {
    SetFocus(s->edit);  // the edit's EN_SETFOCUS tells the parent
    // Its text comes selected, ready to be typed over.
    if (IsWindow(s->edit)) SendMessageW(s->edit, EM_SETSEL, 0, -1);
  } else {
    GainFocus(h);
  }
  return 0;
}

LRESULT OnKillFocus(HWND h, Combo* s, HWND taker) {
  if (taker != s->edit) LoseFocus(h);
  return 0;
}

// A press on the button, or anywhere on a drop-down list's field, opens or
// closes the list.
LRESULT OnLButtonDown(HWND h, Combo* s, LPARAM lp) {
  if (GetFocus() != h && GetFocus() != s->edit) {
    SetFocus(h);
    // Taking the focus notifies the parent, which may destroy the combo before the press is
    // handled.
    if (!IsWindow(h)) return 0;
  }
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  RECT b = ButtonRect(h);
  if (Kind(h) == CBS_DROPDOWNLIST || PtInRect(&b, pt)) {
    if (s->dropped) {
      Close(h, false);
    } else {
      Drop(h);
    }
  }
  return 0;
}

LRESULT OnKeyDown(HWND h, UINT m, WPARAM vk, LPARAM lp) {
  if (ComboKey(h, vk, m == WM_SYSKEYDOWN)) return 0;
  return DefWindowProcW(h, m, vk, lp);
}

LRESULT OnChar(HWND h, WPARAM ch) {
  if (Kind(h) == CBS_DROPDOWNLIST) TypeAhead(h, char16_t(ch));
  return 0;
}

LRESULT OnMouseWheel(HWND h, Combo* s, WPARAM wp, LPARAM lp) {
  if (s->dropped) return SendMessageW(s->list, WM_MOUSEWHEEL, wp, lp);
  if (Kind(h) == CBS_DROPDOWNLIST)
    ComboKey(h, short(HIWORD(wp)) > 0 ? VK_UP : VK_DOWN, false);
  return 0;
}

// What the edit tells: focus, and text typed by the user.
void OnEditCommand(HWND h, Combo* s, WORD code) {
  switch (code) {
    case EN_SETFOCUS:
      GainFocus(h);
      break;
    case EN_KILLFOCUS:
      // Focus passing from the edit to the combo itself is not a loss, as OnSetFocus hands it
      // straight back.
      if (GetFocus() != h) LoseFocus(h);
      break;
    case EN_UPDATE:
      if (!s->setting_text) Notify(h, CBN_EDITUPDATE);
      break;
    case EN_CHANGE: {
      if (s->setting_text) break;
      // Typing leaves no item chosen; an open list shows the first item the
      // text starts.
      s->sel = -1;
      if (s->dropped && HasStrings(h)) {
        std::u16string text = ctrls_internal::WindowText(s->edit);
        // Empty text would match the first item, so LB_ERR is used, and selecting that clears the
        // highlight. The search start of -1 means from the top.
        LRESULT i = text.empty() ? LB_ERR
                                 : ToList(s, LB_FINDSTRING, WPARAM(-1),
                                          LPARAM(text.c_str()));
        ToList(s, LB_SETCURSEL, WPARAM(i), 0);
      }
      Notify(h, CBN_EDITCHANGE);
      break;
    }
    default:
      break;
  }
}

LRESULT OnCommand(HWND h, Combo* s, WPARAM wp, HWND from) {
  const WORD code = HIWORD(wp);
  // A command from a menu has no sender window. Without the null test it would match s->edit in a
  // drop-down list, where that is null too.
  if (from && from == s->edit) {
    OnEditCommand(h, s, code);
  } else if (from && from == s->list && !DropKind(h)) {
    // A dropped list's hovers and clicks are the combo's own doing.
    if (code == LBN_SELCHANGE) {
      // A simple combo's list has already moved its own selection; the combo reads it back and
      // reports it as the user's choice.
      UserChoice(h, int(ToList(s, LB_GETCURSEL, 0, 0)));
    } else if (code == LBN_DBLCLK) {
      Notify(h, CBN_DBLCLK);
    }
  }
  return 0;
}

// The edit's and the list's colours are the combo's parent's to give.
LRESULT OnCtlColor(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  HWND parent = ctrls_internal::NotifyWindow(h);
  LRESULT b = parent ? SendMessageW(parent, m, wp, lp) : 0;
  // A parent that answers no brush gets the default one, so the children are still painted.
  if (!b) b = DefWindowProcW(parent ? parent : h, m, wp, lp);
  return b;
}

LRESULT OnSetText(HWND h, Combo* s, WPARAM wp, LPARAM lp) {
  if (s->edit) {
    // The program's own text is no edit of the user's: no CBN_EDITCHANGE.
    s->setting_text = true;
    LRESULT r = SendMessageW(s->edit, WM_SETTEXT, wp, lp);
    if (IsWindow(h)) s->setting_text = false;
    return r;
  }
  if (lp) {
    // Without an edit, setting the text means choosing the item that matches it exactly; with no
    // match the choice stays and CB_ERR is returned.
    LRESULT i = ToList(s, LB_FINDSTRINGEXACT, WPARAM(-1), lp);
    if (i < 0) return CB_ERR;
    SetChoice(h, s, int(i));
  }
  return TRUE;
}

LRESULT OnGetText(Combo* s, UINT m, WPARAM wp, LPARAM lp) {
  if (s->edit) return SendMessageW(s->edit, m, wp, lp);
  std::u16string text = s->sel >= 0 ? ItemText(s, s->sel) : u"";
  if (m == WM_GETTEXTLENGTH) return LRESULT(text.size());
  if (!lp || wp == 0) return 0;
  // The caller's count includes the terminator: for "Hello" and a count of 4, three characters and
  // a zero are written and 3 is returned.
  size_t n = std::min(text.size(), size_t(wp - 1));
  auto* out = reinterpret_cast<char16_t*>(lp);
  std::copy_n(text.data(), n, out);
  out[n] = 0;
  return LRESULT(n);
}

LRESULT OnInsertString(Combo* s, WPARAM wp, LPARAM lp) {
  LRESULT at = ToList(s, LB_INSERTSTRING, wp, lp);
  // An insertion at or before the choice pushes it down: with 2 chosen, inserting at 1 makes it 3,
  // so the same item stays chosen.
  if (at >= 0 && s->sel >= at) ++s->sel;
  return at;
}

LRESULT OnDeleteString(HWND h, Combo* s, WPARAM wp, LPARAM lp) {
  LRESULT left = ToList(s, LB_DELETESTRING, wp, lp);
  if (left < 0) return CB_ERR;
  int at = int(wp);
  // Deleting the chosen item clears the choice and the field. Deleting an earlier one just shifts
  // the index, so with 3 chosen, deleting 1 makes it 2.
  if (s->sel == at) {
    s->sel = -1;
    ShowChoice(h, s);
  } else if (s->sel > at) {
    --s->sel;
  }
  return left;
}

LRESULT OnResetContent(HWND h, Combo* s) {
  ToList(s, LB_RESETCONTENT, 0, 0);
  s->sel = -1;
  ShowChoice(h, s);
  return CB_OKAY;
}

LRESULT OnSelectString(HWND h, Combo* s, WPARAM wp, LPARAM lp) {
  LRESULT i = ToList(s, LB_FINDSTRING, wp, lp);
  if (i < 0) return CB_ERR;
  SetChoice(h, s, int(i));
  return i;
}

LRESULT OnSetCurSel(HWND h, Combo* s, WPARAM index) {
  int i = int(index);
  // An index out of range clears the choice, and CB_ERR is returned for that as well as for a
  // deliberate -1.
  if (i < -1 || i >= Count(s)) i = -1;
  SetChoice(h, s, i);
  return i >= 0 ? i : CB_ERR;
}

// Index -1 is the field's height, any other an item's.
LRESULT OnSetItemHeight(HWND h, Combo* s, WPARAM wp, LPARAM lp) {
  if (int(wp) != -1) return ToList(s, LB_SETITEMHEIGHT, wp, lp);
  if (lp <= 0 || lp > 255) return CB_ERR;
  s->field_height = int(lp);
  // Tells MeasureField to keep this height from now on.
  s->field_set = true;
  Layout(h, s);
  InvalidateRect(h, nullptr, TRUE);
  return CB_OKAY;
}

LRESULT OnGetItemHeight(const Combo* s, WPARAM wp, LPARAM lp) {
  if (int(wp) == -1) return s->field_height;
  return ToList(s, LB_GETITEMHEIGHT, wp, lp);
}

LRESULT OnShowDropDown(HWND h, WPARAM show) {
  if (show) {
    Drop(h);
  } else {
    Close(h, false);
  }
  return TRUE;
}

LRESULT OnGetDroppedWidth(HWND h, const Combo* s);

// Where the list and the field together stand when dropped, on the screen:
// as wide as the dropped width.
LRESULT OnGetDroppedControlRect(HWND h, const Combo* s, RECT* r) {
  if (!r) return CB_ERR;
  GetWindowRect(h, r);
  // Uses the same width rule as Drop, through OnGetDroppedWidth.
  r->right = r->left + int(OnGetDroppedWidth(h, s));
  if (DropKind(h))
    r->bottom = r->top + std::max<int>(s->drop_height, r->bottom - r->top);
  return CB_OKAY;
}

LRESULT OnSetExtendedUi(Combo* s, WPARAM on) {
  s->extended_ui = on != 0;
  return CB_OKAY;
}

LRESULT OnGetEditSel(const Combo* s, WPARAM wp, LPARAM lp) {
  if (!s->edit) return CB_ERR;
  return SendMessageW(s->edit, EM_GETSEL, wp, lp);
}

LRESULT OnSetEditSel(const Combo* s, LPARAM lp) {
  if (!s->edit) return CB_ERR;
  // The words are sign-extended so that 0xFFFF becomes -1: a start of 0 with an end of -1 selects
  // the whole text.
  SendMessageW(s->edit, EM_SETSEL, WPARAM(short(LOWORD(lp))),
               LPARAM(short(HIWORD(lp))));
  return TRUE;
}

LRESULT OnLimitText(const Combo* s, WPARAM limit) {
  if (!s->edit) return CB_ERR;
  SendMessageW(s->edit, EM_LIMITTEXT, limit, 0);
  return TRUE;
}

LRESULT OnSetTopIndex(const Combo* s, WPARAM top) {
  return ToList(s, LB_SETTOPINDEX, top, 0) < 0 ? CB_ERR : CB_OKAY;
}

LRESULT OnGetDroppedWidth(HWND h, const Combo* s) {
  RECT wr;
  GetWindowRect(h, &wr);
  return std::max<int>(s->drop_width, wr.right - wr.left);
}

// Answers the width the list takes now, never less than the control's.
LRESULT OnSetDroppedWidth(HWND h, Combo* s, WPARAM width) {
  s->drop_width = int(width);
  return OnGetDroppedWidth(h, s);
}

LRESULT OnGetComboBoxInfo(HWND h, const Combo* s, COMBOBOXINFO* info) {
  if (!info) return FALSE;
  info->rcItem = ItemRect(h, s);
  info->rcButton = ButtonRect(h);
  info->stateButton = !DropKind(h) ? STATE_SYSTEM_INVISIBLE
                      : s->dropped ? STATE_SYSTEM_PRESSED
                                   : 0;
  info->hwndCombo = h;
  // Without an edit the combo itself stands in as the field's window.
  info->hwndItem = s->edit ? s->edit : h;
  info->hwndList = s->list;
  return TRUE;
}

LRESULT ComboProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  // Handled before the state is looked up, because this message is the one that creates it.
  if (m == WM_NCCREATE) return OnNcCreate(h, wp, lp);
  ComboState::Hold hold(h);
  Combo* s = hold.get();
  // Messages that come before the state is attached or after it is detached get default handling.
  if (!s) return DefWindowProcW(h, m, wp, lp);
  switch (m) {
    case WM_CREATE:
      return OnCreate(h, s, reinterpret_cast<CREATESTRUCTW*>(lp));
    case WM_DESTROY:
      return OnDestroy(h, s);
    case WM_NCDESTROY:
      return OnNcDestroy(h, wp, lp);
    case WM_WINDOWPOSCHANGING:
      return OnWindowPosChanging(h, s, wp, lp);
    case WM_SIZE:
      return OnSize(h, s);
    case WM_SETFONT:
      return OnSetFont(h, s, wp, lp);
    case WM_GETFONT:
      return LRESULT(s->font);
    case WM_GETDLGCODE:
      return OnGetDlgCode(s);
    case WM_ENABLE:
      return OnEnable(h, s, wp);
    case WM_ERASEBKGND:
      // Claims the erase as done; Paint fills the whole client area, so erasing first would only
      // flicker.
      return 1;
    case WM_PAINT:
      return OnPaint(h);
    case WM_SETFOCUS:
      return OnSetFocus(h, s);
    case WM_KILLFOCUS:
      return OnKillFocus(h, s, HWND(wp));
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return OnLButtonDown(h, s, lp);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      return OnKeyDown(h, m, wp, lp);
    case WM_CHAR:
      return OnChar(h, wp);
    case WM_MOUSEWHEEL:
      return OnMouseWheel(h, s, wp, lp);
    case WM_COMMAND:
      return OnCommand(h, s, wp, HWND(lp));
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
      return OnCtlColor(h, m, wp, lp);
    case WM_SETTEXT:
      return OnSetText(h, s, wp, lp);
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      return OnGetText(s, m, wp, lp);
    case CB_ADDSTRING:
      return ToList(s, LB_ADDSTRING, wp, lp);
    case CB_INSERTSTRING:
      return OnInsertString(s, wp, lp);
    case CB_DELETESTRING:
      return OnDeleteString(h, s, wp, lp);
    case CB_RESETCONTENT:
      return OnResetContent(h, s);
    case CB_GETCOUNT:
      return Count(s);
    case CB_GETLBTEXT:
      return ToList(s, LB_GETTEXT, wp, lp);
    case CB_GETLBTEXTLEN:
      return ToList(s, LB_GETTEXTLEN, wp, lp);
    case CB_FINDSTRING:
      return ToList(s, LB_FINDSTRING, wp, lp);
    case CB_FINDSTRINGEXACT:
      return ToList(s, LB_FINDSTRINGEXACT, wp, lp);
    case CB_SELECTSTRING:
      return OnSelectString(h, s, wp, lp);
    case CB_SETCURSEL:
      return OnSetCurSel(h, s, wp);
    case CB_GETCURSEL:
      return s->sel;
    case CB_GETITEMDATA:
      return ToList(s, LB_GETITEMDATA, wp, lp);
    case CB_SETITEMDATA:
      return ToList(s, LB_SETITEMDATA, wp, lp);
    case CB_SETITEMHEIGHT:
      return OnSetItemHeight(h, s, wp, lp);
    case CB_GETITEMHEIGHT:
      return OnGetItemHeight(s, wp, lp);
    case CB_SHOWDROPDOWN:
      return OnShowDropDown(h, wp);
    case CB_GETDROPPEDSTATE:
      return s->dropped;
    case CB_GETDROPPEDCONTROLRECT:
      return OnGetDroppedControlRect(h, s, reinterpret_cast<RECT*>(lp));
    case CB_SETEXTENDEDUI:
      return OnSetExtendedUi(s, wp);
    case CB_GETEXTENDEDUI:
      return s->extended_ui;
    case CB_GETEDITSEL:
      return OnGetEditSel(s, wp, lp);
    case CB_SETEDITSEL:
      return OnSetEditSel(s, lp);
    case CB_LIMITTEXT:
      return OnLimitText(s, wp);
    case CB_GETTOPINDEX:
      return ToList(s, LB_GETTOPINDEX, 0, 0);
    case CB_SETTOPINDEX:
      return OnSetTopIndex(s, wp);
    case CB_GETDROPPEDWIDTH:
      return OnGetDroppedWidth(h, s);
    case CB_SETDROPPEDWIDTH:
      return OnSetDroppedWidth(h, s, wp);
    case CB_INITSTORAGE:
      // Answers with the item count asked for and reserves nothing.
      return LRESULT(wp);
    case CB_GETCOMBOBOXINFO:
      return OnGetComboBoxInfo(h, s, reinterpret_cast<COMBOBOXINFO*>(lp));
    default:
      return DefWindowProcW(h, m, wp, lp);
  }
}

}  // namespace

BOOL GetComboBoxInfo(HWND combo, COMBOBOXINFO* info) {
  // Checked here so that a stale handle or a null record fails before any message is sent.
  if (!IsWindow(combo) || !info) return FALSE;
  return BOOL(SendMessageW(combo, CB_GETCOMBOBOXINFO, 0, LPARAM(info)));
}

namespace ctrls_internal {

void RegisterComboBoxClasses() {
  RegisterControlClass(u"ComboBox",
                       CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW,
                       &ComboProc, ComboState::kExtraBytes);
  // Room for two pointers; ComboOf and ComboLBoxProc use the second for the combo's handle.
  RegisterControlClass(u"ComboLBox", CS_DBLCLKS | CS_SAVEBITS, &ComboLBoxProc,
                       2 * sizeof(void*));
}

}  // namespace ctrls_internal
}  // namespace qs
