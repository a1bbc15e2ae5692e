// What the system's classes and the class calls report.
#include "CtrlsTestSupport.h"
#include "platform/core/CodePage.h"

namespace qs {
namespace {

using ClassesTest = CtrlsTest;

TEST_F(ClassesTest, SystemClassesAndClassInfo) {
  // Every program sees the system's classes; their style says nothing of it.
  struct Case {
    const char16_t* name;
    UINT style;
  };
  const Case cases[] = {
      {u"Button", CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW},
      {u"ComboBox", CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW},
      {u"Edit", CS_DBLCLKS | CS_PARENTDC},
      {u"ListBox", CS_DBLCLKS | CS_PARENTDC},
      {u"ScrollBar", CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW},
      {u"Static", CS_DBLCLKS | CS_PARENTDC},
      {u"ComboLBox", CS_DBLCLKS | CS_SAVEBITS},
  };
  for (const Case& c : cases) {
    WNDCLASSW wc;
    ASSERT_TRUE(GetClassInfoW(nullptr, c.name, &wc));
    EXPECT_EQ(wc.style, c.style) << Utf16ToUtf8(c.name);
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
