/*
 * Gets the menu object of some shell items from their folder, then either runs the "properties"
 * verb at once or shows the popup menu and runs the chosen command. While the menu is open a
 * helper window owns it, and HelperProc passes the menu's messages on through a Tracking record
 * that lives on the stack of ShowItemContextMenu. The window reaches that record through its user
 * data, so the pointer is set before tracking starts and cleared before the window is destroyed.
 */
#include "controls/ShellMenu.h"

#include "platform/framework/Forms.h"
#include "platform/shell/ContextMenu.h"
#include "platform/user/Menu.h"

namespace qs {
namespace {

constexpr char16_t kHelperClass[] = u"ItemPropMenuCallbackHelper";

// What the helper window's procedure knows while the menu is tracked.
struct Tracking {
  IContextMenu* menu = nullptr;
  ComPtr<IContextMenu2> menu2;
  ComPtr<IContextMenu3> menu3;
};

LRESULT HelperProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* t = reinterpret_cast<Tracking*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!t) return DefWindowProcW(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_INITMENUPOPUP:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_MENUCHAR: {
      LRESULT result = 0;
      // The third interface goes first because it supplies its own result; the second has none to
      // give, so the usual reply for the message is returned instead.
      if (t->menu3 && SUCCEEDED(t->menu3->HandleMenuMsg2(msg, wp, lp, &result)))
        return result;
      if (t->menu2 && SUCCEEDED(t->menu2->HandleMenuMsg(msg, wp, lp)))
        return msg == WM_INITMENUPOPUP ? 0 : TRUE;
      return DefWindowProcW(hwnd, msg, wp, lp);
    }
    case WM_MENUSELECT: {
      UINT id = LOWORD(wp), flags = HIWORD(wp);
      if (!Application) return 0;
      // These two values together mean that the menu has closed, so the last help line is taken
      // down.
      if (flags == 0xFFFF && lp == 0) {
        Application->SetHint("");
      } else if (!(flags & (MF_POPUP | MF_SEPARATOR)) && id > 0) {
        char help[512] = {};
        if (SUCCEEDED(t->menu->GetCommandString(id - 1, GCS_HELPTEXTA, nullptr,
                                                help, sizeof help)))
          Application->SetHint(help);
        else
          Application->SetHint("");
      }
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

}  // namespace

bool ShowItemContextMenu(IShellFolder* folder, LPCITEMIDLIST* items, int count,
                         bool& command_ran, POINT point, bool show_menu,
                         HWND owner) {
  command_ran = false;
  if (!folder || !items || count <= 0) return false;
  ComPtr<IContextMenu> menu;
  if (FAILED(folder->GetUIObjectOf(owner, UINT(count), items, IID_IContextMenu,
                                   nullptr, menu.put_void())) ||
      !menu)
    return false;
  Tracking tracking;
  tracking.menu = menu.get();
  menu->QueryInterface(IID_IContextMenu2, tracking.menu2.put_void());
  menu->QueryInterface(IID_IContextMenu3, tracking.menu3.put_void());

  CMINVOKECOMMANDINFO ci;
  ci.hwnd = owner;
  ci.nShow = SW_SHOWNORMAL;
  if (!show_menu) {
    ci.lpVerb = "properties";
    command_ran = SUCCEEDED(menu->InvokeCommand(&ci));
    return command_ran;
  }

  HMENU popup = CreatePopupMenu();
  if (!popup) return false;
  // Ids start at 1 so that 0 can mean "nothing chosen". The menu object counts from 0: the item
  // with id 1 is its command 0, hence the id - 1 here and in HelperProc.
  HRESULT hr =
      menu->QueryContextMenu(popup, 0, 1, 0x7FFF, CMF_EXPLORE | CMF_CANRENAME);
  if (FAILED(hr) || GetMenuItemCount(popup) <= 0) {
    DestroyMenu(popup);
    return false;
  }
  WNDCLASSW wc;
  if (!GetClassInfoW(nullptr, kHelperClass, &wc)) {
    wc = WNDCLASSW{};
    wc.lpfnWndProc = HelperProc;
    wc.lpszClassName = kHelperClass;
    RegisterClassW(&wc);
  }
  HWND helper =
      CreateWindowExW(0, kHelperClass, u"ItemPropCallbackProcessor", WS_POPUP,
                      0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (helper)
    SetWindowLongPtrW(helper, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(&tracking));
  UINT id =
      UINT(TrackPopupMenuEx(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x,
                            point.y, helper ? helper : owner, nullptr));
  if (id > 0) {
    ci.lpVerb = reinterpret_cast<LPCSTR>(uintptr_t(id - 1));
    menu->InvokeCommand(&ci);
    command_ran = true;
  }
  if (helper) {
    // Messages sent during destruction then find no record and get the default handling.
    SetWindowLongPtrW(helper, GWLP_USERDATA, 0);
    DestroyWindow(helper);
  }
  DestroyMenu(popup);
  return command_ran;
}

}  // namespace qs
