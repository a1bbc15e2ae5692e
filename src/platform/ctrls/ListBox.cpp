/*
 * Runs the list box control: ListBoxProc finds the List state attached to a window and routes each
 * message to a handler that works on it. Messages from the program change items or selection
 * silently, while keyboard and mouse input goes through UserSelect, which also tells the owner.
 * Changes to items, heights or size go through UpdateScroll, which brings the top index back into
 * range, and then mark the window for repainting; drawing waits for WM_PAINT. Messages to an owner
 * are sent synchronously and may destroy the window, so code that goes on afterwards tests
 * IsWindow first.
 */
#include "platform/ctrls/ListBox.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/ctrls/ControlState.h"
#include "platform/ctrls/ControlSupport.h"
#include "platform/user/Dialog.h"

namespace qs {

namespace {

using ctrls_internal::ControlBrush;

// One row of the list. With strings the text is the content and data is an extra value; without
// strings the text stays empty and data is the content itself.
struct Item {
  std::u16string text;
  ULONG_PTR data = 0;
  int height = 0;  // variable-height owner draw only
  // Read only in lists of several selections; a single-selection list keeps its choice in
  // List::cur instead.
  bool selected = false;
};

// The state of one list box window. The indexes caret, anchor, cur and press_item use -1 for none;
// Insert and Delete move the first three so that they stay on the same items.
struct List {
  std::vector<Item> items;
  int top = 0;     // first visible item
  int caret = -1;  // the focused item
  // The fixed end of a Shift range in an extended-selection list; the caret is the moving end.
  int anchor = -1;
  int cur = -1;  // the selection of a single-selection list
  // The height of every item, except with LBS_OWNERDRAWVARIABLE, where it is only the height first
  // offered to the owner in Measure.
  int item_height = 0;
  HFONT font = nullptr;
  bool focused = false;
  bool vscroll = false;   // created with WS_VSCROLL (hidden while not needed)
  bool tracking = false;  // the left button went down on the list
  // The item last chosen by a press or drag, kept so that mouse moves within one item do not
  // select it again.
  int press_item = -1;
  HWND combo = nullptr;  // the combo box of a list made with LBS_COMBOBOX
};

using ListState = ctrls_internal::ControlState<List>;

List* Of(HWND h) { return ListState::Of(h); }
DWORD Style(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }

// Who a list talks to. A combo box's list sends its notifications and colour
// questions to the combo, and its owner-drawing to the combo's parent in the
// combo's name (ODT_COMBOBOX, the combo's id and window); any other list
// talks to its parent.
HWND NotifyTarget(HWND h) {
  List* l = Of(h);
  return l && l->combo ? l->combo : ctrls_internal::NotifyWindow(h);
}

// How an owner-draw message names its sender: the window it goes to, the control type, the id and
// the window handle put in the structure.
struct OwnerDrawIds {
  HWND target;
  UINT type;
  UINT id;
  HWND item;
};

OwnerDrawIds OwnerIds(HWND h) {
  List* l = Of(h);
  if (l && l->combo) {
    return {ctrls_internal::NotifyWindow(l->combo), ODT_COMBOBOX,
            UINT(GetDlgCtrlID(l->combo)), l->combo};
  }
  return {ctrls_internal::NotifyWindow(h), ODT_LISTBOX, UINT(GetDlgCtrlID(h)),
          h};
}

// Sends without testing LBS_NOTIFY, which is left to Notify. The focus handlers call this
// directly, so their notifications go out with or without that style.
void NotifyOwner(HWND h, WORD code) {
  HWND target = NotifyTarget(h);
  if (!target) return;
  SendMessageW(target, WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(h)), code),
               LPARAM(h));
}
bool OwnerDraw(DWORD s) {
  return s & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
}
// A list drawn by the control itself has strings whatever its style says; only an owner-drawn one
// needs LBS_HASSTRINGS for them.
bool HasStrings(DWORD s) { return !OwnerDraw(s) || (s & LBS_HASSTRINGS); }
bool Multi(DWORD s) { return s & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }
int Count(const List& l) { return int(l.items.size()); }

// Compares without regard to ASCII case, as the sorted list orders.
int Compare(std::u16string_view a, std::u16string_view b) {
  // Folds A to Z only, so "Apple" equals "apple", while accented and other letters compare by
  // their code unit.
  auto fold = [](char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
  };
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    char16_t x = fold(a[i]), y = fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // With equal beginnings the shorter text comes first: "ab" sorts before "abc".
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The length test must come first, as a text shorter than the prefix cannot match. An empty prefix
// matches every text.
bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() &&
         Compare(text.substr(0, prefix.size()), prefix) == 0;
}

int ItemHeight(HWND h, const List& l, int i) {
  if ((Style(h) & LBS_OWNERDRAWVARIABLE) && i >= 0 && i < Count(l))
    return l.items[size_t(i)].height;
  return l.item_height;
}

int ClientHeight(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  return rc.bottom;
}

// Items wholly visible from the top one.
int PageSize(HWND h, const List& l) {
  // With a client height of 50 and items of 16, three items leave 2 pixels and the fourth would
  // need 14 more, so the page is 3. The result is at least 1, so that paging still moves when not
  // even the top item fits.
  int room = ClientHeight(h), n = 0;
  for (int i = l.top; i < Count(l); ++i) {
    room -= ItemHeight(h, l, i);
    if (room < 0) break;
    ++n;
  }
  return std::max(n, 1);
}

// The highest top that still fills the client area.
int MaxTop(HWND h, const List& l) {
  // Walks back from the last item while whole items still fit. Ten items of 16 in a client height
  // of 50 give 7, as items 7, 8 and 9 take 48 pixels. If everything fits, or the list is empty,
  // the result is 0.
  int room = ClientHeight(h);
  int i = Count(l);
  while (i > 0 && room - ItemHeight(h, l, i - 1) >= 0) {
    room -= ItemHeight(h, l, i - 1);
    --i;
  }
  return i;
}

// Positions are relative to the top item, so an item scrolled off above gets negative coordinates:
// with top 3 and a height of 16, item 1 spans -32 to -16. False means only that the index is out
// of range, not that the item is out of view.
bool ItemRect(HWND h, const List& l, int i, RECT* r) {
  if (i < 0 || i >= Count(l)) return false;
  RECT rc;
  GetClientRect(h, &rc);
  int y = 0;
  if (i >= l.top) {
    for (int k = l.top; k < i; ++k) y += ItemHeight(h, l, k);
  } else {
    for (int k = i; k < l.top; ++k) y -= ItemHeight(h, l, k);
  }
  *r = RECT{0, y, rc.right, y + ItemHeight(h, l, i)};
  return true;
}

// The item under a client point, or -1 below the last item.
int ItemAt(HWND h, const List& l, int y) {
  // A point above the client area gives the item just before the top one, so a drag upwards
  // scrolls the list by one item at a time; at the start of the list it stays on item 0.
  if (y < 0) return l.top > 0 ? l.top - 1 : (Count(l) ? 0 : -1);
  int top = 0;
  for (int i = l.top; i < Count(l); ++i) {
    int bottom = top + ItemHeight(h, l, i);
    if (y < bottom) return i;
    top = bottom;
  }
  return -1;
}

// Only invalidates, so several changes in one message end in a single repaint. LBS_NOREDRAW
// suppresses even that.
void Redraw(HWND h) {
  if (!(Style(h) & LBS_NOREDRAW)) InvalidateRect(h, nullptr, TRUE);
}

// Must run after any change of item count, item height or client size: the old top may then be
// past MaxTop, which would leave empty space below the last item while others are hidden above.
void UpdateScroll(HWND h, List& l) {
  l.top = std::clamp(l.top, 0, MaxTop(h, l));
  if (!l.vscroll) return;
  SCROLLINFO si;
  si.cbSize = sizeof(si);
  si.fMask =
      SIF_ALL | ((Style(h) & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
  si.nMin = 0;
  si.nMax = std::max(Count(l) - 1, 0);
  // When all items fit, the page equals the count and covers the whole range: three items give a
  // maximum of 2 and a page of 3, so there is nothing to scroll.
  si.nPage = UINT(Count(l) ? MaxTop(h, l) == 0 ? Count(l) : PageSize(h, l) : 0);
  si.nPos = l.top;
  SetScrollInfo(h, SB_VERT, &si, TRUE);
}

// Takes any number and clamps it, so callers may pass a negative top or one past the end. An
// unchanged top returns early and causes no repaint.
void SetTop(HWND h, List& l, int top) {
  top = std::clamp(top, 0, MaxTop(h, l));
  if (top == l.top) return;
  l.top = top;
  UpdateScroll(h, l);
  Redraw(h);
}

// An item above the view becomes the top one. For an item below, the top moves down one step at a
// time, because with items of different heights the page size has to be counted again from each
// new top.
void EnsureVisible(HWND h, List& l, int i) {
  if (i < 0 || i >= Count(l)) return;
  if (i < l.top) {
    SetTop(h, l, i);
    return;
  }
  while (i >= l.top + PageSize(h, l) && l.top < MaxTop(h, l))
    SetTop(h, l, l.top + 1);
}

// The one place that hides where the selection is kept: in flags on the items for several
// selections, in cur for a single one. An index out of range counts as not selected.
bool IsSelected(HWND h, const List& l, int i) {
  if (i < 0 || i >= Count(l)) return false;
  return Multi(Style(h)) ? l.items[size_t(i)].selected : i == l.cur;
}

void SetCaret(HWND h, List& l, int i) {
  if (i == l.caret) return;
  l.caret = i;
  Redraw(h);
}

void Notify(HWND h, WORD code) {
  if (Style(h) & LBS_NOTIFY) NotifyOwner(h, code);
}

// Asks the owner for a height. An index of -1 sets the height common to all items, any other the
// height of that item, which must already be in the list.
void Measure(HWND h, List& l, int i) {
  OwnerDrawIds ids = OwnerIds(h);
  MEASUREITEMSTRUCT mis;
  mis.CtlType = ids.type;
  mis.CtlID = ids.id;
  // A combo box asks for its field's height as item -1: its list's one
  // height for all items is item 0.
  mis.itemID = UINT(i < 0 && ids.type == ODT_COMBOBOX ? 0 : i);
  RECT rc;
  GetClientRect(h, &rc);
  mis.itemWidth = UINT(rc.right);
  // The present height goes in as the suggestion, so an owner that leaves the field alone keeps
  // it.
  mis.itemHeight = UINT(l.item_height);
  mis.itemData = i >= 0 ? l.items[size_t(i)].data : 0;
  if (ids.target)
    SendMessageW(ids.target, WM_MEASUREITEM, WPARAM(mis.CtlID), LPARAM(&mis));
  // Keeps the answer within the limits OnSetItemHeight also applies: 0 becomes 1 and 300 becomes
  // 255.
  int height = std::clamp(int(mis.itemHeight), 1, 255);
  if (i < 0) {
    l.item_height = height;
  } else {
    l.items[size_t(i)].height = height;
  }
}

// Tells the owner of an owner-drawn item that it goes.
void Deleted(HWND h, int i, ULONG_PTR data) {
  // Index and data are passed as plain values because Delete and Reset have taken the item out of
  // the list by the time they call this.
  if (!OwnerDraw(Style(h))) return;
  OwnerDrawIds ids = OwnerIds(h);
  DELETEITEMSTRUCT dis;
  dis.CtlType = ids.type;
  dis.CtlID = ids.id;
  dis.itemID = UINT(i);
  dis.hwndItem = ids.item;
  dis.itemData = data;
  if (ids.target)
    SendMessageW(ids.target, WM_DELETEITEM, WPARAM(dis.CtlID), LPARAM(&dis));
}

// Adds an item before index `at` and returns where it went, or LB_ERR for a bad index. For `at`,
// -1 means the end and -2 the place LB_ADDSTRING chooses. With strings the text is copied; without
// them lp itself becomes the item's data.
LRESULT Insert(HWND h, List& l, int at, LPARAM lp) {
  DWORD s = Style(h);
  Item item;
  if (HasStrings(s)) {
    const auto* text = reinterpret_cast<const char16_t*>(lp);
    item.text = text ? text : u"";
  } else {
    item.data = ULONG_PTR(lp);
  }
  if (at == -2) {  // LB_ADDSTRING
    at = Count(l);
    if ((s & LBS_SORT) && HasStrings(s)) {
      // Finds the place after all equal texts, so equal items keep the order they were added in:
      // "b" added to "a", "B", "c" goes to index 2. The binary search relies on the items being in
      // Compare's order already.
      at = int(std::upper_bound(l.items.begin(), l.items.end(), item,
                                [](const Item& a, const Item& b) {
                                  return Compare(a.text, b.text) < 0;
                                }) -
               l.items.begin());
    }
  }
  if (at == -1) at = Count(l);
  if (at < 0 || at > Count(l)) return LB_ERR;
  l.items.insert(l.items.begin() + at, std::move(item));
  // Indexes at or after the new item move up to stay on their items: inserting at 2 turns a
  // selection of 2 into 3. A value of -1 is below every valid position and stays as it is.
  if (l.cur >= at) ++l.cur;
  if (l.caret >= at) ++l.caret;
  if (l.anchor >= at) ++l.anchor;
  // Comes after the insertion, since Measure reads the item by index, and before UpdateScroll,
  // which adds up the item heights.
  if (s & LBS_OWNERDRAWVARIABLE) Measure(h, l, at);
  UpdateScroll(h, l);
  Redraw(h);
  return at;
}

LRESULT Delete(HWND h, List& l, int at) {
  if (at < 0 || at >= Count(l)) return LB_ERR;
  // Saved before the erase, because the owner is told last, when the list is already consistent
  // without the item.
  ULONG_PTR data = l.items[size_t(at)].data;
  l.items.erase(l.items.begin() + at);
  // After deleting item 2, an index of 2 becomes -1, 3 becomes 2 and 1 stays. Losing the selected
  // item therefore leaves a single-selection list with no selection.
  auto shift = [&](int& i) {
    if (i == at) {
      i = -1;
    } else if (i > at) {
      --i;
    }
  };
  shift(l.cur);
  shift(l.caret);
  shift(l.anchor);
  UpdateScroll(h, l);
  Redraw(h);
  Deleted(h, at, data);
  return Count(l);
}

// Moves the items into a local vector first, so the owner, hearing of each one, already finds the
// list empty, and items it adds meanwhile do not disturb the loop.
void Reset(HWND h, List& l) {
  std::vector<Item> gone;
  gone.swap(l.items);
  l.top = 0;
  l.cur = l.caret = l.anchor = -1;
  UpdateScroll(h, l);
  Redraw(h);
  for (size_t i = 0; i < gone.size(); ++i) Deleted(h, int(i), gone[i].data);
}

// Selects one item alone (the single-selection kind and a plain click in
// the extended kind). Returns whether the selection changed.
bool SelectOnly(HWND h, List& l, int i) {
  // An index of -1 matches no item and so clears the selection in both kinds of list.
  bool changed = false;
  if (Multi(Style(h))) {
    for (int k = 0; k < Count(l); ++k) {
      bool want = k == i;
      if (l.items[size_t(k)].selected != want) {
        l.items[size_t(k)].selected = want;
        changed = true;
      }
    }
  } else if (l.cur != i) {
    l.cur = i;
    changed = true;
  }
  if (changed) Redraw(h);
  return changed;
}

// Selects every item from one end to the other, both included, with the ends in either order. With
// `only` the items outside are deselected; without it they keep their state.
bool SelectRange(HWND h, List& l, int from, int to, bool only) {
  if (from > to) std::swap(from, to);
  bool changed = false;
  for (int k = 0; k < Count(l); ++k) {
    bool in = k >= from && k <= to;
    if (!in && !only) continue;
    if (l.items[size_t(k)].selected != in) {
      l.items[size_t(k)].selected = in;
      changed = true;
    }
  }
  if (changed) Redraw(h);
  return changed;
}

// Draws no background for an unselected item, because Paint has filled the client area already. An
// owner-drawn item is left wholly to the owner, including the look of selection and focus.
void PaintItem(HWND h, HDC dc, const List& l, int i, const RECT& r) {
  DWORD s = Style(h);
  bool selected = IsSelected(h, l, i);
  bool focus = l.focused && i == l.caret;
  if (OwnerDraw(s)) {
    OwnerDrawIds ids = OwnerIds(h);
    DRAWITEMSTRUCT dis;
    dis.CtlType = ids.type;
    dis.CtlID = ids.id;
    dis.itemID = UINT(i);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = (selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) |
                    (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
    dis.hwndItem = ids.item;
    dis.hDC = dc;
    dis.rcItem = r;
    dis.itemData = l.items[size_t(i)].data;
    if (ids.target)
      SendMessageW(ids.target, WM_DRAWITEM, WPARAM(dis.CtlID), LPARAM(&dis));
    // Nothing of the list is read after the message, as the owner may have destroyed it.
    return;
  }
  const Item& item = l.items[size_t(i)];
  if (selected) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else {
    SetTextColor(dc, GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOWTEXT
                                                    : COLOR_GRAYTEXT));
  }
  RECT tr = r;
  tr.left += 2;
  DrawTextW(dc, item.text.c_str(), int(item.text.size()), &tr,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX |
                ((s & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0));
  if (focus) DrawFocusRect(dc, &r);
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  List* l = Of(h);
  RECT rc;
  GetClientRect(h, &rc);
  // A list inside a combo box asks the combo for its colours; any other goes through ControlBrush.
  // A null answer falls back to the window colour.
  HBRUSH back = l->combo
                    ? reinterpret_cast<HBRUSH>(SendMessageW(
                          l->combo, WM_CTLCOLORLISTBOX, WPARAM(dc), LPARAM(h)))
                    : ControlBrush(h, dc, WM_CTLCOLORLISTBOX);
  if (!back) back = GetSysColorBrush(COLOR_WINDOW);
  FillRect(dc, &rc, back);
  HGDIOBJ old_font = l->font ? SelectObject(dc, l->font) : nullptr;
  // Text is drawn without its own background so that the owner's brush or the highlight shows
  // behind it.
  int old_mode = SetBkMode(dc, TRANSPARENT);
  int y = 0;
  // An owner's WM_DRAWITEM may destroy the list.
  for (int i = l->top; y < rc.bottom && i < Count(*l); ++i) {
    RECT r{0, y, rc.right, y + ItemHeight(h, *l, i)};
    PaintItem(h, dc, *l, i, r);
    // Tested before the list is read again; only the paint session is closed when the window has
    // gone.
    if (!IsWindow(h)) {
      EndPaint(h, &ps);
      return;
    }
    y = r.bottom;
  }
  SetBkMode(dc, old_mode);
  if (old_font) SelectObject(dc, old_font);
  // An empty focused list shows the focus rectangle on its first line.
  if (l->focused && l->caret < 0 && !OwnerDraw(Style(h))) {
    RECT r{0, 0, rc.right, l->item_height};
    DrawFocusRect(dc, &r);
  }
  EndPaint(h, &ps);
}

// Takes the item height from the font. An owner-drawn list that has a height keeps it, so there
// the font only gives the starting value. The result is at least 1, even if the metrics stay zero.
void FontHeight(HWND h, List& l) {
  if (OwnerDraw(Style(h)) && l.item_height) return;
  HDC dc = GetDC(h);
  HGDIOBJ old = l.font ? SelectObject(dc, l.font) : nullptr;
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  if (old) SelectObject(dc, old);
  ReleaseDC(h, dc);
  l.item_height = std::max(int(tm.tmHeight), 1);
}

// The user moved the caret to `i` (keyboard or mouse): selects by the kind
// and the modifiers, and tells the parent when the selection changed.
void UserSelect(HWND h, List& l, int i, bool shift, bool ctrl, bool toggle) {
  if (i < 0 || i >= Count(l)) return;
  DWORD s = Style(h);
  // Such a list can be scrolled and its caret moved, but nothing is selected and no LBN_SELCHANGE
  // is sent.
  if (s & LBS_NOSEL) {
    SetCaret(h, l, i);
    EnsureVisible(h, l, i);
    return;
  }
  bool changed = false;
  if (s & LBS_MULTIPLESEL) {
    if (toggle) {
      l.items[size_t(i)].selected = !l.items[size_t(i)].selected;
      changed = true;
      Redraw(h);
    }
    l.anchor = i;
  } else if (s & LBS_EXTENDEDSEL) {
    // The anchor stays put, so further Shift moves stretch or shrink the same range. With the
    // anchor at 2, Shift and item 5 select 2 to 5 and clear the rest; Ctrl as well keeps the rest.
    if (shift) {
      if (l.anchor < 0) l.anchor = i;
      changed = SelectRange(h, l, l.anchor, i, !ctrl);
    } else if (ctrl) {
      if (toggle) {
        l.items[size_t(i)].selected = !l.items[size_t(i)].selected;
        changed = true;
        Redraw(h);
      }
      l.anchor = i;
    } else {
      changed = SelectOnly(h, l, i);
      l.anchor = i;
    }
  } else {
    changed = SelectOnly(h, l, i);
    l.anchor = i;
  }
  SetCaret(h, l, i);
  EnsureVisible(h, l, i);
  if (changed && IsWindow(h)) Notify(h, LBN_SELCHANGE);
}

bool Down(int vk) { return GetKeyState(vk) < 0; }

// Turns a key into a target item. An owner with LBS_WANTKEYBOARDINPUT is asked first: -2 means it
// dealt with the key, 0 or more names the item to select, and other negative answers go on to the
// usual handling.
void KeyDown(HWND h, List& l, WPARAM vk) {
  if (Style(h) & LBS_WANTKEYBOARDINPUT) {
    LRESULT r = SendMessageW(ctrls_internal::NotifyWindow(h), WM_VKEYTOITEM,
                             MAKEWPARAM(WORD(vk), WORD(std::max(l.caret, 0))),
                             LPARAM(h));
    if (!IsWindow(h) || r == -2) return;
    if (r >= 0) {
      UserSelect(h, l, int(r), false, false, false);
      return;
    }
  }
  int n = Count(l);
  if (!n) return;
  int from = l.caret < 0 ? 0 : l.caret;
  int to = from;
  switch (vk) {
    case VK_UP:
      to = from - 1;
      break;
    case VK_DOWN:
      // Without a caret, Down goes to the first item; from + 1 would skip it.
      to = l.caret < 0 ? 0 : from + 1;
      break;
    case VK_PRIOR:
      // One item less than a page, so one stays in sight from the page before: a page of 5 moves
      // by 4. It always moves by at least one.
      to = from - std::max(PageSize(h, l) - 1, 1);
      break;
    case VK_NEXT:
      to = from + std::max(PageSize(h, l) - 1, 1);
      break;
    case VK_HOME:
      to = 0;
      break;
    case VK_END:
      to = n - 1;
      break;
    case VK_SPACE:
      if (Multi(Style(h)))
        UserSelect(h, l, from, false, Style(h) & LBS_EXTENDEDSEL, true);
      return;
    default:
      return;
  }
  to = std::clamp(to, 0, n - 1);
  DWORD s = Style(h);
  // In this kind the arrows move only the caret; the selection changes with the space bar or a
  // click.
  if (s & LBS_MULTIPLESEL) {
    SetCaret(h, l, to);
    EnsureVisible(h, l, to);
  } else if ((s & LBS_EXTENDEDSEL) && Down(VK_CONTROL) && !Down(VK_SHIFT)) {
    SetCaret(h, l, to);  // Ctrl moves the caret alone
    EnsureVisible(h, l, to);
  } else {
    UserSelect(h, l, to, Down(VK_SHIFT), false, false);
  }
}

// Handles both the press and the moves of a drag. Every choice ends in UserSelect, whose
// EnsureVisible does the scrolling when the pointer leaves the list.
void MouseAt(HWND h, List& l, LPARAM lp, bool press, WPARAM keys) {
  int y = GET_Y_LPARAM(lp);
  int i = ItemAt(h, l, y);
  if (y >= ClientHeight(h)) {
    // Below the client area the target is the item after the last wholly visible one, which makes
    // the list scroll down: with top 3 and a page of 5 it is item 8. It stops at the last item.
    i = std::min(l.top + PageSize(h, l), Count(l) - 1);
  }
  if (i < 0) {
    // In the blank space under the last item a drag does nothing, while a press takes the last
    // item. An empty list ignores both.
    if (!press) return;
    i = Count(l) - 1;
    if (i < 0) return;
  }
  DWORD s = Style(h);
  if (press) {
    bool shift = keys & MK_SHIFT, ctrl = keys & MK_CONTROL;
    l.press_item = i;
    if (s & LBS_MULTIPLESEL) {
      UserSelect(h, l, i, false, false, true);
    } else {
      UserSelect(h, l, i, shift && (s & LBS_EXTENDEDSEL),
                 ctrl && (s & LBS_EXTENDEDSEL), true);
    }
  } else if (!(s & LBS_MULTIPLESEL) && i != l.press_item) {
    l.press_item = i;  // set first: the notification may free the list
    // Dragging in an extended list acts like Shift, growing the range from the anchor set by the
    // press; in a single-selection list the selection just follows the pointer.
    UserSelect(h, l, i, (s & LBS_EXTENDEDSEL) != 0, false, false);
  }
}

// ---------------------------------------------------------------- handlers

LRESULT OnNcCreate(HWND h, WPARAM wp, LPARAM lp) {
  // The state is attached before anything else, since ListBoxProc gives a window without state
  // only default handling.
  List& list = ListState::Attach(h);
  auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
  if ((cs->style & LBS_COMBOBOX) && cs->lpCreateParams)
    list.combo = HWND(cs->lpCreateParams);
  return DefWindowProcW(h, WM_NCCREATE, wp, lp);
}

LRESULT OnCreate(HWND h, List& l) {
  // Read once here and kept, so that later scrolling does not depend on the style bit.
  l.vscroll = Style(h) & WS_VSCROLL;
  // Must come before Measure, which offers this height to the owner.
  FontHeight(h, l);
  // Items of one height are measured once, now; a combo box's list of
  // items of their own heights measures each as it comes.
  DWORD style = Style(h);
  if (OwnerDraw(style) && !(l.combo && (style & LBS_OWNERDRAWVARIABLE)))
    Measure(h, l, -1);
  UpdateScroll(h, l);
  return 0;
}

LRESULT OnNcDestroy(HWND h, List& l, WPARAM wp, LPARAM lp) {
  ListState::Detach(h);
  // The owner hears of every owner-drawn item that goes with the list.
  for (size_t i = 0; i < l.items.size(); ++i)
    Deleted(h, int(i), l.items[i].data);
  return DefWindowProcW(h, WM_NCDESTROY, wp, lp);
}

// Stores the font handle without taking ownership; nothing here deletes it. Owner-drawn lists keep
// the heights their owner gave.
LRESULT OnSetFont(HWND h, List& l, HFONT font, LPARAM redraw) {
  l.font = font;
  if (!OwnerDraw(Style(h))) FontHeight(h, l);
  UpdateScroll(h, l);
  if (LOWORD(uintptr_t(redraw))) InvalidateRect(h, nullptr, TRUE);
  return 0;
}

// Unless told otherwise, a list of items of one height is as tall as a whole
// number of them: no item shows in part at the bottom.
bool FitWholeItems(HWND h, const List& l) {
  DWORD style = Style(h);
  // A combo box sizes its list itself.
  if (style & (LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWVARIABLE) || l.combo)
    return false;
  int client = ClientHeight(h);
  // A client area no taller than one item is left alone; for a client height of 10 and items of 16
  // the remainder would be the whole 10 and shrink it to nothing.
  if (l.item_height <= 0 || client <= l.item_height) return false;
  // With a client height of 100 and items of 16 the remainder is 4, so the window loses 4 pixels
  // and shows exactly six items. Taking it off the window's height leaves the borders untouched.
  int extra = client % l.item_height;
  if (!extra) return false;
  RECT wr;
  GetWindowRect(h, &wr);
  SetWindowPos(h, nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top - extra,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

LRESULT OnSize(HWND h, List& l) {
  // The smaller size comes back here through its own WM_SIZE.
  if (FitWholeItems(h, l)) return 0;
  UpdateScroll(h, l);
  return 0;
}

LRESULT OnPaint(HWND h) {
  Paint(h);
  return 0;
}

LRESULT OnEnable(HWND h) {
  Redraw(h);
  return 0;
}

LRESULT OnSetFocus(HWND h, List& l) {
  l.focused = true;
  Redraw(h);
  NotifyOwner(h, LBN_SETFOCUS);
  return 0;
}

LRESULT OnKillFocus(HWND h, List& l) {
  l.focused = false;
  // Losing the focus in the middle of a drag ends it: WM_CAPTURECHANGED then clears tracking.
  if (GetCapture() == h) ReleaseCapture();
  Redraw(h);
  NotifyOwner(h, LBN_KILLFOCUS);
  return 0;
}

// Takes the focus first, which sends messages that may destroy the window. A double click is
// handled as an ordinary press and then reported, but only if it landed on an item.
LRESULT OnLButtonDown(HWND h, List& l, bool dblclk, WPARAM keys, LPARAM lp) {
  if (GetFocus() != h) SetFocus(h);
  if (!IsWindow(h)) return 0;
  l.tracking = true;
  // With the capture, moves outside the window still arrive, which is what lets a drag scroll the
  // list.
  SetCapture(h);
  MouseAt(h, l, lp, true, keys);
  if (!IsWindow(h)) return 0;
  if (dblclk && ItemAt(h, l, GET_Y_LPARAM(lp)) >= 0) Notify(h, LBN_DBLCLK);
  return 0;
}

LRESULT OnMouseMove(HWND h, List& l, WPARAM keys, LPARAM lp) {
  if (l.tracking && GetCapture() == h) MouseAt(h, l, lp, false, keys);
  return 0;
}

LRESULT OnLButtonUp(HWND h, List& l) {
  if (l.tracking) {
    l.tracking = false;
    if (GetCapture() == h) ReleaseCapture();
  }
  return 0;
}

LRESULT OnCaptureChanged(List& l) {
  l.tracking = false;
  return 0;
}

LRESULT OnMouseWheel(HWND h, List& l, WPARAM wp) {
  // The wheel amount is signed, hence the cast. One notch forward, 120, moves the top up by three
  // items; -240 moves it down by six.
  SetTop(h, l, l.top - int16_t(HIWORD(wp)) / WHEEL_DELTA * 3);
  return 0;
}

LRESULT OnVScroll(HWND h, List& l, WPARAM wp) {
  int top = l.top;
  switch (LOWORD(wp)) {
    case SB_LINEUP:
      --top;
      break;
    case SB_LINEDOWN:
      ++top;
      break;
    case SB_PAGEUP:
      top -= std::max(PageSize(h, l) - 1, 1);
      break;
    case SB_PAGEDOWN:
      top += std::max(PageSize(h, l) - 1, 1);
      break;
    case SB_TOP:
      top = 0;
      break;
    case SB_BOTTOM:
      // Past the last valid top on purpose; SetTop clamps it, as it does the other steps.
      top = Count(l);
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      top = HIWORD(wp);
      break;
    default:
      return 0;
  }
  SetTop(h, l, top);
  return 0;
}

LRESULT OnKeyDown(HWND h, List& l, WPARAM vk) {
  KeyDown(h, l, vk);
  return 0;
}

// A character selects the next item starting with it, after the caret; an
// owner asking for keyboard input (WM_CHARTOITEM) may choose the item or
// take the key.
LRESULT OnChar(HWND h, List& l, WPARAM ch) {
  if (Style(h) & LBS_WANTKEYBOARDINPUT) {
    LRESULT r = SendMessageW(ctrls_internal::NotifyWindow(h), WM_CHARTOITEM,
                             MAKEWPARAM(WORD(ch), WORD(std::max(l.caret, 0))),
                             LPARAM(h));
    if (!IsWindow(h) || r == -2) return 0;
    if (r >= 0) {
      UserSelect(h, l, int(r), false, false, false);
      return 0;
    }
  }
  // Control characters such as Backspace and Enter do not search.
  if (!HasStrings(Style(h)) || ch < 0x20) return 0;
  char16_t c[2] = {char16_t(ch), 0};
  int n = Count(l);
  for (int k = 1; k <= n; ++k) {
    // Starts after the caret and tries the caret's own item last, so repeating a letter steps
    // through its matches: with 5 items and the caret at 3 the order is 4, 0, 1, 2, 3. Without a
    // caret the search starts at item 0.
    int i = (std::max(l.caret, 0) + k) % n;
    if (l.caret < 0) i = k - 1;
    if (StartsWith(l.items[size_t(i)].text, c)) {
      UserSelect(h, l, i, false, false, false);
      break;
    }
  }
  return 0;
}

LRESULT OnResetContent(HWND h, List& l) {
  Reset(h, l);
  return 0;
}

// Counts characters without the closing zero. A list without strings answers the size of the data
// value that LB_GETTEXT would write.
LRESULT OnGetTextLen(HWND h, const List& l, WPARAM index) {
  int i = int(index);
  if (i < 0 || i >= Count(l)) return LB_ERR;
  if (!HasStrings(Style(h))) return sizeof(ULONG_PTR);
  return LRESULT(l.items[size_t(i)].text.size());
}

LRESULT OnGetText(HWND h, const List& l, WPARAM index, LPARAM lp) {
  int i = int(index);
  if (i < 0 || i >= Count(l) || !lp) return LB_ERR;
  const Item& item = l.items[size_t(i)];
  if (!HasStrings(Style(h))) {
    *reinterpret_cast<ULONG_PTR*>(lp) = item.data;
    return sizeof(ULONG_PTR);
  }
  // No buffer size comes with the message, so the caller must provide room for the length from
  // LB_GETTEXTLEN plus the closing zero.
  auto* out = reinterpret_cast<char16_t*>(lp);
  std::copy(item.text.begin(), item.text.end(), out);
  out[item.text.size()] = 0;
  return LRESULT(item.text.size());
}

LRESULT OnGetItemData(const List& l, WPARAM index) {
  int i = int(index);
  if (i < 0 || i >= Count(l)) return LB_ERR;
  return LRESULT(l.items[size_t(i)].data);
}

LRESULT OnSetItemData(List& l, WPARAM index, LPARAM data) {
  int i = int(index);
  if (i < 0 || i >= Count(l)) return LB_ERR;
  l.items[size_t(i)].data = ULONG_PTR(data);
  return TRUE;
}

// LB_FINDSTRING, LB_FINDSTRINGEXACT and LB_SELECTSTRING: the first item
// after `start` that matches, going round; without strings, items match by
// their data.
LRESULT OnFindString(HWND h, List& l, UINT m, WPARAM start_at, LPARAM lp) {
  int n = Count(l);
  if (!n) return LB_ERR;
  int start = int(start_at);
  // A start out of range means from the beginning: -1 plus the first step gives item 0. A valid
  // start is itself tried last.
  if (start < -1 || start >= n) start = -1;
  bool strings = HasStrings(Style(h));
  const auto* text = reinterpret_cast<const char16_t*>(lp);
  std::u16string_view want = strings && text ? text : u"";
  for (int k = 1; k <= n; ++k) {
    int i = (start + k) % n;
    const Item& item = l.items[size_t(i)];
    bool hit = !strings                  ? item.data == ULONG_PTR(lp)
               : m == LB_FINDSTRINGEXACT ? Compare(item.text, want) == 0
                                         : StartsWith(item.text, want);
    if (!hit) continue;
    // Works only for single selection. As the program asked for it, no LBN_SELCHANGE is sent.
    if (m == LB_SELECTSTRING) {
      if (Multi(Style(h))) return LB_ERR;
      SelectOnly(h, l, i);
      SetCaret(h, l, i);
      EnsureVisible(h, l, i);
    }
    return i;
  }
  return LB_ERR;
}

// An index of -1 clears the selection, and so does one out of range, which also counts as an
// error. Clearing leaves the caret where it was.
LRESULT OnSetCurSel(HWND h, List& l, WPARAM index) {
  if (Multi(Style(h))) return LB_ERR;
  int i = int(index);
  if (i < -1 || i >= Count(l)) i = -1;
  SelectOnly(h, l, i);
  if (i >= 0) {
    SetCaret(h, l, i);
    EnsureVisible(h, l, i);
  }
  return i < 0 && int(index) != -1 ? LB_ERR : i;
}

// A list of several selections answers its caret, which is the first item
// before anything moved it.
LRESULT OnGetCurSel(HWND h, const List& l) {
  if (Multi(Style(h))) return std::max(l.caret, 0);
  return l.cur;
}

LRESULT OnGetSel(HWND h, const List& l, WPARAM index) {
  int i = int(index);
  if (i < 0 || i >= Count(l)) return LB_ERR;
  return IsSelected(h, l, i) ? 1 : 0;
}

LRESULT OnSetSel(HWND h, List& l, WPARAM select, LPARAM index) {
  if (!Multi(Style(h))) return LB_ERR;
  int i = int(index);
  if (i == -1) {
    // An index of -1 sets or clears every item and leaves caret and anchor alone.
    for (Item& item : l.items) item.selected = select != 0;
  } else if (i >= 0 && i < Count(l)) {
    l.items[size_t(i)].selected = select != 0;
    if (select) {
      SetCaret(h, l, i);
      l.anchor = i;
    }
  } else {
    return LB_ERR;
  }
  Redraw(h);
  return LB_OKAY;
}

LRESULT OnSelItemRange(HWND h, List& l, UINT m, WPARAM wp, LPARAM lp) {
  if (!Multi(Style(h))) return LB_ERR;
  // LB_SELITEMRANGE packs both ends into lp and takes the choice from wp. The EX form has one end
  // in each parameter and says by their order what to do: 4 and 7 select items 4 to 7, 7 and 4
  // deselect them. The choice must be read before the ends are swapped.
  int from = m == LB_SELITEMRANGE ? LOWORD(lp) : int(wp);
  int to = m == LB_SELITEMRANGE ? HIWORD(lp) : int(lp);
  bool select = m == LB_SELITEMRANGE ? wp != 0 : from <= to;
  if (from > to) std::swap(from, to);
  from = std::max(from, 0);
  // In an empty list this gives -1, so the loop does not run.
  to = std::min(to, Count(l) - 1);
  for (int i = from; i <= to; ++i) l.items[size_t(i)].selected = select;
  Redraw(h);
  return LB_OKAY;
}

LRESULT OnGetSelCount(HWND h, const List& l) {
  if (!Multi(Style(h))) return LB_ERR;
  return std::count_if(l.items.begin(), l.items.end(),
                       [](const Item& i) { return i.selected; });
}

// Writes the selected indexes in rising order, at most `room` of them, and returns how many it
// wrote.
LRESULT OnGetSelItems(HWND h, const List& l, WPARAM room, int* out) {
  if (!Multi(Style(h))) return LB_ERR;
  int n = 0;
  for (int i = 0; i < Count(l) && n < int(room); ++i) {
    if (l.items[size_t(i)].selected) out[n++] = i;
  }
  return n;
}

LRESULT OnSetTopIndex(HWND h, List& l, WPARAM top) {
  // Index 0 is accepted even for an empty list. SetTop may still settle on a smaller top, so that
  // the end of the list fills the window.
  if (int(top) < 0 || int(top) >= std::max(Count(l), 1)) return LB_ERR;
  SetTop(h, l, int(top));
  return LB_OKAY;
}

LRESULT OnGetItemRect(HWND h, const List& l, WPARAM index, RECT* r) {
  if (!r || !ItemRect(h, l, int(index), r)) return LB_ERR;
  return 1;
}

LRESULT OnSetAnchorIndex(List& l, WPARAM index) {
  if (int(index) < -1 || int(index) >= Count(l)) return LB_ERR;
  l.anchor = int(index);
  return 0;
}

LRESULT OnSetCaretIndex(HWND h, List& l, WPARAM index) {
  if (int(index) < 0 || int(index) >= Count(l)) return LB_ERR;
  SetCaret(h, l, int(index));
  EnsureVisible(h, l, int(index));
  return 0;
}

LRESULT OnGetItemHeight(HWND h, const List& l, WPARAM index) {
  if (Style(h) & LBS_OWNERDRAWVARIABLE) {
    int i = int(index);
    if (i < 0 || i >= Count(l)) return LB_ERR;
    return l.items[size_t(i)].height;
  }
  return l.item_height;
}

// The index matters only for items with their own heights; otherwise the height applies to the
// whole list.
LRESULT OnSetItemHeight(HWND h, List& l, WPARAM index, LPARAM lp) {
  int height = LOWORD(lp);
  if (height <= 0 || height > 255) return LB_ERR;
  if (Style(h) & LBS_OWNERDRAWVARIABLE) {
    int i = int(index);
    if (i < 0 || i >= Count(l)) return LB_ERR;
    l.items[size_t(i)].height = height;
  } else {
    l.item_height = height;
  }
  UpdateScroll(h, l);
  Redraw(h);
  return 0;
}

// The low word is the nearest item and the high word is 1 when the point is on no visible item.
// Under the last of five items the answer is item 4 with the flag set.
LRESULT OnItemFromPoint(HWND h, const List& l, LPARAM lp) {
  int y = GET_Y_LPARAM(lp);
  int i = ItemAt(h, l, y);
  bool outside = i < 0 || y < 0 || y >= ClientHeight(h);
  if (i < 0) i = std::max(Count(l) - 1, 0);
  return MAKELPARAM(WORD(i), WORD(outside ? 1 : 0));
}

LRESULT ListBoxProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) return OnNcCreate(h, wp, lp);
  // Lives until the handler returns, so it spans every message the handler sends. It is empty for
  // messages that come before WM_NCCREATE.
  ListState::Hold hold(h);
  if (!hold) return DefWindowProcW(h, m, wp, lp);
  List& l = *hold;
  switch (m) {
    case WM_CREATE:
      return OnCreate(h, l);
    case WM_NCDESTROY:
      return OnNcDestroy(h, l, wp, lp);
    case WM_GETDLGCODE:
      // Keeps a dialog from using the arrow keys and characters for its own navigation.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      return OnSetFont(h, l, reinterpret_cast<HFONT>(wp), lp);
    case WM_GETFONT:
      return LRESULT(l.font);
    case WM_SIZE:
      return OnSize(h, l);
    case WM_ERASEBKGND:
      // Claims the background as erased, because Paint fills the whole client area itself; erasing
      // first would flicker.
      return 1;
    case WM_PAINT:
      return OnPaint(h);
    case WM_ENABLE:
      return OnEnable(h);
    case WM_SETFOCUS:
      return OnSetFocus(h, l);
    case WM_KILLFOCUS:
      return OnKillFocus(h, l);
    case WM_LBUTTONDOWN:
      return OnLButtonDown(h, l, false, wp, lp);
    case WM_LBUTTONDBLCLK:
      return OnLButtonDown(h, l, true, wp, lp);
    case WM_MOUSEMOVE:
      return OnMouseMove(h, l, wp, lp);
    case WM_LBUTTONUP:
      return OnLButtonUp(h, l);
    case WM_CAPTURECHANGED:
      return OnCaptureChanged(l);
    case WM_MOUSEWHEEL:
      return OnMouseWheel(h, l, wp);
    case WM_VSCROLL:
      return OnVScroll(h, l, wp);
    case WM_KEYDOWN:
      return OnKeyDown(h, l, wp);
    case WM_CHAR:
      return OnChar(h, l, wp);
    case LB_ADDSTRING:
      return Insert(h, l, -2, lp);
    case LB_INSERTSTRING:
      return Insert(h, l, int(wp), lp);
    case LB_DELETESTRING:
      return Delete(h, l, int(wp));
    case LB_RESETCONTENT:
      return OnResetContent(h, l);
    case LB_GETCOUNT:
      return Count(l);
    case LB_GETTEXTLEN:
      return OnGetTextLen(h, l, wp);
    case LB_GETTEXT:
      return OnGetText(h, l, wp, lp);
    case LB_GETITEMDATA:
      return OnGetItemData(l, wp);
    case LB_SETITEMDATA:
      return OnSetItemData(l, wp, lp);
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING:
      return OnFindString(h, l, m, wp, lp);
    case LB_SETCURSEL:
      return OnSetCurSel(h, l, wp);
    case LB_GETCURSEL:
      return OnGetCurSel(h, l);
    case LB_GETSEL:
      return OnGetSel(h, l, wp);
    case LB_SETSEL:
      return OnSetSel(h, l, wp, lp);
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX:
      return OnSelItemRange(h, l, m, wp, lp);
    case LB_GETSELCOUNT:
      return OnGetSelCount(h, l);
    case LB_GETSELITEMS:
      return OnGetSelItems(h, l, wp, reinterpret_cast<int*>(lp));
    case LB_GETTOPINDEX:
      return l.top;
    case LB_SETTOPINDEX:
      return OnSetTopIndex(h, l, wp);
    case LB_GETITEMRECT:
      return OnGetItemRect(h, l, wp, reinterpret_cast<RECT*>(lp));
    case LB_GETANCHORINDEX:
      return l.anchor;
    case LB_SETANCHORINDEX:
      return OnSetAnchorIndex(l, wp);
    case LB_GETCARETINDEX:
      // A list without a caret reports item 0, as the keyboard messages to the owner also do.
      return std::max(l.caret, 0);
    case LB_SETCARETINDEX:
      return OnSetCaretIndex(h, l, wp);
    case LB_GETITEMHEIGHT:
      return OnGetItemHeight(h, l, wp);
    case LB_SETITEMHEIGHT:
      return OnSetItemHeight(h, l, wp, lp);
    case LB_ITEMFROMPOINT:
      return OnItemFromPoint(h, l, lp);
    default:
      return DefWindowProcW(h, m, wp, lp);
  }
}

}  // namespace

namespace ctrls_internal {

LRESULT ListBoxWndProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  return ListBoxProc(h, m, wp, lp);
}

void RegisterListBoxClass() {
  // Without CS_DBLCLKS the system would send no WM_LBUTTONDBLCLK, and LBN_DBLCLK would never be
  // sent.
  RegisterControlClass(u"ListBox", CS_DBLCLKS | CS_PARENTDC, &ListBoxProc,
                       ListState::kExtraBytes);
}

}  // namespace ctrls_internal
}  // namespace qs
