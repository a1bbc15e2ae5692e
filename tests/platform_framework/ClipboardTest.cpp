/*
 * Checks that the Clipboard() object and the plain clipboard calls work on the same contents, and
 * that the object's opening nests and fails cleanly when a window holds the clipboard. Each test
 * builds its own Platform over a headless backend, so text left by one test does not reach the
 * next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/backend/Headless.h"
#include "platform/core/GlobalMem.h"
#include "platform/framework/Clipboard.h"
#include "platform/user/Clipboard.h"
#include "platform/user/Platform.h"

namespace qs {
namespace {

class ClipboardObjectTest : public ::testing::Test {
 protected:
  std::unique_ptr<Platform> platform_ =
      std::make_unique<Platform>(std::make_unique<Headless>());
};

TEST_F(ClipboardObjectTest, TextRoundTripsAndIsOfferedInBothTextFormats) {
  EXPECT_FALSE(Clipboard().HasFormat(CF_TEXT));
  EXPECT_EQ(Clipboard().AsText(), "");

  Clipboard().SetAsText("第一章 Émile\r\nline 2");
  EXPECT_TRUE(Clipboard().HasFormat(CF_TEXT));
  EXPECT_TRUE(Clipboard().HasFormat(CF_UNICODETEXT));
  EXPECT_EQ(Clipboard().AsText(), "第一章 Émile\r\nline 2");

  // Text set by others through the plain calls reads back the same way.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  const std::u16string wide = u"中文";
  // The block holds the terminating null too: two characters plus one, at 2 bytes each, make 6
  // bytes. It has to be moveable for SetClipboardData, which takes ownership on success, so the
  // test does not free it.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * 2);
  std::memcpy(GlobalLock(block), wide.c_str(), (wide.size() + 1) * 2);
  GlobalUnlock(block);
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
  EXPECT_EQ(Clipboard().AsText(), "中文");

  Clipboard().Clear();
  EXPECT_FALSE(Clipboard().HasFormat(CF_TEXT));
}

TEST_F(ClipboardObjectTest, NestedOpeningEmptiesOnceAndAnOpenClipboardRefuses) {
  Clipboard().Open();
  // SetAsText works inside the outer Open, and the text has to survive the closing Close.
  Clipboard().SetAsText("a");
  Clipboard().Close();
  EXPECT_EQ(Clipboard().AsText(), "a");

  // Held open by a window: the object cannot open it and says so.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"Holder";
  ASSERT_TRUE(RegisterClassW(&wc));
  HWND holder = CreateWindowExW(0, u"Holder", u"", WS_POPUP, 0, 0, 1, 1,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(holder);
  ASSERT_TRUE(OpenClipboard(holder));
  EXPECT_THROW(Clipboard().SetAsText("b"), EClipboardException);
  CloseClipboard();
  // The refused call must fail before emptying anything, so the old text is still there.
  EXPECT_EQ(Clipboard().AsText(), "a");
  DestroyWindow(holder);
}

}  // namespace
}  // namespace qs
