// Moving through a dialog's controls: the tab stops and the groups, with
// hidden and disabled controls, wrapping round, and the controls of a
// child that is a control parent taking its place.
#include <map>
#include <string>

#include "common/UserTestSupport.h"
#include "platform/user/Dialog.h"

namespace qs {
namespace {

class DialogNavigationTest : public UserTest {
 protected:
  DialogNavigationTest() {
    RegisterClass(u"Plain");
    dialog_ = CreateWindowExW(0, u"Plain", nullptr, WS_POPUP | WS_VISIBLE, 0, 0,
                              300, 200, nullptr, nullptr, nullptr, nullptr);
    // In creation (and so navigation) order; groups {a b c} {d} {e f} {g}.
    Add("a", WS_TABSTOP | WS_GROUP);
    Add("b", WS_TABSTOP | WS_DISABLED);
    Add("c", 0);
    Add("hidden", WS_TABSTOP, dialog_, false);
    Add("d", WS_GROUP);
    HWND box = Add("box", WS_TABSTOP, dialog_, true, WS_EX_CONTROLPARENT);
    Add("e", WS_TABSTOP | WS_GROUP, box);
    Add("f", WS_TABSTOP, box);
    Add("g", WS_TABSTOP | WS_GROUP);
  }

  HWND Add(const std::string& name, DWORD style, HWND parent = nullptr,
           bool visible = true, DWORD ex = 0) {
    HWND h = CreateWindowExW(
        ex, u"Plain", nullptr, WS_CHILD | style | (visible ? WS_VISIBLE : 0), 0,
        0, 10, 10, parent ? parent : dialog_, nullptr, nullptr, nullptr);
    // Navigation follows the z-order: each control goes below those before.
    SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    by_name_[name] = h;
    names_[h] = name;
    return h;
  }

  HWND W(const std::string& name) {
    return name.empty() ? nullptr : by_name_[name];
  }
  std::string Name(HWND h) { return h ? names_[h] : "null"; }

  HWND dialog_;
  std::map<std::string, HWND> by_name_;
  std::map<HWND, std::string> names_;
};

TEST_F(DialogNavigationTest, TabStopsSkipHiddenAndDisabledAndWrap) {
  struct Case {
    const char* from;
    bool previous;
    const char* expected;
  } cases[] = {
      {"", false, "a"},    {"", true, "g"},       {"a", false, "e"},
      {"e", false, "f"},   {"f", false, "g"},     {"g", false, "a"},
      {"a", true, "g"},    {"e", true, "a"},      {"g", true, "f"},
      {"b", false, "e"},   {"hidden", true, "a"}, {"d", true, "a"},
      {"box", false, "g"}, {"box", true, "a"},    {"c", false, "e"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Name(GetNextDlgTabItem(dialog_, W(c.from), c.previous)),
              c.expected)
        << "from " << c.from << (c.previous ? " back" : " on");
  }
  // The dialog itself stands for no control; a lone stop finds itself.
  EXPECT_EQ(Name(GetNextDlgTabItem(dialog_, dialog_, FALSE)), "a");
  HWND lone = CreateWindowExW(0, u"Plain", nullptr, WS_POPUP, 0, 0, 10, 10,
                              nullptr, nullptr, nullptr, nullptr);
  HWND only =
      CreateWindowExW(0, u"Plain", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                      0, 0, 5, 5, lone, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetNextDlgTabItem(lone, only, FALSE), only);
  EXPECT_EQ(GetNextDlgTabItem(lone, only, TRUE), only);
}

TEST_F(DialogNavigationTest, GroupsGoRoundTheirUsableControls) {
  struct Case {
    const char* from;
    bool previous;
    const char* expected;
  } cases[] = {
      {"a", false, "c"}, {"a", true, "c"},  {"c", false, "a"},
      {"d", false, "d"}, {"e", false, "f"}, {"f", false, "e"},
      {"e", true, "f"},  {"g", true, "g"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Name(GetNextDlgGroupItem(dialog_, W(c.from), c.previous)),
              c.expected)
        << "from " << c.from << (c.previous ? " back" : " on");
  }
}

// A window whose class calls the dialog procedure moves the focus on
// WM_NEXTDLGCTL, into and out of a control parent.
TEST_F(DialogNavigationTest, NextControlMessageOfADerivedDialogClass) {
  WNDCLASSW wc;
  wc.lpfnWndProc = &DefDlgProcW;
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.lpszClassName = u"DerivedDialog";
  ASSERT_TRUE(RegisterClassW(&wc));
  HWND dlg =
      CreateWindowExW(0, u"DerivedDialog", nullptr, WS_POPUP | WS_VISIBLE, 0, 0,
                      200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(dlg);
  SetActiveWindow(dlg);
  HWND one = Add("one", WS_TABSTOP, dlg);
  HWND box = Add("inner", 0, dlg, true, WS_EX_CONTROLPARENT);
  HWND two = Add("two", WS_TABSTOP, box);
  SetFocus(one);
  SendMessageW(dlg, WM_NEXTDLGCTL, 0, 0);
  EXPECT_EQ(Name(GetFocus()), Name(two));
  SendMessageW(dlg, WM_NEXTDLGCTL, 0, 0);
  EXPECT_EQ(Name(GetFocus()), Name(one));
  SendMessageW(dlg, WM_NEXTDLGCTL, 1, 0);
  EXPECT_EQ(Name(GetFocus()), Name(two));
}

// IsDialogMessage on a window that is no dialog: Tab moves the focus all
// the same, and the filter hooks see messages of other windows too.
TEST_F(DialogNavigationTest, DialogKeysOnAnOrdinaryWindow) {
  SetActiveWindow(dialog_);
  SetFocus(W("a"));
  MSG tab{};
  tab.hwnd = W("a");
  tab.message = WM_KEYDOWN;
  tab.wParam = VK_TAB;
  EXPECT_TRUE(IsDialogMessageW(dialog_, &tab));
  EXPECT_EQ(Name(GetFocus()), "e");

  static int filtered;
  filtered = 0;
  HHOOK hook = SetWindowsHookExW(
      WH_MSGFILTER,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        if (code == MSGF_DIALOGBOX) ++filtered;
        return CallNextHookEx(nullptr, code, wp, lp);
      },
      nullptr, GetCurrentThreadId());
  HWND other = CreateWindowExW(0, u"Plain", nullptr, WS_POPUP, 0, 0, 10, 10,
                               nullptr, nullptr, nullptr, nullptr);
  MSG elsewhere{};
  elsewhere.hwnd = other;
  elsewhere.message = WM_KEYDOWN;
  elsewhere.wParam = VK_TAB;
  EXPECT_FALSE(IsDialogMessageW(dialog_, &elsewhere));
  EXPECT_EQ(filtered, 1);
  UnhookWindowsHookEx(hook);
}

}  // namespace
}  // namespace qs
