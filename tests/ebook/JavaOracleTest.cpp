// The JDK as the oracle of the book format: an index written by our codec is
// read back record by record with DataInputStream.readUTF (what the reader
// program on a phone does), and a rewritten manifest is parsed with
// java.util.jar.Manifest. A machine without the JDK fails these tests: the
// format cannot be trusted unchecked.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/BookOracle.h"
#include "ebook/BookType.h"
#include "platform/core/Files.h"

namespace qs {
namespace {

using namespace std::string_literals;

using test::Escape;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class JavaOracle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new std::optional<TTempFolder>(TTempFolder::Create("qs-java-"));
    ASSERT_TRUE(*folder_);
    const std::string dir = (*folder_)->Path();
    const std::string cmd =
        "javac -encoding UTF-8 -d '" + dir + "' '" + QS_SOURCE_DIR +
        "/tests/ebook/java/BookOracle.java' 2>'" + dir + "javac.err'";
    compiled_ = std::system(cmd.c_str()) == 0;
    if (!compiled_) compile_error_ = ReadFile(dir + "javac.err");
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  // Runs the oracle on `bytes` and returns its lines; fails the test when
  // the JDK is missing or the oracle throws.
  std::vector<std::string> Run(const char* mode, std::string_view bytes) {
    if (!compiled_) {
      ADD_FAILURE() << "javac is needed for the format tests (scripts/setup "
                       "installs the JDK): "
                    << compile_error_;
      return {};
    }
    const std::string dir = (*folder_)->Path();
    std::ofstream(dir + "input", std::ios::binary) << bytes;
    const std::string cmd = std::string("java -cp '") + dir + "' BookOracle " +
                            mode + " '" + dir + "input' >'" + dir + "out' 2>'" +
                            dir + "err'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadFile(dir + "err");
    std::vector<std::string> lines;
    std::istringstream out(ReadFile(dir + "out"));
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    return lines;
  }

  static std::optional<TTempFolder>* folder_;
  static bool compiled_;
  static std::string compile_error_;
};

std::optional<TTempFolder>* JavaOracle::folder_ = nullptr;
bool JavaOracle::compiled_ = false;
std::string JavaOracle::compile_error_;

TEST_F(JavaOracle, ReadUtfReadsEveryRecord) {
  TBookIndex book;
  book.title = u"Plain ASCII title";
  book.name = u"中文书名 é € 😀 nul:\0:end"s;
  book.author = u"作者：a, b, c";
  book.maker = std::u16string(21845, u'书');  // 65535 bytes, readUTF's limit
  book.contact = u"😀😀";
  book.chapters = {MakeChapterRecord(u"1", u"第一章, 开始", u"正文"),
                   MakeChapterRecord(u"2", u"é€😀", u"x")};
  const std::optional<std::string> bytes = EncodeIndex(book);
  ASSERT_TRUE(bytes);

  const std::vector<std::string> want = {
      "0",
      Escape(book.title),
      "2",
      Escape(FormatChapterRecord(book.chapters[0])),
      Escape(FormatChapterRecord(book.chapters[1])),
      "",
      Escape(book.name),
      Escape(book.author),
      Escape(book.maker),
      Escape(book.contact),
  };
  const std::vector<std::string> got = Run("index", *bytes);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(got[i] == want[i])
        << "record " << i + 1 << ": " << got[i].substr(0, 200);
}

TEST_F(JavaOracle, ManifestParsesAfterRewriting) {
  std::vector<std::string> lines = SplitLines(
      "Manifest-Version: 1.0\r\n"
      "MIDlet-1: Old name wrapped by the jar tool at seventy-two bytes, /ic\r\n"
      " on.png, com.example.Reader\r\n"
      "MIDlet-Description: first part \r\n"
      "  continued\r\n"
      "MIDlet-Name: old\r\n"
      "MIDlet-Jar-Size: 1\r\n"
      "MIDlet-Jar-URL: old.jar\r\n"
      "MIDlet-Vendor: V\r\n");
  const TMidletValues values{u"新书, part 2\r\nMIDlet-Vendor: forged😀", 4321,
                             "新书.jar"};
  // A long name: the lines it makes must be wrapped for the reader.
  std::vector<std::string> long_lines = {"MIDlet-Name: short"};
  UpdateMidletLines(long_lines, {std::u16string(300, u'书'), 1, "a.jar"},
                    TLinesKind::kManifest);
  EXPECT_EQ(Run("manifest", JoinLines(long_lines)),
            std::vector<std::string>{
                Escape(u"MIDlet-Name=" + std::u16string(300, u'书'))});
  UpdateMidletLines(lines, values, TLinesKind::kManifest);
  const std::vector<std::string> want = {
      Escape(u"MIDlet-1=新书， part 2  MIDlet-Vendor: forged?, /icon.png, "
             u"com.example.Reader"),
      "MIDlet-Description=first part  continued",
      "MIDlet-Jar-Size=4321",
      Escape(u"MIDlet-Jar-URL=新书.jar"),
      Escape(u"MIDlet-Name=新书, part 2  MIDlet-Vendor: forged?"),
      "MIDlet-Vendor=V",
      "Manifest-Version=1.0",
  };
  EXPECT_EQ(Run("manifest", JoinLines(lines)), want);
}

}  // namespace
}  // namespace qs
