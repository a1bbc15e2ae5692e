/*
 * Exercises the shell layer from the caller's side: icon lookup, display names, the two-entry item
 * menu and the property and about boxes. The fixture builds a small directory tree, points HOME at
 * it and holds the desktop folder through which paths become item lists. Tests reach a menu by
 * parsing a path, splitting its list into parent and last item, and asking the parent folder for
 * the menu object. Dialog tests work through a hook in the owner window, because the call that
 * opens a modal box does not return until the box closes.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/core/CodePage.h"
#include "platform/core/FileApi.h"
#include "platform/ctrls/Static.h"
#include "platform/gdi/WinGdi.h"
#include "platform/shell/ContextMenu.h"
#include "platform/shell/InfoDialog.h"
#include "platform/shell/ShellApi.h"
#include "platform/shell/ShellInfo.h"
#include "platform/user/Dialog.h"
#include "platform/user/Menu.h"
#include "common/UserTestSupport.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

// Icons, names, the item menu and our dialogs, over a temporary home.
class ShellItemTest : public UserTest {
 protected:
  // Leaves a tree holding home/books with a subfolder and a.jar, and home/link pointing at books.
  // HOME is switched before the desktop folder is fetched, so the folder is obtained with the
  // temporary home already in place.
  ShellItemTest() {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qs-shellitem-XXXXXX";
    root_ = mkdtemp(tmpl);
    home_ = root_ + "/home";
    fs::create_directories(home_ + "/books/小说 集");
    std::ofstream(home_ + "/books/a.jar") << "jar";
    fs::create_directory_symlink(home_ + "/books", home_ + "/link");
    // getenv's pointer may not survive the setenv below, hence the copy. The optional stays empty
    // when HOME was unset, which the destructor tells apart from an empty value.
    if (const char* h = std::getenv("HOME")) saved_home_ = h;
    setenv("HOME", home_.c_str(), 1);
    SHGetDesktopFolder(desktop_.put());
  }
  // HOME belongs to the whole process, so it is put back, or unset again, before later tests run.
  // remove_all deletes home/link itself and does not follow it.
  ~ShellItemTest() override {
    if (saved_home_)
      setenv("HOME", saved_home_->c_str(), 1);
    else
      unsetenv("HOME");
    fs::remove_all(root_);
  }

  // Returns a borrowed pointer: owned_ frees the list when the fixture goes away, so callers must
  // not free it. A path that fails to parse yields null and nothing is stored.
  LPITEMIDLIST Parse(const std::string& path) {
    LPITEMIDLIST pidl = nullptr;
    std::u16string w = Utf8ToUtf16(path);
    desktop_->ParseDisplayName(nullptr, nullptr, w.c_str(), nullptr, &pidl,
                               nullptr);
    if (pidl) owned_.emplace_back(pidl);
    return pidl;
  }

  // The menu object of a path's item, asked of its parent folder.
  ComPtr<IContextMenu> MenuOf(const std::string& path) {
    LPITEMIDLIST full = Parse(path);
    LPITEMIDLIST parent = ILClone(full);
    // Cut the last item off the copy.
    auto* p = reinterpret_cast<BYTE*>(parent);
    BYTE* last = p;
    // Each item begins with its own size as two little-endian bytes, and a zero size ends the
    // list. With items of 20 and 30 bytes, q visits offsets 0, 20 and 50, stops there on the
    // terminator, and last stays at 20.
    for (BYTE* q = p; q[0] | q[1]; q += q[0] | q[1] << 8) last = q;
    // The same offset is applied to the original list, which owned_ keeps alive, so item stays
    // valid after the parent copy is cut and freed.
    LPCITEMIDLIST item = reinterpret_cast<LPCITEMIDLIST>(
        reinterpret_cast<BYTE*>(full) + (last - p));
    // A zero size written over the last item becomes the new terminator, leaving just the parent's
    // items.
    last[0] = last[1] = 0;
    ComPtr<IShellFolder> folder;
    // Two bytes is a bare terminator: the item sat directly under the desktop, so the desktop
    // folder itself is the parent and there is nothing to bind to.
    if (ILGetSize(parent) == 2)
      folder = desktop_;
    else
      desktop_->BindToObject(parent, nullptr, IID_IShellFolder,
                             folder.put_void());
    ILFree(parent);
    ComPtr<IContextMenu> menu;
    EXPECT_EQ(folder->GetUIObjectOf(nullptr, 1, &item, IID_IContextMenu,
                                    nullptr, menu.put_void()),
              S_OK);
    return menu;
  }

  // A top-level owner that runs `on_idle_` with the dialog its modal loop
  // waits in.
  HWND MakeOwner() {
    // The window procedure reads on_idle_ through this on each message, so a test can set or
    // replace the hook after the window exists. It also means the window must not receive messages
    // once the fixture is gone.
    RegisterClass(u"Owner", 0, [this](HWND h, UINT m, WPARAM w, LPARAM l) {
      // A modal dialog sends this to its owner when its message queue runs empty; lParam then
      // carries the dialog's handle.
      if (m == WM_ENTERIDLE && w == MSGF_DIALOGBOX && on_idle_)
        on_idle_(reinterpret_cast<HWND>(l));
      return DefWindowProcW(h, m, w, l);
    });
    return CreateWindowExW(0, u"Owner", u"owner",
                           WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                           nullptr, nullptr, nullptr, nullptr);
  }

  // Text longer than 1,023 characters is cut, since the buffer also holds the terminator.
  static std::u16string Text(HWND dlg, int id) {
    char16_t buf[1024];
    GetDlgItemTextW(dlg, id, buf, 1024);
    return buf;
  }

  struct PidlFree {
    void operator()(ITEMIDLIST* p) const { ILFree(p); }
  };
  std::string root_, home_;
  std::optional<std::string> saved_home_;
  ComPtr<IShellFolder> desktop_;
  // Lists handed out as raw pointers by Parse, and any a test adds itself, live here until the
  // fixture is destroyed.
  std::vector<std::unique_ptr<ITEMIDLIST, PidlFree>> owned_;
  // Empty by default, in which case the owner window ignores idle notices.
  std::function<void(HWND)> on_idle_;
};

TEST_F(ShellItemTest,
       SystemImageListGivesEachKindItsImageAndLinksTheirOverlay) {
  LPITEMIDLIST desktop = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop), S_OK);
  SHFILEINFOA sfi;
  // With SHGFI_SYSICONINDEX the return value is the system image list itself, not just a success
  // flag. SHGFI_PIDL makes the first argument an item list despite its string type.
  auto small = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoA(reinterpret_cast<LPCSTR>(desktop), 0, &sfi, sizeof sfi,
                     SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  ILFree(desktop);
  ASSERT_NE(small, nullptr);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(small, &cx, &cy);
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 16);
  EXPECT_EQ(ImageList_GetImageCount(small), 8);
  EXPECT_EQ(SystemImageList(true), small);
  EXPECT_NE(SystemImageList(false), small);

  // Declaring root_ a volume is what makes it expect the removable image below, while home_ inside
  // it remains an ordinary folder.
  hl().SetVolumes({root_});
  LPITEMIDLIST drives = nullptr;
  SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives);
  owned_.emplace_back(drives);
  struct Case {
    LPCITEMIDLIST pidl;
    int image, open_image, overlay;
  } cases[] = {
      {drives, kImageComputer, kImageComputer, 0},
      {Parse(home_), kImageFolder, kImageFolderOpen, 0},
      {Parse("/"), kImageDrive, kImageDrive, 0},
      {Parse(root_), kImageRemovable, kImageRemovable, 0},
      {Parse(home_ + "/books"), kImageFolder, kImageFolderOpen, 0},
      {Parse(home_ + "/books/a.jar"), kImageFile, kImageFile, 0},
      {Parse(home_ + "/link"), kImageFolder, kImageFolderOpen, kOverlayLink},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.pidl, nullptr);
    auto p = reinterpret_cast<LPCSTR>(c.pidl);
    UINT flags =
        SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OVERLAYINDEX;
    EXPECT_EQ(SHGetFileInfoA(p, 0, &sfi, sizeof sfi, flags), DWORD_PTR(small));
    // SHGFI_OVERLAYINDEX packs two numbers into iIcon: the image in the low 24 bits and the
    // overlay in the top 8. Image 3 with overlay 1 would read 0x01000003.
    EXPECT_EQ(sfi.iIcon & 0xFFFFFF, c.image);
    EXPECT_EQ(sfi.iIcon >> 24, c.overlay);
    // Only the folder rows, the link to a folder among them, change image when the open icon is
    // asked for.
    SHGetFileInfoA(p, 0, &sfi, sizeof sfi, flags | SHGFI_OPENICON);
    EXPECT_EQ(sfi.iIcon & 0xFFFFFF, c.open_image);
  }

  // The link overlay is drawn over the item's image where asked for.
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Room for two 16-pixel cells side by side: the plain folder on the left and the same image with
  // the overlay on the right.
  HBITMAP bm = CreateCompatibleBitmap(screen, 32, 16);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bm);
  RECT all{0, 0, 32, 16};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ImageList_Draw(small, kImageFolder, dc, 0, 0, ILD_TRANSPARENT);
  ImageList_Draw(small, kImageFolder, dc, 16, 0,
                 ILD_TRANSPARENT | INDEXTOOVERLAYMASK(kOverlayLink));
  int differ = 0;
  // Compares the lower-left 8x8 quarter of both cells, 64 pixel pairs, where the badge is
  // expected. More than 10 must differ, which leaves room for changes in the badge's exact shape.
  for (int y = 8; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      differ += GetPixel(dc, x, y) != GetPixel(dc, x + 16, y);
  EXPECT_GT(differ, 10);
  EXPECT_EQ(GetPixel(dc, 12, 4), GetPixel(dc, 28, 4));  // outside the badge
  // The bitmap must be selected out of the DC before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
}

TEST_F(ShellItemTest, NamesAttributesAndPaths) {
  std::string novel = home_ + "/books/小说 集";
  SHFILEINFOA a;
  ASSERT_NE(SHGetFileInfoA(novel.c_str(), 0, &a, sizeof a,
                           SHGFI_DISPLAYNAME | SHGFI_ATTRIBUTES),
            0u);
  EXPECT_STREQ(a.szDisplayName, "小说 集");
  EXPECT_TRUE(a.dwAttributes & SFGAO_FOLDER);
  EXPECT_FALSE(a.dwAttributes & SFGAO_LINK);

  SHFILEINFOW w;
  std::u16string link = Utf8ToUtf16(home_ + "/link");
  // With SHGFI_ATTR_SPECIFIED this field is also an input, the mask of attributes to query. The
  // link is not hidden, so just SFGAO_LINK comes back.
  w.dwAttributes = SFGAO_LINK | SFGAO_HIDDEN;
  ASSERT_NE(
      SHGetFileInfoW(link.c_str(), 0, &w, sizeof w,
                     SHGFI_DISPLAYNAME | SHGFI_ATTRIBUTES |
                         SHGFI_ATTR_SPECIFIED | SHGFI_ICON | SHGFI_LINKOVERLAY),
      0u);
  EXPECT_EQ(std::u16string(w.szDisplayName), u"link");
  EXPECT_EQ(w.dwAttributes, SFGAO_LINK);
  ASSERT_NE(w.hIcon, nullptr);
  // The icon returned through SHGFI_ICON belongs to the caller.
  DestroyIcon(w.hIcon);

  hl().SetVolumes({root_});
  EXPECT_NE(SHGetFileInfoA(root_.c_str(), 0, &a, sizeof a, SHGFI_DISPLAYNAME),
            0u);
  // A volume is shown under the last component of its mount path, whereas the root directory,
  // which has none, gets a fixed label.
  EXPECT_EQ(a.szDisplayName, fs::path(root_).filename().string());
  SHGetFileInfoA("/", 0, &a, sizeof a, SHGFI_DISPLAYNAME);
  EXPECT_STREQ(a.szDisplayName, "文件系统");

  // Missing and relative paths name nothing, unless the kind is given.
  std::string missing = home_ + "/gone";
  EXPECT_EQ(SHGetFileInfoA(missing.c_str(), 0, &a, sizeof a, SHGFI_DISPLAYNAME),
            0u);
  EXPECT_EQ(SHGetFileInfoA("books", 0, &a, sizeof a, SHGFI_DISPLAYNAME), 0u);
  // SHGFI_USEFILEATTRIBUTES takes the kind from the attributes argument instead of the disk, so
  // the same missing path now gets a folder image and a name.
  EXPECT_NE(
      SHGetFileInfoA(missing.c_str(), FILE_ATTRIBUTE_DIRECTORY, &a, sizeof a,
                     SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX |
                         SHGFI_DISPLAYNAME | SHGFI_SMALLICON),
      0u);
  EXPECT_EQ(a.iIcon, kImageFolder);
  EXPECT_STREQ(a.szDisplayName, "gone");
  // A structure size one byte short is refused even though the path exists.
  EXPECT_EQ(
      SHGetFileInfoA(novel.c_str(), 0, &a, sizeof a - 1, SHGFI_DISPLAYNAME),
      0u);
}

TEST_F(ShellItemTest, MenuOffersOpenAndPropertiesWithHelpLines) {
  ComPtr<IContextMenu> menu = MenuOf(home_ + "/books/小说 集");
  ASSERT_TRUE(menu);
  ComPtr<IUnknown> other;
  // The menu offers just the basic interface, so a host gets no object to forward owner-draw or
  // menu messages to.
  EXPECT_EQ(menu->QueryInterface(IID_IContextMenu2, other.put_void()),
            E_NOINTERFACE);
  EXPECT_EQ(menu->QueryInterface(IID_IContextMenu3, other.put_void()),
            E_NOINTERFACE);

  HMENU popup = CreatePopupMenu();
  // Ids start at 1, so the two entries take 1 and 2. The result code is the highest offset used
  // plus one, here 1 + 1 = 2, which tells a host where its next free id begins. CMF_CANRENAME adds
  // no rename entry.
  HRESULT hr =
      menu->QueryContextMenu(popup, 0, 1, 32767, CMF_EXPLORE | CMF_CANRENAME);
  EXPECT_TRUE(SUCCEEDED(hr));
  EXPECT_EQ(HRESULT_CODE(hr), 2);
  ASSERT_EQ(GetMenuItemCount(popup), 2);
  char16_t text[64];
  GetMenuStringW(popup, 0, text, 64, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(text), u"打开(&O)");
  GetMenuStringW(popup, 1, text, 64, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(text), u"属性(&R)");
  EXPECT_EQ(GetMenuItemID(popup, 0), 1u);
  EXPECT_EQ(GetMenuItemID(popup, 1), 2u);
  EXPECT_EQ(GetMenuDefaultItem(popup, FALSE, 0), 1u);
  DestroyMenu(popup);

  char help[256];
  // Commands are named here by offset from the first id, not by menu id.
  ASSERT_EQ(menu->GetCommandString(kVerbOpen, GCS_HELPTEXTA, nullptr, help,
                                   sizeof help),
            S_OK);
  EXPECT_STREQ(help, "在文件管理器中打开这个文件夹。");
  ASSERT_EQ(menu->GetCommandString(kVerbProperties, GCS_HELPTEXTA, nullptr,
                                   help, sizeof help),
            S_OK);
  EXPECT_STREQ(help, "显示这个项目的位置、修改时间、所有者和权限。");
  ASSERT_EQ(menu->GetCommandString(kVerbProperties, GCS_VERBA, nullptr, help,
                                   sizeof help),
            S_OK);
  EXPECT_STREQ(help, "properties");
  // A buffer too small is refused, never filled with half a line.
  EXPECT_TRUE(FAILED(
      menu->GetCommandString(kVerbOpen, GCS_HELPTEXTA, nullptr, help, 8)));
  // 2 is the second entry's menu id but one past the last offset, so it is refused.
  EXPECT_TRUE(FAILED(
      menu->GetCommandString(2, GCS_HELPTEXTA, nullptr, help, sizeof help)));

  // "打开" hands the folder to xdg-open as one argument, however it is spelled.
  CMINVOKECOMMANDINFO ci;
  // lpVerb carries either a small number cast to a pointer or the address of a verb name; both
  // forms are tried for the same command.
  ci.lpVerb = reinterpret_cast<LPCSTR>(uintptr_t(kVerbOpen));
  ci.nShow = 1;
  EXPECT_EQ(menu->InvokeCommand(&ci), S_OK);
  ci.lpVerb = "open";
  EXPECT_EQ(menu->InvokeCommand(&ci), S_OK);
  ci.lpVerb = "delete";
  EXPECT_TRUE(FAILED(menu->InvokeCommand(&ci)));
  // The folder name contains a space and must still arrive as a single argument. Exactly two
  // launches are expected, which also proves that the refused "delete" started nothing.
  std::vector<std::string> open{"xdg-open", home_ + "/books/小说 集"};
  EXPECT_EQ(hl().StartedPrograms(),
            (std::vector<std::vector<std::string>>{open, open}));
}

// A plain file can be described but not opened, while a link to a folder can do both.
TEST_F(ShellItemTest, VerbsTheItemCannotTakeAreGreyed) {
  struct Case {
    std::string path;
    bool open, properties;
  } cases[] = {
      {home_ + "/books/a.jar", false, true},
      {home_ + "/link", true, true},
  };
  for (const Case& c : cases) {
    ComPtr<IContextMenu> menu = MenuOf(c.path);
    ASSERT_TRUE(menu);
    HMENU popup = CreatePopupMenu();
    menu->QueryContextMenu(popup, 0, 1, 32767, CMF_EXPLORE);
    EXPECT_EQ(!(GetMenuState(popup, 0, MF_BYPOSITION) & MF_GRAYED), c.open)
        << c.path;
    EXPECT_EQ(!(GetMenuState(popup, 1, MF_BYPOSITION) & MF_GRAYED),
              c.properties)
        << c.path;
    DestroyMenu(popup);
  }
  // The computer folder has no path: nothing to open or describe.
  LPITEMIDLIST drives = nullptr;
  SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives);
  // This list has a single item relative to the desktop, so it can be passed to the desktop folder
  // as a child without the splitting MenuOf does.
  LPCITEMIDLIST items[] = {drives};
  ComPtr<IContextMenu> menu;
  ASSERT_EQ(desktop_->GetUIObjectOf(nullptr, 1, items, IID_IContextMenu,
                                    nullptr, menu.put_void()),
            S_OK);
  HMENU popup = CreatePopupMenu();
  menu->QueryContextMenu(popup, 0, 1, 32767, CMF_EXPLORE);
  EXPECT_TRUE(GetMenuState(popup, 0, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(popup, 1, MF_BYPOSITION) & MF_GRAYED);
  DestroyMenu(popup);
  CMINVOKECOMMANDINFO ci;
  ci.lpVerb = "open";
  // Greying is not the only guard: invoking the verb directly must fail too, and start no program.
  EXPECT_TRUE(FAILED(menu->InvokeCommand(&ci)));
  EXPECT_TRUE(hl().StartedPrograms().empty());
  // Two items at once, or another interface, give no menu.
  LPCITEMIDLIST two[] = {drives, drives};
  EXPECT_TRUE(FAILED(desktop_->GetUIObjectOf(nullptr, 2, two, IID_IContextMenu,
                                             nullptr, menu.put_void())));
  EXPECT_EQ(desktop_->GetUIObjectOf(nullptr, 1, items, IID_IShellFolder,
                                    nullptr, menu.put_void()),
            E_NOINTERFACE);
  ILFree(drives);
}

TEST_F(ShellItemTest, PropertiesDescribeTheItemAsSpelled) {
  std::string books = home_ + "/books";
  // Set explicitly because the mode given at creation depends on the umask. Octal 0750 is rwx, r-x
  // and --- for owner, group and others, giving the drwxr-x--- expected below.
  ASSERT_EQ(chmod(books.c_str(), 0750), 0);
  // tm counts years from 1900 and months from 0, so 125 and 2 mean March 2025. An isdst of -1 lets
  // mktime work out daylight saving. The time is local, as is the expected row, so the test does
  // not depend on the time zone.
  tm when{};
  when.tm_year = 2025 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 4;
  when.tm_hour = 5;
  when.tm_min = 6;
  when.tm_sec = 7;
  when.tm_isdst = -1;
  // The first entry is the access time and the second the modification time.
  timespec times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, books.c_str(), times, 0), 0);

  auto rows = ItemPropertyRows(books);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 5u);
  EXPECT_EQ((*rows)[0], (InfoRow{u"位置:", Utf8ToUtf16(books)}));
  EXPECT_EQ((*rows)[1], (InfoRow{u"修改时间:", u"2025-03-04 05:06:07"}));
  // Owner and free space vary by machine, so their rows are checked by label, and free space also
  // by its unit.
  EXPECT_EQ((*rows)[2].label, u"所有者:");
  EXPECT_EQ((*rows)[3], (InfoRow{u"权限:", u"drwxr-x--- (0750)"}));
  EXPECT_EQ((*rows)[4].label, u"可用空间:");
  EXPECT_NE((*rows)[4].value.find(u" 字节"), std::u16string::npos);
  // A link is described as itself.
  auto link = ItemPropertyRows(home_ + "/link");
  ASSERT_TRUE(link);
  // The leading l is the link's own type; following it to books would have given d.
  EXPECT_EQ((*link)[3].value.substr(0, 1), u"l");
  EXPECT_FALSE(ItemPropertyRows(home_ + "/gone"));

  // Units step by 1024: 1,023 stays in plain bytes, 1536 / 1024 gives 1.5 KB, and 1.5 * 1024 *
  // 1024 * 1024 is 1,610,612,736. The exact count is repeated in brackets once a unit is used.
  struct Size {
    uint64_t bytes;
    std::u16string text;
  } sizes[] = {
      {0, u"0 字节"},
      {1023, u"1,023 字节"},
      {1536, u"1.5 KB (1,536 字节)"},
      {1610612736, u"1.5 GB (1,610,612,736 字节)"},
  };
  for (const Size& s : sizes) EXPECT_EQ(FormatByteSize(s.bytes), s.text);
}

TEST_F(ShellItemTest, PropertiesAndAboutAreModalBoxesOfTheirOwner) {
  HWND owner = MakeOwner();
  hl().PumpUntilIdle();
  std::u16string caption, place, about_name, about_other;
  bool owner_disabled = false;
  // Runs inside InvokeCommand, while the box is open, and records what it sees in the captured
  // locals for checking afterwards. Without it nothing here would close the box and the call would
  // not return.
  on_idle_ = [&](HWND dlg) {
    char16_t buf[256];
    GetWindowTextW(dlg, buf, 256);
    caption = buf;
    place = Text(dlg, kInfoValueId);
    owner_disabled = !IsWindowEnabled(owner);
    // Posted rather than sent, so the box closes from its own loop after this handler has
    // returned.
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
  };
  ComPtr<IContextMenu> menu = MenuOf(home_ + "/books");
  CMINVOKECOMMANDINFO ci;
  ci.hwnd = owner;
  ci.lpVerb = reinterpret_cast<LPCSTR>(uintptr_t(kVerbProperties));
  EXPECT_EQ(menu->InvokeCommand(&ci), S_OK);
  EXPECT_EQ(caption, u"books 属性");
  EXPECT_EQ(place, Utf8ToUtf16(home_ + "/books"));
  EXPECT_TRUE(owner_disabled);
  // The owner was disabled while the box was up and must be usable again once the call returns.
  EXPECT_TRUE(IsWindowEnabled(owner));

  // Replaces the first hook on the same owner window; the about box uses the same control ids,
  // with its second value one id higher.
  on_idle_ = [&](HWND dlg) {
    char16_t buf[256];
    GetWindowTextW(dlg, buf, 256);
    caption = buf;
    about_name = Text(dlg, kInfoValueId);
    about_other = Text(dlg, kInfoValueId + 1);
    EXPECT_NE(SendDlgItemMessageW(dlg, kInfoIconId, STM_GETICON, 0, 0), 0);
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
  };
  EXPECT_TRUE(ShellAboutA(owner, "书库", "https://example.org", nullptr));
  EXPECT_EQ(caption, u"关于 书库");
  EXPECT_EQ(about_name, u"书库");
  EXPECT_EQ(about_other, u"https://example.org");

  // A folder gone since the menu was made shows nothing.
  fs::remove_all(home_ + "/books");
  caption.clear();
  EXPECT_TRUE(FAILED(menu->InvokeCommand(&ci)));
  EXPECT_TRUE(caption.empty());
}

}  // namespace
}  // namespace qs
