// The qsarc driver's command-line interface, which scripts rely on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/TestUtil.h"
#include "common/ZipBuilder.h"
#include "platform/core/Crc32.h"

namespace qs {
namespace {

using test::Quote;
using test::Shell;

TEST(Qsarc, ListTestAndExtract) {
  test::TempDir dir;
  auto z =
      test::BuildZip({test::MakeEntry("a.txt", test::AsBytes("hello"), 0),
                      test::MakeEntry("d/b.txt", test::Bytes(1000, 'b'), 8)});
  test::WriteFile(dir / "x.zip", z.bytes);
  const std::string q = Quote(test::QsarcPath());
  const std::string zip = Quote(dir / "x.zip");
  int status = -1;
  char crc_b[16];
  snprintf(crc_b, sizeof crc_b, "%08x", Crc32Zip(0, test::Bytes(1000, 'b')));
  EXPECT_EQ(
      Shell(q + " l " + zip, &status),
      "0\t5\t5\t3610a686\ta.txt\n8\t" +
          std::to_string(test::RawDeflate(test::Bytes(1000, 'b')).size()) +
          "\t1000\t" + crc_b + "\td/b.txt\n");
  EXPECT_EQ(status, 0);
  const std::string t = Shell(q + " t " + zip, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(t.substr(0, t.find('\n')), "ok\t3610a686\t5\ta.txt");
  EXPECT_EQ(Shell(q + " x " + zip + " d/b.txt", &status),
            std::string(1000, 'b'));
  EXPECT_EQ(status, 0);
  Shell(q + " x " + zip + " b.txt 2>/dev/null", &status);  // exact names only
  EXPECT_EQ(status, 1);
  EXPECT_NE(Shell(q + " x " + zip + " A.TXT 2>&1", &status).find("25192"),
            std::string::npos);
  EXPECT_EQ(status, 1);

  // Without its central directory the archive is read from its local
  // headers, in their order, with the same lines; but it is damaged, and
  // both runs fail with the numbered message.
  test::Bytes no_directory = z.bytes;
  no_directory[z.central_offset] = 'X';
  test::WriteFile(dir / "seq.zip", no_directory);
  EXPECT_EQ(Shell(q + " l " + Quote(dir / "seq.zip") + " 2>/dev/null", &status),
            Shell(q + " l " + zip));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Shell(q + " t " + Quote(dir / "seq.zip") + " 2>/dev/null", &status),
            t);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Shell(q + " t " + Quote(dir / "seq.zip") + " 2>&1 >/dev/null"),
            "qsarc: 25259 Header not found. File may be corrupt\n");

  // A damaged entry: exit status 1 and its error id.
  test::Bytes bad = z.bytes;
  bad[z.local_offsets[0] + 30 + 5] ^= 1;
  test::WriteFile(dir / "bad.zip", bad);
  const std::string tb = Shell(q + " t " + Quote(dir / "bad.zip"), &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(tb.substr(0, 6), "25151\t");
  // Not an archive: exit status 2 and the numbered message.
  test::WriteFile(dir / "no.zip", std::string(100, 'n'));
  const std::string err =
      Shell(q + " t " + Quote(dir / "no.zip") + " 2>&1 >/dev/null", &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(err.find("25259"), std::string::npos);
  Shell(q + " l " + Quote(dir / "missing.zip") + " 2>/dev/null", &status);
  EXPECT_EQ(status, 2);
}

// Not a file: a pipe (or a link to one) is refused at once, never waited on.
// A large entry is tested through its CRC without being held: memory stays
// far below its size.
TEST(Qsarc, PipesAreRefusedAndLargeEntriesStreamed) {
  test::TempDir dir;
  const std::string q = Quote(test::QsarcPath());
  ASSERT_EQ(mkfifo((dir / "pipe.zip").c_str(), 0600), 0);
  ASSERT_EQ(symlink("pipe.zip", (dir / "link.zip").c_str()), 0);
  for (const char* name : {"pipe.zip", "link.zip"})
    for (const char* command : {" t ", " l "}) {
      int status = -1;
      const std::string err = Shell(
          "timeout 60 " + q + command + Quote(dir / name) + " 2>&1", &status);
      EXPECT_EQ(status, 2) << name << command;
      EXPECT_NE(err.find("25235"), std::string::npos) << err;
    }

  // Made by another process, so that this one stays small: a child's peak
  // memory counts from its parent's.
  int made = -1;
  const std::string crc = Shell(
      "python3 -c 'import sys, zipfile, zlib\n"
      "z = zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED)\n"
      "z.writestr(\"big\", bytes(192 << 20))\n"
      "print(\"%08x\" % zlib.crc32(bytes(192 << 20)), end=\"\")' " +
          Quote(dir / "big.zip"),
      &made);
  ASSERT_EQ(made, 0);
  // Run alone, so that its own peak memory can be read.
  const std::string out = dir / "out";
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, 1);
  const std::string qsarc = test::QsarcPath(), archive = dir / "big.zip";
  char* const argv[] = {const_cast<char*>(qsarc.c_str()),
                        const_cast<char*>("t"),
                        const_cast<char*>(archive.c_str()), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, qsarc.c_str(), &actions, nullptr, argv, environ),
            0);
  posix_spawn_file_actions_destroy(&actions);
  close(fd);
  int status = -1;
  rusage usage{};
  ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const test::Bytes t = test::ReadFile(out);
  EXPECT_EQ(std::string(t.begin(), t.end()),
            "ok\t" + crc + "\t201326592\tbig\n");
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  EXPECT_LT(usage.ru_maxrss, std::max(self.ru_maxrss, 96L << 10) + (64 << 10))
      << "KiB";
}

TEST(Qsarc, Password) {
  test::TempDir dir;
  test::WriteFile(dir / "s.txt", std::string("secret text"));
  Shell("cd " + Quote(dir.Path()) + " && zip -q -P pw e.zip s.txt");
  const std::string q = Quote(test::QsarcPath());
  int status = -1;
  const std::string no =
      Shell(q + " t " + Quote(dir / "e.zip") + " 2>/dev/null", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(no.substr(0, 6), "26517\t");
  EXPECT_EQ(Shell(q + " x " + Quote(dir / "e.zip") + " s.txt -P pw", &status),
            "secret text");
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace qs
