// Files dropped from other programs belong to the Platform they were
// dropped on.
#include "common/UserTestSupport.h"
#include "platform/user/DropFiles.h"

namespace qs {
namespace {

HWND DropTarget() {
  WNDCLASSW wc;
  wc.lpfnWndProc = &DefWindowProcW;
  wc.lpszClassName = u"Drop";
  RegisterClassW(&wc);
  return CreateWindowExW(WS_EX_ACCEPTFILES, u"Drop", nullptr,
                         WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                         nullptr, nullptr, nullptr);
}

HDROP PostedDrop(const std::vector<std::string>& names) {
  EXPECT_TRUE(PostDropFiles(POINT{10, 10}, names));
  MSG msg;
  EXPECT_TRUE(
      PeekMessageW(&msg, nullptr, WM_DROPFILES, WM_DROPFILES, PM_REMOVE));
  return reinterpret_cast<HDROP>(msg.wParam);
}

// A drop never finished goes with its Platform: a later Platform neither
// reads it nor gives its value to a drop of its own.
TEST(DropFilesTest, DropsGoWithTheirPlatform) {
  HDROP old_drop;
  {
    Platform p(std::make_unique<Headless>());
    DropTarget();
    old_drop = PostedDrop({"/tmp/a.jar", "/tmp/b.jar"});
    EXPECT_EQ(DragQueryFileW(old_drop, 0xFFFFFFFF, nullptr, 0), 2u);
  }
  Platform next(std::make_unique<Headless>());
  EXPECT_EQ(DragQueryFileW(old_drop, 0xFFFFFFFF, nullptr, 0), 0u);
  POINT pt{};
  EXPECT_FALSE(DragQueryPoint(old_drop, &pt));
  DropTarget();
  HDROP drop = PostedDrop({"/tmp/c.jar"});
  EXPECT_NE(drop, old_drop);
  char name[16];
  EXPECT_EQ(DragQueryFileA(drop, 0, name, sizeof name), 10u);
  EXPECT_STREQ(name, "/tmp/c.jar");
  DragFinish(drop);
  EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 0u);
}

}  // namespace
}  // namespace qs
