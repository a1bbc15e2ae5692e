// Where controls send their notifications: to the window they were created
// with as parent, also when they are no child of it (an owned window, which
// has no parent to GetParent).
#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/ctrls/Button.h"
#include "platform/ctrls/Edit.h"
#include "platform/ctrls/ListBox.h"
#include "CtrlsTestSupport.h"

namespace qs {
namespace {

// The parent's procedure writes the code of every control notification into codes_, and the test
// looks there for the one it expects.
class NotifyTest : public CtrlsTest {
 protected:
  NotifyTest() {
    RegisterClass(u"Parent", 0, [this](HWND h, UINT m, WPARAM wp, LPARAM lp) {
      // A menu or accelerator command has a zero lp, so the check keeps codes from controls.
      if (m == WM_COMMAND && lp) codes_.push_back(HIWORD(wp));
      return DefWindowProcW(h, m, wp, lp);
    });
    parent_ = CreateWindowExW(0, u"Parent", u"", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                              300, nullptr, nullptr, nullptr, nullptr);
  }

  std::vector<WORD> codes_;
  HWND parent_ = nullptr;
};

TEST_F(NotifyTest, OwnedControlsNotifyTheirCreationParent) {
  struct Case {
    const char16_t* cls;
    DWORD style;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    WORD code;
  } cases[] = {
      {u"Edit", 0, WM_CHAR, 'a', 1, EN_CHANGE},
      {u"Button", BS_PUSHBUTTON, BM_CLICK, 0, 0, BN_CLICKED},
      {u"ListBox", LBS_NOTIFY, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5),
       LBN_SELCHANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.cls));
    for (DWORD kind : {DWORD(WS_CHILD), DWORD(WS_POPUP), DWORD(0)}) {
      SCOPED_TRACE(kind);
      // With WS_CHILD the menu argument is the control's id, here 7; for the other two kinds it
      // would be a menu handle, so it stays null.
      HWND h = CreateWindowExW(0, c.cls, u"", kind | c.style, 0, 0, 100, 100,
                               parent_, kind == WS_CHILD ? HMENU(7) : nullptr,
                               nullptr, nullptr);
      ASSERT_TRUE(h);
      SendMessageW(h, LB_ADDSTRING, 0, LPARAM(u"item"));
      // Drops whatever creation and the added item caused, so a match comes from the messages
      // below.
      codes_.clear();
      SendMessageW(h, c.msg, c.wp, c.lp);
      SendMessageW(h, WM_LBUTTONUP, 0, c.lp);
      // Searched after both press and release, as the code may come with either and among others,
      // such as EN_UPDATE before EN_CHANGE.
      EXPECT_NE(std::find(codes_.begin(), codes_.end(), c.code), codes_.end());
      DestroyWindow(h);
    }
  }
}

}  // namespace
}  // namespace qs
