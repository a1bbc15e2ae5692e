// What the system's classes and the class calls report.
#include "CtrlsTestSupport.h"

namespace qs {
namespace {

using ClassesTest = CtrlsTest;

TEST_F(ClassesTest, SystemClassesAndClassInfo) {
  // Every program sees the system's classes; their style says nothing of it.
  for (const char16_t* name : {u"Button", u"Edit", u"ListBox", u"ComboBox",
                               u"Static", u"ScrollBar", u"ComboLBox"}) {
    WNDCLASSW wc;
    ASSERT_TRUE(GetClassInfoW(nullptr, name, &wc));
    EXPECT_FALSE(wc.style & CS_GLOBALCLASS);
    EXPECT_TRUE(wc.style & CS_DBLCLKS);
  }
  // The record's size is not checked (and left as it was).
  WNDCLASSEXW ex{};
  ex.cbSize = 0;
  EXPECT_NE(GetClassInfoExW(nullptr, u"Button", &ex), 0);
  EXPECT_EQ(ex.cbSize, 0u);
  WNDCLASSEXA ex_a{};
  ex_a.cbSize = sizeof(ex_a) + 8;
  EXPECT_NE(GetClassInfoExA(nullptr, "Edit", &ex_a), 0);

  // The default procedure given as a class's procedure comes back as
  // itself, in the asker's kind.
  WNDCLASSW plain;
  plain.lpfnWndProc = &DefWindowProcW;
  plain.lpszClassName = u"DefaultW";
  ASSERT_TRUE(RegisterClassW(&plain));
  WNDCLASSA plain_a;
  plain_a.lpfnWndProc = &DefWindowProcA;
  plain_a.lpszClassName = "DefaultA";
  ASSERT_TRUE(RegisterClassA(&plain_a));
  for (const char* name : {"DefaultW", "DefaultA"}) {
    SCOPED_TRACE(name);
    WNDCLASSA a;
    ASSERT_TRUE(GetClassInfoA(nullptr, name, &a));
    EXPECT_EQ(a.lpfnWndProc, &DefWindowProcA);
    WNDCLASSW w;
    ASSERT_TRUE(
        GetClassInfoW(nullptr, name[7] == 'W' ? u"DefaultW" : u"DefaultA", &w));
    EXPECT_EQ(w.lpfnWndProc, &DefWindowProcW);
  }
}

}  // namespace
}  // namespace qs
