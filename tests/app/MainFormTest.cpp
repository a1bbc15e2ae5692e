// The main window on the headless display: its start from the settings
// file and the command line, the folder road, header clicks and what it
// writes back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/BookList.h"
#include "app/MainForm.h"
#include "MainFormTestSupport.h"
#include "controls/ALButton.h"
#include "controls/NotifierPopUp.h"
#include "platform/backend/Headless.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/user/DropFiles.h"
#include "platform/user/Platform.h"
#include "vtree/VTHeader.h"

namespace qs {
namespace {

// Shared by the whole suite, so a test that adds a file to the books folder must remove it again,
// or later counts of books go wrong.
std::optional<TTempFolder>* g_books = nullptr;

// Every test has its own settings folder and display; only the books are shared. The usual order
// is Settings, Start, then checks on the form, with Read for what was written back.
class MainFormTest : public MainFormFixture {
 protected:
  static void SetUpTestSuite() {
    g_books = new std::optional<TTempFolder>(
        MakeSampleBooks("qs-main-", " --fixtures"));
  }
  static void TearDownTestSuite() { delete g_books; }

  // "other" starts without books, so tests can begin in, or move to, a folder that has nothing to
  // list.
  MainFormTest() : MainFormFixture("qs-main-ini-") {
    mkdir((dir_->Path() + "other").c_str(), 0755);
  }

  static std::string Books() { return (*g_books)->Path() + "books"; }
  // Replaces the whole settings file and closes it at the end of the statement. It must come
  // before Start, because the form takes its settings when it is made.
  void Settings(const std::string& lines) {
    std::ofstream(ini_) << "[Quillstack]\n" << lines;
  }
  // The application is given as the form's owner, so tests do not delete the result. Pumping lets
  // messages posted by Show finish before anything is checked.
  TfmMainForm* Start(const std::string& book = {}) {
    auto* form = new TfmMainForm(application_, {ini_, book});
    application_->SetMainForm(form);
    form->Show();
    headless_->PumpUntilIdle();
    return form;
  }
  // Opens the file afresh on each call, so it sees what was really written and not the form's own
  // state. A missing key reads as "-".
  std::string Read(const char* key) {
    TIniFilePlus ini;
    ini.SetFileName(ini_);
    return ini.ReadString("Quillstack", key, "-");
  }
  static std::vector<std::string> Names(TfmMainForm* form) {
    std::vector<std::string> out;
    for (const TBookInfo& b : form->Books())
      out.push_back(b.full_path.substr(b.full_path.rfind('/') + 1));
    return out;
  }
};

TEST_F(MainFormTest, OpensTheRememberedFolderSortedAsRemembered) {
  // "SortColumn" 7 of four columns is column 3 (size), here descending.
  Settings("OpenDir=" + Books() + "\nSortColumn=7\nSortDirection=0\n");
  TfmMainForm* form = Start();
  EXPECT_EQ(form->Caption(), "Quillstack v1.00.20080314");
  EXPECT_EQ(form->Folder(), Books());
  EXPECT_EQ(form->SortColumn(), 3);
  EXPECT_FALSE(form->SortAscending());
  // An exact count: a book left behind in the shared folder by another test would fail here.
  ASSERT_EQ(form->Books().size(), 7u);
  // Neighbours may be equal, since two books can have the same size.
  for (size_t i = 1; i < form->Books().size(); ++i)
    EXPECT_GE(form->Books()[i - 1].file_size, form->Books()[i].file_size);
}

TEST_F(MainFormTest, EachRowShowsTheBookImageInTheNameColumn) {
  Settings("OpenDir=" + Books() + "\n");
  TfmMainForm* form = Start();
  TVirtualStringTree* list = form->BookList();
  ASSERT_GT(list->RootNodeCount(), 0u);
  // The list painted into a bitmap of its client size.
  const int width = list->ClientWidth(), height = list->ClientHeight();
  // The bitmap is made to match the screen, because one made to match a new memory DC would be
  // monochrome and lose the cover's colour.
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  // The old bitmap is kept because the new one has to be deselected before DeleteObject can delete
  // it.
  HGDIOBJ old = SelectObject(dc, bitmap);
  list->Perform(WM_PAINT, WPARAM(dc), 0);
  // The right and bottom edges are excluded, as usual for a RECT.
  auto any = [&](const RECT& r, COLORREF color) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (GetPixel(dc, x, y) == color) return true;
    return false;
  };
  // The book's red cover.
  const COLORREF cover = 0x2020B0;
  int shown = 0;
  for (PVirtualNode n = list->GetFirst(); n; n = list->GetNext(n)) {
    const RECT name = list->GetDisplayRect(n, 0, false);
    // Rows run downwards, so the first one cut off by the bitmap's bottom ends the search; its
    // cover might lie outside the painted pixels.
    if (name.bottom > height) break;
    ++shown;
    // A COLORREF holds blue, green, red from the high byte down, so 0x2020B0 is red 176, green 32,
    // blue 32. The next column must have none of it, which shows that the image stays in its own
    // column.
    EXPECT_TRUE(any(name, cover)) << shown;
    EXPECT_FALSE(any(list->GetDisplayRect(n, 1, false), cover)) << shown;
  }
  // Without this, a list whose first row did not fit would pass with nothing checked.
  EXPECT_GT(shown, 1);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST_F(MainFormTest, ARowsHintNamesTheBookAndItsPath) {
  Settings("OpenDir=" + Books() + "\n");
  TfmMainForm* form = Start();
  TVirtualStringTree* list = form->BookList();
  EXPECT_EQ(list->HintMode(), hmHint);
  PVirtualNode node = list->GetFirst();
  ASSERT_NE(node, nullptr);
  const TBookInfo info = form->Books()[0];
  TVTTooltipLineBreakStyle style = hlbDefault;
  // The hint is asked for in column 1, yet it covers the whole book. The path is held as UTF-8 and
  // needs converting, while the other fields are already UTF-16.
  EXPECT_EQ(list->DoGetNodeHint(node, 1, style),
            u"书名：" + info.name + u"\r" + info.author + u"\r" + info.maker +
                u"\r" + info.contact + u"\r路径：" +
                Utf8ToUtf16(info.full_path));
}

TEST_F(MainFormTest, HeaderClicksCycleTheSortAndAreRemembered) {
  Settings("OpenDir=" + Books() + "\n");
  TfmMainForm* form = Start();
  // With no "SortColumn" in the settings, -1 stands for unsorted.
  EXPECT_EQ(form->SortColumn(), -1);
  // Unsorted: the folder's order.
  EXPECT_EQ(Names(form)[0], "A.jar");
  // A first click sorts ascending and a second on the same column descending. A click on another
  // column starts ascending again, even after a descending sort: column 2 descending is followed
  // by column 3 ascending.
  struct Step {
    int click;
    int column;
    bool ascending;
  } steps[] = {{0, 0, true},  {0, 0, false}, {2, 2, true},
               {2, 2, false}, {3, 3, true},  {1, 1, true}};
  for (const Step& s : steps) {
    form->BookListHeaderClick(s.click);
    EXPECT_EQ(form->SortColumn(), s.column);
    EXPECT_EQ(form->SortAscending(), s.ascending);
    const std::vector<TBookInfo>& rows = form->Books();
    for (size_t i = 1; i < rows.size(); ++i) {
      // Zero is accepted both ways, so books that compare equal may stand in either order.
      const int r = CompareBooks(rows[i - 1], rows[i], s.column);
      EXPECT_TRUE(s.ascending ? r <= 0 : r >= 0) << s.column << " row " << i;
    }
    // The sorted column is tinted; the others take the list's colour.
    TVirtualTreeColumns* columns = form->BookList()->Header()->Columns();
    for (int c = 0; c < 4; ++c) {
      // The & binds before the ?:, so a column that still follows the parent's colour gives 0 and
      // a tinted one gives 1.
      EXPECT_EQ(columns->Items(c)->Options() & coParentColor ? 0 : 1,
                c == s.column ? 1 : 0)
          << c;
    }
    EXPECT_EQ(columns->Items(s.column)->Color(), TfmMainForm::kSortColumnColor);
    EXPECT_EQ(form->BookList()->Header()->SortColumn(), s.column);
    // The sort is written at the click itself, while the window is still open.
    EXPECT_EQ(Read("SortColumn"), std::to_string(s.column));
    EXPECT_EQ(Read("SortDirection"), s.ascending ? "1" : "0");
    if (s.column == 0 && s.ascending) {
      // 大写 (da) < 大写的书 < 咖啡馆故事 (ka) < 山居笔记 (shan) ...
      EXPECT_EQ(Names(form)[0], "A.jar");
      EXPECT_EQ(Names(form)[1], "BOOK.JAR");
      EXPECT_EQ(Names(form)[2], "Café Stories.jar");
    }
  }
}

TEST_F(MainFormTest, AStartupBookOpensItsOwnFolder) {
  Settings("OpenDir=" + dir_->Path() + "other\n");
  TfmMainForm* form = Start(Books() + "/星河旅人.jar");
  // The book's folder wins over the remembered "other".
  EXPECT_EQ(form->Folder(), Books());
  // Stops the test at -1, which as a size_t would index far outside the list.
  ASSERT_GE(form->FocusedRow(), 0);
  EXPECT_EQ(form->Books()[size_t(form->FocusedRow())].full_path,
            Books() + "/星河旅人.jar");
  // The focused row is the shown book: its path in the status bar, the
  // book buttons enabled until another folder shows no book.
  EXPECT_EQ(form->ShownBookPath(), Books() + "/星河旅人.jar");
  EXPECT_EQ(form->StatusText(1), Books() + "/星河旅人.jar");
  EXPECT_TRUE(form->DeleteButton()->Enabled());
  // The pointer over the reload button shows its hint.
  const RECT reload = form->ReloadButton()->BoundsRect();
  // The button's bounds are in its parent's coordinates, so the parent converts the midpoint to
  // the screen.
  const POINT p = form->ReloadButton()->Parent()->ClientToScreen(POINT{
      (reload.left + reload.right) / 2, (reload.top + reload.bottom) / 2});
  headless_->MouseMove(p.x, p.y);
  headless_->PumpUntilIdle();
  EXPECT_EQ(form->StatusText(0), "取消修改");
  form->ShltrChange(dir_->Path() + "other");
  EXPECT_EQ(form->ShownBookPath(), "");
  EXPECT_FALSE(form->DeleteButton()->Enabled());
  // A book that is not valid: its folder, no row, and a message that names
  // it and says why.
  TfmMainForm* second = new TfmMainForm(nullptr, {ini_, Books() + "/junk.jar"});
  // This form has no owner and is never shown, so the checks cover what its constructor does, and
  // the test deletes it itself.
  EXPECT_EQ(second->Folder(), Books());
  EXPECT_EQ(second->FocusedRow(), -1);
  EXPECT_EQ(second->Popup()->Title(), "信息");
  // rfind with position 0 tests for a prefix; the size check after it proves that a reason
  // follows.
  EXPECT_EQ(second->Popup()->Text().rfind("junk.jar 的格式不可识别！", 0), 0u);
  EXPECT_GT(second->Popup()->Text().size(),
            std::string("junk.jar 的格式不可识别！").size());
  delete second;
  // One that is not there.
  TfmMainForm* third = new TfmMainForm(nullptr, {ini_, Books() + "/gone.jar"});
  EXPECT_EQ(third->Popup()->Text(),
            "gone.jar 无法被打开！The file does not exist");
  delete third;
}

TEST_F(MainFormTest, ABookAddedToTheShownFolderIsFound) {
  Settings("OpenDir=" + Books() + "\n");
  TfmMainForm* form = Start();
  const size_t before = form->Books().size();
  const std::string added = Books() + "/新书.jar";
  // The form is not told of the copy, so LocateBook has to notice the new file by itself.
  ASSERT_TRUE(std::filesystem::copy_file(Books() + "/a.jar", added));
  EXPECT_TRUE(form->LocateBook(added));
  EXPECT_EQ(form->Books().size(), before + 1);
  EXPECT_EQ(form->Books()[size_t(form->FocusedRow())].full_path, added);
  std::filesystem::remove(added);
  // "A.jar" is found as itself, never as "a.jar".
  EXPECT_TRUE(form->LocateBook(Books() + "/A.jar"));
  // The sample folder holds both "a.jar" and "A.jar", so the title tells which of the two was
  // focused.
  EXPECT_EQ(form->Books()[size_t(form->FocusedRow())].name, u"大写");
}

TEST_F(MainFormTest, WindowPlaceComesBackInsideTheWorkArea) {
  Settings("OpenDir=" + Books() +
           "\nWindowLeft=-4000\nWindowTop=3000\nWindowWidth=900\n"
           "WindowHeight=5000\nWindowLayout=5000,10,10\n");
  TfmMainForm* form = Start();
  // The headless work area is 1280 x 770.
  EXPECT_EQ(form->Left(), 0);
  // The height of 5000 is cut to 770, the full work area, which leaves 0 as the only top that
  // fits.
  EXPECT_EQ(form->Top(), 0);
  EXPECT_EQ(form->Width(), 900);
  EXPECT_EQ(form->Height(), 770);
  const TWindowLayout l = form->Layout();
  // A tree width of 5000 is cut so that over 100 pixels remain beside it; the two values of 10 are
  // raised to their minimums, 30 and 125.
  EXPECT_LT(l.tree_width, form->ClientWidth() - 100);
  EXPECT_EQ(l.list_height, 30);
  EXPECT_EQ(l.category_width, 125);
  form->SetBounds(40, 50, 700, 500);
  form->Close();
  headless_->PumpUntilIdle();
  EXPECT_EQ(Read("WindowLeft"), "40");
  EXPECT_EQ(Read("WindowTop"), "50");
  EXPECT_EQ(Read("WindowWidth"), "700");
  EXPECT_EQ(Read("WindowHeight"), "500");
  EXPECT_EQ(Read("OpenDir"), Books());
}

TEST_F(MainFormTest, WidthZeroOpensMaximisedAndSavesTheRestoredPlace) {
  Settings("OpenDir=" + Books() +
           "\nWindowLeft=30\nWindowTop=40\nWindowWidth=0\nWindowHeight=0\n");
  TfmMainForm* form = Start();
  EXPECT_EQ(form->WindowState(), wsMaximized);
  EXPECT_EQ(form->ClientWidth(), 1280);
  // The form is used again below, so closing it must not destroy it.
  form->Close();
  headless_->PumpUntilIdle();
  // Zero is written back so that the next start is maximised too, while the saved left edge is the
  // restored one.
  EXPECT_EQ(Read("WindowWidth"), "0");
  EXPECT_EQ(Read("WindowLeft"), "30");
  // Restored: 800 x 600 at the remembered place.
  ShowWindow(form->Handle(), SW_RESTORE);
  // The stored width is 0, so the restored size comes from the default.
  EXPECT_EQ(form->Width(), 800);
  EXPECT_EQ(form->Left(), 30);
}

TEST_F(MainFormTest, ADroppedJarIsLocatedAndAnythingElseIsNamed) {
  Settings("OpenDir=" + dir_->Path() + "other\n");
  TfmMainForm* form = Start();
  EXPECT_TRUE(form->Books().empty());
  const POINT on_list = form->ClientToScreen(POINT{400, 100});
  const std::string book = Books() + "/Café Stories.jar";
  const std::string junk = Books() + "/junk.jar";
  // Only the first file of a drop counts.
  ASSERT_TRUE(PostDropFiles(on_list, std::vector<std::string>{book, junk}));
  // The drop is only posted; the form handles it while messages are pumped.
  headless_->PumpUntilIdle();
  EXPECT_EQ(form->Folder(), Books());
  ASSERT_GE(form->FocusedRow(), 0);
  EXPECT_EQ(form->Books()[size_t(form->FocusedRow())].full_path, book);
  // What is no book is named, with the reason.
  const std::string truncated = dir_->Path() + "other/短.jar";
  {
    // A jar is a zip archive with its directory at the end, so the first half begins like a real
    // book but cannot be read as one. The block closes both streams before the file is dropped.
    std::ifstream in(book, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(truncated, std::ios::binary)
        << bytes.substr(0, bytes.size() / 2);
  }
  // An empty reason is found in any text, so for those cases only the length check shows that a
  // reason was given.
  struct Case {
    std::string file;
    std::string start;
    std::string reason;  // a part of the reason
  } cases[] = {
      {junk, "junk.jar 的格式不可识别！", ""},
      {Books() + "/noindex.jar", "noindex.jar 的格式不可识别！", "index"},
      {truncated, "短.jar 的格式不可识别！", ""}};
  for (const Case& c : cases) {
    ASSERT_TRUE(PostDropFiles(on_list, std::vector<std::string>{c.file}));
    headless_->PumpUntilIdle();
    EXPECT_EQ(form->Popup()->Title(), "信息");
    const std::string text = form->Popup()->Text();
    EXPECT_EQ(text.rfind(c.start, 0), 0u) << text;
    EXPECT_GT(text.size(), c.start.size()) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
  }
  // The one-second timer runs.
  headless_->Run(3000);
  // Three seconds give at least three ticks; earlier pumping may have added more.
  EXPECT_GE(form->TimerTicks(), 3);
}

}  // namespace
}  // namespace qs
