// File calls, modules and the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "platform/core/FileApi.h"
#include "platform/core/Files.h"
#include "platform/core/Module.h"

namespace qs {
namespace {

// Gives each test a fresh temporary folder, which is removed with its contents when the fixture is
// destroyed.
class FileApiTest : public ::testing::Test {
 protected:
  FileApiTest() : dir_(*TTempFolder::Create()) {}
  // The temporary stream closes at the end of its statement, so the five bytes are written before
  // chmod can make the file read-only. Setting the mode with chmod also keeps the umask from
  // altering it.
  std::string Make(const std::string& name, mode_t mode = 0644) {
    std::string p = dir_.Path() + name;
    std::ofstream(p) << "12345";
    chmod(p.c_str(), mode);
    return p;
  }
  TTempFolder dir_;
};

TEST_F(FileApiTest, AttributesTellFoldersFromFiles) {
  const std::string d = dir_.Path() + "x.jar";
  mkdir(d.c_str(), 0755);
  const std::string f = Make("book.jar");
  const std::string ro = Make(".hidden", 0444);
  symlink(f.c_str(), (dir_.Path() + "link.jar").c_str());
  // The target does not exist, so only the link itself can be described.
  symlink("gone", (dir_.Path() + "dangling").c_str());
  struct Case {
    std::string path;
    DWORD want;
  } cases[] = {
      {d, FILE_ATTRIBUTE_DIRECTORY},  // a folder named like a book
      {d + "/", FILE_ATTRIBUTE_DIRECTORY},
      {f, FILE_ATTRIBUTE_ARCHIVE},
      {ro, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY |
               FILE_ATTRIBUTE_HIDDEN},
      {dir_.Path() + "link.jar",
       FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT},
      {dir_.Path() + "dangling", FILE_ATTRIBUTE_REPARSE_POINT},
      {"/", FILE_ATTRIBUTE_DIRECTORY},
  };
  // A link that resolves reports its target's attributes plus the reparse flag; the dangling one
  // has the reparse flag alone.
  for (const Case& c : cases) {
    EXPECT_EQ(GetFileAttributesA(c.path.c_str()), c.want) << c.path;
  }
  EXPECT_EQ(GetFileAttributesA((dir_.Path() + "none").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Here a regular file stands where a folder is needed, which is a path error; above, only the
  // last name was missing, which is a file error.
  EXPECT_EQ(GetFileAttributesA((f + "/x").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileApiTest, FindWalksAFolderByMask) {
  Make("a.jar");
  Make("B.JAR");
  Make("c.jad");
  mkdir((dir_.Path() + "d.jar").c_str(), 0755);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir_.Path() + "*.jar").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::set<std::string> found;
  // FindFirstFileA already filled in the first match, so the body runs before the first
  // FindNextFileA. A set collects the names because the folder's order is not fixed.
  do {
    found.insert(fd.cFileName);
    if (std::string(fd.cFileName) == "d.jar") {
      EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    } else {
      EXPECT_EQ(fd.nFileSizeLow, 5u);
      EXPECT_NE(fd.ftLastWriteTime.dwHighDateTime, 0u);
    }
  } while (FindNextFileA(h, &fd));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_EQ(found, (std::set<std::string>{"a.jar", "B.JAR", "d.jar"}));
  EXPECT_TRUE(FindClose(h));
  // The first close ended the handle, so closing it again or searching on with it must fail.
  EXPECT_FALSE(FindClose(h));
  EXPECT_FALSE(FindNextFileA(h, &fd));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // No match in an existing folder and a missing folder both return the invalid handle; only the
  // last error tells them apart.
  EXPECT_EQ(FindFirstFileA((dir_.Path() + "*.txt").c_str(), &fd),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA((dir_.Path() + "none/*").c_str(), &fd),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(FileApi, ProcessIdentity) {
  char buf[4096];
  DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
  char* cwd = getcwd(nullptr, 0);
  EXPECT_EQ(std::string(buf, n), cwd);
  // Success returns the length without the terminator, a short buffer the size including it: for a
  // four-character path, 4 and then 5.
  EXPECT_EQ(GetCurrentDirectoryA(2, buf), n + 1);  // the size it needs
  free(cwd);

  // The real path of this test program.
  n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  const std::string exe(buf, n);
  EXPECT_TRUE(exe.starts_with("/"));
  EXPECT_TRUE(exe.ends_with("/platform_core_tests")) << exe;
  // Five bytes hold four characters and the terminator. The truncated call returns the buffer
  // size, not the length copied.
  EXPECT_EQ(GetModuleFileNameA(nullptr, buf, 5), 5u);
  EXPECT_EQ(std::string(buf), exe.substr(0, 4));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  // The command line starts with the program's path, quoted.
  const std::string line = GetCommandLineA();
  EXPECT_TRUE(line.starts_with("\"" + exe + "\"")) << line;
  // Compares pointers, not text: repeated calls must return the same buffer.
  EXPECT_EQ(GetCommandLineA(), GetCommandLineA());

  // Each call returns the mode it replaces, so the second both checks the first and restores 0.
  // The first expects that nothing in the process set a mode earlier.
  EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS), 0u);
  EXPECT_EQ(SetErrorMode(0), SEM_FAILCRITICALERRORS);
}

void Probe() {}

TEST(FileApi, ModulesAndEntryPoints) {
  EXPECT_EQ(GetModuleHandleA(nullptr), ProgramInstance());
  // Module names match without regard to case, and the .dll extension may be left out.
  EXPECT_EQ(GetModuleHandleA("USER32.DLL"), LayerInstance());
  EXPECT_EQ(GetModuleHandleW(u"user32"), LayerInstance());
  EXPECT_NE(ProgramInstance(), LayerInstance());
  EXPECT_EQ(GetModuleHandleA("nowhere.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // An entry point exists once a layer registered it; absent ones are null.
  EXPECT_EQ(GetProcAddress(LayerInstance(), "QsProbe"), nullptr);
  // Registration must come after the null lookup above, which needs the name to be still unknown.
  RegisterProcAddress("QsProbe", &Probe);
  EXPECT_EQ(GetProcAddress(LayerInstance(), "QsProbe"), &Probe);
  // Registered entry points belong to the layer's module, so the program's own handle does not
  // find them.
  EXPECT_EQ(GetProcAddress(ProgramInstance(), "QsProbe"), nullptr);
  EXPECT_EQ(GetProcAddress(LayerInstance(), "DisableProcessWindowsGhosting"),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
}

}  // namespace
}  // namespace qs
