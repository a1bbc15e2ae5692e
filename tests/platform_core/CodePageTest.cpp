#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include "platform/core/Crc32.h"

namespace qs {
namespace {

TEST(CodePage, Cp936RoundTripsChineseAndEuro) {
  const std::u16string text = u"中文 abc €";
  const std::string bytes = Utf16ToCp936(text);
  EXPECT_EQ(bytes, std::string("\xD6\xD0\xCE\xC4 abc \x80"));
  EXPECT_EQ(Cp936ToUtf16(bytes), text);
  EXPECT_EQ(Cp936Length(text), bytes.size());
}

TEST(CodePage, Cp936BadInput) {
  EXPECT_EQ(Utf16ToCp936(u"한😀"), "???");  // a surrogate pair is two units
  EXPECT_EQ(Utf16ToCp936(u"é"), "\xA8\xA6");
  EXPECT_EQ(Cp936ToUtf16("\xFF"), u"\uFFFD");
  EXPECT_EQ(Cp936ToUtf16("a\xD6"), u"a\uFFFD");
  EXPECT_EQ(Cp936ToUtf16("\xD6\x7F"), u"\uFFFD\x7F");
}

TEST(CodePage, Utf8InvalidConsumesOnlyLeadByte) {
  EXPECT_EQ(Utf8ToUtf16("\xE4,b"), u"\uFFFD,b");
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"😀");
  EXPECT_EQ(Utf16ToUtf8(u"😀é"), "\xF0\x9F\x98\x80\xC3\xA9");
}

TEST(Crc32, MatchesKnownCheckValue) {
  const std::string s = "123456789";
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(s.data()),
                                 s.size());
  EXPECT_EQ(Crc32Zip(0, bytes), 0xCBF43926u);
  EXPECT_EQ(Crc32Zip(Crc32Zip(0, bytes.first(4)), bytes.subspan(4)),
            0xCBF43926u);
}

}  // namespace
}  // namespace qs
