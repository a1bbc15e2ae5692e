// The command-line parser, and the start-up road from argv to the book the
// window opens with.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "app/CmdLineParser.h"
#include "app/StartUp.h"
#include "platform/core/Files.h"

namespace qs {
namespace {

// The parse of `line` against the program's one option: "EditJar=value" for
// it when specified, "=word" per unnamed parameter; or "!" and the message.
std::string Parsed(std::string_view line) {
  TFileParameter edit_jar("EditJar", "JarBook filename");
  const TParameter* declared[] = {&edit_jar};
  try {
    auto result = ParseCommandLine(line, declared);
    std::string out;
    for (int i = 0; i < result->Count(); ++i) {
      TParameter& p = (*result)[i];
      if (!p.Name().empty() && !p.Specified()) continue;
      out += (out.empty() ? "" : " ") + p.Name() + "=" + p.Value();
    }
    return out;
  } catch (const ECommandLineParser& e) {
    return "!" + e.Message();
  }
}

TEST(CmdLineParserTest, ParsesOptionsWordsAndQuotes) {
  struct Case {
    const char* line;
    const char* want;
  } cases[] = {
      {"", ""},
      {"\"/usr/bin/q\"", "=/usr/bin/q"},
      {"q /EditJar:a.jar", "=q EditJar=a.jar"},
      {"q --EditJar=\"my book.JAR\"", "=q EditJar=my book.JAR"},
      {"q -EditJar", "!\"E\" is not a valid parameter name"},
      {"q --EditJar='it''s' word", "=q EditJar=it's =word"},
      {"q --EditJar=\"say \"\"hi\"\"\"", "=q EditJar=say \"hi\""},
      {"q - -- x", "=q =- =-- =x"},
      {"q --EditJar=\"open", "!Unexpected end of line in double-quoted string"},
      {"q --EditJar='open", "!Unexpected end of line in single-quoted string"},
      {"q --EditJar=", "!Unspecified value for option \"EditJar\""},
      {"q /EditJar: x", "!Unspecified value for option \"EditJar\""},
      {"q --editjar=a", "!\"editjar\" is not a valid parameter name"},
      {"q --Other=a", "!\"Other\" is not a valid parameter name"},
      {"q /home/u/a.jar", "!\"home/u/a.jar\" is not a valid parameter name"},
      {"q --EditJar=a --EditJar=b", "!Duplicate parameter name: EditJar"},
      // Help names run the (empty) help and are no error.
      {"q /? -h --HELP", "=q"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.line), c.want) << c.line;
}

TEST(CmdLineParserTest, FileChecksAndBooleans) {
  auto dir = TTempFolder::Create("qs-param-");
  ASSERT_TRUE(dir);
  const std::string there = dir->Path() + "there";
  std::ofstream(there) << "x";
  TFileParameter must("In", "", false, "", TFileParameter::kMustExist);
  EXPECT_THROW(must.SetValue(dir->Path() + "none"), ECommandLineParser);
  EXPECT_NO_THROW(must.SetValue(there));
  TFileParameter fresh("Out", "", false, "", TFileParameter::kMustNotExist);
  EXPECT_THROW(fresh.SetValue(there), ECommandLineParser);
  TFileParameter gone("Tmp", "", false, "", TFileParameter::kDeleted);
  gone.SetValue(there);
  EXPECT_NE(access(there.c_str(), F_OK), 0);

  TStringParameter flag("Flag", "");
  for (const char* yes :
       {"True", "t", "+", "YES", "on", "Enabled", "1", "-1", ""}) {
    flag.SetValue(yes);
    EXPECT_TRUE(flag.AsBoolean()) << yes;
  }
  for (const char* no : {"false", "F", "-", "no", "OFF", "disable", "0"}) {
    flag.SetValue(no);
    EXPECT_FALSE(flag.AsBoolean()) << no;
  }
  flag.SetValue("maybe");
  EXPECT_THROW(flag.AsBoolean(), ECommandLineParser);

  // A required parameter that is absent.
  TStringParameter need("Need", "", true);
  const TParameter* declared[] = {&need};
  EXPECT_THROW(ParseCommandLine("q", declared), ECommandLineParser);
  TStringParameter blank(" ", "");
  const TParameter* blanks[] = {&blank};
  EXPECT_THROW(ParseCommandLine("q", blanks), ECommandLineParser);
}

TEST(StartUpTest, FromArgvToTheStartupBook) {
  auto dir = TTempFolder::Create("qs-start-");
  ASSERT_TRUE(dir);
  const std::string d = dir->Path();  // with its trailing "/"
  for (const char* name : {"book.jar", "UPPER.JAR", "my \"best\" book.jar",
                           "notes.txt.jar", "plain.jar"}) {
    std::ofstream(d + name) << "x";
  }
  std::ofstream(d + "notes.txt") << "x";
  mkdir((d + "folder.jar").c_str(), 0755);
  const std::string cwd = d + "sub/..";  // "." and ".." steps are dropped
  struct Case {
    std::vector<std::string> args;  // after the program path
    std::string book;               // "" for none
    bool complains;                 // something on standard error
  } cases[] = {
      {{}, "", false},
      {{"--EditJar=" + d + "book"}, d + "book.jar", false},
      {{"/EditJar:" + d + "book.jar"}, d + "book.jar", false},
      {{"--EditJar=UPPER.JAR"}, d + "UPPER.JAR", false},     // relative
      {{"--EditJar=./sub/../book"}, d + "book.jar", false},  // normalised
      {{"--EditJar=my \"best\" book.jar"}, d + "my \"best\" book.jar", false},
      {{"--EditJar=notes.txt"}, d + "notes.txt.jar", false},
      {{"--EditJar=missing"}, "", false},
      {{"--EditJar=folder.jar"}, "", false},
      // A bare path, as file managers pass it, absolute or not.
      {{d + "plain.jar"}, d + "plain.jar", false},
      {{"word", "plain.jar"}, d + "plain.jar", false},
      {{"--EditJar=book.jar", "plain.jar"}, d + "book.jar", false},
      // Rejected: reported, and started as if no book was given.
      {{"--Unknown=1"}, "", true},
      {{"/EditJar:", d + "book.jar"}, "", true},
      // Quotes inside argv items are the user's own, never syntax.
      {{"--EditJar=\"open"}, "", false},
      {{"--EditJar="}, "", true},
      {{"--EditJar=a", "--EditJar=b"}, "", true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {"/opt/quillstack/quillstack"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(CommandLineFromArgv(argv, cwd));
    std::FILE* errors = std::tmpfile();
    EXPECT_EQ(StartupBookPath(argv, cwd, errors), c.book);
    EXPECT_EQ(std::ftell(errors) > 0, c.complains);
    std::fclose(errors);
  }
  // A stray ".jar" in the starting folder is never opened for an absent
  // option.
  std::ofstream(d + ".jar") << "x";
  std::vector<std::string> bare = {"/opt/quillstack/quillstack"};
  EXPECT_EQ(StartupBookPath(bare, d, nullptr), "");
}

}  // namespace
}  // namespace qs
