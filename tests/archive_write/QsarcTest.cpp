// The qsarc driver's writing commands: a (add or replace, -0 stored) and d
// (delete exact names), their exit codes and what they leave on failure.
#include <gtest/gtest.h>

#include <filesystem>

#include "WriteTestUtil.h"

namespace qs {
namespace {

using test::ArchiveCheck;
using test::CheckWithPython;
using test::Quote;
using test::ReadFile;
using test::Shell;
using test::TempDir;
using test::WriteFile;

int RunQsarc(const std::string& dir, const std::string& args) {
  int s = 0;
  Shell("cd " + Quote(dir) + " && " + Quote(test::Qsarc()) + " " + args +
            " >/dev/null 2>&1",
        &s);
  return s;
}

TEST(Qsarc, AddCreatesAndReplacesUnderRelativePaths) {
  TempDir tmp;
  WriteFile(tmp / "a.txt", std::string(5000, 'a'));
  WriteFile(tmp / "sub/b.txt", std::string(5000, 'b'));
  WriteFile(tmp / "sub/deeper/c.txt", "c");
  ASSERT_EQ(RunQsarc(tmp.Path(), "a out.zip a.txt sub"), 0);
  ArchiveCheck c = test::ExpectToolsAccept(tmp / "out.zip");
  EXPECT_EQ(c.entries.size(), 3u);
  EXPECT_EQ(c.by_name["a.txt"].method, 8);
  EXPECT_EQ(c.by_name["sub/b.txt"].method, 8);
  EXPECT_TRUE(c.by_name.count("sub/deeper/c.txt"));

  // Replacing one entry, stored, keeps the others as they were.
  WriteFile(tmp / "a.txt", std::string(6000, 'A'));
  ASSERT_EQ(RunQsarc(tmp.Path(), "a out.zip -0 a.txt"), 0);
  ArchiveCheck after = CheckWithPython(tmp / "out.zip");
  EXPECT_TRUE(after.ok);
  EXPECT_EQ(after.entries.size(), 3u);
  EXPECT_EQ(after.by_name["a.txt"].method, 0);
  EXPECT_EQ(after.by_name["a.txt"].size, 6000u);
  // A folder holding the archive never adds the archive to itself.
  ASSERT_EQ(RunQsarc(tmp.Path(), "a out.zip ."), 0);
  EXPECT_EQ(CheckWithPython(tmp / "out.zip").by_name.count("out.zip"), 0u);
  EXPECT_EQ(after.by_name["sub/b.txt"].span_hash,
            c.by_name["sub/b.txt"].span_hash);
}

TEST(Qsarc, FailuresExitNonZeroAndChangeNothing) {
  TempDir tmp;
  WriteFile(tmp / "a.txt", "a");
  ASSERT_EQ(RunQsarc(tmp.Path(), "a out.zip a.txt"), 0);
  const std::string before = ReadFile(tmp / "out.zip");
  EXPECT_NE(RunQsarc(tmp.Path(), "a out.zip a.txt missing.txt"), 0);
  EXPECT_EQ(ReadFile(tmp / "out.zip"), before);
  EXPECT_NE(RunQsarc(tmp.Path(), "a new.zip missing.txt"), 0);
  EXPECT_FALSE(std::filesystem::exists(tmp / "new.zip"));
  // Deleting from an archive that does not exist makes none.
  EXPECT_NE(RunQsarc(tmp.Path(), "d new.zip a.txt"), 0);
  EXPECT_FALSE(std::filesystem::exists(tmp / "new.zip"));
  WriteFile(tmp / "text.jar", "not an archive");
  EXPECT_NE(RunQsarc(tmp.Path(), "d text.jar a.txt"), 0);
  EXPECT_NE(RunQsarc(tmp.Path(), "a text.jar a.txt"), 0);
  EXPECT_EQ(ReadFile(tmp / "text.jar"), "not an archive");
  EXPECT_EQ(RunQsarc(tmp.Path(), "a"), 2);
  EXPECT_TRUE(test::TempLeftovers(tmp.Path()).empty());
}

TEST(Qsarc, DeleteRemovesExactlyTheNamedEntries) {
  TempDir tmp;
  for (const char* n : {"0", "res/0", "1", "META-INF/MANIFEST.MF"})
    WriteFile(tmp / (std::string("in/") + n), n);
  int s = 0;
  Shell("cd " + Quote(tmp / "in") + " && zip -qr ../b.jar 0 1 res META-INF",
        &s);
  ASSERT_EQ(s, 0);
  ArchiveCheck before = CheckWithPython(tmp / "b.jar");
  ASSERT_EQ(RunQsarc(tmp.Path(), "d b.jar 0 META-INF/MANIFEST.MF"), 0);
  ArchiveCheck after = test::ExpectToolsAccept(tmp / "b.jar");
  EXPECT_EQ(after.by_name.count("0"), 0u);
  EXPECT_EQ(after.by_name.count("META-INF/MANIFEST.MF"), 0u);
  EXPECT_EQ(after.by_name["res/0"].span_hash,
            before.by_name["res/0"].span_hash);
  EXPECT_EQ(after.by_name["1"].span_hash, before.by_name["1"].span_hash);

  // Every argument of a and d is a name, even one that looks like an option.
  WriteFile(tmp / "-P", "p");
  ASSERT_EQ(RunQsarc(tmp.Path(), "a b.jar -P"), 0);
  EXPECT_EQ(CheckWithPython(tmp / "b.jar").by_name.count("-P"), 1u);
  ASSERT_EQ(RunQsarc(tmp.Path(), "d b.jar -P"), 0);
  EXPECT_EQ(CheckWithPython(tmp / "b.jar").by_name.count("-P"), 0u);
}

TEST(Qsarc, NamesBeyondAsciiAreListedAsWrittenByEveryReader) {
  TempDir tmp;
  const std::string names[] = {"a b/日本語.txt", "Émile.txt", "中文.txt"};
  for (const std::string& n : names) WriteFile(tmp / n, n);
  ASSERT_EQ(RunQsarc(tmp.Path(), "a out.zip 中文.txt Émile.txt 'a b'"), 0);
  const std::string archive = Quote(tmp / "out.zip");
  const std::string want = names[0] + "\n" + names[1] + "\n" + names[2] + "\n";
  // Each reader's listing ("@" stands for the archive), sorted.
  const std::string listers[] = {
      "jar tf @",
      "python3 -c 'import sys, zipfile\n"
      "for n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)' @",
      "unzip -Z1 @",
      "7zz l -slt -ba @ | sed -n 's/^Path = //p'",
      "bsdtar -tf @",
  };
  for (std::string lister : listers) {
    lister.replace(lister.find('@'), 1, archive);
    EXPECT_EQ(Shell("export LC_ALL=C.UTF-8; " + lister + " 2>&1 | sort"), want)
        << lister;
  }
  // And our own reader, which extracts them by those names.
  for (const std::string& n : names)
    EXPECT_EQ(Shell(Quote(test::Qsarc()) + " x " + archive + " " + Quote(n)),
              n);
}

}  // namespace
}  // namespace qs
