// The skin's INI reader: lines, sections, keys and values.
#include <gtest/gtest.h>

#include "platform/framework/Exceptions.h"
#include "platform/framework/Streams.h"
#include "platform/framework/Strings.h"
#include "skin/SkinDescription.h"
#include "skin/SkinIni.h"

namespace qs {
namespace {

TEST(SkinIniTest, ParseTable) {
  TQuickIni ini;
  ini.LoadFromText(
      "[Colours]\r\n"
      "Scrollbar = 10 20 30\r\n"
      "; a comment does not end the section\r\n"
      "  ButtonFace=1,2\r"
      "\n\n"
      "[colours]\n"  // same name again: the first header wins
      "ButtonFace=9,9,9\n"
      "[Keys]\r"
      "Twice=first\r"
      "TWICE=second\r"
      "Empty=\r"
      "Empty=later\r"
      "NoEquals\r"
      "Hex1=0x10\r"
      "Hex2=$10\r"
      "Hex3=0X1f\r"
      "Neg=-42\r"
      "Letters=abc\r"
      "Huge=99999999999\r"
      "AllBits=$FFFFFFFF\r"
      "Spaces =  padded value  \r"
      "[Next]\r"
      "Key=value");
  struct Case {
    const char* section;
    const char* key;
    const char* want;
  } strings[] = {
      {"Colours", "Scrollbar", "10 20 30"},
      {"COLOURS", "buttonface", "1,2"},
      {"Keys", "twice", "first"},
      {"Keys", "Empty", "dflt"},  // the first occurrence is empty
      {"Keys", "NoEquals", "dflt"},
      {"Keys", "Spaces", "padded value"},
      {"Keys", "Key", "dflt"},  // belongs to [Next]
      {"Next", "key", "value"},
      {"Missing", "Key", "dflt"},
  };
  for (const Case& c : strings) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.want);
  }
  struct IntCase {
    const char* key;
    int32_t want;
  } ints[] = {{"Hex1", 16},    {"Hex2", 16},   {"Hex3", 31},
              {"Neg", -42},    {"Letters", 7}, {"Huge", 7},
              {"AllBits", -1}, {"Missing", 7}, {"Empty", 7}};
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.ReadInteger("Keys", c.key, 7), c.want);
  }
  TStringList sections;
  ini.ReadSections(&sections);
  ASSERT_EQ(sections.Count(), 4);
  EXPECT_EQ(sections.Strings(1), "colours");
  EXPECT_EQ(sections.Strings(3), "Next");
  EXPECT_THROW(ini.ReadSections(nullptr), EAssertionFailed);

  // Colour text: the first three runs of digits; a missing one is 0; each
  // channel keeps its low 8 bits, even from a run too long for 32 bits.
  struct ColourCase {
    const char* text;
    TColor want;
  } colours[] = {
      {"10 20 30", 0x1E140A},
      {"1,2", 0x000201},
      {"r=255;g=0;b=128;x=7", 0x8000FF},
      {"300,0,0", 300 & 0xFF},
      {"99999999999999999999,1,1", 0x0101FF},
      {"no digits", 0},
      {"", clBtnFace},
  };
  for (const ColourCase& c : colours) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ColourFromText(c.text, clBtnFace), c.want);
  }
}

TEST(SkinIniTest, ReadsFromTheStreamsPosition) {
  TMemoryStream s;
  s.WriteBuffer("junk[A]\nk=v\n", 12);
  s.SetPosition(4);
  TQuickIni ini;
  ini.LoadFromStream(s);
  EXPECT_EQ(ini.ReadString("A", "k", ""), "v");
  ini.LoadFromText("");
  EXPECT_EQ(ini.ReadString("A", "k", "gone"), "gone");
}

// Every key of every section read once: with the sections indexed, 50,000
// sections cost a walk of the text, not 50,000 walks of the section list.
TEST(SkinIniTest, FiftyThousandSections) {
  std::string text;
  for (int i = 0; i < 50000; ++i)
    text += "[BUTTON." + std::to_string(i) + "]\nAction=" + std::to_string(i) +
            "\nXcoord=3\n";
  TQuickIni ini;
  ini.LoadFromText(text);
  ASSERT_EQ(ini.SectionNames().size(), 50000u);
  int64_t sum = 0;
  for (const std::string& name : ini.SectionNames())
    sum +=
        ini.ReadInteger(name, "Action", 0) + ini.ReadInteger(name, "Xcoord", 0);
  EXPECT_EQ(sum, int64_t(50000) * 49999 / 2 + 3 * 50000);
}

}  // namespace
}  // namespace qs
