// The qsarc driver's command-line interface, which scripts rely on.
#include <gtest/gtest.h>

#include "TestUtil.h"
#include "ZipBuilder.h"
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
