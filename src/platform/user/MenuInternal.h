// The menu objects behind HMENU handles, shared by the menu calls
// (Menu.cpp) and the menu windows, drawing and tracking (MenuLoop.cpp).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/user/PlatformInternal.h"

namespace qs {

struct MenuItem {
  UINT type = MFT_STRING;  // MFT_ bits
  UINT state = 0;          // MFS_ bits
  UINT id = 0;
  HMENU submenu = nullptr;
  HBITMAP checked = nullptr;
  HBITMAP unchecked = nullptr;
  HBITMAP bitmap = nullptr;
  ULONG_PTR data = 0;
  std::u16string text;
  // The owner's WM_MEASUREITEM answer for an owner-drawn item, asked once
  // and again after the item changes.
  bool measured = false;
  SIZE od_size;
  // Laid out: client coordinates of the pop-up window, or window
  // coordinates of the bar.
  RECT rect;

  bool separator() const { return type & MFT_SEPARATOR; }
  bool owner_drawn() const { return type & MFT_OWNERDRAW; }
  bool disabled() const { return state & MFS_GRAYED; }
};

struct MenuObj {
  bool popup = false;
  std::vector<MenuItem> items;
  // While shown: the "#32768" window, the selected item and the owner that
  // draws owner-drawn items.
  HWND window = nullptr;
  int selected = -1;
  HWND owner = nullptr;
  bool system = false;  // a window's system menu
  SIZE size;            // laid-out client size of the pop-up
  int accel_x = 0;      // where the keys shown after a tab start
  // GetMenuInfo / SetMenuInfo.
  DWORD style = 0;
  UINT max_height = 0;
  HBRUSH background = nullptr;
  DWORD help_id = 0;
  ULONG_PTR menu_data = 0;
};

struct MenuTable {
  std::map<uintptr_t, std::unique_ptr<MenuObj>> menus;
  uintptr_t next = 0x1000;
  // The menu a "#32768" window being created shows (bound to the window on
  // its first message, so that MN_GETHMENU answers from the CBT hook on).
  HMENU creating = nullptr;
  std::map<HWND, HMENU> windows;
  // The running menu loop of this platform (one at a time).
  class MenuTracker* tracker = nullptr;
  // A key that ended a menu loop: its release is not a menu key.
  WPARAM swallow_key_up = 0;
};

namespace menu_internal {

MenuTable& Table();
MenuObj* Get(HMENU menu);
// Finds an item by position or (searching sub-menus) by command.
MenuItem* Find(HMENU menu, UINT item, bool by_position, HMENU* found_in,
               int* index);
// The "&" letter of a text, upper-cased (0 for none).
char16_t Mnemonic(std::u16string_view text);
// The pop-up menu a "#32768" window shows.
HMENU MenuOfWindow(HWND hwnd);
// The procedure of "#32768".
LRESULT MenuWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace menu_internal
}  // namespace qs
