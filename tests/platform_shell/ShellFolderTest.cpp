/*
 * Tests the shell's folder tree over a real temporary directory: paths are parsed to item lists,
 * lists are bound to folders, and folders are enumerated, named, compared and asked for
 * attributes. The fixture builds the files, redirects HOME and supplies the volume list, so the
 * results do not depend on the machine. Its helpers chain these steps: Parse gives an absolute
 * list from the desktop, Bind turns it into a folder, and List collects names and attributes from
 * that folder. Lists from Parse belong to the fixture, while those from enumerators are freed by
 * the loop that takes them. The last test covers the task allocator and reference counts without
 * the fixture.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "common/UserTestSupport.h"
#include "platform/core/CodePage.h"
#include "platform/shell/ShellFolder.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

// A temporary tree and HOME pointing into it; the headless display's volume
// list stands in for the mount table.
class ShellFolderTest : public UserTest {
 protected:
  ShellFolderTest() {
    char tmpl[] = "/tmp/qs-shell-XXXXXX";
    root_ = mkdtemp(tmpl);
    fs::create_directories(root_ + "/home/books");
    if (const char* h = std::getenv("HOME")) saved_home_ = h;
    // HOME is changed before the desktop folder is obtained and before any test parses a path,
    // since the home place is expected at this directory.
    setenv("HOME", (root_ + "/home").c_str(), 1);
    SHGetDesktopFolder(desktop_.put());
  }
  ~ShellFolderTest() override {
    if (saved_home_)
      setenv("HOME", saved_home_->c_str(), 1);
    else
      unsetenv("HOME");
    // A test takes away a folder's permissions, and remove_all could not empty it then. The walk
    // restores each directory's rights in the loop body, before the iterator steps on and tries to
    // open it. Links are passed over because changing permissions would follow them to their
    // target.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(
             root_, fs::directory_options::skip_permission_denied, ec))
      if (e.is_directory(ec) && !e.is_symlink(ec))
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add,
                        ec);
    // The error code form does not throw, which matters in a destructor.
    fs::remove_all(root_, ec);
  }

  void File(const std::string& rel) {
    // Creates missing parents, so tests can name a deep file without making its folders first.
    fs::create_directories(fs::path(root_ + "/" + rel).parent_path());
    std::ofstream(root_ + "/" + rel) << "x";
  }
  void Dir(const std::string& rel) {
    fs::create_directories(root_ + "/" + rel);
  }
  void Link(const std::string& target, const std::string& rel) {
    // The target is stored as written and resolved from the link's own directory: "../nested" in
    // home/t/linked means home/t/nested.
    fs::create_symlink(target, root_ + "/" + rel);
  }

  // The absolute list of a path, parsed on the desktop.
  LPITEMIDLIST Parse(const std::string& path, ULONG* attributes = nullptr,
                     HRESULT* result = nullptr) {
    // Stays null when parsing fails, so callers can test either the returned list or the result
    // code. A list that was made is handed to owned_ and must not be freed by the caller.
    LPITEMIDLIST pidl = nullptr;
    std::u16string w = Utf8ToUtf16(path);
    HRESULT hr = desktop_->ParseDisplayName(nullptr, nullptr, w.c_str(),
                                            nullptr, &pidl, attributes);
    if (result) *result = hr;
    if (pidl) owned_.emplace_back(pidl);
    return pidl;
  }

  ComPtr<IShellFolder> Bind(const std::string& path) {
    ComPtr<IShellFolder> folder;
    // The absolute list is bound in one step from the desktop, however many folders it passes
    // through.
    EXPECT_EQ(desktop_->BindToObject(Parse(path), nullptr, IID_IShellFolder,
                                     folder.put_void()),
              S_OK)
        << path;
    return folder;
  }

  std::u16string Name(IShellFolder* folder, LPCITEMIDLIST pidl,
                      DWORD flags = SHGDN_NORMAL) {
    STRRET s;
    // A failure becomes a visible string, so that it shows up in a comparison and does not pass as
    // an empty name.
    if (FAILED(folder->GetDisplayNameOf(pidl, flags, &s))) return u"<fail>";
    // The item is passed along because a STRRET may hold an offset into it instead of text of its
    // own.
    return StrRetToString(s, pidl);
  }

  struct Entry {
    std::u16string name;
    ULONG attributes;
  };
  // The listing of a folder with the tree's request mask, in listing order.
  std::vector<Entry> List(IShellFolder* folder, DWORD flags,
                          HRESULT* result = nullptr) {
    std::vector<Entry> out;
    ComPtr<IEnumIDList> e;
    HRESULT hr = folder->EnumObjects(nullptr, flags, e.put());
    // The result is handed out before the early return, so a test can tell a folder that failed
    // from one that is empty.
    if (result) *result = hr;
    if (FAILED(hr)) return out;
    LPITEMIDLIST item;
    ULONG fetched;
    while (e->Next(1, &item, &fetched) == S_OK) {
      EXPECT_EQ(fetched, 1u);
      LPCITEMIDLIST items[] = {item};
      // The mask goes in and the answer comes back in the same variable: bits asked for that do
      // not apply are cleared. It must be set afresh for each item, or the first answer would
      // limit the next question.
      ULONG a = 0xF60B0177;
      EXPECT_EQ(folder->GetAttributesOf(1, items, &a), S_OK);
      out.push_back({Name(folder, item), a});
      ILFree(item);
    }
    // Sorting by UTF-16 units makes the result independent of the directory's order, so tests can
    // index it; names starting with a dot come before letters.
    std::sort(out.begin(), out.end(),
              [](auto& x, auto& y) { return x.name < y.name; });
    return out;
  }

  struct PidlFree {
    // Item lists come from the shell's allocator, so plain delete would be wrong for them.
    void operator()(ITEMIDLIST* p) const { ILFree(p); }
  };
  std::string root_;
  std::optional<std::string> saved_home_;
  ComPtr<IShellFolder> desktop_;
  std::vector<std::unique_ptr<ITEMIDLIST, PidlFree>> owned_;
};

constexpr DWORD kAll =
    SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;

TEST_F(ShellFolderTest, ComputerFolderHoldsHomeRootAndVolumesAsTheyComeAndGo) {
  LPITEMIDLIST desktop = nullptr, drives = nullptr, other = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop), S_OK);
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives), S_OK);
  // A folder number that is not supported fails and leaves the out pointer null.
  EXPECT_TRUE(FAILED(SHGetSpecialFolderLocation(nullptr, 5, &other)));
  EXPECT_EQ(other, nullptr);
  // The desktop is the empty list: nothing but the two-byte terminator.
  EXPECT_EQ(ILGetSize(desktop), 2u);
  EXPECT_EQ(Name(desktop_.get(), drives), u"我的电脑");
  // Starts with text so that the checks below prove a failed call empties the buffer.
  char path[MAX_PATH + 1] = "junk";
  EXPECT_FALSE(SHGetPathFromIDListA(drives, path));
  EXPECT_STREQ(path, "");
  EXPECT_FALSE(SHGetPathFromIDListA(desktop, path));

  // A volume whose folder is gone is still answered without touching it.
  hl().SetVolumes({root_ + "/media/USB盘", "/mnt/dead-share"});
  ComPtr<IShellFolder> computer;
  ASSERT_EQ(desktop_->BindToObject(drives, nullptr, IID_IShellFolder,
                                   computer.put_void()),
            S_OK);
  ComPtr<IEnumIDList> e;
  ASSERT_EQ(computer->EnumObjects(nullptr, SHCONTF_FOLDERS, e.put()), S_OK);
  std::vector<std::u16string> names;
  std::vector<std::optional<std::string>> paths;
  LPITEMIDLIST item;
  while (e->Next(1, &item, nullptr) == S_OK) {
    names.push_back(Name(computer.get(), item));
    // Enumerated items are relative to the computer folder; the path call needs the full list from
    // the desktop down.
    LPITEMIDLIST full = ILCombine(drives, item);
    paths.push_back(SHGetPathFromIDList(full));
    // The fourth item is the dead share. It is said to have subfolders and be removable without
    // being looked into, as reading a lost mount could hang.
    if (names.size() == 4) {
      LPCITEMIDLIST items[] = {item};
      ULONG a = 0xF60B0177;
      EXPECT_EQ(computer->GetAttributesOf(1, items, &a), S_OK);
      EXPECT_EQ(a, SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR |
                       SFGAO_HASSUBFOLDER | SFGAO_REMOVABLE |
                       SFGAO_HASPROPSHEET | SFGAO_DROPTARGET | SFGAO_CANLINK);
    }
    ILFree(full);
    ILFree(item);
  }
  // Home comes first, then the file system root, then the volumes in the order they were given.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"主文件夹", u"文件系统",
                                                u"USB盘", u"dead-share"}));
  EXPECT_EQ(paths[0], root_ + "/home");
  EXPECT_EQ(paths[1], "/");
  EXPECT_EQ(paths[3], "/mnt/dead-share");

  // The folder bound earlier is asked again: it reads the current volumes at each enumeration, so
  // home and root remain.
  hl().SetVolumes({});
  EXPECT_EQ(List(computer.get(), kAll).size(), 2u);
  // Only folders live there.
  EXPECT_TRUE(List(computer.get(), SHCONTF_NONFOLDERS).empty());
  ILFree(desktop);
  ILFree(drives);
}

TEST_F(ShellFolderTest, PathsParseToTheDeepestPlaceAndBack) {
  Dir("media/vol/sub");
  File("home/books/a.jar");
  hl().SetVolumes({root_ + "/media/vol"});
  struct Case {
    std::string path;
    // A path belongs to the deepest place that contains it. The jar gives 4 items: computer, home,
    // books, a.jar. The media folder lies outside home and the volume, so it counts from the root:
    // with a root_ of two parts that is computer, file system, those two and media, 5 in all.
    size_t items;  // computer, place, entries
    std::string place_name;
  } cases[] = {
      {root_ + "/home/books/a.jar", 4, "主文件夹"},
      {root_ + "/home", 2, "主文件夹"},
      {root_ + "/media/vol/sub", 3, "vol"},
      {root_ + "/media",
       2 + size_t(std::count(root_.begin(), root_.end(), '/')) + 1, "文件系统"},
  };
  for (const auto& c : cases) {
    // SFGAO_VALIDATE asks for a check on disk and is not itself an attribute, so it must be gone
    // from the answer.
    ULONG a = SFGAO_FILESYSTEM | SFGAO_VALIDATE;
    LPITEMIDLIST pidl = Parse(c.path, &a);
    ASSERT_NE(pidl, nullptr) << c.path;
    EXPECT_EQ(a, SFGAO_FILESYSTEM) << c.path;
    EXPECT_EQ(SHGetPathFromIDList(pidl), c.path);
    EXPECT_EQ(Name(desktop_.get(), pidl, SHGDN_FORPARSING),
              Utf8ToUtf16(c.path));
    // Count the items and check the place item's name.
    size_t n = 0;
    const BYTE* p = reinterpret_cast<const BYTE*>(pidl);
    LPITEMIDLIST first_two = nullptr;
    // Each item begins with its size in two little-endian bytes, counting those two, and a size of
    // 0 ends the list. Items of 20 and 30 bytes would put the offset at 0, 20 and then 50, where
    // the terminator stands.
    for (UINT off = 0; p[off] | p[off + 1]; off += p[off] | p[off + 1] << 8) {
      if (++n == 2) {
        // Cuts the list after the place item and adds a new terminator, which makes a valid
        // shorter list out of the first two items.
        UINT end = off + (p[off] | p[off + 1] << 8);
        std::string two(reinterpret_cast<const char*>(p), end);
        two.append(2, '\0');
        first_two = ILClone(reinterpret_cast<LPCITEMIDLIST>(two.data()));
      }
    }
    EXPECT_EQ(n, c.items) << c.path;
    EXPECT_EQ(Name(desktop_.get(), first_two), Utf8ToUtf16(c.place_name));
    ILFree(first_two);
  }

  // A path that is not there, one through a file, one with "..".
  HRESULT hr = S_OK;
  // The third path does exist once resolved, yet it is refused: ".." is not followed.
  for (std::string bad : {root_ + "/home/none", root_ + "/home/books/a.jar/x",
                          root_ + "/home/../home", std::string("relative")}) {
    EXPECT_EQ(Parse(bad, nullptr, &hr), nullptr) << bad;
    EXPECT_TRUE(FAILED(hr)) << bad;
  }

  // In a folder, a relative path and a full one give the same relative list.
  auto home = Bind(root_ + "/home");
  LPITEMIDLIST rel = nullptr, full = nullptr;
  ASSERT_EQ(home->ParseDisplayName(nullptr, nullptr, u"books/a.jar", nullptr,
                                   &rel, nullptr),
            S_OK);
  ASSERT_EQ(
      home->ParseDisplayName(nullptr, nullptr,
                             Utf8ToUtf16(root_ + "/home/books/a.jar").c_str(),
                             nullptr, &full, nullptr),
      S_OK);
  // CompareIDs succeeds either way; the ordering itself is in the code part of the result, where 0
  // means equal.
  EXPECT_EQ(HRESULT_CODE(home->CompareIDs(0, rel, full)), 0);
  EXPECT_EQ(ILGetSize(rel), ILGetSize(full));
  EXPECT_EQ(Name(home.get(), rel, SHGDN_FORPARSING),
            Utf8ToUtf16(root_ + "/home/books/a.jar"));
  // A name alone is the last item's, however many lead to it.
  EXPECT_EQ(Name(home.get(), rel), u"a.jar");
  EXPECT_EQ(Name(home.get(), rel, SHGDN_FORPARSING | SHGDN_INFOLDER), u"a.jar");
  // "/etc" is a full path that does not lie below this folder, so no relative list can describe
  // it.
  EXPECT_TRUE(FAILED(home->ParseDisplayName(nullptr, nullptr, u"/etc", nullptr,
                                            &rel, nullptr)));
  ILFree(rel);
  ILFree(full);
}

TEST_F(ShellFolderTest, ListingsAndTheirAttributes) {
  Dir("home/t/empty");
  File("home/t/files/a.txt");
  Dir("home/t/hidden-only/.git");
  Dir("home/t/nested/sub");
  Dir("home/t/linked/x");
  Link("../nested", "home/t/linked/to-nested");  // only a link to a folder
  // The real folder is there just to create its parent. With it gone, the link is the one entry
  // left that can count as a subfolder.
  fs::remove(root_ + "/home/t/linked/x");
  Dir("home/t/loop");
  Link("self", "home/t/loop/self");  // a link that points at itself
  Link("../nested", "home/t/loop/up");
  File("home/t/.hidden.jar");
  Link("missing", "home/t/dangling");
  File("home/t/book.jar");

  auto t = Bind(root_ + "/home/t");
  // What an ordinary file answers. Folders add two bits to it, and links and hidden entries one
  // each in the table below.
  constexpr ULONG kFile = SFGAO_FILESYSTEM | SFGAO_CANCOPY | SFGAO_CANMOVE |
                          SFGAO_CANLINK | SFGAO_CANRENAME | SFGAO_CANDELETE |
                          SFGAO_HASPROPSHEET;
  constexpr ULONG kDir = kFile | SFGAO_FOLDER | SFGAO_DROPTARGET;
  auto all = List(t.get(), kAll);
  std::vector<std::pair<std::u16string, ULONG>> got;
  for (auto& e : all) got.push_back({e.name, e.attributes});
  // HASSUBFOLDER needs a visible folder inside: ".git" in hidden-only does not count, while a link
  // to a folder in linked does. The dangling link is listed as a file with the link bit.
  EXPECT_EQ(got, (std::vector<std::pair<std::u16string, ULONG>>{
                     {u".hidden.jar", kFile | SFGAO_HIDDEN},
                     {u"book.jar", kFile},
                     {u"dangling", kFile | SFGAO_LINK},
                     {u"empty", kDir},
                     {u"files", kDir},
                     {u"hidden-only", kDir},
                     {u"linked", kDir | SFGAO_HASSUBFOLDER},
                     {u"loop", kDir | SFGAO_HASSUBFOLDER},
                     {u"nested", kDir | SFGAO_HASSUBFOLDER},
                 }));
  // The six are empty, files, hidden-only, linked, loop and nested. Without the hidden flag the
  // files are book.jar and dangling.
  EXPECT_EQ(List(t.get(), SHCONTF_FOLDERS).size(), 6u);
  EXPECT_EQ(List(t.get(), SHCONTF_NONFOLDERS).size(), 2u);  // hidden left out

  // The loop folder: the self link is no folder, the link up is one.
  auto loop = Bind(root_ + "/home/t/loop");
  auto in_loop = List(loop.get(), kAll);
  ASSERT_EQ(in_loop.size(), 2u);
  // Masked to the two bits that differ. Sorted by name, "self" is first and "up" second.
  EXPECT_EQ(in_loop[0].attributes & (SFGAO_FOLDER | SFGAO_LINK), SFGAO_LINK);
  EXPECT_EQ(in_loop[1].attributes & (SFGAO_FOLDER | SFGAO_LINK),
            SFGAO_FOLDER | SFGAO_LINK);
  // Paths through a link keep the spelling they were given.
  LPITEMIDLIST through = Parse(root_ + "/home/t/loop/up/sub");
  ASSERT_NE(through, nullptr);
  EXPECT_EQ(SHGetPathFromIDList(through), root_ + "/home/t/loop/up/sub");

  // Binding to a file fails; zero items succeed and change nothing.
  ComPtr<IShellFolder> none;
  EXPECT_TRUE(
      FAILED(desktop_->BindToObject(Parse(root_ + "/home/t/book.jar"), nullptr,
                                    IID_IShellFolder, none.put_void())));
  ULONG a = SFGAO_VALIDATE;
  EXPECT_EQ(t->GetAttributesOf(0, nullptr, &a), S_OK);
  EXPECT_EQ(a, SFGAO_VALIDATE);

  // A file that went away fails validation.
  LPITEMIDLIST gone = Parse(root_ + "/home/t/book.jar");
  fs::remove(root_ + "/home/t/book.jar");
  ULONG v = SFGAO_VALIDATE | SFGAO_FILESYSTEM;
  LPCITEMIDLIST items[] = {gone};
  EXPECT_TRUE(FAILED(desktop_->GetAttributesOf(1, items, &v)));
}

// A folder larger than one directory read, listed copied and lent in place:
// every entry once, the same bytes in the same order either way, the two
// sharing one position, and lent items living as long as an enumerator
// of the listing does.
TEST_F(ShellFolderTest, LargeFoldersListEveryEntryOnceCopiedOrLent) {
  std::set<std::u16string> made;
  // Long names make the folder's entries large. A name is at most 3 + 4 + 180 = 187 bytes, under
  // the usual limit of 255.
  const std::string pad(180, 'x');
  for (int i = 0; i < 3000; ++i) {
    std::string name = "书" + std::to_string(i) + pad;
    // Every tenth entry is a folder, so the listing mixes both kinds.
    if (i % 10 == 0)
      Dir("home/big/" + name);
    else
      File("home/big/" + name);
    made.insert(Utf8ToUtf16(name));
  }
  auto big = Bind(root_ + "/home/big");
  ComPtr<IEnumIDList> copied, lent_list;
  ASSERT_EQ(big->EnumObjects(nullptr, kAll, copied.put()), S_OK);
  ASSERT_EQ(big->EnumObjects(nullptr, kAll, lent_list.put()), S_OK);
  ComPtr<IEnumIDListInPlace> lent;
  // A second interface on the same enumerator, not another one: items taken through either move
  // the shared position.
  ASSERT_EQ(lent_list->QueryInterface(IID_IEnumIDListInPlace, lent.put_void()),
            S_OK);
  std::set<std::u16string> listed;
  std::vector<std::string> order;
  LPITEMIDLIST item;
  while (copied->Next(1, &item, nullptr) == S_OK) {
    // The raw bytes are kept, so the lent listing can be compared exactly and not just by name.
    order.emplace_back(reinterpret_cast<const char*>(item), ILGetSize(item));
    // insert reports false in second for a name already present, which would show an entry listed
    // twice.
    EXPECT_TRUE(listed.insert(Name(big.get(), item)).second);
    ILFree(item);
  }
  EXPECT_EQ(listed, made);
  // Lent in batches, the first items copied through the same enumerator.
  size_t at = 0;
  ASSERT_EQ(lent_list->Next(1, &item, nullptr), S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(item), ILGetSize(item)),
            order[at++]);
  ILFree(item);
  ComPtr<IEnumIDList> clone;
  // Made after one item was taken, so the clone stands at index 1 whatever the original does next.
  ASSERT_EQ(lent_list->Clone(clone.put()), S_OK);
  LPCITEMIDLIST batch[100];
  ULONG fetched = 0;
  HRESULT hr;
  do {
    // 2,999 items remain: 29 full batches and one of 99, which comes with S_FALSE. The batch is
    // therefore handled before the result ends the loop; stopping at S_FALSE first would lose
    // those 99.
    hr = lent->NextInPlace(100, batch, &fetched);
    for (ULONG i = 0; i < fetched; ++i, ++at) {
      // Stops before reading past the recorded order if too many items come.
      ASSERT_LT(at, order.size());
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(batch[i]),
                            ILGetSize(batch[i])),
                order[at]);
    }
  } while (hr == S_OK);
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_EQ(at, order.size());
  // The clone goes on from where it was made and keeps the listing alive.
  lent = ComPtr<IEnumIDListInPlace>();
  lent_list = ComPtr<IEnumIDList>();
  ComPtr<IEnumIDListInPlace> lent_clone;
  ASSERT_EQ(
      clone->QueryInterface(IID_IEnumIDListInPlace, lent_clone.put_void()),
      S_OK);
  ASSERT_EQ(lent_clone->NextInPlace(1, batch, &fetched), S_OK);
  EXPECT_EQ(
      std::string(reinterpret_cast<const char*>(batch[0]), ILGetSize(batch[0])),
      order[1]);
  EXPECT_TRUE(made.count(Name(big.get(), batch[0])));
}

TEST_F(ShellFolderTest, AnUnreadableFolderFailsQuietly) {
  Dir("home/locked/inner");
  Dir("home/gone");
  // Both folders are bound while they are still there and readable, so the failures below come
  // from listing and not from binding.
  auto locked = Bind(root_ + "/home/locked");
  auto gone = Bind(root_ + "/home/gone");
  fs::remove(root_ + "/home/gone");
  HRESULT gone_hr = S_OK;
  EXPECT_TRUE(List(gone.get(), kAll, &gone_hr).empty());
  EXPECT_TRUE(FAILED(gone_hr));
  chmod((root_ + "/home/locked").c_str(), 0);
  // A user such as root can read the folder despite mode 0, and then there is nothing to test.
  if (access((root_ + "/home/locked").c_str(), R_OK) == 0)
    GTEST_SKIP() << "permissions do not bind this user";
  HRESULT hr = S_OK;
  EXPECT_TRUE(List(locked.get(), kAll, &hr).empty());
  EXPECT_EQ(hr, E_ACCESSDENIED);
  auto home = Bind(root_ + "/home");
  auto listed = List(home.get(), kAll);
  ASSERT_EQ(listed.size(), 2u);  // books, locked
  // The folder does contain "inner", but it cannot be read, so no subfolder is claimed and the
  // parent's listing still succeeds.
  EXPECT_FALSE(listed[1].attributes & SFGAO_HASSUBFOLDER);
}

TEST_F(ShellFolderTest, CompareIdsPutsFoldersFirstThenNamesAsSigned16Bits) {
  Dir("home/b-dir");
  File("home/a.jar");
  File("home/B.jar");
  auto home = Bind(root_ + "/home");
  auto rel = [&](const char16_t* n) {
    LPITEMIDLIST p = nullptr;
    EXPECT_EQ(home->ParseDisplayName(nullptr, nullptr, n, nullptr, &p, nullptr),
              S_OK);
    // The fixture frees these lists, so the comparisons below can use them inline.
    owned_.emplace_back(p);
    return p;
  };
  auto order = [&](IShellFolder* f, LPCITEMIDLIST x, LPCITEMIDLIST y) {
    HRESULT hr = f->CompareIDs(0, x, y);
    EXPECT_TRUE(SUCCEEDED(hr));
    // The order is a signed 16-bit number in the low half of the result. A code of 0xFFFF means
    // -1; without the cast it would read as 65535 and turn "before" into "after".
    return int(int16_t(HRESULT_CODE(hr)));
  };
  EXPECT_LT(order(home.get(), rel(u"b-dir"), rel(u"a.jar")), 0);
  // Case is ignored: by plain character values "B" (66) would come before "a" (97).
  EXPECT_LT(order(home.get(), rel(u"a.jar"), rel(u"B.jar")), 0);
  EXPECT_GT(order(home.get(), rel(u"B.jar"), rel(u"a.jar")), 0);
  EXPECT_EQ(order(home.get(), rel(u"B.jar"), rel(u"B.jar")), 0);
  // Absolute lists on the desktop: a parent before its child.
  EXPECT_LT(order(desktop_.get(), Parse(root_ + "/home"),
                  Parse(root_ + "/home/a.jar")),
            0);
}

TEST_F(ShellFolderTest, LongChinesePathsNeedNoFixedBuffer) {
  std::string rel = "home";
  // Each of the four names is 30 characters, 90 bytes in UTF-8. With slashes that is 4 * 91 = 364
  // bytes, too long for the narrow buffer, but 4 * 31 = 124 UTF-16 units, which together with the
  // short root fits the wide one.
  for (int i = 0; i < 4; ++i)
    rel += "/" + Utf16ToUtf8(std::u16string(30, u'书'));
  Dir(rel);
  std::string path = root_ + "/" + rel;
  LPITEMIDLIST pidl = Parse(path);
  ASSERT_NE(pidl, nullptr);
  EXPECT_EQ(SHGetPathFromIDList(pidl), path);
  char a[MAX_PATH + 1];
  // The path is refused whole, not cut short: the buffer comes back empty.
  EXPECT_FALSE(SHGetPathFromIDListA(pidl, a));  // over 260 bytes of UTF-8
  EXPECT_STREQ(a, "");
  char16_t w[MAX_PATH + 1];
  ASSERT_TRUE(SHGetPathFromIDListW(pidl, w));
  EXPECT_EQ(std::u16string(w), Utf8ToUtf16(path));
  auto parent = Bind(path.substr(0, path.rfind('/')));
  auto listed = List(parent.get(), kAll);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, std::u16string(30, u'书'));
}

TEST(ComTest, TaskAllocatorKnowsItsOwnBlocksAndObjectsCountReferences) {
  ComPtr<IMalloc> m;
  ASSERT_EQ(SHGetMalloc(m.put()), S_OK);
  void* block = m->Alloc(16);
  int foreign = 0;
  EXPECT_EQ(m->DidAlloc(block), 1);
  EXPECT_EQ(m->DidAlloc(&foreign), 0);
  EXPECT_EQ(m->DidAlloc(nullptr), 0);
  // A pointer the allocator did not hand out has to be recognised by lookup, since nothing in
  // front of it can be read as a header.
  m->Free(&foreign);  // ignored
  m->Free(block);
  EXPECT_EQ(m->DidAlloc(block), 0);

  // Many blocks at once, freed and moved in scattered orders: each keeps
  // its size while it lives and none is known after it went.
  std::vector<std::pair<void*, size_t>> blocks;
  // Sizes run from 0 to 96, so blocks of no bytes are included; they too are known and report a
  // size of 0.
  for (size_t i = 0; i < 5000; ++i)
    blocks.push_back({m->Alloc(i % 97), i % 97});
  for (size_t i = 0; i < blocks.size(); i += 3) {
    m->Free(blocks[i].first);
    blocks[i].first = nullptr;
  }
  // Some of these were freed above and are null now, such as index 15. Realloc on null allocates
  // anew, so that slot lives again with 215 bytes.
  for (size_t i = 1; i < blocks.size(); i += 7) {
    void* moved = m->Realloc(blocks[i].first, 200 + i);
    ASSERT_NE(moved, nullptr);
    blocks[i] = {moved, 200 + i};
  }
  for (auto& [p, size] : blocks) {
    if (p) {
      EXPECT_EQ(m->GetSize(p), size);
    }
  }
  // A foreign pointer is neither moved nor measured: the answers are null and -1.
  EXPECT_EQ(m->Realloc(&foreign, 8), nullptr);
  EXPECT_EQ(m->GetSize(&foreign), size_t(-1));
  for (auto& [p, size] : blocks) {
    if (!p) continue;
    m->Free(p);
    // The freed pointer is looked up as a value and not read through.
    EXPECT_EQ(m->DidAlloc(p), 0);
  }

  ComPtr<IShellFolder> desktop;
  ASSERT_EQ(SHGetDesktopFolder(desktop.put()), S_OK);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(
      desktop->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)),
      S_OK);
  // Starts non-null, so the check proves that a refused interface clears the out pointer.
  void* menu = &foreign;
  EXPECT_EQ(desktop->QueryInterface(IID_IMalloc, &menu), E_NOINTERFACE);
  EXPECT_EQ(menu, nullptr);
  // Two references exist here, the smart pointer's and this one, so 1 remains after the release.
  EXPECT_EQ(unknown->Release(), 1u);
}

}  // namespace
}  // namespace qs
