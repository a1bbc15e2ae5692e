// The window-system fixture with the standard controls registered, and a
// pump for modeless dialogs.
#pragma once

#include "platform/ctrls/Controls.h"
#include "platform/user/Dialog.h"
#include "common/UserTestSupport.h"

namespace qs {

class CtrlsTest : public UserTest {
 protected:
  CtrlsTest() { InitCommonControls(); }

  // Dispatches everything due, passing each message through the modeless
  // dialog's keyboard handling first.
  void PumpDialog(HWND dialog) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (!IsDialogMessageW(dialog, &m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
    }
  }

  // A key pressed and released (with Shift or Alt held when asked).
  void Key(int vk, int modifier = 0) {
    if (modifier) hl().KeyDown(modifier);
    hl().KeyDown(vk);
    hl().KeyUp(vk);
    if (modifier) hl().KeyUp(modifier);
  }
};

}  // namespace qs
