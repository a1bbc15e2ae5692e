// The shell folder tree over a temporary home and a scripted volume list.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/FrameworkTestSupport.h"
#include "controls/FolderMonitor.h"
#include "controls/ShellTree.h"
#include "platform/core/CodePage.h"
#include "platform/ctrls/Controls.h"
#include "platform/shell/ShellInfo.h"
#include "platform/user/Menu.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

// Each test gets its own home folder under a fresh temporary directory, and HOME points there
// while it runs, so what the tree lists under the home folder is known exactly. The trees belong
// to the form and go with it.
class ShellTreeTest : public FrameworkTest {
 protected:
  ShellTreeTest() {
    InitCommonControls();
    // An array, not a pointer to the literal, because mkdtemp writes the chosen name over the X's.
    char tmpl[] = "/tmp/qs-shelltree-XXXXXX";
    root_ = mkdtemp(tmpl);
    home_ = root_ + "/home";
    // The folders cover the cases the tree tells apart: with subfolders, without, with a file
    // only, hidden, and one that also serves as a mounted volume.
    for (const char* d : {"books/a/a1", "books/b", "books/c", ".hidden/x",
                          "empty", "files", "media/usb/music"})
      fs::create_directories(home_ + "/" + d);
    std::ofstream(home_ + "/files/one.jar") << "jar";
    fs::create_directory_symlink(home_ + "/books", home_ + "/link");
    // Kept as an optional so that the destructor can tell an unset HOME from an empty one and put
    // back either.
    if (const char* h = std::getenv("HOME")) saved_home_ = h;
    setenv("HOME", home_.c_str(), 1);
    form_ = NewForm(300, 400);
  }
  ~ShellTreeTest() override {
    // The form goes first and takes its trees along, while the folders they show still exist.
    delete form_;
    if (saved_home_)
      setenv("HOME", saved_home_->c_str(), 1);
    else
      unsetenv("HOME");
    std::error_code ec;
    // A test may have taken all rights from a folder, and remove_all could not enter it. Links are
    // left out because fs::permissions would follow them and change their target.
    for (auto& e : fs::recursive_directory_iterator(
             root_, fs::directory_options::skip_permission_denied, ec))
      if (e.is_directory(ec) && !e.is_symlink(ec))
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add,
                        ec);
    fs::remove_all(root_, ec);
  }

  // The tree as the main window sets it up: rooted at the computer folder,
  // folders only, no monitors.
  TShellTree* NewTree(bool monitors = false) {
    auto* tree = new TShellTree(form_);
    tree->SetRootPIDL(PIDL_DRIVES);
    tree->SetUpdAutoThread(monitors);
    tree->SetShowVirtualFolders(false);
    tree->SetIndent(20);
    tree->SetBounds(0, 0, 300, 400);
    // Both handlers write to one list, so a test can check their order as well as their number.
    // The first filling of the tree may add entries too, so tests clear the list before the step
    // they look at.
    tree->OnChanging = [this](TObject*, TTreeNode*, bool&) {
      events_.push_back("changing");
    };
    tree->OnChange = [this](TObject*, TTreeNode*) {
      events_.push_back("change");
    };
    // The parent is set last: the window then comes up with the root, options and handlers already
    // in place.
    tree->SetParent(form_);
    Pump();
    return tree;
  }

  // Gives the direct children in the order the tree shows them. A folder not read yet gives an
  // empty list, even if it has subfolders on disk.
  static std::vector<std::string> Texts(TTreeNode* parent) {
    std::vector<std::string> out;
    for (TTreeNode* c = parent->GetFirstChild(); c; c = c->GetNextSibling())
      out.push_back(c->Text());
    return out;
  }
  // Finds a direct child by its exact text, or gives nullptr, which tests also use to show that a
  // folder is absent.
  static TShellNode* Child(TTreeNode* parent, std::string_view text) {
    for (TTreeNode* c = parent->GetFirstChild(); c; c = c->GetNextSibling())
      if (c->Text() == text) return static_cast<TShellNode*>(c);
    return nullptr;
  }

  // The key is queued; it takes effect once a message loop runs, be it Pump or that of an open
  // menu.
  void Key(int vk) {
    hl().KeyDown(vk);
    hl().KeyUp(vk);
  }

  std::string root_, home_;
  std::optional<std::string> saved_home_;
  TForm* form_ = nullptr;
  std::vector<std::string> events_;
};

TEST_F(ShellTreeTest, RootIsTheComputerWithHomeRootAndVolumes) {
  // Set before the tree is made, so this tests the first listing; a volume arriving later has its
  // own test.
  hl().SetVolumes({home_ + "/media/usb"});
  TShellTree* tree = NewTree();
  TShellNode* root = tree->RootNode();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Text(), "我的电脑");
  EXPECT_TRUE(root->Expanded());
  EXPECT_EQ(Texts(root),
            (std::vector<std::string>{"主文件夹", "文件系统", "usb"}));
  // The computer folder is selected at first, and it has no path in the file system.
  EXPECT_EQ(tree->Path(), "");
  EXPECT_EQ(root->ImageIndex(), kImageComputer);
  EXPECT_EQ(Child(root, "文件系统")->ImageIndex(), kImageDrive);
  EXPECT_EQ(Child(root, "usb")->ImageIndex(), kImageRemovable);
  TShellNode* home = Child(root, "主文件夹");
  EXPECT_EQ(home->GetPath(), home_);
  EXPECT_EQ(home->SelectedIndex(), kImageFolderOpen);
}

TEST_F(ShellTreeTest, PathSelectsTheFolderOrItsNearestVisibleAncestor) {
  // 120 Chinese characters in six names of 20.
  std::string deep = home_ + "/books";
  std::string name;
  // The character takes three bytes in UTF-8, so a name has 60 and the six with their slashes 366.
  // That is more than the 260 of MAX_PATH, while each name stays within the 255 bytes a file
  // system allows.
  for (int i = 0; i < 20; ++i) name += "书";
  for (int i = 0; i < 6; ++i) deep += "/" + name;
  fs::create_directories(deep);
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  // The case "home/books/b" is relative and must be resolved against the current directory, here
  // the temporary root.
  ASSERT_EQ(chdir(root_.c_str()), 0);

  TShellTree* tree = NewTree();
  struct Case {
    std::string set, expected;
  } cases[] = {
      {home_ + "/books/a", home_ + "/books/a"},
      {home_ + "/books/a/missing/deeper", home_ + "/books/a"},
      {"/", "/"},
      {home_ + "/books/", home_ + "/books"},
      {"home/books/b", home_ + "/books/b"},
      {home_ + "/link/a/a1", home_ + "/link/a/a1"},
      {deep, deep},
      {home_ + "/.hidden/x", home_},
  };
  // Each case starts where the last one ended. A missing or hidden part stops the walk at the last
  // folder shown: "books/a/missing/deeper" ends at "books/a", ".hidden/x" at the home folder. A
  // path through the link keeps the link's name and is not resolved to its target.
  for (const Case& c : cases) {
    // Events are expected only if the selection moves. The second case falls back to the folder
    // the first one selected, so there they are not checked.
    std::string before = tree->Path();
    events_.clear();
    tree->SetPath(c.set);
    EXPECT_EQ(tree->Path(), c.expected) << c.set;
    // The events run inside the call that changes the selection.
    if (c.expected != before) {
      EXPECT_EQ(events_, (std::vector<std::string>{"changing", "change"}))
          << c.set;
    }
  }
  EXPECT_EQ(chdir(cwd), 0);
  // Setting the path it has changes nothing.
  tree->SetPath(deep);
  events_.clear();
  tree->SetPath(deep);
  EXPECT_TRUE(events_.empty());
  // The link's node carries the link overlay.
  tree->SetPath(home_ + "/link");
  ASSERT_NE(tree->Selected(), nullptr);
  EXPECT_EQ(tree->Selected()->OverlayIndex(), 1);
}

// Without a window there are no nodes to select, so Path stays empty and the requested path is
// held until the handle is created.
TEST_F(ShellTreeTest, PathSetBeforeTheWindowIsAppliedWhenItComes) {
  auto* tree = new TShellTree(form_);
  tree->SetRootPIDL(PIDL_DRIVES);
  tree->SetUpdAutoThread(false);
  tree->SetPath(home_ + "/books/c");
  EXPECT_EQ(tree->Path(), "");
  tree->SetParent(form_);
  // Forces the window into being now, without waiting for the form to show it.
  tree->HandleNeeded();
  EXPECT_EQ(tree->Path(), home_ + "/books/c");
}

TEST_F(ShellTreeTest, ExpandButtonsShowWhereSubfoldersAre) {
  fs::create_directories(home_ + "/loop");
  fs::create_directory_symlink(home_ + "/loop", home_ + "/loop/again");
  fs::create_symlink(home_ + "/nowhere", home_ + "/books/dangling");
  fs::create_directories(home_ + "/locked/inner");
  fs::permissions(home_ + "/locked", fs::perms::none);
  // Root may read a folder whatever its mode. The check of the unreadable folder runs only where
  // the mode takes effect.
  bool locks_bind = access((home_ + "/locked").c_str(), R_OK) != 0;

  TShellTree* tree = NewTree();
  tree->SetPath(home_);
  TTreeNode* home = tree->Selected();
  ASSERT_NE(home, nullptr);
  struct Case {
    const char* name;
    bool button;
  } cases[] = {
      {"empty", false}, {"files", false}, {"books", true},
      {"loop", true},   {"link", true},
  };
  // The button must be right before a folder is opened. "link" counts the subfolders of its
  // target, and "loop" has one although its subfolder is a link back to itself.
  for (const Case& c : cases) {
    TShellNode* n = Child(home, c.name);
    ASSERT_NE(n, nullptr) << c.name;
    EXPECT_EQ(n->HasChildren(), c.button) << c.name;
  }
  EXPECT_EQ(Child(home, ".hidden"), nullptr);
  // A dangling link is no folder.
  EXPECT_EQ(Texts(Child(home, "books")).size(), 0u);  // not read yet
  // Expanding is what reads the folder. The dangling link among its entries must not turn up as a
  // child.
  Child(home, "books")->Expand(false);
  EXPECT_EQ(Texts(Child(home, "books")),
            (std::vector<std::string>{"a", "b", "c"}));
  // A folder that cannot be read opens empty, without a word.
  if (locks_bind) {
    TShellNode* locked = Child(home, "locked");
    ASSERT_NE(locked, nullptr);
    locked->Expand(false);
    EXPECT_EQ(locked->Count(), 0);
    EXPECT_FALSE(locked->HasChildren());
  }
  // A link loop opens as deep as the user goes.
  TTreeNode* n = Child(home, "loop");
  // Each round opens the node and steps into its "again", so after five rounds the path is "loop"
  // followed by five times "again". Nodes are made one level at a time, which is why the loop does
  // not run away.
  for (int level = 0; level < 5; ++level) {
    n->Expand(false);
    n = Child(n, "again");
    ASSERT_NE(n, nullptr) << level;
    EXPECT_TRUE(n->HasChildren());
  }
  EXPECT_EQ(static_cast<TShellNode*>(n)->GetPath(),
            home_ + "/loop/again/again/again/again/again");

  // With files shown, a folder of files only has a button.
  tree->SetOptions({TF_FOLDERS, TF_NONFOLDERS});
  // The node is fetched again through the selection, so that the test does not rely on the old
  // pointer after the options changed.
  home = tree->Selected();
  EXPECT_TRUE(Child(home, "files")->HasChildren());
  EXPECT_FALSE(Child(home, "empty")->HasChildren());
}

TEST_F(ShellTreeTest, RefreshKeepsWhatStaysAndSweepsWhatWent) {
  TShellTree* tree = NewTree();
  tree->SetPath(home_ + "/books");
  TTreeNode* books = tree->Selected();
  // Selecting the folder has already read its children, although it was not expanded.
  ASSERT_EQ(Texts(books), (std::vector<std::string>{"a", "b", "c"}));
  TShellNode* b = Child(books, "b");
  EXPECT_FALSE(Child(books, "c")->HasChildren());
  // One change of each kind at once: a folder gone, two new ones, and a kept one that gains its
  // first subfolder. FillNode must settle them all in a single refresh.
  fs::remove_all(home_ + "/books/a");
  fs::create_directories(home_ + "/books/aa");
  fs::create_directories(home_ + "/books/d/sub");
  fs::create_directories(home_ + "/books/c/sub");
  tree->FillNode(static_cast<TShellNode*>(books), false);
  EXPECT_EQ(Texts(books), (std::vector<std::string>{"aa", "b", "c", "d"}));
  // The pointer is compared, not the text: a node made anew under the same name would lose its
  // expansion and selection.
  EXPECT_EQ(Child(books, "b"), b);  // the same node
  EXPECT_TRUE(Child(books, "d")->HasChildren());
  EXPECT_FALSE(b->HasChildren());
  // A kept folder that gained a subfolder gains its button.
  EXPECT_TRUE(Child(books, "c")->HasChildren());

  // Children someone else put out of order are sorted again with the new.
  books->CustomSort([](TTreeNode* x, TTreeNode* y,
                       intptr_t) { return y->Text().compare(x->Text()); },
                    0);
  ASSERT_EQ(Texts(books), (std::vector<std::string>{"d", "c", "b", "aa"}));
  // The new folder makes the refresh insert something. "bb" must land in an ascending list, not be
  // fitted into the reversed one.
  fs::create_directories(home_ + "/books/bb");
  tree->FillNode(static_cast<TShellNode*>(books), false);
  EXPECT_EQ(Texts(books),
            (std::vector<std::string>{"aa", "b", "bb", "c", "d"}));
}

// A refresh matches the folder against what the last one read. Whatever
// changed in between (many entries at once, nodes deleted or added by
// someone else, handlers that leave items out coming and going), it ends
// with the children a first reading of the folder gives, keeping the nodes
// that stayed with their expansion and the selection.
TEST_F(ShellTreeTest, RefreshMatchesTheFolderWhateverChangedSince) {
  const std::string many = home_ + "/many";
  for (int i = 0; i < 200; ++i)
    fs::create_directories(many + "/d" + std::to_string(i));
  fs::create_directories(many + "/d7/sub/deeper");
  TShellTree* tree = NewTree();
  // Selecting a folder this deep expands the nodes above it, so there is an expansion and a
  // selection for the refreshes to lose.
  tree->SetPath(many + "/d7/sub");
  TTreeNode* sub = tree->Selected();
  ASSERT_EQ(static_cast<TShellNode*>(sub)->GetPath(), many + "/d7/sub");
  TTreeNode* d7 = sub->Parent();
  auto* folder = static_cast<TShellNode*>(d7->Parent());
  // A second tree reads the folder for the first time and so gives the reference for texts and
  // order. It has no OnDirAdd handler, so it lists all visible folders.
  auto fresh = [&] {
    TShellTree* other = NewTree();
    other->SetPath(many);
    std::vector<std::string> texts = Texts(other->Selected());
    delete other;
    return texts;
  };
  // Compares node pointers taken before the first refresh, so replacing d7 or its child by an
  // equal node fails here.
  auto kept = [&] {
    EXPECT_EQ(Child(folder, "d7"), d7);
    EXPECT_TRUE(d7->Expanded());
    EXPECT_EQ(tree->Selected(), sub);
  };

  // Beyond what the side-by-side walk skips: a hundred gone, fifty new.
  for (int i = 20; i < 120; ++i)
    fs::remove_all(many + "/d" + std::to_string(i));
  for (int i = 0; i < 50; ++i)
    fs::create_directories(many + "/n" + std::to_string(i));
  fs::create_directories(many + "/.dot");
  tree->FillNode(folder, false);
  // 200 folders less the 100 from d20 to d119, plus 50 new; the hidden one does not count.
  EXPECT_EQ(folder->Count(), 150);
  EXPECT_EQ(Texts(folder), fresh());
  EXPECT_EQ(Child(folder, ".dot"), nullptr);
  kept();

  // A node deleted by someone else, then one added.
  Child(folder, "d3")->Delete();
  fs::create_directories(many + "/late");
  tree->FillNode(folder, false);
  EXPECT_EQ(Texts(folder), fresh());
  EXPECT_NE(Child(folder, "d3"), nullptr);
  // The reverse case: a node with no folder behind it has to go.
  tree->Items()->AddChild(folder, "stray");
  tree->FillNode(folder, false);
  EXPECT_EQ(Child(folder, "stray"), nullptr);
  EXPECT_EQ(Texts(folder), fresh());
  kept();

  // A handler leaving one out, then none.
  tree->OnDirAdd = [](const std::string& path, DWORD, bool& allow) {
    allow = !path.ends_with("/d5");
  };
  tree->FillNode(folder, false);
  EXPECT_EQ(Child(folder, "d5"), nullptr);
  // The 150 from before and "late" make 151, less the d5 that the handler refuses.
  EXPECT_EQ(folder->Count(), 150);
  // Nothing changed on disk this time; d5 must not slip back in because it was left out of the
  // last result.
  tree->FillNode(folder, false);
  EXPECT_EQ(Child(folder, "d5"), nullptr);
  // With the handler gone d5 has to return, though the folder itself did not change there.
  // Removing d6 adds a real change to the same refresh.
  tree->OnDirAdd = nullptr;
  fs::remove_all(many + "/d6");
  tree->FillNode(folder, false);
  EXPECT_EQ(Texts(folder), fresh());
  kept();
  // Again with nothing changed, then with one more.
  std::vector<std::string> before = Texts(folder);
  tree->FillNode(folder, false);
  EXPECT_EQ(Texts(folder), before);
  // The capital letter tests the place of the new name among the lower-case ones: it must be the
  // one a first reading gives.
  fs::create_directories(many + "/D50");
  tree->FillNode(folder, false);
  EXPECT_EQ(Texts(folder), fresh());
  kept();
}

// A node's item and its list from the desktop are its own: they outlive
// the listings they came from, and a node read again keeps naming its
// folder.
TEST_F(ShellTreeTest, NodesKeepTheirItemsAndTheirListsFromTheDesktop) {
  TShellTree* tree = NewTree();
  TShellNode* root = tree->RootNode();
  // The root has no parent in the tree, so its own item list and its list from the desktop are the
  // same bytes.
  ASSERT_EQ(PidlSize(root->RelativePidl()), PidlSize(root->AbsolutePidl()));
  EXPECT_EQ(std::memcmp(root->RelativePidl(), root->AbsolutePidl(),
                        PidlSize(root->AbsolutePidl())),
            0);
  tree->SetPath(home_ + "/books/a");
  auto* a = static_cast<TShellNode*>(tree->Selected());
  auto* books = static_cast<TShellNode*>(a->Parent());
  // Checks that a node's list from the desktop is its parent's list plus the node's single item.
  // If the parent's has 4 items, the node's has 5, and the one at index 4 equals the relative
  // list.
  auto check = [&](TShellNode* node, TShellNode* parent,
                   const std::string& path) {
    SCOPED_TRACE(path);
    EXPECT_EQ(PidlItemCount(node->RelativePidl()), 1);
    int depth = PidlItemCount(parent->AbsolutePidl());
    ASSERT_EQ(PidlItemCount(node->AbsolutePidl()), depth + 1);
    EXPECT_EQ(std::memcmp(node->AbsolutePidl(), parent->AbsolutePidl(),
                          PidlSize(parent->AbsolutePidl())),
              0);
    EXPECT_TRUE(
        PidlItemEquals(node->AbsolutePidl(), depth, node->RelativePidl()));
    EXPECT_EQ(node->GetPath(), path);
    EXPECT_EQ(node->GetDisplayName(), path.substr(path.rfind('/') + 1));
  };
  check(a, books, home_ + "/books/a");
  // Read again twice, so that the listings the items came from are gone;
  // the child of "a" came from its own.
  fs::create_directories(home_ + "/books/z");
  tree->FillNode(books, false);
  fs::create_directories(home_ + "/books/y");
  tree->FillNode(books, false);
  EXPECT_EQ(Child(books, "a"), a);
  check(a, books, home_ + "/books/a");
  check(Child(books, "y"), books, home_ + "/books/y");
  check(Child(a, "a1"), a, home_ + "/books/a/a1");
  // Refreshing the node itself must leave its lists, and those of its child, naming the same
  // folders.
  tree->RefreshItem(a);
  check(a, books, home_ + "/books/a");
  check(Child(a, "a1"), a, home_ + "/books/a/a1");
}

TEST_F(ShellTreeTest, VolumesComeAndGoAndTheSelectionLeavesAGoneOne) {
  TShellTree* tree = NewTree();
  TShellNode* root = tree->RootNode();
  EXPECT_EQ(Child(root, "usb"), nullptr);
  // The change is announced by a message, so the tree takes the volume in during Pump, not inside
  // this call.
  hl().SetVolumes({home_ + "/media/usb"});
  Pump();
  TShellNode* usb = Child(root, "usb");
  ASSERT_NE(usb, nullptr);
  EXPECT_TRUE(usb->HasChildren());
  // This folder can be reached through the home folder as well as through the volume; the tree
  // must prefer the volume's node.
  tree->SetPath(home_ + "/media/usb/music");
  EXPECT_EQ(tree->Path(), home_ + "/media/usb/music");
  // Selected through the volume, not through the home folder.
  EXPECT_EQ(tree->Selected()->Parent(), usb);

  events_.clear();
  // Only the volume goes from the list; its folder stays on disk. The selection still has to
  // leave, because the node that held it is deleted.
  hl().SetVolumes({});
  Pump();
  EXPECT_EQ(Child(root, "usb"), nullptr);
  EXPECT_NE(tree->Path(), home_ + "/media/usb/music");
  EXPECT_FALSE(events_.empty());
}

TEST_F(ShellTreeTest, WheelPagesOnlyByWholeNotches) {
  // The names 1000 to 1079 have equal length, and 80 of them do not fit into a tree 200 pixels
  // high, so there is something to scroll.
  for (int i = 0; i < 80; ++i)
    fs::create_directories(home_ + "/many/" + std::to_string(1000 + i));
  TShellTree* tree = NewTree();
  tree->SetBounds(0, 0, 300, 200);
  tree->SetPath(home_ + "/many");
  tree->Items()->GetFirstNode()->MakeVisible();
  auto first = [&] {
    return SendMessageW(tree->Handle(), TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0);
  };
  LRESULT top = first();
  // A notch is 120, so this is half a notch down and must not move the list. The WORD cast keeps
  // the sign within the high word of the parameter.
  SendMessageW(tree->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-60)), 0);
  EXPECT_EQ(first(), top);
  SendMessageW(tree->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 0);
  LRESULT paged = first();
  EXPECT_NE(paged, top);
  // A full notch up undoes exactly the page a full notch down moved, back to the same first node.
  SendMessageW(tree->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(120)), 0);
  EXPECT_EQ(first(), top);
}

TEST_F(ShellTreeTest, RightClickShowsOpenAndPropertiesWithHints) {
  TShellTree* tree = NewTree();
  tree->SetPath(home_ + "/books/b");
  TTreeNode* b = tree->Selected();
  // True asks for the rectangle of the text alone, so the click 3 pixels inside its left edge hits
  // the label and not the empty row beside it.
  RECT r = b->DisplayRect(true);
  POINT at = OnScreen(tree, r.left + 3, (r.top + r.bottom) / 2);
  std::vector<std::string> hints;
  // Records each hint as it changes, including the empty one that clears the line when the menu
  // closes.
  Application->OnHint = [&](TObject*) { hints.push_back(Application->Hint()); };

  // Escape: nothing runs.
  hl().Click(at.x, at.y, 1);
  Key(VK_DOWN);
  Key(VK_ESCAPE);
  Pump();
  EXPECT_TRUE(hl().StartedPrograms().empty());
  EXPECT_EQ(hints,
            (std::vector<std::string>{"在文件管理器中打开这个文件夹。", ""}));

  hints.clear();
  hl().Click(at.x, at.y, 1);
  Key(VK_DOWN);
  Key(VK_RETURN);
  Pump();
  EXPECT_EQ(hl().StartedPrograms(), (std::vector<std::vector<std::string>>{
                                        {"xdg-open", home_ + "/books/b"}}));
  ASSERT_FALSE(hints.empty());
  EXPECT_EQ(hints.back(), "");

  // A veto shows nothing.
  tree->OnPopupMenu = [](TShellNode*, bool& allow) { allow = false; };
  hl().Click(at.x, at.y, 1);
  Key(VK_DOWN);
  Key(VK_RETURN);
  Pump();
  // Still the one program from the step before: with no menu open, the Return has nothing to run.
  EXPECT_EQ(hl().StartedPrograms().size(), 1u);
}

TEST_F(ShellTreeTest, MasksAndExpandedPaths) {
  // Letter case is ignored, "?" stands for exactly one character, even one of three bytes, and
  // "*.*" demands a dot, so "book" fails. An empty mask matches nothing. For "aba" and "*a" the
  // star must not settle on the first "a", since the name goes on after it.
  struct Mask {
    const char* name;
    const char* mask;
    bool match;
  } masks[] = {
      {"ab", "A?", true},         {"AZ", "a?", true},
      {"abc", "a?", false},       {"a", "a?", false},
      {"book", "*.*", false},     {"a.jar", "*.*", true},
      {"x", "*", true},           {"x", "", false},
      {"a.b.jar", "*.JAR", true}, {"aba", "*a", true},
      {"书.jar", "?.jar", true},  {"a.jar", "a.jar", true},
      {"a.jad", "*.jar", false},
  };
  for (const Mask& m : masks)
    EXPECT_EQ(TShellTree::MatchesMask(m.name, m.mask), m.match)
        << m.name << " " << m.mask;

  // Surplus slashes are dropped, but the root keeps its own. Parts that do not exist are cut off
  // up to the nearest folder that does: "none/of/this" leaves the home folder.
  EXPECT_EQ(ExpandPath(""), "");
  EXPECT_EQ(ExpandPath("/"), "/");
  EXPECT_EQ(ExpandPath("//"), "/");
  EXPECT_EQ(ExpandPath(home_ + "/books//"), home_ + "/books");
  EXPECT_EQ(ExpandPath(home_ + "/none/of/this"), home_);
}

TEST_F(ShellTreeTest, MonitorFollowsTheFolderAndGoesSafely) {
  TShellTree* tree = NewTree(true);
  tree->SetPath(home_ + "/books");
  auto* books = static_cast<TShellNode*>(tree->Selected());
  ASSERT_TRUE(books->Monitored());
  ASSERT_NE(books->Monitor(), nullptr);
  // A manual-reset event, so a signal that comes before the wait starts is not lost.
  HANDLE seen = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The refresh reports the folders that were there before as well; only the new one may end the
  // wait.
  tree->OnDirAdd = [&](const std::string& name, DWORD, bool&) {
    if (name == home_ + "/books/new") SetEvent(seen);
  };
  fs::create_directories(home_ + "/books/new");
  // The wait serves the monitor's refresh, sent to this thread.
  ASSERT_EQ(WaitForSingleObject(seen, 10000), WAIT_OBJECT_0);
  EXPECT_NE(Child(books, "new"), nullptr);
  CloseHandle(seen);

  // Collapsing stops the monitors below and keeps the node's own.
  TShellNode* a = Child(books, "a");
  // A monitor comes with opening the node, so "a" has to be expanded before the collapse has one
  // to stop.
  a->Expand(false);
  EXPECT_NE(a->Monitor(), nullptr);
  books->Collapse(false);
  EXPECT_EQ(a->Monitor(), nullptr);
  EXPECT_NE(books->Monitor(), nullptr);

  // A change the thread reports while the nodes go: its queued refresh
  // finds the monitor stopped.
  fs::create_directories(home_ + "/books/newer");
  // Deleted without a Pump, so that a refresh may still be under way from the monitor's thread
  // when the nodes go.
  delete tree;
}

TEST_F(ShellTreeTest, MonitorOfAnUnwatchablePathEndsWithItsError) {
  TShellTree* tree = NewTree(true);
  tree->SetPath(home_ + "/empty");
  auto* node = static_cast<TShellNode*>(tree->Selected());
  ASSERT_NE(node->Monitor(), nullptr);
  // The folder goes after the node exists, so the node still names a path that can no longer be
  // watched.
  fs::remove_all(home_ + "/empty");
  // Created suspended, so that the path it took from the node can be checked before it runs. It is
  // a second monitor beside the node's own.
  auto* bad = TThread::New<TDiscMonitorThread>(true, node);
  EXPECT_EQ(bad->Path(), home_ + "/empty");
  bad->Resume();
  // The thread must end by itself on the failure; if it kept waiting for changes, this call would
  // not return.
  bad->WaitFor();
  EXPECT_TRUE(bad->Error());
  bad->Stop();  // frees it at once
}

}  // namespace
}  // namespace qs
