// Code pages, the personality's locale and collation.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/Locale.h"

namespace qs {
namespace {

TEST(Locale, ConvertsThroughTheAnsiAndOemCodePages) {
  EXPECT_EQ(GetACP(), CP_UTF8);
  EXPECT_EQ(GetOEMCP(), 936u);
  char16_t w[16];
  // CP_ACP is UTF-8; -1 converts the terminating zero too.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "Émile 中", -1, w, 16), 8);
  EXPECT_EQ(std::u16string(w), u"Émile 中");
  EXPECT_EQ(MultiByteToWideChar(936, 0, "\xD6\xD0", 2, w, 16), 1);
  EXPECT_EQ(w[0], u'中');
  // Size 0 asks for the length; a short buffer fails.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 0), 3);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, w, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Bad bytes become U+FFFD, or fail when asked to.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xFF", 2, w, 16), 2);
  EXPECT_EQ(w[1], kReplacementChar);
  EXPECT_EQ(
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, w, 16), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", 1, w, 16), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  char a[16];
  BOOL used = TRUE;
  // A character code page 936 cannot hold becomes the default character,
  // never an error.
  EXPECT_EQ(WideCharToMultiByte(936, 0, u"中한", 2, a, 16, nullptr, &used), 3);
  EXPECT_EQ(std::string(a, 3), "\xD6\xD0?");
  EXPECT_TRUE(used);
  EXPECT_EQ(WideCharToMultiByte(CP_OEMCP, 0, u"한x", -1, a, 16, "#", &used), 3);
  EXPECT_EQ(std::string(a), "#x");
  EXPECT_EQ(WideCharToMultiByte(936, 0, u"中", 1, a, 16, nullptr, &used), 2);
  EXPECT_FALSE(used);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"한", 1, a, 16, nullptr, nullptr),
            3);
  EXPECT_EQ(std::string(a, 3), "한");
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"x", 1, a, 16, "?", nullptr), 0);
}

TEST(Locale, ThePersonalitysLocaleAndKeyboard) {
  EXPECT_EQ(uintptr_t(GetKeyboardLayout(0)) & 0xFFFF, 0x0804u);
  char16_t buf[16];
  struct Case {
    LCTYPE type;
    std::u16string value;
  } cases[] = {{LOCALE_IDEFAULTANSICODEPAGE, u"936"},
               {LOCALE_SLIST, u","},
               {LOCALE_STHOUSAND, u","},
               {LOCALE_SDECIMAL, u"."},
               {LOCALE_SSHORTDATE, u"yyyy-M-d"}};
  for (const Case& c : cases) {
    int n = GetLocaleInfoW(GetUserDefaultLCID(), c.type, buf, 16);
    EXPECT_EQ(n, int(c.value.size() + 1)) << c.type;
    EXPECT_EQ(std::u16string(buf), c.value);
  }
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE,
                           nullptr, 0),
            4);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, buf, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x7777, buf, 16), 0);
}

TEST(Locale, UpperCasingTouchesOnlyAsciiLetters) {
  char s[] = "abz{ä中Q";
  EXPECT_EQ(CharUpperBuffA(s, sizeof s - 1), sizeof s - 1);
  EXPECT_EQ(std::string(s), "ABZ{ä中Q");
  CharLowerBuffA(s, 2);
  EXPECT_EQ(std::string(s), "abZ{ä中Q");
}

TEST(Locale, CollationFollowsCodePage936Bytes) {
  // 啊 (B0A1) < 波 (B2A8) < 中 (D6D0): pinyin order of common characters.
  std::vector<std::string> names = {"中.jar", "b.jar",  "波.jar", "A.jar",
                                    "한.jar", "啊.jar", "😀.jar",  "a"};
  std::sort(names.begin(), names.end(), [](const auto& x, const auto& y) {
    return CompareStringA(0, NORM_IGNORECASE, x.c_str(), -1, y.c_str(), -1) ==
           CSTR_LESS_THAN;
  });
  // Characters without a code page 936 form come last, by code point.
  EXPECT_EQ(names,
            (std::vector<std::string>{"a", "A.jar", "b.jar", "啊.jar", "波.jar",
                                      "中.jar", "한.jar", "😀.jar"}));
  EXPECT_EQ(CompareStringA(0, NORM_IGNORECASE, "BOOK.JAR", -1, "book.jar", -1),
            CSTR_EQUAL);
  EXPECT_EQ(CompareStringA(0, 0, "BOOK.JAR", -1, "book.jar", -1),
            CSTR_LESS_THAN);
  EXPECT_EQ(CompareStringA(0, NORM_IGNORECASE, ".jar", 4, ".JARX", 4),
            CSTR_EQUAL);
  EXPECT_EQ(CompareStringA(0, 0, "ab", -1, "a", -1), CSTR_GREATER_THAN);
  // Bytes compare unsigned: a Chinese character after every ASCII one.
  EXPECT_GT(CompareCp936("中", "~", false), 0);
  EXPECT_EQ(Cp936SortKey("a中", true), "A\xD6\xD0");
}

}  // namespace
}  // namespace qs
