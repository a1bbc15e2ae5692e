// Menu objects and the calls that build, read and change them; the window's
// menu bar and system menu.
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/core/CodePage.h"
#include "platform/user/MenuInternal.h"

namespace qs {

using namespace user_internal;

namespace menu_internal {

// Dereferences the table without a check, so InitMenus must have run for the window system before
// this is called. Get tests for a missing system or table itself and is the one to use where that
// can happen.
MenuTable& Table() { return *P().menus; }

// A handle is a key into the table, not an address, so a null, unknown or destroyed menu gives
// nullptr here instead of a dangling pointer. The table owns the object: the pointer stays good
// until that menu is destroyed.
MenuObj* Get(HMENU menu) {
  WindowSystem* p = CurrentWindowSystem();
  if (!p || !p->menus || !menu) return nullptr;
  auto& m = p->menus->menus;
  auto it = m.find(reinterpret_cast<uintptr_t>(menu));
  return it == m.end() ? nullptr : it->second.get();
}

// The result points into the owning menu's item vector, so it must not be kept across an insertion
// into or a removal from that menu. `found_in` and `index` are written only on success, and
// `found_in` may come back as a sub-menu of `menu`. By position, only `menu` itself is looked at.
MenuItem* Find(HMENU menu, UINT item, bool by_position, HMENU* found_in,
               int* index) {
  MenuObj* m = Get(menu);
  if (!m) return nullptr;
  if (by_position) {
    // Callers cast a signed position to UINT, so -1 becomes a huge number and is refused here as
    // well.
    if (item >= m->items.size()) return nullptr;
    if (found_in) *found_in = menu;
    if (index) *index = int(item);
    return &m->items[item];
  }
  // By command, in order, a sub-menu searched where it opens. An item that
  // opens a sub-menu matches on its identifier only when no other item
  // (later in this menu or inside a later sub-menu) has it.
  int fallback = -1;
  // With item 0 opening a sub-menu under identifier 5 and item 1 a plain command 5, pass 0
  // searches the sub-menu and records fallback 0, then pass 1 returns item 1. Without item 1 the
  // loop runs out and item 0 is returned.
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItem& it = m->items[i];
    if (it.submenu) {
      HMENU sub = it.submenu;
      if (MenuItem* r = Find(sub, item, false, found_in, index)) return r;
      m = Get(menu);
      if (!m) return nullptr;
      // Only the first such opener is remembered, so among several with the same identifier the
      // earliest wins. An opener whose sub-menu has been destroyed can still match here, since the
      // search inside it just finds nothing.
      if (fallback < 0 && m->items[i].id == item) fallback = int(i);
    } else if (it.id == item) {
      if (found_in) *found_in = menu;
      if (index) *index = int(i);
      return &it;
    }
  }
  if (fallback < 0) return nullptr;
  if (found_in) *found_in = menu;
  if (index) *index = fallback;
  return &m->items[size_t(fallback)];
}

// An item's state bits, with MF_HILITE while an open menu has it selected.
UINT StateOf(HMENU in, int index, const MenuItem& it) {
  const MenuObj* m = Get(in);
  // The selection is kept once per menu and merged in when the state is read, so moving it needs
  // no change to the items. A `selected` of -1 matches no item.
  return it.state | (m && m->selected == index ? MF_HILITE : 0);
}

// Gives the character after the first single '&', or 0 when there is none. "Save && E&xit" skips
// the doubled pair and gives 'X'. An '&' at the very end has nothing after it and is ignored.
char16_t Mnemonic(std::u16string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    char16_t c = text[i + 1];
    if (c == u'&') {
      ++i;
      continue;
    }
    // Only a to z are folded to capitals ('x', 120, becomes 88, 'X'); other characters come back
    // as they are, so a caller comparing keys must fold its own side the same way.
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
    return c;
  }
  return 0;
}

HMENU MenuOfWindow(HWND hwnd) {
  // Looked up with find, because operator[] would add an empty entry for every window asked about.
  auto& w = Table().windows;
  auto it = w.find(hwnd);
  return it == w.end() ? nullptr : it->second;
}

}  // namespace menu_internal

using namespace menu_internal;

namespace {

HMENU NewMenu(bool popup) {
  MenuTable& t = Table();
  auto m = std::make_unique<MenuObj>();
  m->popup = popup;
  // Handles are drawn from a counter that moves on with each menu, so creating a menu does not
  // hand out the number of one just destroyed.
  uintptr_t v = t.next++;
  t.menus[v] = std::move(m);
  return reinterpret_cast<HMENU>(v);
}

// An item described the way AppendMenu, InsertMenu and ModifyMenu take it.
bool ItemFromFlags(UINT flags, UINT_PTR id_or_popup, const void* item,
                   bool unicode, MenuItem* out) {
  // Built in a local and moved to `*out` only at the end, so a refused sub-menu leaves the
  // caller's item untouched.
  MenuItem it;
  // MF_DEFAULT is not taken here: SetMenuDefaultItem makes the default.
  it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE);
  it.type = flags & (MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY);
  if (flags & MF_POPUP) {
    it.submenu = reinterpret_cast<HMENU>(id_or_popup);
    // With MF_POPUP the argument is a menu handle, and it must name a living menu; otherwise the
    // whole call fails before anything is inserted.
    if (!Get(it.submenu)) return false;
  }
  // An item that opens a sub-menu gets the handle's value, cut to UINT, as its identifier. Find
  // can therefore reach it by command through that number, as a fallback.
  it.id = UINT(id_or_popup);
  // The order of these tests decides what `item` means: separator first, then owner-drawn data,
  // then a bitmap handle, then text. MF_STRING is zero and cannot be tested for, so text is what
  // remains, and a null `item` leaves it empty.
  if (flags & MF_SEPARATOR) {
    // A separator may be owner-drawn too (a heading in a styled menu).
    it.type |= MFT_SEPARATOR;
    if (flags & MF_OWNERDRAW) {
      it.type |= MFT_OWNERDRAW;
      it.data = reinterpret_cast<ULONG_PTR>(item);
    }
  } else if (flags & MF_OWNERDRAW) {
    it.type |= MFT_OWNERDRAW;
    it.data = reinterpret_cast<ULONG_PTR>(item);
  } else if (flags & MF_BITMAP) {
    it.type |= MFT_BITMAP;
    it.bitmap = reinterpret_cast<HBITMAP>(const_cast<void*>(item));
  } else if (item) {
    it.text = unicode ? std::u16string(static_cast<LPCWSTR>(item))
                      : Utf8ToUtf16(static_cast<LPCSTR>(item));
  }
  *out = std::move(it);
  return true;
}

// A shown menu changed: lay it out and paint it again.
void MenuChanged(HMENU menu) {
  MenuObj* m = Get(menu);
  if (m && m->window) InvalidateRect(m->window, nullptr, TRUE);
}

// Inserts before the item found, or at the end when nothing is found. By command the match may lie
// in a sub-menu, and the new item then goes into that sub-menu, not into `menu`.
bool InsertItem(HMENU menu, UINT position, bool by_position, MenuItem item) {
  HMENU target = menu;
  int index = -1;
  MenuObj* m = Get(menu);
  if (!m) return false;
  if (by_position) {
    // A position past the end is cut to the end: 9 in a menu of three items becomes 3. The append
    // calls rely on this by passing UINT(-1).
    index = position >= m->items.size() ? int(m->items.size()) : int(position);
  } else if (position == UINT(-1)) {
    index = int(m->items.size());
  } else if (!Find(menu, position, false, &target, &index)) {
    // An unknown command appends, as an unknown position does.
    target = menu;
    index = int(m->items.size());
  }
  // Looked up again because Find may have moved `target` to a sub-menu. It cannot be null: it is
  // either the menu checked above or the one Find has just found the item in.
  MenuObj* t = Get(target);
  // A help item (right-justified) stays last: what is added after it goes
  // before it.
  if (!(item.type & MFT_RIGHTJUSTIFY)) {
    // For File, Edit and a right-justified Help, an append starts with index 3, meets Help at 2
    // and inserts there, giving File, Edit, the new item, Help. An item that is itself
    // right-justified skips this and goes where it was asked.
    for (int i = 0; i < index; ++i) {
      if (t->items[size_t(i)].type & MFT_RIGHTJUSTIFY) {
        index = i;
        break;
      }
    }
  }
  t->items.insert(t->items.begin() + index, std::move(item));
  // Keeps the selection on the same item: with item 2 selected, an insertion at 1 moves it to 3.
  // With no selection (-1) the test fails, as the index is never negative.
  if (t->selected >= index) ++t->selected;
  MenuChanged(target);
  return true;
}

// Both ways of taking an item out meet here; `destroy` decides whether the sub-menu it opened dies
// with it or lives on under its own handle.
bool RemoveItem(HMENU menu, UINT position, UINT flags, bool destroy) {
  HMENU in = nullptr;
  int index = -1;
  if (!Find(menu, position, flags & MF_BYPOSITION, &in, &index)) return false;
  MenuObj* m = Get(in);
  // Read before the erase, which destroys the item that holds the handle.
  HMENU sub = m->items[size_t(index)].submenu;
  m->items.erase(m->items.begin() + index);
  // Removing the selected item clears the selection; removing one before it shifts the selection
  // down, so item 3 selected becomes 2 when item 1 goes.
  if (m->selected == index) {
    m->selected = -1;
  } else if (m->selected > index) {
    --m->selected;
  }
  MenuChanged(in);
  // Comes after the erase, so the parent no longer lists the sub-menu when it is destroyed.
  if (destroy && sub) DestroyMenu(sub);
  return true;
}

// Also refuses a null pointer, so callers must run this before they read `fMask`.
template <typename Info>
bool CheckSize(const Info* info) {
  // The structure of the previous version (without hbmpItem) and the 32-bit
  // sizes that ported code passes are taken as well as ours.
  return info && (info->cbSize == sizeof(Info) || info->cbSize == 44 ||
                  info->cbSize == 48);
}

// Changes only the fields named in the mask. The one failure, a sub-menu handle that names no
// menu, is tested before the first write, so a false result means the item is as it was.
template <typename Info>
bool SetInfo(MenuItem* it, const Info* info, bool unicode) {
  UINT mask = info->fMask;
  // The text is read up to its terminating null and `cch` is not consulted. A null pointer means
  // an empty text.
  auto text_of = [&]() -> std::u16string {
    if (!info->dwTypeData) return {};
    if (unicode)
      return std::u16string(reinterpret_cast<LPCWSTR>(info->dwTypeData));
    return Utf8ToUtf16(reinterpret_cast<LPCSTR>(info->dwTypeData));
  };
  if (mask & MIIM_SUBMENU) {
    if (info->hSubMenu && !Get(info->hSubMenu)) return false;
    // The former sub-menu is only unlinked, not destroyed, unlike in Modify. A null handle turns
    // the item back into a plain command.
    it->submenu = info->hSubMenu;
  }
  // MIIM_TYPE is handled before the narrower masks, so when several are given, the values from
  // MIIM_FTYPE, MIIM_STRING and MIIM_BITMAP overwrite what it set.
  if (mask & MIIM_TYPE) {
    // The whole type; the data field says what the item shows.
    it->type = info->fType;
    it->bitmap = nullptr;
    it->text.clear();
    if (it->type & MFT_OWNERDRAW) {
      it->data = reinterpret_cast<ULONG_PTR>(info->dwTypeData);
    } else if (it->type & MFT_BITMAP) {
      it->bitmap = reinterpret_cast<HBITMAP>(info->dwTypeData);
    } else if (!(it->type & MFT_SEPARATOR)) {
      it->text = text_of();
    }
  }
  if (mask & MIIM_FTYPE) {
    // The bitmap bit stays as the item has it and the caller's is dropped, because this mask
    // brings no bitmap handle to go with it.
    it->type = (it->type & MFT_BITMAP) | (info->fType & ~MFT_BITMAP);
  }
  if (mask & MIIM_STRING) it->text = text_of();
  if (mask & MIIM_BITMAP) it->bitmap = info->hbmpItem;
  if (mask & MIIM_STATE) it->state = info->fState;
  if (mask & MIIM_ID) it->id = info->wID;
  if (mask & MIIM_CHECKMARKS) {
    it->checked = info->hbmpChecked;
    it->unchecked = info->hbmpUnchecked;
  }
  if (mask & MIIM_DATA) it->data = info->dwItemData;
  // What the item shows may now have another size, so an earlier measurement no longer holds.
  // State, identifier and check marks leave it standing.
  if (mask & (MIIM_TYPE | MIIM_FTYPE | MIIM_STRING | MIIM_BITMAP | MIIM_DATA))
    it->measured = false;
  return true;
}

// Copies text into a caller's buffer of `max` units: the number copied, or
// the whole length when there is no buffer.
int CopyText(const std::u16string& text, LPWSTR buffer, int max) {
  // `max` counts the terminating null, the result does not: "File" with max 3 writes "Fi" and a
  // null and returns 2. With max zero or less nothing is written, not even the null.
  if (!buffer) return int(text.size());
  if (max <= 0) return 0;
  int n = std::min(int(text.size()), max - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

// Lengths here are UTF-8 bytes, both in `max` and in the result, so they differ from those of the
// wide overload for text outside ASCII. For "aé", three bytes, max 3 leaves room for two; the
// third byte is a continuation, so n drops to 1 and only "a" is copied.
int CopyText(const std::u16string& text, LPSTR buffer, int max) {
  std::string a = Utf16ToUtf8(text);
  if (!buffer) return int(a.size());
  if (max <= 0) return 0;
  int n = std::min(int(a.size()), max - 1);
  // Never cut a UTF-8 sequence in two.
  while (n > 0 && n < int(a.size()) && (uint8_t(a[size_t(n)]) & 0xC0) == 0x80)
    --n;
  std::memcpy(buffer, a.data(), size_t(n));
  buffer[n] = 0;
  return n;
}

// Fills only the fields the mask asks for and leaves the rest of the caller's structure alone. It
// serves both the wide and the narrow structure; the type of `dwTypeData` picks the CopyText
// overload.
template <typename Info>
BOOL GetInfo(HMENU menu, UINT item, BOOL by_position, Info* info) {
  if (!CheckSize(info)) return FALSE;
  HMENU in = nullptr;
  int index = -1;
  MenuItem* it = Find(menu, item, by_position, &in, &index);
  if (!it) return FALSE;
  UINT mask = info->fMask;
  if (mask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = it->type;
  if (mask & (MIIM_TYPE | MIIM_STRING)) {
    // An owner-drawn item keeps a text given through MIIM_STRING; through
    // MIIM_TYPE its data field is not a text.
    UINT no_text = MFT_SEPARATOR | MFT_BITMAP;
    if (mask & MIIM_TYPE) no_text |= MFT_OWNERDRAW;
    bool has_text = !(it->type & no_text);
    std::u16string empty;
    const std::u16string& text = has_text ? it->text : empty;
    // Without a buffer, or with `cch` zero, `cch` receives the full length without the null, so a
    // caller allocates one more and asks again. The cast keeps the null pointer typed, so the
    // length comes back in the right units.
    if (!info->dwTypeData || info->cch == 0) {
      info->cch = UINT(CopyText(text, decltype(info->dwTypeData)(nullptr), 0));
    } else {
      info->cch = UINT(CopyText(text, info->dwTypeData, int(info->cch)));
    }
  }
  if (mask & MIIM_BITMAP) info->hbmpItem = it->bitmap;
  // Goes through StateOf so that the selected item of an open menu reports MF_HILITE, which is not
  // stored in its own state.
  if (mask & MIIM_STATE) info->fState = StateOf(in, index, *it);
  if (mask & MIIM_ID) info->wID = it->id;
  if (mask & MIIM_SUBMENU) info->hSubMenu = it->submenu;
  if (mask & MIIM_CHECKMARKS) {
    info->hbmpChecked = it->checked;
    info->hbmpUnchecked = it->unchecked;
  }
  if (mask & MIIM_DATA) info->dwItemData = it->data;
  return TRUE;
}

template <typename Info>
BOOL SetItemInfo(HMENU menu, UINT item, BOOL by_position, const Info* info,
                 bool unicode) {
  if (!CheckSize(info)) return FALSE;
  HMENU in = nullptr;
  MenuItem* it = Find(menu, item, by_position, &in, nullptr);
  if (!it) return FALSE;
  if (!SetInfo(it, info, unicode)) return FALSE;
  MenuChanged(in);
  return TRUE;
}

template <typename Info>
BOOL InsertItemInfo(HMENU menu, UINT item, BOOL by_position, const Info* info,
                    bool unicode) {
  if (!CheckSize(info) || !Get(menu)) return FALSE;
  MenuItem it;
  // The item is completed before the menu is touched, so a bad sub-menu handle inserts nothing.
  if (!SetInfo(&it, info, unicode)) return FALSE;
  return InsertItem(menu, item, by_position, std::move(it));
}

// Replaces the item as a whole: state, data and check-mark bitmaps not given by this call return
// to the defaults of a new MenuItem rather than carrying over.
BOOL Modify(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup,
            const void* item, bool unicode) {
  HMENU in = nullptr;
  MenuItem* it = Find(menu, position, flags & MF_BYPOSITION, &in, nullptr);
  if (!it) return FALSE;
  MenuItem fresh;
  if (!ItemFromFlags(flags, id_or_popup, item, unicode, &fresh)) return FALSE;
  HMENU old_sub = it->submenu;
  *it = std::move(fresh);
  MenuChanged(in);
  // The replaced sub-menu is destroyed only after the item has let go of it, and not when the call
  // names the same sub-menu again, which would leave the item with a dead handle.
  if (old_sub && old_sub != it->submenu) DestroyMenu(old_sub);
  return TRUE;
}

// The classic system menu.
void FillSystemMenu(HMENU menu) {
  AppendMenuW(menu, MF_STRING, SC_RESTORE, u"还原(&R)");
  AppendMenuW(menu, MF_STRING, SC_MOVE, u"移动(&M)");
  AppendMenuW(menu, MF_STRING, SC_SIZE, u"大小(&S)");
  AppendMenuW(menu, MF_STRING, SC_MINIMIZE, u"最小化(&N)");
  AppendMenuW(menu, MF_STRING, SC_MAXIMIZE, u"最大化(&X)");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, SC_CLOSE, u"关闭(&C)\tAlt+F4");
  // Must follow the appends: the default is a state bit on an existing item, and an unknown
  // command is refused.
  SetMenuDefaultItem(menu, SC_CLOSE, FALSE);
  // Not checked for null, so `menu` has to be a living menu; GetSystemMenu passes one it has just
  // created.
  Get(menu)->system = true;
}

}  // namespace

// ---------------------------------------------------------------- objects

HMENU CreateMenu() { return NewMenu(false); }
// A popup differs from a bar only in the flag on the object; both share one table and one range of
// handles.
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL IsMenu(HMENU menu) { return Get(menu) != nullptr; }

// Destroys the whole tree below the menu. Items in other menus that open it keep their handle,
// which from then on resolves to nothing.
BOOL DestroyMenu(HMENU menu) {
  MenuObj* m = Get(menu);
  if (!m) return FALSE;
  // The handles are collected before any menu is destroyed, so the recursion never walks an item
  // list that it is taking apart.
  std::vector<HMENU> subs;
  for (auto& it : m->items) {
    if (it.submenu) subs.push_back(it.submenu);
  }
  // Taken out of the table first, so that a menu listed twice (or inside
  // itself) is destroyed once.
  auto node = Table().menus.extract(reinterpret_cast<uintptr_t>(menu));
  // A handle already destroyed on another path just returns FALSE here, and the loop goes on. The
  // extracted node keeps this menu's object alive until the function returns, so its window can
  // still be read below.
  for (HMENU s : subs) DestroyMenu(s);
  if (node.mapped()->window && IsWindow(node.mapped()->window)) {
    // A menu destroyed while shown: its window closes (the loop then ends).
    HWND w = node.mapped()->window;
    // Erased before DestroyWindow, so that messages sent while the window goes away find no menu
    // for it through MenuOfWindow.
    Table().windows.erase(w);
    DestroyWindow(w);
  }
  return TRUE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCWSTR item) {
  MenuItem it;
  if (!Get(menu) || !ItemFromFlags(flags, id_or_popup, item, true, &it))
    return FALSE;
  // The position is past any end, so InsertItem appends, still ahead of a right-justified item if
  // there is one.
  return InsertItem(menu, UINT(-1), true, std::move(it));
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCSTR item) {
  MenuItem it;
  if (!Get(menu) || !ItemFromFlags(flags, id_or_popup, item, false, &it))
    return FALSE;
  return InsertItem(menu, UINT(-1), true, std::move(it));
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup,
                 LPCWSTR item) {
  MenuItem it;
  if (!Get(menu) || !ItemFromFlags(flags, id_or_popup, item, true, &it))
    return FALSE;
  // Without MF_BYPOSITION, `position` is a command identifier and the new item goes in front of
  // the item that has it.
  return InsertItem(menu, position, flags & MF_BYPOSITION, std::move(it));
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup,
                 LPCSTR item) {
  MenuItem it;
  if (!Get(menu) || !ItemFromFlags(flags, id_or_popup, item, false, &it))
    return FALSE;
  return InsertItem(menu, position, flags & MF_BYPOSITION, std::move(it));
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup,
                 LPCWSTR item) {
  return Modify(menu, position, flags, id_or_popup, item, true);
}

BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup,
                 LPCSTR item) {
  return Modify(menu, position, flags, id_or_popup, item, false);
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  return RemoveItem(menu, position, flags, true);
}

// The sub-menu stays alive and is no longer reachable from this menu, so the caller must keep its
// handle and destroy it or attach it elsewhere.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  return RemoveItem(menu, position, flags, false);
}

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL by_position,
                     const MENUITEMINFOW* info) {
  return InsertItemInfo(menu, item, by_position, info, true);
}

BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL by_position,
                     const MENUITEMINFOA* info) {
  return InsertItemInfo(menu, item, by_position, info, false);
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL by_position,
                      MENUITEMINFOW* info) {
  return GetInfo(menu, item, by_position, info);
}

BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL by_position,
                      MENUITEMINFOA* info) {
  return GetInfo(menu, item, by_position, info);
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL by_position,
                      const MENUITEMINFOW* info) {
  return SetItemInfo(menu, item, by_position, info, true);
}

BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL by_position,
                      const MENUITEMINFOA* info) {
  return SetItemInfo(menu, item, by_position, info, false);
}

// Returns -1 for an invalid menu, which keeps it apart from an empty one, 0.
int GetMenuItemCount(HMENU menu) {
  MenuObj* m = Get(menu);
  return m ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  MenuItem* it = Find(menu, UINT(position), true, nullptr, nullptr);
  // An item that opens a sub-menu answers -1, just as a missing position does, although it has an
  // identifier stored.
  if (!it || it->submenu) return UINT(-1);
  return it->id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  MenuItem* it = Find(menu, UINT(position), true, nullptr, nullptr);
  return it ? it->submenu : nullptr;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max, UINT flags) {
  MenuItem* it = Find(menu, item, flags & MF_BYPOSITION, nullptr, nullptr);
  if (!it) return 0;
  // These items have no text to give, so the buffer is emptied rather than left with old contents.
  // When the item is not found at all, the buffer is not touched.
  if (it->type & (MFT_SEPARATOR | MFT_BITMAP)) {
    if (buffer && max > 0) buffer[0] = 0;
    return 0;
  }
  return CopyText(it->text, buffer, max);
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int max, UINT flags) {
  MenuItem* it = Find(menu, item, flags & MF_BYPOSITION, nullptr, nullptr);
  if (!it) return 0;
  if (it->type & (MFT_SEPARATOR | MFT_BITMAP)) {
    if (buffer && max > 0) buffer[0] = 0;
    return 0;
  }
  return CopyText(it->text, buffer, max);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  HMENU in = nullptr;
  int index = -1;
  MenuItem* it = Find(menu, item, flags & MF_BYPOSITION, &in, &index);
  if (!it) return UINT(-1);
  UINT r = StateOf(in, index, *it) |
           (it->type & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP |
                        MFT_MENUBREAK | MFT_MENUBARBREAK | MFT_RIGHTJUSTIFY));
  if (it->submenu) {
    int n = GetMenuItemCount(it->submenu);
    // For a sub-menu the second byte carries its item count, so the type bits up there are masked
    // off first. Three items and a check mark give 0x300 | 0x08 | 0x10 = 0x318. The count is cut
    // to eight bits: 300 items read as 44.
    r = (UINT(n & 0xFF) << 8) | (r & 0xFF) | MF_POPUP;
  }
  return r;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  HMENU in = nullptr;
  MenuItem* it = Find(menu, item, enable & MF_BYPOSITION, &in, nullptr);
  if (!it) return UINT(-1);
  UINT old = it->state & (MF_GRAYED | MF_DISABLED);
  // MF_ENABLED is zero, so enabling works by clearing both bits. The former pair is returned, and
  // UINT(-1) means no such item.
  it->state = (it->state & ~(MF_GRAYED | MF_DISABLED)) |
              (enable & (MF_GRAYED | MF_DISABLED));
  MenuChanged(in);
  return old;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  HMENU in = nullptr;
  MenuItem* it = Find(menu, item, check & MF_BYPOSITION, &in, nullptr);
  if (!it) return DWORD(-1);
  DWORD old = it->state & MF_CHECKED;
  it->state = (it->state & ~MF_CHECKED) | (check & MF_CHECKED);
  MenuChanged(in);
  return old;
}

// All three lookups must succeed in one and the same menu before anything changes, so a FALSE
// result leaves every mark as it was.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check,
                        UINT flags) {
  bool by_pos = flags & MF_BYPOSITION;
  HMENU in = nullptr;
  int a = -1, b = -1, c = -1;
  if (!Find(menu, first, by_pos, &in, &a)) return FALSE;
  HMENU in2 = nullptr;
  if (!Find(menu, last, by_pos, &in2, &b) || in2 != in) return FALSE;
  HMENU in3 = nullptr;
  if (!Find(menu, check, by_pos, &in3, &c) || in3 != in) return FALSE;
  MenuObj* m = Get(in);
  // The ends may come in either order. If `check` lies outside the range, the whole range is left
  // unchecked.
  for (int i = std::min(a, b); i <= std::max(a, b); ++i) {
    MenuItem& it = m->items[size_t(i)];
    if (i == c) {
      it.state |= MF_CHECKED;
      // The radio look is a type bit and stays on the item when another one is checked later; only
      // MF_CHECKED moves.
      it.type |= MFT_RADIOCHECK;
    } else {
      it.state &= ~MF_CHECKED;
    }
  }
  MenuChanged(in);
  return TRUE;
}

// Looks in this menu only, never in sub-menus. UINT(-1) leaves the index at -1, so the loop below
// clears the default and sets none. A bad item is refused before the current default is touched.
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT by_position) {
  MenuObj* m = Get(menu);
  if (!m) return FALSE;
  int index = -1;
  if (item != UINT(-1)) {
    if (by_position) {
      if (item >= m->items.size()) return FALSE;
      index = int(item);
    } else {
      for (size_t i = 0; i < m->items.size(); ++i) {
        // The loop does not stop at a match, so of several items with the same identifier the last
        // becomes the default.
        if (m->items[i].id == item) index = int(i);
      }
      if (index < 0) return FALSE;
    }
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    m->items[i].state &= ~MFS_DEFAULT;
    if (int(i) == index) m->items[i].state |= MFS_DEFAULT;
  }
  MenuChanged(menu);
  return TRUE;
}

UINT GetMenuDefaultItem(HMENU menu, UINT by_position, UINT flags) {
  (void)flags;
  MenuObj* m = Get(menu);
  if (!m) return UINT(-1);
  for (size_t i = 0; i < m->items.size(); ++i) {
    if (m->items[i].state & MFS_DEFAULT) {
      return by_position ? UINT(i) : m->items[i].id;
    }
  }
  return UINT(-1);
}

// ---------------------------------------------------------------- windows

BOOL GetMenuInfo(HMENU menu, MENUINFO* info) {
  MenuObj* m = Get(menu);
  // The size must match exactly here, unlike the item structures, for which CheckSize takes
  // several.
  if (!m || !info || info->cbSize != sizeof(MENUINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (info->fMask & MIM_STYLE) info->dwStyle = m->style;
  if (info->fMask & MIM_MAXHEIGHT) info->cyMax = m->max_height;
  if (info->fMask & MIM_BACKGROUND) info->hbrBack = m->background;
  if (info->fMask & MIM_HELPID) info->dwContextHelpID = m->help_id;
  if (info->fMask & MIM_MENUDATA) info->dwMenuData = m->menu_data;
  return TRUE;
}

BOOL SetMenuInfo(HMENU menu, const MENUINFO* info) {
  MenuObj* m = Get(menu);
  if (!m || !info || info->cbSize != sizeof(MENUINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (info->fMask & MIM_STYLE) m->style = info->dwStyle;
  if (info->fMask & MIM_MAXHEIGHT) m->max_height = info->cyMax;
  if (info->fMask & MIM_BACKGROUND) m->background = info->hbrBack;
  if (info->fMask & MIM_HELPID) m->help_id = info->dwContextHelpID;
  if (info->fMask & MIM_MENUDATA) m->menu_data = info->dwMenuData;
  // The same structure is passed down with this flag still set, so the settings reach every level.
  // A sub-menu destroyed meanwhile fails on its own, and the result for the top menu is still
  // TRUE.
  if (info->fMask & MIM_APPLYTOSUBMENUS) {
    std::vector<HMENU> subs;
    for (const MenuItem& it : m->items) {
      if (it.submenu) subs.push_back(it.submenu);
    }
    for (HMENU sub : subs) SetMenuInfo(sub, info);
  }
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  Window* w = P().Get(hwnd);
  if (!w || (w->style & WS_CHILD)) return nullptr;
  if (w->menu && !Get(w->menu)) w->menu = nullptr;  // destroyed meanwhile
  return w->menu;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  Window* w = P().Get(hwnd);
  if (!w || (w->style & WS_CHILD)) return FALSE;
  if (menu && !Get(menu)) return FALSE;
  // The former bar is only detached, not destroyed, so its owner still has to deal with it. A null
  // `menu` leaves the window without a bar.
  w->menu = menu;
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                   SWP_NOACTIVATE);
  return TRUE;
}

BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT flags) {
  HMENU in = nullptr;
  int index = -1;
  MenuItem* it = Find(menu, item, flags & MF_BYPOSITION, &in, &index);
  if (!IsWindow(hwnd) || !it) return FALSE;
  // This highlight is stored in the item, separate from the selection of an open menu; StateOf
  // reports either one as highlighted.
  if (flags & MF_HILITE) {
    it->state |= MFS_HILITE;
  } else {
    it->state &= ~MFS_HILITE;
  }
  // Only an item directly in the window's bar is visible there; one found in a sub-menu needs no
  // repaint of the bar.
  if (GetMenu(hwnd) == in) DrawMenuBar(hwnd);
  return TRUE;
}

BOOL DrawMenuBar(HWND hwnd) {
  Window* w = P().Get(hwnd);
  if (!w) return FALSE;
  if (w->style & WS_CHILD) return TRUE;  // no bar to draw
  // The bar's height may change with its items (or the bar be gone, its
  // menu destroyed): the frame is recomputed.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                   SWP_NOACTIVATE);
  return TRUE;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  Window* w = P().Get(hwnd);
  if (!w) return nullptr;
  // Reverting throws the window's copy away with all changes made to it and returns null. The next
  // call without `revert` builds a fresh one.
  if (revert) {
    if (w->system_menu) {
      DestroyMenu(w->system_menu);
      w->system_menu = nullptr;
    }
    return nullptr;
  }
  // The handle can outlive its menu if a program destroyed it, so it is checked against the table
  // as well as for null.
  if (!w->system_menu || !Get(w->system_menu)) {
    w->system_menu = CreatePopupMenu();
    FillSystemMenu(w->system_menu);
  }
  return w->system_menu;
}

namespace user_internal {

void DestroyWindowMenus(Window* w) {
  // Both handles are cleared from the window before either menu is destroyed, so nothing that runs
  // meanwhile can reach a dying menu through it. A handle destroyed earlier does no harm, as
  // DestroyMenu just returns FALSE.
  HMENU bar = std::exchange(w->menu, nullptr);
  HMENU sys = std::exchange(w->system_menu, nullptr);
  if (bar) DestroyMenu(bar);
  if (sys) DestroyMenu(sys);
}

// Has to run before any menu is created, since Table dereferences what is set here.
void InitMenus(WindowSystem& p) {
  p.menus = std::unique_ptr<MenuTable, void (*)(MenuTable*)>(
      new MenuTable, [](MenuTable* t) { delete t; });
  // "#32768" belongs to the window system, as the desktop's class does.
  auto cls = std::make_shared<WndClass>();
  cls->name = u"#32768";
  cls->style = CS_SAVEBITS | CS_DBLCLKS;
  cls->proc = ProcRef{&MenuWindowProc, true};
  cls->instance = p.SystemInstance();
  // A class background may be a system colour index plus one, which keeps index 0 apart from a
  // null brush.
  cls->background = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_MENU + 1));
  cls->cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
  // Stored under the folded name, so a lookup has to fold the name the same way to find the class.
  p.registry.classes[Fold(cls->name)] = cls;
}

}  // namespace user_internal

}  // namespace qs
