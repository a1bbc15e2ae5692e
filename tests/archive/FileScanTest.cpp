// The file scanner: masks per FileSpec line, recursion, hidden folders and
// attribute filters.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "common/TestUtil.h"
#include "archive/FileScan.h"

namespace qs {
namespace {

// Builds a small folder tree, scans it under different settings and compares the paths found, then
// checks the result list's own ordering by size. Root, masks and attribute filters are set before
// Execute, which fills Files. The helper cuts the root off each path and sorts the names, so the
// expectations do not depend on the order in which the file system lists them.
std::vector<std::string> Found(TztvFileScan& scan, const std::string& root) {
  std::vector<std::string> names;
  for (int i = 0; i < scan.Files().Count(); ++i)
    names.push_back(
        (scan.Files()[i].dir + scan.Files()[i].name).substr(root.size()));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileScan, MasksRecursionHiddenAndAttributes) {
  test::TempDir dir;
  // The slash belongs to the prefix that Found cuts off; without it each name would start with
  // one.
  const std::string root = dir.Path() + "/";
  test::WriteFile(dir / "a.txt", std::string("1"));
  test::WriteFile(dir / "B.TXT", std::string("22"));
  test::WriteFile(dir / "noext", std::string("333"));
  test::WriteFile(dir / ".hidden.txt", std::string("4444"));
  test::WriteFile(dir / "sub/c.txt", std::string("55555"));
  test::WriteFile(dir / ".hid/d.txt", std::string("666666"));
  test::WriteFile(dir / "ro.txt", std::string("7"));
  chmod((dir / "ro.txt").c_str(), 0444);

  TztvFileScan scan;
  scan.SetRootDir(dir.Path());
  scan.FileSpec = {"*.txt"};
  scan.Execute();
  // Case is ignored; hidden folders are skipped, hidden files need fsHidden.
  EXPECT_EQ(Found(scan, root), (std::vector<std::string>{
                                   "B.TXT", "a.txt", "ro.txt", "sub/c.txt"}));
  EXPECT_EQ(scan.FilesCount(), 4);
  // The sizes of a.txt, B.TXT, ro.txt and sub/c.txt, 9 bytes in all.
  EXPECT_EQ(scan.FilesSize(), 1 + 2 + 1 + 5);

  TztvFileScan all;
  all.SetRootDir(dir.Path());
  all.FileSpec = {"*.*"};  // the same as "*": also names without "."
  all.IncludeHiddenDirs = true;
  // Both settings are needed: IncludeHiddenDirs lets the walk enter .hid, while fsHidden admits
  // .hidden.txt itself.
  all.Attributes = kDefaultScanAttributes | AttrBit(fsHidden);
  all.Execute();
  EXPECT_EQ(Found(all, root), (std::vector<std::string>{
                                  ".hid/d.txt", ".hidden.txt", "B.TXT", "a.txt",
                                  "noext", "ro.txt", "sub/c.txt"}));

  TztvFileScan flat;
  flat.SetRootDir(dir.Path());
  flat.FileSpec = {"*.txt"};
  flat.RecurseDirs = false;
  flat.AttributesEx = AttrBit(fsReadOnly);  // read-only files are rejected
  flat.Execute();
  EXPECT_EQ(Found(flat, root), (std::vector<std::string>{"B.TXT", "a.txt"}));

  // A cancel from the owner's flag stops the walk.
  bool cancel = true;
  TztvFileScan stopped;
  stopped.SetRootDir(dir.Path());
  stopped.FileSpec = {"*"};
  // The scanner gets the flag's address, so the variable must outlive Execute.
  stopped.SetCancelPtr(&cancel);
  stopped.Execute();
  EXPECT_EQ(stopped.FilesCount(), 0);
}

TEST(FileScan, SortedListBySizeIs64Bit) {
  TFilesList list;
  list.SetSortBy(soBySize);
  TFileObject big, small;
  big.name = "big";
  // The low 32 bits of this size are all zero, so a comparison cut to 32 bits would see 0 and
  // wrongly put "big" before the 10 bytes of "small".
  big.size = int64_t(5) << 32;  // beyond 32 bits
  small.name = "small";
  small.size = 10;
  list.Add(big);
  list.Add(small);
  EXPECT_EQ(list[0].name, "small");
  EXPECT_EQ(list[1].name, "big");
}

}  // namespace
}  // namespace qs
