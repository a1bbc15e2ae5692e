/*
 * Checks the life of a window made by AllocateHWnd: it is hidden and without a parent, its
 * callback gets both sent and posted messages, and DeallocateHWnd ends it without calling back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/backend/Headless.h"
#include "platform/framework/UtilityWindow.h"
#include "platform/user/Platform.h"
#include "platform/user/WinUser.h"

namespace qs {
namespace {

TEST(UtilityWindow, HiddenTopLevelWindowServesItsMethod) {
  Platform platform(std::make_unique<Headless>());
  std::vector<UINT> seen;
  HWND window = AllocateHWnd([&](TMessage& m) {
    seen.push_back(m.Msg);
    if (m.Msg == WM_USER + 1)
      m.Result = LRESULT(m.WParam * 2);
    else
      m.Result = DefWindowProcW(nullptr, m.Msg, m.WParam, m.LParam);
  });
  ASSERT_TRUE(IsWindow(window));
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(GetParent(window), nullptr);
  // SendMessageW returns what the callback left in Result, 21 * 2 = 42. The message posted next
  // reaches the callback only through the loop below.
  EXPECT_EQ(SendMessageW(window, WM_USER + 1, 21, 0), 42);
  PostMessageW(window, WM_USER + 2, 0, 0);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_NE(std::find(seen.begin(), seen.end(), WM_USER + 2), seen.end());
  size_t before = seen.size();
  DeallocateHWnd(window);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(seen.size(), before);  // destruction reaches no method
}

}  // namespace
}  // namespace qs
