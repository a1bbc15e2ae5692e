// Menus: the menu objects, TrackPopupMenu and its loop with the owner's
// messages, the "#32768" windows, owner-drawn items, the message filter, the
// menu bar and the system menu, all driven by scripted input.
#include <algorithm>
#include <optional>

#include "common/UserTestSupport.h"

namespace qs {
namespace {

using Handler =
    std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

class MenuTest : public UserTest {
 protected:
  // A top-level owner that logs the menu messages and then asks `handler_`.
  HWND MakeOwner(DWORD style = WS_OVERLAPPEDWINDOW, HMENU bar = nullptr,
                 const char16_t* cls = u"Owner") {
    RegisterClass(cls, 0, [this](HWND h, UINT m, WPARAM wp, LPARAM lp) {
      Log(m, wp, lp);
      if (handler_) {
        if (auto r = handler_(h, m, wp, lp)) return *r;
      }
      return DefWindowProcW(h, m, wp, lp);
    });
    HWND w = CreateWindowExW(0, cls, u"Owner", style | WS_VISIBLE, 100, 100,
                             400, 300, nullptr, bar, nullptr, nullptr);
    hl().PumpUntilIdle();
    log_.clear();
    return w;
  }

  void Log(UINT m, WPARAM wp, LPARAM lp) {
    auto lo = [](uintptr_t v) { return std::to_string(LOWORD(v)); };
    switch (m) {
      case WM_CANCELMODE:
        log_.push_back("CANCELMODE");
        break;
      case WM_ENTERMENULOOP:
        log_.push_back("ENTERMENULOOP " + std::to_string(wp));
        break;
      case WM_EXITMENULOOP:
        log_.push_back("EXITMENULOOP " + std::to_string(wp));
        break;
      case WM_INITMENU:
        log_.push_back("INITMENU " + Name(HMENU(wp)));
        break;
      case WM_INITMENUPOPUP:
        log_.push_back("INITMENUPOPUP " + Name(HMENU(wp)) + " " + lo(lp) +
                       (HIWORD(uintptr_t(lp)) ? " sys" : ""));
        break;
      case WM_UNINITMENUPOPUP:
        log_.push_back("UNINITMENUPOPUP " + Name(HMENU(wp)));
        break;
      case WM_MENUSELECT:
        if (HIWORD(wp) == 0xFFFF && !lp) {
          log_.push_back("MENUSELECT close");
        } else {
          log_.push_back("MENUSELECT " + lo(wp) +
                         ((HIWORD(wp) & MF_POPUP) ? " popup" : ""));
        }
        break;
      case WM_MENUCHAR:
        log_.push_back("MENUCHAR " + std::string(1, char(LOWORD(wp))));
        break;
      case WM_COMMAND:
        log_.push_back("COMMAND " + lo(wp));
        break;
      case WM_SYSCOMMAND:
        if ((wp & 0xFFF0) != SC_KEYMENU && (wp & 0xFFF0) != SC_MOUSEMENU)
          log_.push_back("SYSCOMMAND " + std::to_string(wp));
        break;
      default:
        break;
    }
  }

  std::string Name(HMENU m) const {
    auto it = names_.find(m);
    return it == names_.end() ? "?" : it->second;
  }

  // A context menu: Open, a separator, Recent (a, b), Exit (grayed).
  HMENU MakeContextMenu() {
    HMENU recent = CreatePopupMenu();
    AppendMenuW(recent, MF_STRING, 201, u"&a");
    AppendMenuW(recent, MF_STRING, 202, u"&b");
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 101, u"&Open\tCtrl+O");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_POPUP, UINT_PTR(recent), u"&Recent");
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 103, u"E&xit");
    names_[menu] = "main";
    names_[recent] = "recent";
    return menu;
  }

  void Key(int vk) {
    hl().KeyDown(vk);
    hl().KeyUp(vk);
  }

  std::vector<std::string> log_;
  std::map<HMENU, std::string> names_;
  Handler handler_;
};

using Lines = std::vector<std::string>;

TEST_F(MenuTest, ItemsAreBuiltReadAndChanged) {
  HMENU sub = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(sub, MF_STRING | MF_CHECKED, 20, u"&Deep"));
  HMENU m = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuA(m, MF_STRING, 10, "打开(&O)"));
  ASSERT_TRUE(AppendMenuW(m, MF_POPUP, UINT_PTR(sub), u"&More"));
  ASSERT_TRUE(InsertMenuW(m, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
  MENUITEMINFOW ins;
  ins.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE;
  ins.wID = 30;
  ins.fState = MFS_GRAYED;
  ins.dwTypeData = const_cast<LPWSTR>(u"&Last");
  ASSERT_TRUE(InsertMenuItemW(m, 99, TRUE, &ins));  // past the end: appends
  EXPECT_EQ(GetMenuItemCount(m), 4);
  EXPECT_EQ(GetMenuItemID(m, 1), 10u);
  EXPECT_EQ(GetMenuItemID(m, 2), UINT(-1));  // opens a sub-menu
  EXPECT_EQ(GetSubMenu(m, 2), sub);

  // Texts: UTF-8 for A, cut at a character boundary; by command, sub-menus
  // included.
  char a[5];
  EXPECT_EQ(GetMenuStringA(m, 10, a, sizeof a, MF_BYCOMMAND), 3);
  EXPECT_STREQ(a, "打");
  char16_t w[80];
  EXPECT_EQ(GetMenuStringW(m, 20, w, 80, MF_BYCOMMAND), 5);
  EXPECT_EQ(std::u16string(w), u"&Deep");
  EXPECT_EQ(GetMenuStringW(m, 0, nullptr, 0, MF_BYPOSITION), 0);  // separator

  // States: the popup item carries its sub-menu's count in the high byte.
  EXPECT_EQ(GetMenuState(m, 20, MF_BYCOMMAND), MF_CHECKED);
  EXPECT_EQ(GetMenuState(m, 2, MF_BYPOSITION), (1u << 8) | MF_POPUP);
  EXPECT_EQ(GetMenuState(m, 3, MF_BYPOSITION), MFS_GRAYED);
  EXPECT_EQ(GetMenuState(m, 0, MF_BYPOSITION), MF_SEPARATOR);
  EXPECT_EQ(GetMenuState(m, 77, MF_BYCOMMAND), UINT(-1));
  EXPECT_EQ(EnableMenuItem(m, 30, MF_ENABLED), MF_GRAYED | MF_DISABLED);
  EXPECT_EQ(CheckMenuItem(m, 20, MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(m, 77, MF_CHECKED), DWORD(-1));

  // The 32-bit structure size a port passes, with the fields it asks for.
  MENUITEMINFOA info;
  info.cbSize = 48;
  info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
  char text[80];
  info.dwTypeData = text;
  info.cch = 80;
  ASSERT_TRUE(GetMenuItemInfoA(m, 2, TRUE, &info));
  EXPECT_EQ(info.hSubMenu, sub);
  EXPECT_STREQ(text, "&More");
  EXPECT_EQ(info.cch, 5u);
  info.cbSize = 12;
  EXPECT_FALSE(GetMenuItemInfoA(m, 2, TRUE, &info));

  // Owner-drawn through MIIM_TYPE: the data field becomes the item data and
  // the text goes.
  MENUITEMINFOW od;
  od.fMask = MIIM_TYPE;
  od.fType = MFT_OWNERDRAW;
  od.dwTypeData = reinterpret_cast<LPWSTR>(uintptr_t(0x1234));
  ASSERT_TRUE(SetMenuItemInfoW(m, 10, FALSE, &od));
  MENUITEMINFOW got;
  got.fMask = MIIM_DATA | MIIM_FTYPE | MIIM_STRING;
  got.dwTypeData = w;
  got.cch = 80;
  ASSERT_TRUE(GetMenuItemInfoW(m, 10, FALSE, &got));
  EXPECT_EQ(got.dwItemData, 0x1234u);
  EXPECT_EQ(got.fType, MFT_OWNERDRAW);
  EXPECT_EQ(got.cch, 0u);

  // Modify keeps the place; Remove keeps the sub-menu, Delete destroys it.
  ASSERT_TRUE(ModifyMenuW(m, 30, MF_BYCOMMAND | MF_STRING, 31, u"&First"));
  EXPECT_EQ(GetMenuItemID(m, 3), 31u);
  ASSERT_TRUE(RemoveMenu(m, 2, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(sub));
  ASSERT_TRUE(
      InsertMenuW(m, 31, MF_BYCOMMAND | MF_POPUP, UINT_PTR(sub), u"&Again"));
  EXPECT_EQ(GetSubMenu(m, 2), sub);
  ASSERT_TRUE(DeleteMenu(m, 2, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(sub));
  EXPECT_FALSE(AppendMenuW(m, MF_POPUP, UINT_PTR(sub), u"stale"));
  ASSERT_TRUE(DestroyMenu(m));
  EXPECT_EQ(GetMenuItemCount(m), -1);
  EXPECT_FALSE(DestroyMenu(m));
}

// What a menu carries as a whole, bar items highlighted by the program and
// the bar's rectangles.
TEST_F(MenuTest, MenuInfoHiliteAndBarInfo) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 11, u"&Open");
  AppendMenuW(bar, MF_POPUP, UINT_PTR(file), u"&File");
  AppendMenuW(bar, MF_STRING, 2, u"&Edit");

  MENUINFO info;
  info.fMask = MIM_MENUDATA | MIM_MAXHEIGHT | MIM_APPLYTOSUBMENUS;
  info.dwMenuData = 77;
  info.cyMax = 300;
  ASSERT_TRUE(SetMenuInfo(bar, &info));
  MENUINFO got;
  got.fMask = MIM_MENUDATA | MIM_MAXHEIGHT | MIM_STYLE;
  ASSERT_TRUE(GetMenuInfo(file, &got));
  EXPECT_EQ(got.dwMenuData, 77u);
  EXPECT_EQ(got.cyMax, 300u);
  EXPECT_EQ(got.dwStyle, 0u);
  got.cbSize = 0;
  SetLastError(0);
  EXPECT_FALSE(GetMenuInfo(bar, &got));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  HWND owner = MakeOwner(WS_OVERLAPPEDWINDOW, bar);
  EXPECT_FALSE(GetMenuState(bar, 1, MF_BYPOSITION) & MF_HILITE);
  ASSERT_TRUE(HiliteMenuItem(owner, bar, 1, MF_BYPOSITION | MF_HILITE));
  EXPECT_TRUE(GetMenuState(bar, 2, MF_BYCOMMAND) & MF_HILITE);
  ASSERT_TRUE(HiliteMenuItem(owner, bar, 2, MF_BYCOMMAND | MF_UNHILITE));
  EXPECT_FALSE(GetMenuState(bar, 1, MF_BYPOSITION) & MF_HILITE);

  MENUBARINFO mbi;
  ASSERT_TRUE(GetMenuBarInfo(owner, OBJID_MENU, 0, &mbi));
  EXPECT_EQ(mbi.hMenu, bar);
  RECT item;
  ASSERT_TRUE(GetMenuItemRect(owner, bar, 1, &item));
  EXPECT_EQ(mbi.rcBar.top, item.top);
  EXPECT_LE(mbi.rcBar.left, item.left);
  EXPECT_GE(mbi.rcBar.right, item.right);
  ASSERT_TRUE(GetMenuBarInfo(owner, OBJID_MENU, 2, &mbi));
  EXPECT_EQ(mbi.rcBar, item);
  EXPECT_FALSE(GetMenuBarInfo(owner, OBJID_MENU, 3, &mbi));
}

// A help item stays at the end of its bar whatever is inserted after it,
// and is drawn at the bar's right edge.
TEST_F(MenuTest, HelpItemStaysLastAndRight) {
  HMENU bar = CreateMenu();
  ASSERT_TRUE(AppendMenuW(bar, MF_STRING, 1, u"&File"));
  ASSERT_TRUE(AppendMenuW(bar, MF_STRING | MF_HELP, 9, u"&Help"));
  ASSERT_TRUE(AppendMenuW(bar, MF_STRING, 2, u"&Edit"));
  ASSERT_TRUE(InsertMenuW(bar, 7, MF_BYPOSITION, 3, u"&View"));
  ASSERT_TRUE(InsertMenuW(bar, UINT(-1), MF_BYPOSITION, 4, u"&Tools"));
  ASSERT_TRUE(InsertMenuW(bar, 4, MF_BYPOSITION, 5, u"&Go"));
  ASSERT_TRUE(InsertMenuW(bar, 9, MF_BYCOMMAND, 6, u"&Window"));
  ASSERT_TRUE(InsertMenuW(bar, 0, MF_BYPOSITION, 7, u"&Start"));
  std::vector<UINT> ids;
  for (int i = 0; i < GetMenuItemCount(bar); ++i)
    ids.push_back(GetMenuItemID(bar, i));
  EXPECT_EQ(ids, (std::vector<UINT>{7, 1, 2, 3, 4, 5, 6, 9}));
  EXPECT_EQ(GetMenuState(bar, 9, MF_BYCOMMAND), MF_HELP);
  ASSERT_TRUE(DeleteMenu(bar, 9, MF_BYCOMMAND));
  ASSERT_TRUE(AppendMenuW(bar, MF_STRING | MF_HELP, 9, u"&Help"));
  ASSERT_TRUE(AppendMenuW(bar, MF_STRING, 8, u"&Last"));
  EXPECT_EQ(GetMenuItemID(bar, GetMenuItemCount(bar) - 1), 9u);

  HWND owner = MakeOwner(WS_OVERLAPPEDWINDOW, bar);
  RECT help, client;
  ASSERT_TRUE(GetMenuItemRect(owner, bar, GetMenuItemCount(bar) - 1, &help));
  GetClientRect(owner, &client);
  POINT right{client.right, 0};
  ClientToScreen(owner, &right);
  EXPECT_EQ(help.right, right.x);
}

// MF_DEFAULT is not taken by the calls that build from flags; an owner-drawn
// item keeps a text given to it; by command a plain item is found before a
// pop-up of the same identifier.
TEST_F(MenuTest, DefaultFlagOwnerDrawnTextAndLookupOrder) {
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(menu, MF_STRING | MF_DEFAULT | MF_HILITE, 1, u"A"));
  ASSERT_TRUE(InsertMenuW(menu, 1, MF_BYPOSITION | MF_DEFAULT, 2, u"B"));
  ASSERT_TRUE(ModifyMenuW(menu, 0, MF_BYPOSITION | MF_DEFAULT, 1, u"A"));
  for (UINT id : {1u, 2u})
    EXPECT_FALSE(GetMenuState(menu, id, MF_BYCOMMAND) & MF_DEFAULT) << id;
  EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), UINT(-1));

  MENUITEMINFOW mii{};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_ID;
  mii.fType = MFT_OWNERDRAW;
  mii.wID = 3;
  char16_t name[] = u"drawn";
  mii.dwTypeData = name;
  ASSERT_TRUE(InsertMenuItemW(menu, 2, TRUE, &mii));
  char16_t buffer[16] = u"x";
  mii = MENUITEMINFOW{};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_STRING | MIIM_FTYPE;
  mii.dwTypeData = buffer;
  mii.cch = 16;
  ASSERT_TRUE(GetMenuItemInfoW(menu, 3, FALSE, &mii));
  EXPECT_EQ(std::u16string(buffer), u"drawn");
  EXPECT_EQ(mii.cch, 5u);
  EXPECT_TRUE(mii.fType & MFT_OWNERDRAW);
  EXPECT_EQ(GetMenuStringW(menu, 3, buffer, 16, MF_BYCOMMAND), 5);

  // A pop-up with identifier 7 comes first, the plain item 7 later.
  HMENU sub = CreatePopupMenu();
  AppendMenuW(sub, MF_STRING, 70, u"inner");
  HMENU bar = CreateMenu();
  ASSERT_TRUE(AppendMenuW(bar, MF_POPUP, UINT_PTR(sub), u"pop"));
  mii = MENUITEMINFOW{};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_ID;
  mii.wID = 7;
  ASSERT_TRUE(SetMenuItemInfoW(bar, 0, TRUE, &mii));
  ASSERT_TRUE(AppendMenuW(bar, MF_STRING, 7, u"plain"));
  EXPECT_EQ(GetMenuStringW(bar, 7, buffer, 16, MF_BYCOMMAND), 5);
  EXPECT_EQ(std::u16string(buffer), u"plain");
  // Without a plain one, the pop-up answers to its identifier.
  ASSERT_TRUE(DeleteMenu(bar, 1, MF_BYPOSITION));
  EXPECT_EQ(GetMenuStringW(bar, 7, buffer, 16, MF_BYCOMMAND), 3);
  DestroyMenu(bar);
  DestroyMenu(menu);
}

// The context menu: opened by a right click, walked by keys into a
// sub-menu, chosen with Enter; the owner hears its messages in order and the
// command comes after TrackPopupMenu has returned.
TEST_F(MenuTest, RightClickMenuKeysAndCommandInOrder) {
  HMENU menu = MakeContextMenu();
  BOOL returned = -1;
  handler_ = [&](HWND h, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    if (m != WM_CONTEXTMENU) return std::nullopt;
    returned = TrackPopupMenu(menu, TPM_RIGHTBUTTON, GET_X_LPARAM(lp),
                              GET_Y_LPARAM(lp), 0, h, nullptr);
    log_.push_back("RETURNED");
    return 0;
  };
  HWND owner = MakeOwner();
  hl().Click(300, 250, 1);
  for (int vk : {VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}) Key(vk);
  hl().PumpUntilIdle();
  EXPECT_EQ(returned, TRUE);
  EXPECT_EQ(log_, (Lines{"CANCELMODE", "ENTERMENULOOP 1", "INITMENU main",
                         "INITMENUPOPUP main 0", "MENUSELECT 101",
                         "MENUSELECT 2 popup",  // the separator is skipped
                         "INITMENUPOPUP recent 2", "MENUSELECT 201",
                         "MENUSELECT 202", "UNINITMENUPOPUP recent",
                         "UNINITMENUPOPUP main", "MENUSELECT close",
                         "EXITMENULOOP 1", "RETURNED", "COMMAND 202"}));
  EXPECT_EQ(FindWindowW(u"#32768", nullptr), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  (void)owner;
}

// The item an open menu has selected reads as highlighted, and only while
// the menu is open.
TEST_F(MenuTest, TheSelectedItemReadsHighlighted) {
  HMENU menu = MakeContextMenu();
  std::vector<UINT> states;
  handler_ = [&](HWND h, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    if (m == WM_CONTEXTMENU) {
      TrackPopupMenu(menu, TPM_RIGHTBUTTON, GET_X_LPARAM(lp), GET_Y_LPARAM(lp),
                     0, h, nullptr);
      return 0;
    }
    if (m == WM_MENUSELECT && lp) {
      MENUITEMINFOW info;
      info.fMask = MIIM_STATE;
      GetMenuItemInfoW(menu, 0, TRUE, &info);
      states.push_back(GetMenuState(menu, 0, MF_BYPOSITION) & MF_HILITE);
      states.push_back(info.fState & MF_HILITE);
    }
    return std::nullopt;
  };
  MakeOwner();
  hl().Click(300, 250, 1);
  for (int vk : {VK_DOWN, VK_DOWN, VK_ESCAPE}) Key(vk);
  hl().PumpUntilIdle();
  EXPECT_EQ(states, (std::vector<UINT>{MF_HILITE, MF_HILITE, 0, 0}));
  EXPECT_EQ(GetMenuState(menu, 2, MF_BYPOSITION) & MF_HILITE, 0u);
}

// Letters choose by "&" marks; a letter no item has goes to the owner as
// WM_MENUCHAR, whose answer can execute an item; a grayed item is never
// chosen; TPM_RETURNCMD gives the identifier and posts nothing.
TEST_F(MenuTest, MnemonicsMenuCharAndReturnCommand) {
  HMENU menu = MakeContextMenu();
  handler_ = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_MENUCHAR) return LRESULT(MAKELPARAM(0, MNC_EXECUTE));
    return std::nullopt;
  };
  HWND owner = MakeOwner();
  struct Case {
    std::vector<int> keys;
    UINT id;
  } cases[] = {
      {{'R', 'B'}, 202},      // into the sub-menu and out with b
      {{'X', VK_RETURN}, 0},  // Exit is grayed: nothing, then Enter on it
      {{'Q'}, 101},           // no Q: the owner says execute item 0
      {{VK_ESCAPE}, 0},
  };
  for (const Case& c : cases) {
    for (int vk : c.keys) Key(vk);
    log_.clear();
    EXPECT_EQ(
        UINT(TrackPopupMenu(menu, TPM_RETURNCMD, 120, 150, 0, owner, nullptr)),
        c.id);
    hl().PumpUntilIdle();
    EXPECT_EQ(
        std::count(log_.begin(), log_.end(), "COMMAND " + std::to_string(c.id)),
        0);
  }
  EXPECT_NE(std::find(log_.begin(), log_.end(), "MENUSELECT close"),
            log_.end());
}

// Each level is a "#32768" window made through the CBT hook with the
// layer's instance, answering MN_GETHMENU from the start, subclassable,
// with a 3-pixel frame; it never becomes active, and a WM_KEYDOWN posted to
// it is a menu key.
struct HookLog {
  std::vector<HWND> created;
  std::vector<HMENU> menus;
  std::vector<LONG_PTR> instances;
  int destroyed = 0;
  int activations = 0;
  int subclassed_calls = 0;
  WNDPROC old = nullptr;
};
HookLog* g_hook = nullptr;

LRESULT SubclassA(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  ++g_hook->subclassed_calls;
  return CallWindowProcA(g_hook->old, h, m, wp, lp);
}

LRESULT CbtHook(int code, WPARAM wp, LPARAM lp) {
  HWND h = reinterpret_cast<HWND>(wp);
  char16_t cls[32] = {};
  GetClassNameW(h, cls, 32);
  if (code == HCBT_ACTIVATE) ++g_hook->activations;
  if (std::u16string(cls) == u"#32768") {
    if (code == HCBT_CREATEWND) {
      g_hook->created.push_back(h);
      g_hook->menus.push_back(
          reinterpret_cast<HMENU>(SendMessageW(h, MN_GETHMENU, 0, 0)));
      g_hook->instances.push_back(GetWindowLongPtrW(h, GWLP_HINSTANCE));
      g_hook->old = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(h, GWLP_WNDPROC, LONG_PTR(&SubclassA)));
      PostMessageW(h, WM_KEYDOWN, VK_DOWN, 0);
    } else if (code == HCBT_DESTROYWND) {
      ++g_hook->destroyed;
    }
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

TEST_F(MenuTest, MenuWindowsThroughTheCbtHook) {
  HookLog hook;
  g_hook = &hook;
  HMENU menu = MakeContextMenu();
  RECT frame{}, client_origin{};
  COLORREF selected_pixel = 0;
  handler_ = [&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_MENUSELECT && LOWORD(wp) == 101) {
      HWND mw = FindWindowW(u"#32768", nullptr);
      GetWindowRect(mw, &frame);
      POINT o{0, 0};
      ClientToScreen(mw, &o);
      client_origin = RECT{o.x, o.y, 0, 0};
      selected_pixel = Pixel(mw, 3 + 4, 3 + 4);
    }
    return std::nullopt;
  };
  HWND owner = MakeOwner();
  HHOOK h = SetWindowsHookExW(WH_CBT, &CbtHook, nullptr, GetCurrentThreadId());
  Key(VK_RETURN);
  EXPECT_EQ(
      UINT(TrackPopupMenu(menu, TPM_RETURNCMD, 150, 160, 0, owner, nullptr)),
      101u);
  UnhookWindowsHookEx(h);
  g_hook = nullptr;
  ASSERT_EQ(hook.created.size(), 1u);
  EXPECT_EQ(hook.menus[0], menu);
  EXPECT_EQ(hook.instances[0], LONG_PTR(platform().SystemInstance()));
  EXPECT_EQ(hook.destroyed, 1);
  EXPECT_EQ(hook.activations, 0);
  EXPECT_GT(hook.subclassed_calls, 0);
  EXPECT_EQ(frame.left, 150);
  EXPECT_EQ(frame.top, 160);
  EXPECT_EQ(client_origin.left - frame.left, 3);
  EXPECT_EQ(client_origin.top - frame.top, 3);
  EXPECT_EQ(selected_pixel, GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(GetActiveWindow(), owner);
}

// Owner-drawn items: measured once by the owner (and widened by the check
// column), drawn by the owner in the menu window's DC with their state.
TEST_F(MenuTest, OwnerDrawnItemsMeasuredOnceAndDrawnByTheOwner) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_OWNERDRAW, 11, reinterpret_cast<LPCWSTR>(0x51));
  AppendMenuW(menu, MF_OWNERDRAW, 12, reinterpret_cast<LPCWSTR>(0x52));
  int measures = 0;
  std::vector<DRAWITEMSTRUCT> draws;
  COLORREF seen = 0;
  handler_ = [&](HWND, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    if (m == WM_MEASUREITEM) {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      if (mis->CtlType != ODT_MENU) return std::nullopt;
      ++measures;
      mis->itemWidth = 80;
      mis->itemHeight = mis->itemData == 0x51 ? 24 : 30;
      return TRUE;
    }
    if (m == WM_DRAWITEM) {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      draws.push_back(*dis);
      HBRUSH b = CreateSolidBrush(
          (dis->itemState & ODS_SELECTED) ? RGB(255, 0, 0) : RGB(0, 0, 255));
      FillRect(dis->hDC, &dis->rcItem, b);
      DeleteObject(b);
      return TRUE;
    }
    return std::nullopt;
  };
  HWND owner = MakeOwner();
  Key(VK_ESCAPE);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 100, 100, 0, owner, nullptr),
            0);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].CtlType, ODT_MENU);
  EXPECT_EQ(draws[0].itemID, 11u);
  EXPECT_EQ(draws[0].itemAction, ODA_DRAWENTIRE);
  EXPECT_EQ(draws[0].hwndItem, reinterpret_cast<HWND>(menu));
  EXPECT_EQ(draws[0].itemData, 0x51u);
  int width = 80 + GetSystemMetrics(SM_CXMENUCHECK) - 1;
  EXPECT_EQ(draws[0].rcItem, (RECT{0, 0, width, 24}));
  EXPECT_EQ(draws[1].rcItem, (RECT{0, 24, width, 54}));

  draws.clear();
  handler_ = [&, inner = handler_](HWND h, UINT m, WPARAM wp,
                                   LPARAM lp) -> std::optional<LRESULT> {
    if (m == WM_MENUSELECT && LOWORD(wp) == 12) {
      seen = Pixel(FindWindowW(u"#32768", nullptr), 3 + 5, 3 + 24 + 5);
    }
    return inner(h, m, wp, lp);
  };
  Key(VK_UP);  // from nothing: the last item
  Key(VK_RETURN);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 100, 100, 0, owner, nullptr),
            12);
  EXPECT_EQ(measures, 2);  // not again for the second showing
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[2].itemAction, ODA_SELECT);
  EXPECT_EQ(draws[2].itemState, ODS_SELECTED);
  EXPECT_EQ(seen, RGB(255, 0, 0));
}

// WH_MSGFILTER sees each message with MSGF_MENU; what it changes is what
// the loop acts on, and what it consumes the loop never sees.
std::vector<int>* g_filter_codes = nullptr;
LRESULT MenuFilter(int code, WPARAM wp, LPARAM lp) {
  auto* msg = reinterpret_cast<MSG*>(lp);
  g_filter_codes->push_back(code);
  if (code == MSGF_MENU && msg->message == WM_KEYDOWN) {
    if (msg->wParam == VK_UP) msg->wParam = VK_DOWN;
    if (msg->wParam == VK_ESCAPE) return 1;
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

TEST_F(MenuTest, MessageFilterRewritesAndConsumes) {
  HMENU menu = CreatePopupMenu();
  for (UINT id : {1u, 2u, 3u}) AppendMenuW(menu, MF_STRING, id, u"item");
  HWND owner = MakeOwner();
  std::vector<int> codes;
  g_filter_codes = &codes;
  HHOOK h = SetWindowsHookExW(WH_MSGFILTER, &MenuFilter, nullptr,
                              GetCurrentThreadId());
  for (int vk : {VK_ESCAPE, VK_UP, VK_RETURN}) Key(vk);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 100, 100, 0, owner, nullptr),
            1);  // Up became Down; without the filter it gives the last item
  UnhookWindowsHookEx(h);
  g_filter_codes = nullptr;
  ASSERT_FALSE(codes.empty());
  EXPECT_TRUE(std::all_of(codes.begin(), codes.end(),
                          [](int c) { return c == MSGF_MENU; }));
}

// A press outside the menu ends tracking without a command and is
// delivered afterwards: a real one to the window under it, a posted one to
// the window it was posted to.
TEST_F(MenuTest, OutsidePressEndsTrackingAndStaysQueued) {
  HMENU menu = MakeContextMenu();
  std::vector<std::string> other_log;
  RegisterClass(u"Other", 0, [&](HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_LBUTTONDOWN) {
      other_log.push_back("LBUTTONDOWN " + std::to_string(GET_X_LPARAM(lp)) +
                          "," + std::to_string(GET_Y_LPARAM(lp)));
    }
    return DefWindowProcW(h, m, wp, lp);
  });
  HWND owner = MakeOwner();
  HWND other =
      CreateWindowExW(0, u"Other", nullptr, WS_POPUP | WS_VISIBLE, 700, 500,
                      100, 100, nullptr, nullptr, nullptr, nullptr);
  SetActiveWindow(owner);
  hl().PumpUntilIdle();
  hl().Click(750, 550);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 150, 150, 0, owner, nullptr),
            0);
  EXPECT_TRUE(other_log.empty());
  hl().PumpUntilIdle();
  EXPECT_EQ(other_log, (Lines{"LBUTTONDOWN 50,50"}));
  EXPECT_EQ(GetActiveWindow(), other);

  // A press posted to the owner while the menu is open (a skinned bar
  // switching drop-downs does this).
  SetActiveWindow(owner);
  hl().PumpUntilIdle();
  std::vector<std::string> order;
  handler_ = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_INITMENUPOPUP)
      PostMessageW(h, WM_NCLBUTTONDOWN, HTBORDER, MAKELPARAM(101, 101));
    if (m == WM_NCLBUTTONDOWN) order.push_back("press");
    return std::nullopt;
  };
  Key(VK_DOWN);
  Key(VK_RETURN);  // would choose Open if the press had not ended the menu
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 150, 150, 0, owner, nullptr),
            0);
  order.push_back("returned");
  hl().PumpUntilIdle();
  EXPECT_EQ(order, (Lines{"returned", "press"}));
}

// One menu loop at a time: a second one asked for from inside the first is
// refused with its own error, as are a bad menu or owner.
TEST_F(MenuTest, ASecondLoopAndBadArgumentsAreRefused) {
  HMENU menu = MakeContextMenu();
  HMENU other = MakeContextMenu();
  HWND owner = MakeOwner();
  SetLastError(0);
  EXPECT_FALSE(
      TrackPopupMenu(HMENU(uintptr_t(0x7fff0)), 0, 10, 10, 0, owner, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
  EXPECT_FALSE(
      TrackPopupMenu(menu, 0, 10, 10, 0, HWND(uintptr_t(0x7fff0)), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

  BOOL nested = -1;
  DWORD error = 0;
  handler_ = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_INITMENUPOPUP && nested == -1) {
      SetLastError(0);
      nested = TrackPopupMenu(other, TPM_RETURNCMD, 20, 20, 0, h, nullptr);
      error = GetLastError();
    }
    return std::nullopt;
  };
  Key(VK_DOWN);
  Key(VK_RETURN);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 150, 150, 0, owner, nullptr),
            101);
  EXPECT_EQ(nested, FALSE);
  EXPECT_EQ(error, ERROR_POPUP_ALREADY_ACTIVE);
  // Once the loop is over, the next one runs.
  handler_ = nullptr;
  Key(VK_ESCAPE);
  EXPECT_EQ(TrackPopupMenu(other, TPM_RETURNCMD, 150, 150, 0, owner, nullptr),
            0);
  EXPECT_EQ(FindWindowW(u"#32768", nullptr), nullptr);
}

// A menu destroyed by a handler of its own loop (the shown menu, its open
// sub-menu, the bar of a window) ends the loop without touching the freed
// menu; a window whose bar was destroyed draws and takes keys as before.
TEST_F(MenuTest, MenusDestroyedWhileInUseEndTheirLoopSafely) {
  HWND owner = MakeOwner();
  struct Case {
    const char* name;
    UINT message;  // the message whose handler destroys
    bool sub;      // the sub-menu rather than the shown root
    std::vector<int> keys;
  } cases[] = {
      {"root at its popup", WM_INITMENUPOPUP, false, {VK_DOWN, VK_RETURN}},
      {"root at a selection", WM_MENUSELECT, false, {VK_DOWN, VK_RETURN}},
      {"sub at its popup",
       WM_INITMENUPOPUP,
       true,
       {VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}},
      {"sub at a selection",
       WM_MENUSELECT,
       true,
       {VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HMENU menu = MakeContextMenu();
    HMENU sub = GetSubMenu(menu, 2);
    HMENU doomed = c.sub ? sub : menu;
    handler_ = [&](HWND, UINT m, WPARAM wp,
                   LPARAM lp) -> std::optional<LRESULT> {
      bool its =
          m == WM_INITMENUPOPUP ? HMENU(wp) == doomed : HMENU(lp) == doomed;
      if (m == c.message && its && IsMenu(doomed)) DestroyMenu(doomed);
      return std::nullopt;
    };
    for (int vk : c.keys) Key(vk);
    UINT id =
        UINT(TrackPopupMenu(menu, TPM_RETURNCMD, 150, 150, 0, owner, nullptr));
    EXPECT_EQ(id, 0u);
    EXPECT_FALSE(IsMenu(doomed));
    EXPECT_EQ(FindWindowW(u"#32768", nullptr), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    handler_ = nullptr;
    hl().PumpUntilIdle();  // keys the ended loop left
    if (IsMenu(menu)) DestroyMenu(menu);
  }

  // A window's bar destroyed while its drop-down is open, then the window
  // drawn and its menu keys pressed with the bar gone.
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 301, u"&New");
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_POPUP, UINT_PTR(file), u"&File");
  HWND framed = MakeOwner(WS_OVERLAPPEDWINDOW, bar, u"Framed");
  handler_ = [&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_INITMENUPOPUP && HMENU(wp) == file && IsMenu(bar))
      DestroyMenu(bar);
    return std::nullopt;
  };
  log_.clear();
  Key(VK_MENU);
  Key(VK_DOWN);
  Key(VK_RETURN);
  hl().PumpUntilIdle();
  EXPECT_FALSE(IsMenu(bar));
  EXPECT_FALSE(IsMenu(file));
  EXPECT_EQ(FindWindowW(u"#32768", nullptr), nullptr);
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "COMMAND 301"), 0);
  EXPECT_TRUE(DrawMenuBar(framed));
  RedrawWindow(framed, nullptr, nullptr,
               RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
  Key(VK_MENU);
  Key(VK_DOWN);
  Key(VK_ESCAPE);
  Key(VK_ESCAPE);
  hl().PumpUntilIdle();
  EXPECT_EQ(FindWindowW(u"#32768", nullptr), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
}

// The menu bar: it takes its height from the client area, answers HTMENU,
// opens its drop-downs by mouse and keyboard (Alt, F10, Alt+letter, arrows)
// and posts the chosen command.
TEST_F(MenuTest, MenuBarByMouseAndKeyboard) {
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 301, u"&New");
  AppendMenuW(file, MF_STRING, 302, u"&Quit");
  HMENU edit = CreatePopupMenu();
  AppendMenuW(edit, MF_STRING, 401, u"&Copy");
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_POPUP, UINT_PTR(file), u"&File");
  AppendMenuW(bar, MF_POPUP, UINT_PTR(edit), u"&Edit");
  AppendMenuW(bar, MF_STRING, 501, u"&Help");
  names_ = {{file, "file"}, {edit, "edit"}, {bar, "bar"}};
  handler_ = [](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_MENUCHAR && LOWORD(wp) == 'Z')
      return LRESULT(MAKELPARAM(2, MNC_EXECUTE));
    return std::nullopt;
  };
  HWND owner = MakeOwner(WS_OVERLAPPEDWINDOW, bar);
  EXPECT_EQ(GetMenu(owner), bar);

  // Geometry: the same client as a window without a menu, less the bar.
  RECT c, adjusted{0, 0, 100, 100};
  GetClientRect(owner, &c);
  AdjustWindowRectEx(&adjusted, WS_OVERLAPPEDWINDOW, TRUE, WS_EX_WINDOWEDGE);
  EXPECT_EQ(c.bottom, 300 - (adjusted.bottom - adjusted.top - 100));
  RECT item;
  ASSERT_TRUE(GetMenuItemRect(owner, bar, 0, &item));
  POINT mid{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
  EXPECT_EQ(SendMessageW(owner, WM_NCHITTEST, 0, MAKELPARAM(mid.x, mid.y)),
            HTMENU);
  POINT origin{0, 0};
  ClientToScreen(owner, &origin);
  EXPECT_EQ(item.bottom, origin.y);
  RECT wr;
  GetWindowRect(owner, &wr);
  EXPECT_EQ(Pixel(owner, wr.right - wr.left - 10, item.top - wr.top + 3),
            GetSysColor(COLOR_MENU));

  struct Case {
    std::function<void()> input;
    Lines expected;
  } cases[] = {
      // A click opens File; a click on its first item chooses it.
      {[&] {
         hl().Click(mid.x, mid.y);
         hl().Click(item.left + 20, item.bottom + 3 + 5);
       },
       {"CANCELMODE", "ENTERMENULOOP 0", "INITMENU bar", "MENUSELECT 0 popup",
        "INITMENUPOPUP file 0", "MENUSELECT 301", "UNINITMENUPOPUP file",
        "MENUSELECT close", "EXITMENULOOP 0", "COMMAND 301"}},
      // Alt alone selects File; Right moves to Edit, Down opens it.
      {[&] {
         Key(VK_MENU);
         for (int vk : {VK_RIGHT, VK_DOWN, VK_RETURN}) Key(vk);
       },
       {"CANCELMODE", "ENTERMENULOOP 0", "INITMENU bar", "MENUSELECT 0 popup",
        "MENUSELECT 1 popup", "INITMENUPOPUP edit 1", "MENUSELECT 401",
        "UNINITMENUPOPUP edit", "MENUSELECT close", "EXITMENULOOP 0",
        "COMMAND 401"}},
      // Alt+F opens File at its first item; Left wraps round to Help, which
      // has no drop-down; Enter chooses it.
      {[&] {
         hl().KeyDown(VK_MENU);
         Key('F');
         hl().KeyUp(VK_MENU);
         for (int vk : {VK_DOWN, VK_LEFT, VK_RETURN}) Key(vk);
       },
       {"CANCELMODE", "ENTERMENULOOP 0", "INITMENU bar", "MENUSELECT 0 popup",
        "INITMENUPOPUP file 0", "MENUSELECT 301", "MENUSELECT 302",
        "UNINITMENUPOPUP file", "MENUSELECT 501", "MENUSELECT close",
        "EXITMENULOOP 0", "COMMAND 501"}},
      // A letter no bar item has goes to the window as WM_MENUCHAR, which
      // names Help.
      {[&] {
         hl().KeyDown(VK_MENU);
         Key('Z');
         hl().KeyUp(VK_MENU);
       },
       {"MENUCHAR Z", "CANCELMODE", "ENTERMENULOOP 0", "INITMENU bar",
        "MENUSELECT 501", "MENUSELECT close", "EXITMENULOOP 0", "COMMAND 501"}},
      // F10 arms the bar, a second F10 leaves it, and its release does not
      // arm it again.
      {[&] {
         Key(VK_F10);
         Key(VK_F10);
       },
       {"CANCELMODE", "ENTERMENULOOP 0", "INITMENU bar", "MENUSELECT 0 popup",
        "MENUSELECT close", "EXITMENULOOP 0"}},
  };
  for (const Case& cs : cases) {
    log_.clear();
    cs.input();
    hl().PumpUntilIdle();
    EXPECT_EQ(log_, cs.expected);
  }

  // Without its menu the window gets the bar's height back, and a press
  // that says HTMENU opens nothing.
  ASSERT_TRUE(SetMenu(owner, nullptr));
  RECT c2;
  GetClientRect(owner, &c2);
  EXPECT_EQ(c2.bottom - c.bottom, GetSystemMetrics(SM_CYMENU));
  log_.clear();
  SendMessageW(owner, WM_NCLBUTTONDOWN, HTMENU, MAKELPARAM(mid.x, mid.y));
  EXPECT_TRUE(log_.empty());
  DestroyMenu(bar);
}

TEST_F(MenuTest, SystemMenuItemsAndShowing) {
  HWND owner = MakeOwner();
  HMENU sys = GetSystemMenu(owner, FALSE);
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(GetSystemMenu(owner, FALSE), sys);
  const std::pair<UINT, std::u16string> items[] = {
      {SC_RESTORE, u"还原(&R)"},      {SC_MOVE, u"移动(&M)"},
      {SC_SIZE, u"大小(&S)"},         {SC_MINIMIZE, u"最小化(&N)"},
      {SC_MAXIMIZE, u"最大化(&X)"},   {0, u""},
      {SC_CLOSE, u"关闭(&C)\tAlt+F4"}};
  ASSERT_EQ(GetMenuItemCount(sys), 7);
  for (int i = 0; i < 7; ++i) {
    char16_t text[80] = {};
    GetMenuStringW(sys, UINT(i), text, 80, MF_BYPOSITION);
    EXPECT_EQ(std::u16string(text), items[i].second) << i;
    if (items[i].first) {
      EXPECT_EQ(GetMenuItemID(sys, i), items[i].first);
    }
  }
  EXPECT_EQ(GetMenuState(sys, 5, MF_BYPOSITION), MF_SEPARATOR);
  EXPECT_EQ(GetMenuDefaultItem(sys, FALSE, 0), UINT(SC_CLOSE));
  AppendMenuW(sys, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(sys, MF_STRING, 1000, "关于Quillstack...");
  names_[sys] = "sys";

  // A right click on the caption shows it (states follow the window);
  // Up from nothing reaches item 1000, which comes as WM_SYSCOMMAND.
  RECT wr;
  GetWindowRect(owner, &wr);
  hl().Click(wr.left + 150, wr.top + 10, 1);
  Key(VK_UP);
  Key(VK_RETURN);
  hl().PumpUntilIdle();
  EXPECT_EQ(log_, (Lines{"CANCELMODE", "ENTERMENULOOP 0", "INITMENU sys",
                         "INITMENUPOPUP sys 0 sys", "MENUSELECT 1000",
                         "UNINITMENUPOPUP sys", "MENUSELECT close",
                         "EXITMENULOOP 0", "SYSCOMMAND 1000"}));
  EXPECT_EQ(GetMenuState(sys, SC_RESTORE, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_EQ(GetMenuState(sys, SC_MAXIMIZE, MF_BYCOMMAND), 0u);

  // Alt+Space opens it at its first item; Escape closes it.
  log_.clear();
  hl().KeyDown(VK_MENU);
  Key(VK_SPACE);
  hl().KeyUp(VK_MENU);
  Key(VK_ESCAPE);
  hl().PumpUntilIdle();
  EXPECT_EQ(log_, (Lines{"CANCELMODE", "ENTERMENULOOP 0", "INITMENU sys",
                         "INITMENUPOPUP sys 0 sys", "MENUSELECT 61728",
                         "UNINITMENUPOPUP sys", "MENUSELECT close",
                         "EXITMENULOOP 0"}));

  // Reverting gives the classic menu back.
  EXPECT_EQ(GetSystemMenu(owner, TRUE), nullptr);
  EXPECT_FALSE(IsMenu(sys));
  EXPECT_EQ(GetMenuItemCount(GetSystemMenu(owner, FALSE)), 7);

  // Without WS_SYSMENU the caption's right click shows nothing, though the
  // system menu is still there to read.
  SetWindowLongPtrW(
      owner, GWL_STYLE,
      GetWindowLongPtrW(owner, GWL_STYLE) & ~LONG_PTR(WS_SYSMENU));
  log_.clear();
  hl().Click(wr.left + 150, wr.top + 10, 1);
  hl().PumpUntilIdle();
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(GetMenuItemCount(GetSystemMenu(owner, FALSE)), 7);
}

}  // namespace
}  // namespace qs
