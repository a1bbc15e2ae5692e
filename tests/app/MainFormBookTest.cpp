// The shown book on the headless display: chapter pages and their editors,
// what leaving a book writes into its jar (read back with Python's zipfile),
// a save that fails or is refused, and the book commands: delete, reload,
// drops, links, the about box and the chapter editors' menu.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "app/ChapterText.h"
#include "app/MainForm.h"
#include "app/ProgramIcon.h"
#include "app/PropertyEditLink.h"
#include "common/ShellSupport.h"
#include "controls/NotifierPopUp.h"
#include "controls/OfficePopupMenu.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/ctrls/MessageBox.h"
#include "platform/ctrls/RichEdit.h"
#include "platform/framework/Menus.h"
#include "platform/framework/PageControl.h"
#include "platform/framework/RichEditCtrl.h"
#include "platform/gdi/Artwork.h"
#include "platform/session/HeadlessSession.h"
#include "platform/shell/InfoDialog.h"
#include "platform/user/DropFiles.h"
#include "platform/user/Menu.h"

namespace qs {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A chapter entry's text: "HB" and UTF-16LE units.
std::u16string ChapterText(const std::string& entry) {
  std::u16string text;
  for (size_t i = 2; i + 1 < entry.size(); i += 2)
    text += char16_t(uint8_t(entry[i]) | uint8_t(entry[i + 1]) << 8);
  return text;
}

// Sets detail row `index` as an edit would leave it.
void EditRow(TfmMainForm* form, int index, const std::u16string& value) {
  TVirtualStringTree* grid = form->DetailGrid();
  PVirtualNode row = grid->GetFirst();
  for (int i = 0; i < index; ++i) row = grid->GetNextSibling(row);
  TPropertyRow* r = PropertyRowOf(grid, row);
  r->value = value;
  r->modified = 1;
}

class MainFormBookTest : public ::testing::Test {
 protected:
  MainFormBookTest() {
    const std::string cmd = "python3 '" QS_SOURCE_DIR
                            "/scripts/make-samples' '" +
                            Books() + "' >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    setenv("XDG_DATA_HOME", (dir_->Path() + "data").c_str(), 1);
    session_.emplace();
    headless_ = &session_->headless();
    application_ = &session_->application();
    std::ofstream(dir_->Path() + "quillstack.ini")
        << "[Quillstack]\nOpenDir=" << Books() << "\n";
  }
  ~MainFormBookTest() override {
    session_.reset();
    unsetenv("XDG_DATA_HOME");
  }

  std::string Books() const { return dir_->Path() + "books"; }
  std::string Jar(const std::string& name) const {
    return Books() + "/" + name;
  }
  // The window on the books' folder showing `book`, its pages visible.
  TfmMainForm* Start(const std::string& book) {
    auto* form = new TfmMainForm(application_,
                                 {dir_->Path() + "quillstack.ini", Jar(book)});
    application_->SetMainForm(form);
    form->Show();
    form->BookPages()->Show();
    headless_->PumpUntilIdle();
    return form;
  }
  // Types `text` at the start of page `page`'s editor.
  void TypeInto(TfmMainForm* form, int page, std::u16string_view text) {
    form->BookPages()->SetActivePageIndex(page);
    TRichEdit* editor = form->ChapterEditor(page);
    ASSERT_NE(editor, nullptr);
    editor->SetFocus();
    editor->SetSelStart(0);
    headless_->Type(text);
    headless_->PumpUntilIdle();
  }
  void Answer(int key) {
    headless_->KeyDown(key, {}, 50);
    headless_->KeyUp(key);
  }
  std::string PopupText(TfmMainForm* form) { return form->Popup()->Text(); }
  // Calls `on_box` with each modal box the window waits on, whenever the
  // box's loop runs out of messages.
  static void WatchBoxes(TfmMainForm* form, std::function<void(HWND)> on_box) {
    TWndMethod old_proc = form->WindowProc();
    form->SetWindowProc([old_proc, on_box](TMessage& m) {
      if (m.Msg == WM_ENTERIDLE && m.WParam == MSGF_DIALOGBOX)
        on_box(reinterpret_cast<HWND>(m.LParam));
      old_proc(m);
    });
  }
  static std::string DialogText(HWND dlg, int id) {
    char16_t buf[1024] = {};
    if (id < 0)
      GetWindowTextW(dlg, buf, 1024);
    else
      GetDlgItemTextW(dlg, id, buf, 1024);
    return Utf16ToUtf8(buf);
  }
  // Stores chapter 2 of 山居笔记.jar uncompressed with one byte of its text
  // spoiled, so that it cannot be read.
  void SpoilSecondChapter() {
    const std::string spoil =
        "python3 -c 'import sys, zipfile\n"
        "p = sys.argv[1]\n"
        "z = zipfile.ZipFile(p)\n"
        "es = [(i.filename, z.read(i)) for i in z.infolist()]\n"
        "z.close()\n"
        "with zipfile.ZipFile(p, \"w\") as w:\n"
        "  for n, d in es: w.writestr(n, d, zipfile.ZIP_STORED if n == \"2\" "
        "else zipfile.ZIP_DEFLATED)\n"
        "b = bytearray(open(p, \"rb\").read())\n"
        "b[b.find(dict(es)[\"2\"]) + 10] ^= 0xFF\n"
        "open(p, \"wb\").write(b)' '" +
        Jar("山居笔记.jar") + "'";
    ASSERT_EQ(std::system(spoil.c_str()), 0);
  }

  std::optional<TTempFolder> dir_ = TTempFolder::Create("qs-book-");
  // Made once the books and the data folder are there.
  std::optional<HeadlessSession> session_;
  Headless* headless_ = nullptr;
  TApplication* application_ = nullptr;
};

TEST_F(MainFormBookTest,
       ShowsOnePagePerChapterAndLeavesAnUntouchedBookAsItWas) {
  const std::string jar = Jar("山居笔记.jar");
  const std::string before = ReadFile(jar);
  TfmMainForm* form = Start("山居笔记.jar");
  ASSERT_EQ(form->ShownBookPath(), jar);
  ASSERT_EQ(form->ChapterPageCount(), 3);
  TPageControl* pages = form->BookPages();
  EXPECT_EQ(pages->Pages(1)->Name(), "tsChapter1");
  EXPECT_EQ(pages->Pages(1)->Caption(), "第二章 旧书");
  EXPECT_EQ(pages->Pages(1)->Hint(), "第二章 旧书");
  for (int i = 0; i < 3; ++i) {
    pages->SetActivePageIndex(i);
    TRichEdit* editor = form->ChapterEditor(i);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->Name(), "tsChapter" + std::to_string(i) + "_Content");
    editor->SetFocus();
    headless_->PumpUntilIdle();
    EXPECT_FALSE(form->ChapterChanged(i));
  }
  // The chapter's text, with the control's line breaks.
  EXPECT_EQ(form->ChapterEditor(0)->Text().rfind("雨停的时候", 0), 0u);
  EXPECT_NE(form->ChapterEditor(0)->Text().find("声音。\r\n我推开"),
            std::string::npos);
  // Leaving for another book writes nothing.
  ASSERT_TRUE(form->LocateBook(Jar("星河旅人.jar")));
  EXPECT_EQ(form->ShownBookPath(), Jar("星河旅人.jar"));
  EXPECT_EQ(form->ChapterPageCount(), 4);
  EXPECT_EQ(ReadFile(jar), before);
  EXPECT_FALSE(Exists(Jar("山居笔记.bak")));
}

TEST_F(MainFormBookTest, APageFirstShownAfterASaveHoldsItsChapterWhole) {
  const std::string jar = Jar("山居笔记.jar");
  const std::u16string third = ChapterText(test::JarEntries(jar).at("3"));
  ASSERT_FALSE(third.empty());
  TfmMainForm* form = Start("山居笔记.jar");
  // The first chapter is edited and saved; the third page was never shown.
  TypeInto(form, 0, u"甲");
  ASSERT_TRUE(form->CommitBookChanges());
  ASSERT_EQ(form->ChapterPageCount(), 3);
  // Its tab clicked, the third page, whose window is made only now, shows
  // an editor holding that chapter whole, in the editor's line breaks, and
  // unchanged, on top of the pages shown before.
  TPageControl* pages = form->BookPages();
  EXPECT_FALSE(pages->Pages(2)->HandleAllocated());
  RECT t{};
  ASSERT_TRUE(SendMessageW(pages->Handle(), TCM_GETITEMRECT, 2, LPARAM(&t)));
  POINT pt{(t.left + t.right) / 2, (t.top + t.bottom) / 2};
  ClientToScreen(pages->Handle(), &pt);
  headless_->Click(pt.x, pt.y);
  headless_->PumpUntilIdle();
  ASSERT_EQ(pages->ActivePageIndex(), 2);
  TRichEdit* editor = nullptr;
  for (int i = 0; i < pages->Pages(2)->ControlCount(); ++i)
    if (auto* e = dynamic_cast<TRichEdit*>(pages->Pages(2)->Controls(i)))
      editor = e;
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor, form->ChapterEditor(2));
  EXPECT_TRUE(editor->HandleAllocated());
  EXPECT_EQ(Utf8ToUtf16(editor->Text()), ToEditorText(third));
  EXPECT_FALSE(form->ChapterChanged(2));
  RECT area{};
  GetWindowRect(pages->Pages(2)->Handle(), &area);
  EXPECT_EQ(WindowFromPoint(
                {(area.left + area.right) / 2, (area.top + area.bottom) / 2}),
            editor->Handle());
  // Edited in turn, it is saved when the book is left, and every other
  // chapter stays as it is now.
  const std::u16string second = ChapterText(test::JarEntries(jar).at("2"));
  TypeInto(form, 2, u"乙");
  EXPECT_TRUE(form->ChapterChanged(2));
  ASSERT_TRUE(form->LocateBook(Jar("BOOK.JAR")));
  const auto after = test::JarEntries(jar);
  EXPECT_EQ(ChapterText(after.at("3")), u"乙" + third);
  EXPECT_EQ(ChapterText(after.at("2")), second);
  EXPECT_EQ(ChapterText(after.at("1")).rfind(u"甲雨停的时候", 0), 0u);
}

TEST_F(MainFormBookTest, AnEditedChapterIsWrittenWithItsOwnLineBreaks) {
  struct Case {
    const char* book;
    int page;
    const char* entry;
    std::u16string line_break;
  } cases[] = {{"山居笔记.jar", 1, "2", u"\n"},
               {"Café Stories.jar", 0, "1", u"\r\n"},
               {"无换行.jar", 1, "2", u"\r\n"}};
  // A book whose first chapters have no line break: its own form is the
  // one of the first chapter that has one.
  const std::string write =
      "python3 -c 'import importlib.machinery, importlib.util, sys\n"
      "l = importlib.machinery.SourceFileLoader(\"s\", sys.argv[1])\n"
      "m = importlib.util.module_from_spec("
      "importlib.util.spec_from_loader(\"s\", l))\n"
      "l.exec_module(m)\n"
      "b = dict(m.BOOKS[1], file=\"无换行.jar\", title=\"无换行\")\n"
      "b[\"chapters\"] = [(\"一\", \"没有换行\"), (\"二\", \"也没有\"),"
      " (\"三\", \"第一行\\n第二行\")]\n"
      "m.write_book(sys.argv[2], b)' '" QS_SOURCE_DIR
      "/scripts/make-samples' '" +
      Books() + "'";
  ASSERT_EQ(std::system(write.c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.book);
    const std::string jar = Jar(c.book);
    const auto before = test::JarEntries(jar);
    TfmMainForm* form = Start(c.book);
    TypeInto(form, c.page, u"开头\r");
    EXPECT_TRUE(form->ChapterChanged(c.page));
    // The page's caption shows the edit within four seconds.
    headless_->Run(4000);
    EXPECT_EQ(form->BookPages()->Pages(c.page)->Caption().substr(
                  form->BookPages()->Pages(c.page)->Caption().size() - 2),
              " *");
    ASSERT_TRUE(form->LocateBook(Jar("BOOK.JAR")));
    const auto after = test::JarEntries(jar);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, bytes] : before) {
      if (name == c.entry || name == "0" || name == "META-INF/MANIFEST.MF")
        continue;
      EXPECT_EQ(after.at(name), bytes) << name;
    }
    const std::u16string old_text = ChapterText(before.at(c.entry));
    EXPECT_EQ(ChapterText(after.at(c.entry)),
              u"开头" + c.line_break + old_text);
    // Back on the book: written, not changed, no mark.
    ASSERT_TRUE(form->LocateBook(jar));
    EXPECT_EQ(form->BookPages()->Pages(c.page)->Caption().find(" *"),
              std::string::npos);
    delete form;
  }
}

TEST_F(MainFormBookTest, AFailedSaveAsksAndKeepsTheEditsUntilDiscarded) {
  const std::string jar = Jar("山居笔记.jar");
  const std::string before = ReadFile(jar);
  TfmMainForm* form = Start("山居笔记.jar");
  TypeInto(form, 0, u"改");
  EditRow(form, 1, u"某人");
  form->Book().OnFault = [](TFaultPoint p) {
    return p == TFaultPoint::kCommit;
  };
  // "否" (also the default): the user stays on the book, edits pending.
  Answer('N');
  EXPECT_FALSE(form->LocateBook(Jar("星河旅人.jar")));
  EXPECT_EQ(form->ShownBookPath(), jar);
  EXPECT_EQ(form->Books()[size_t(form->FocusedRow())].full_path, jar);
  EXPECT_TRUE(form->ChapterChanged(0));
  EXPECT_EQ(
      PropertyRowOf(form->DetailGrid(), form->DetailGrid()->GetNextSibling(
                                            form->DetailGrid()->GetFirst()))
          ->modified,
      1);
  // A click on another row, answered the same: the book's row stays the
  // focused and selected one.
  TVirtualStringTree* list = form->BookList();
  PVirtualNode shown = list->FocusedNode();
  PVirtualNode other = list->GetFirst();
  if (other == shown) other = list->GetNextSibling(other);
  const RECT r = list->GetDisplayRect(other, 0, true);
  const POINT p =
      list->ClientToScreen(POINT{r.left + 3, (r.top + r.bottom) / 2});
  headless_->Click(p.x, p.y);
  Answer('N');
  headless_->PumpUntilIdle();
  EXPECT_EQ(form->ShownBookPath(), jar);
  EXPECT_EQ(list->FocusedNode(), shown);
  EXPECT_TRUE(list->Selected(shown));
  EXPECT_FALSE(list->Selected(other));
  EXPECT_EQ(list->SelectedCount(), 1);
  Answer('N');
  form->Close();
  headless_->PumpUntilIdle();
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(ReadFile(jar), before);
  EXPECT_FALSE(Exists(Jar("山居笔记.bak")));
  // "是": the edits go, the book is left.
  Answer('Y');
  EXPECT_TRUE(form->LocateBook(Jar("星河旅人.jar")));
  EXPECT_EQ(form->ShownBookPath(), Jar("星河旅人.jar"));
  EXPECT_EQ(ReadFile(jar), before);
  // Once saving works the next edit is written.
  form->Book().OnFault = nullptr;
  ASSERT_TRUE(form->LocateBook(jar));
  TypeInto(form, 0, u"改");
  ASSERT_TRUE(form->LocateBook(Jar("星河旅人.jar")));
  EXPECT_EQ(ChapterText(test::JarEntries(jar).at("1")).substr(0, 3), u"改雨停");
}

// A save whose descriptor could not follow the new jar is a save: the
// window says what was not written and asks nothing.
TEST_F(MainFormBookTest, ASaveWithoutItsDescriptorIsToldAsSaved) {
  const std::string jar = Jar("山居笔记.jar");
  TfmMainForm* form = Start("山居笔记.jar");
  EditRow(form, 1, u"某人");
  form->Book().OnFault = [](TFaultPoint p) {
    return p == TFaultPoint::kDescriptorReplace;
  };
  bool asked = false;
  WatchBoxes(form, [&](HWND) { asked = true; });
  ASSERT_TRUE(form->LocateBook(Jar("星河旅人.jar")));
  EXPECT_FALSE(asked);
  EXPECT_EQ(PopupText(form).rfind("山居笔记.jar：Saved, but its descriptor "
                                  "could not be written",
                                  0),
            0u)
      << PopupText(form);
  TJarBook saved;
  ASSERT_EQ(saved.LoadFromFile(jar, false), TBookStatus::kOk);
  EXPECT_EQ(saved.Info().author, u"作者：某人");
}

TEST_F(MainFormBookTest, CommandsWaitWhileACommitRuns) {
  TfmMainForm* form = Start("山居笔记.jar");
  TypeInto(form, 0, u"改");
  bool reentered = true, busy = false;
  form->Book().OnFault = [&](TFaultPoint p) {
    if (p == TFaultPoint::kRebuild) {
      busy = form->Busy();
      reentered = form->CommitBookChanges();
      form->BtnDeleteClick();  // refused without asking
      form->BtnReloadClick();
    }
    return false;
  };
  ASSERT_TRUE(form->LocateBook(Jar("星河旅人.jar")));
  EXPECT_TRUE(busy);
  EXPECT_FALSE(reentered);
  EXPECT_TRUE(Exists(Jar("山居笔记.jar")));
  EXPECT_FALSE(form->Busy());
}

TEST_F(MainFormBookTest, DeleteTrashesTheJarThenItsDescriptorAndTellsTheTruth) {
  TfmMainForm* form = Start("BOOK.JAR");
  // "否": nothing is deleted.
  Answer('N');
  form->BtnDeleteClick();
  EXPECT_TRUE(Exists(Jar("BOOK.JAR")));
  EXPECT_EQ(form->ShownBookPath(), Jar("BOOK.JAR"));
  Answer('Y');
  form->BtnDeleteClick();
  EXPECT_FALSE(Exists(Jar("BOOK.JAR")));
  EXPECT_FALSE(Exists(Jar("BOOK.JAD")));
  EXPECT_TRUE(Exists(dir_->Path() + "data/Trash/files/BOOK.JAR"));
  EXPECT_TRUE(Exists(dir_->Path() + "data/Trash/files/BOOK.JAD"));
  EXPECT_EQ(PopupText(form), "BOOK.JAR 已被删除！");
  EXPECT_EQ(form->ShownBookPath(), "");
  EXPECT_EQ(form->ChapterPageCount(), 0);
  for (const TBookInfo& b : form->Books())
    EXPECT_NE(b.full_path, Jar("BOOK.JAR"));
  // A trash that cannot be made: the jar stays and the box says so.
  WriteFile(dir_->Path() + "notafolder", "x");
  setenv("XDG_DATA_HOME", (dir_->Path() + "notafolder").c_str(), 1);
  ASSERT_TRUE(form->LocateBook(Jar("山居笔记.jar")));
  Answer('Y');
  form->BtnDeleteClick();
  EXPECT_TRUE(Exists(Jar("山居笔记.jar")));
  EXPECT_TRUE(Exists(Jar("山居笔记.jad")));
  EXPECT_EQ(PopupText(form).rfind("山居笔记.jar 无法被删除！", 0), 0u)
      << PopupText(form);
}

TEST_F(MainFormBookTest, ReloadDropsTheEditsOrSaysWhyItCannot) {
  const std::string jar = Jar("山居笔记.jar");
  const std::string before = ReadFile(jar);
  TfmMainForm* form = Start("山居笔记.jar");
  TypeInto(form, 0, u"改");
  form->BtnReloadClick();
  EXPECT_EQ(PopupText(form), "山居笔记.jar 已被重新打开！");
  EXPECT_FALSE(form->ChapterChanged(0));
  EXPECT_EQ(form->ChapterEditor(0)->Text().substr(0, 3), "雨");
  ASSERT_TRUE(form->LocateBook(Jar("星河旅人.jar")));
  EXPECT_EQ(ReadFile(jar), before);
  std::filesystem::remove(Jar("星河旅人.jar"));
  form->BtnReloadClick();
  EXPECT_EQ(PopupText(form).rfind("星河旅人.jar 无法被重新打开", 0), 0u)
      << PopupText(form);
}

TEST_F(MainFormBookTest, PagesFollowTheChaptersAfterASaveDropsOne) {
  const std::string jar = Jar("山居笔记.jar");
  const std::u16string third = ChapterText(test::JarEntries(jar).at("3"));
  TfmMainForm* form = Start("山居笔记.jar");
  // Chapter 2 emptied, then saved as text: the save drops it.
  form->BookPages()->SetActivePageIndex(1);
  TRichEdit* second = form->ChapterEditor(1);
  second->SelectAll();
  second->ClearSelection();
  headless_->PumpUntilIdle();
  form->BtnSaveClick();
  EXPECT_EQ(PopupText(form), "山居笔记.zip 已被保存到当前目录下！");
  ASSERT_EQ(form->ChapterPageCount(), 2);
  EXPECT_EQ(form->BookPages()->Pages(1)->Caption(), "第三章 夜市");
  // The old third chapter, now the second, is edited and the book left.
  TypeInto(form, 1, u"夜");
  ASSERT_TRUE(form->LocateBook(Jar("BOOK.JAR")));
  const auto after = test::JarEntries(jar);
  EXPECT_EQ(after.count("3"), 0u);
  EXPECT_EQ(ChapterText(after.at("2")), u"夜" + third);
  EXPECT_EQ(ChapterText(after.at("1")).rfind(u"雨停的时候", 0), 0u);
}

TEST_F(MainFormBookTest, AnEditedFieldChangesOnlyItsOwnLine) {
  const std::string jar = Jar("山居笔记.jar");
  const auto before = test::JarEntries(jar);
  TfmMainForm* form = Start("山居笔记.jar");
  EditRow(form, 1, u"新作者");
  ASSERT_TRUE(form->LocateBook(Jar("BOOK.JAR")));
  const auto after = test::JarEntries(jar);
  for (const auto& [name, bytes] : before)
    if (name != "0" && name != "META-INF/MANIFEST.MF") {
      EXPECT_EQ(after.at(name), bytes) << name;
    }
  TJarBook book;
  ASSERT_EQ(book.LoadFromFile(jar, false), TBookStatus::kOk);
  EXPECT_EQ(book.Info().author, u"作者：新作者");
  EXPECT_EQ(book.Info().maker, u"制作：Quillstack");
  EXPECT_EQ(book.Info().contact, u"联系：samples@quillstack.example");
  EXPECT_EQ(book.Info().name, u"山居笔记");
  // The list shows it at once; the history offers it first.
  for (const TBookInfo& b : form->Books())
    if (b.full_path == jar) {
      EXPECT_EQ(b.author, u"作者：新作者");
    }
  TIniFilePlus ini;
  ini.SetFileName(dir_->Path() + "quillstack.ini");
  EXPECT_EQ(ini.ReadString("作者", "1", ""), "新作者");
}

// A book with a chapter that cannot be read, and one whose directory is
// damaged, are shown as far as they can be read, read-only: the window says
// so once, naming the jar and why, and never saves them.
TEST_F(MainFormBookTest, ABookNotReadWholeIsShownReadOnlyAndNeverSaved) {
  const std::string jar = Jar("山居笔记.jar");
  SpoilSecondChapter();
  const std::string spoiled = ReadFile(jar);
  TfmMainForm* form = Start("山居笔记.jar");
  ASSERT_EQ(form->ChapterPageCount(), 3);
  // The spoilt chapter is found when its page is first shown: from then on
  // the book is shown, but not edited or saved.
  EXPECT_FALSE(form->ShownReadOnly());
  EXPECT_FALSE(form->ChapterEditor(0)->ReadOnly());
  TRichEdit* spoilt = form->ChapterEditor(1);
  EXPECT_EQ(spoilt->Text(), "");
  EXPECT_TRUE(form->ShownReadOnly());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(form->ChapterEditor(i)->ReadOnly());
  EXPECT_EQ(PopupText(form).rfind("山居笔记.jar 只能阅读，不能保存：A chapter "
                                  "could not be read",
                                  0),
            0u)
      << PopupText(form);
  // The grid offers no editing; a row changed all the same is not saved.
  bool allowed = true;
  form->DetailGrid()->OnEditing(form->DetailGrid(),
                                form->DetailGrid()->GetFirst(), 1, allowed);
  EXPECT_FALSE(allowed);
  EditRow(form, 1, u"新作者");
  ASSERT_TRUE(form->LocateBook(Jar("BOOK.JAR")));
  EXPECT_EQ(ReadFile(jar), spoiled);
  EXPECT_FALSE(Exists(Jar("山居笔记.bak")));

  // The second entry of the directory spoilt: read from the local headers.
  const std::string other = Jar("星河旅人.jar");
  std::string bytes = ReadFile(other);
  const size_t cd = bytes.find("PK\x01\x02");
  bytes[bytes.find("PK\x01\x02", cd + 4) + 2] = 'X';
  WriteFile(other, bytes);
  ASSERT_TRUE(form->LocateBook(other));
  EXPECT_TRUE(form->ShownReadOnly());
  EXPECT_EQ(form->ChapterPageCount(), 4);
  EXPECT_EQ(PopupText(form).rfind("星河旅人.jar 只能阅读，不能保存：The jar is "
                                  "damaged and can only be read: Archive error "
                                  "25114",
                                  0),
            0u)
      << PopupText(form);
  EditRow(form, 1, u"新作者");
  ASSERT_TRUE(form->LocateBook(Jar("BOOK.JAR")));
  EXPECT_EQ(ReadFile(other), bytes);
  EXPECT_FALSE(Exists(Jar("星河旅人.bak")));
  EXPECT_FALSE(form->ShownReadOnly());
}

// Each page shows its chapter as the jar holds it, read when the page is
// first shown; an edit on such a page is saved alone, every other chapter,
// shown or not, kept byte for byte.
TEST_F(MainFormBookTest, EachPageShowsItsChapterFromTheJarAndSavesOnlyEdits) {
  const std::string jar = Jar("星河旅人.jar");
  const auto before = test::JarEntries(jar);
  TfmMainForm* form = Start("星河旅人.jar");
  ASSERT_EQ(form->ChapterPageCount(), 4);
  for (int i : {3, 1}) {
    SCOPED_TRACE(i);
    const std::u16string text = ChapterText(before.at(std::to_string(i + 1)));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(Utf8ToUtf16(form->ChapterEditor(i)->Text()), ToEditorText(text));
    EXPECT_FALSE(form->ChapterChanged(i));
  }
  TypeInto(form, 1, u"改");
  ASSERT_TRUE(form->LocateBook(Jar("BOOK.JAR")));
  auto after = test::JarEntries(jar);
  EXPECT_EQ(ChapterText(after.at("2")), u"改" + ChapterText(before.at("2")));
  for (const char* entry : {"1", "3", "4"})
    EXPECT_EQ(after.at(entry), before.at(entry)) << entry;
  // Shown again, every page holds what the jar holds.
  ASSERT_TRUE(form->LocateBook(jar));
  for (int i = 3; i >= 0; --i)
    EXPECT_EQ(Utf8ToUtf16(form->ChapterEditor(i)->Text()),
              ToEditorText(ChapterText(after.at(std::to_string(i + 1)))))
        << i;
}

// A page first shown after another program saved the book shows nothing
// editable and asks to reopen it: "否" (the default) leaves the page empty
// and writes nothing; "是" shows the book as the other program left it.
TEST_F(MainFormBookTest, APageOfABookChangedOnDiskShowsNothingAndAsks) {
  const std::string jar = Jar("山居笔记.jar");
  TfmMainForm* form = Start("山居笔记.jar");
  std::string box;
  int boxes = 0;
  WatchBoxes(form, [&](HWND dlg) {
    box = DialogText(dlg, kMessageBoxTextId);
    ++boxes;
  });
  auto other_copy_saves = [&](const std::u16string& text) {
    TJarBook other;
    ASSERT_EQ(other.LoadFromFile(jar, true), TBookStatus::kOk);
    other.Chapter(1).SetText(text);
    ASSERT_EQ(other.SaveToFile(), TBookStatus::kOk);
  };
  const std::string ours = ReadFile(jar);
  other_copy_saves(u"别人写的第二章");
  const std::string theirs = ReadFile(jar);
  TRichEdit* editor = form->ChapterEditor(1);
  Answer(VK_RETURN);
  headless_->PumpUntilIdle();
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(box.rfind("山居笔记.jar 已被其他程序改变。\r\n是否重新打开它？", 0),
            0u)
      << box;
  EXPECT_EQ(editor->Text(), "");
  EXPECT_TRUE(editor->ReadOnly());
  EXPECT_FALSE(form->ShownReadOnly());
  // Nothing typed into it counts; leaving writes nothing.
  editor->SetText("不算");
  EXPECT_FALSE(form->ChapterChanged(1));
  ASSERT_TRUE(form->LocateBook(Jar("BOOK.JAR")));
  EXPECT_EQ(ReadFile(jar), theirs);
  EXPECT_EQ(ReadFile(Jar("山居笔记.bak")), ours);  // the other's backup

  ASSERT_TRUE(form->LocateBook(jar));
  other_copy_saves(u"第三个人写的第二章");
  form->BookPages()->SetActivePageIndex(1);
  ASSERT_EQ(form->ChapterEditor(1)->Text(), "");
  Answer('Y');
  headless_->PumpUntilIdle();
  EXPECT_EQ(boxes, 2);
  ASSERT_EQ(form->ChapterPageCount(), 3);
  EXPECT_EQ(form->BookPages()->ActivePageIndex(), 1);
  EXPECT_EQ(form->ChapterEditor(1)->Text(), "第三个人写的第二章");
  EXPECT_FALSE(form->ChapterEditor(1)->ReadOnly());
}

TEST_F(MainFormBookTest, ARenamedBookIsExportedAndDeletedUnderItsNewName) {
  TfmMainForm* form = Start("星河旅人.jar");
  EditRow(form, 4, u"新星河");
  form->BtnSaveClick();
  EXPECT_EQ(PopupText(form), "新星河.zip 已被保存到当前目录下！");
  EXPECT_EQ(form->ShownBookPath(), Jar("新星河.jar"));
  EXPECT_EQ(form->StatusText(1), Jar("新星河.jar"));
  EXPECT_TRUE(Exists(Jar("新星河.zip")));
  EXPECT_FALSE(Exists(Jar("星河旅人.jar")));
  Answer('Y');
  form->BtnDeleteClick();
  EXPECT_EQ(PopupText(form), "新星河.jar 已被删除！");
  EXPECT_FALSE(Exists(Jar("新星河.jar")));
  EXPECT_FALSE(Exists(Jar("新星河.jad")));
  EXPECT_FALSE(Exists(Jar("星河旅人.jad")));
}

TEST(ChapterTextTest, DroppedBytesAreDecodedOrRefused) {
  struct Case {
    std::string bytes;
    std::optional<std::u16string> text;
  } cases[] = {
      {"\xEF\xBB\xBF中文", u"中文"},
      {"\xFF\xFE\x2D\x4E\x87\x65", u"中文"},
      {"\xFE\xFF\x4E\x2D\x65\x87", u"中文"},
      {"plain 中文\r\n", u"plain 中文\r\n"},
      {"\xD6\xD0\xCE\xC4", u"中文"},                 // GBK
      {"\x95\x32\x82\x36", u"\U00020000"},           // GB18030's four bytes
      {std::string("text\0more", 9), std::nullopt},  // binary
      {"\xFF\xFF\xFF", std::nullopt},                // nothing decodes it
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecodeDroppedText(c.bytes), c.text) << c.bytes;
}

TEST(ChapterTextTest, OnlyRegularTextFilesAreReadAndNoneBlocks) {
  std::optional<TTempFolder> dir = TTempFolder::Create("qs-drop-");
  const std::string text = dir->Path() + "a.txt";
  WriteFile(text, "第一行\n");
  EXPECT_EQ(ReadDroppedTextFile(text), u"第一行\n");
  const std::string fifo = dir->Path() + "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadDroppedTextFile(fifo), std::nullopt);
  EXPECT_EQ(ReadDroppedTextFile(dir->Path()), std::nullopt);
  const std::string big = dir->Path() + "big.txt";
  WriteFile(big, "x");
  ASSERT_EQ(truncate(big.c_str(), kMaxDroppedTextBytes + 1), 0);
  EXPECT_EQ(ReadDroppedTextFile(big), std::nullopt);
  EXPECT_EQ(ReadDroppedTextFile(dir->Path() + "none"), std::nullopt);
}

TEST(ChapterTextTest, LineBreaksGoBackToTheFormTheChapterHad) {
  EXPECT_EQ(ToEditorText(u"a\nb\r\nc\rd"), u"a\r\nb\r\nc\r\nd");
  EXPECT_EQ(ToChapterText(u"a\r\nb\r\n", TLineBreak::kLf), u"a\nb\n");
  EXPECT_EQ(ToChapterText(u"a\r\nb", TLineBreak::kCrLf), u"a\r\nb");
  EXPECT_EQ(DetectLineBreak(u"a\r\nb\nc", TLineBreak::kLf), TLineBreak::kCrLf);
  EXPECT_EQ(DetectLineBreak(u"one line", TLineBreak::kCr), TLineBreak::kCr);
}

// The editor's UTF-8 text made in one pass into a reused buffer is the
// text made in steps: breaks, surrogate pairs, lone surrogates, every
// encoded length, a longer text before a shorter one.
TEST(ChapterTextTest, EditorTextInOnePassMatchesTheStepwiseText) {
  const std::u16string cases[] = {
      u"a much longer first text, so that the buffer shrinks after it 一二三",
      u"",
      u"a\nb\r\nc\rd\r",
      u"\r\n\n\r\r\n",
      u"é中\U0001F600x",
      std::u16string(1, char16_t(0xD83D)) + u"a",
      u"a" + std::u16string(1, char16_t(0xDE00)),
      std::u16string(1, char16_t(0xD83D)) + u"\n",
      std::u16string(1, char16_t(0xDBFF)),
      std::u16string{u'\x7F', u'\x80', char16_t(0x7FF), char16_t(0x800),
                     char16_t(0xFFFF)},
  };
  std::string out;
  for (const std::u16string& text : cases) {
    ToEditorTextUtf8(text, out);
    EXPECT_EQ(out, Utf16ToUtf8(ToEditorText(text)))
        << Utf16ToUtf8(ToEditorText(text));
  }
}

TEST(ChapterTextTest, OnlyLinksThatCanOpenAreOpened) {
  EXPECT_EQ(LinkTarget("http://a.example/x"), "http://a.example/x");
  EXPECT_EQ(LinkTarget("HTTPS://a.example"), "HTTPS://a.example");
  EXPECT_EQ(LinkTarget("mailto:a@b.example"), "mailto:a@b.example");
  EXPECT_EQ(LinkTarget("www.a.example"), "http://www.a.example");
  for (const char* no : {"file:///etc/passwd", "javascript:x", "ftp://a",
                         "http://", "/usr/bin/x", "-e"})
    EXPECT_EQ(LinkTarget(no), "") << no;
}

TEST_F(MainFormBookTest,
       DropsOnThePagesFillTheChapterAndLinksOpenAsOneArgument) {
  TfmMainForm* form = Start("星河旅人.jar");
  const std::string gbk = dir_->Path() + "gbk.txt";
  WriteFile(gbk, "\xD6\xD0\xCE\xC4\nhttp://a.example/?q=1;touch$(x)&y\n");
  TPageControl* pages = form->BookPages();
  pages->SetActivePageIndex(2);
  const POINT on_pages = pages->ClientToScreen(POINT{60, 60});
  ASSERT_TRUE(PostDropFiles(on_pages, std::vector<std::string>{gbk}));
  headless_->PumpUntilIdle();
  TRichEdit* editor = form->ChapterEditor(2);
  EXPECT_EQ(editor->Text(), "中文\r\nhttp://a.example/?q=1;touch$(x)&y\r\n");
  EXPECT_TRUE(form->ChapterChanged(2));
  // A click on the link hands exactly its text to xdg-open.
  POINTL at;
  SendMessageW(editor->Handle(), EM_POSFROMCHAR, WPARAM(&at), 10);
  const POINT p = editor->ClientToScreen(POINT{at.x + 2, at.y + 4});
  headless_->Click(p.x, p.y);
  headless_->PumpUntilIdle();
  ASSERT_FALSE(headless_->StartedPrograms().empty());
  EXPECT_EQ(headless_->StartedPrograms().back(),
            (std::vector<std::string>{"xdg-open",
                                      "http://a.example/?q=1;touch$(x)&y"}));
  // A FIFO is refused at once; the chapter keeps its text.
  const std::string fifo = dir_->Path() + "fifo.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(PostDropFiles(on_pages, std::vector<std::string>{fifo}));
  headless_->PumpUntilIdle();
  EXPECT_EQ(PopupText(form), "fifo.txt 的格式不可识别！");
  EXPECT_EQ(editor->Text().substr(0, 6), "中文");
  // Left: the chapter holds the dropped text with the book's LF breaks.
  ASSERT_TRUE(form->LocateBook(Jar("BOOK.JAR")));
  EXPECT_EQ(ChapterText(test::JarEntries(Jar("星河旅人.jar")).at("3")),
            u"中文\nhttp://a.example/?q=1;touch$(x)&y\n");
}

TEST_F(MainFormBookTest, ChaptersChangedOnDiskRefuseTheSaveAndKeepTheEdits) {
  const std::string jar = Jar("山居笔记.jar");
  TfmMainForm* form = Start("山居笔记.jar");
  std::string box;
  WatchBoxes(form, [&](HWND dlg) { box = DialogText(dlg, kMessageBoxTextId); });
  TypeInto(form, 0, u"改");
  // Another program writes the book again without its second chapter: the
  // third is now stored as "2".
  const std::string rewrite =
      "python3 -c 'import importlib.machinery, importlib.util, sys\n"
      "l = importlib.machinery.SourceFileLoader(\"s\", sys.argv[1])\n"
      "m = importlib.util.module_from_spec("
      "importlib.util.spec_from_loader(\"s\", l))\n"
      "l.exec_module(m)\n"
      "b = m.BOOKS[0]\n"
      "b[\"chapters\"] = b[\"chapters\"][::2]\n"
      "m.write_book(sys.argv[2], b)' '" QS_SOURCE_DIR
      "/scripts/make-samples' '" +
      Books() + "'";
  ASSERT_EQ(std::system(rewrite.c_str()), 0);
  const std::string rewritten = ReadFile(jar);
  // Asked to write over the changed book ("否": yes, over it), the save
  // finds other chapters and refuses with a reason that sends the user to
  // reload; "否" keeps the edit and writes nothing.
  Answer('N');
  Answer('N');
  EXPECT_FALSE(form->LocateBook(Jar("BOOK.JAR")));
  EXPECT_EQ(box.rfind("山居笔记.jar 无法被保存：", 0), 0u) << box;
  EXPECT_NE(box.find("请重新打开这本书"), std::string::npos) << box;
  EXPECT_EQ(form->ShownBookPath(), jar);
  EXPECT_TRUE(form->ChapterChanged(0));
  EXPECT_EQ(ReadFile(jar), rewritten);
  EXPECT_FALSE(Exists(Jar("山居笔记.bak")));
  // Reloaded, the pages are the book's chapters again and edits save.
  form->BtnReloadClick();
  ASSERT_EQ(form->ChapterPageCount(), 2);
  EXPECT_EQ(form->BookPages()->Pages(1)->Caption(), "第三章 夜市");
  TypeInto(form, 1, u"夜");
  ASSERT_TRUE(form->LocateBook(Jar("BOOK.JAR")));
  const auto after = test::JarEntries(jar);
  EXPECT_EQ(after.count("3"), 0u);
  EXPECT_EQ(ChapterText(after.at("2")).substr(0, 4), u"夜镇上的");
  EXPECT_EQ(ChapterText(after.at("1")).rfind(u"雨停的时候", 0), 0u);
}

// Another copy of the program saved the shown book meanwhile: leaving it
// asks first ("取消", the default, keeps editing); "否" writes the edits over
// it, but only the edits: what the other copy saved stays; "是" shows the
// book as the other copy left it.
TEST_F(MainFormBookTest, ABookChangedOnDiskIsNotWrittenOverUnasked) {
  const std::string jar = Jar("山居笔记.jar");
  TfmMainForm* form = Start("山居笔记.jar");
  std::string box;
  WatchBoxes(form, [&](HWND dlg) { box = DialogText(dlg, kMessageBoxTextId); });
  auto other_copy_saves = [&](const std::u16string& author) {
    TJarBook other;
    ASSERT_EQ(other.LoadFromFile(jar, true), TBookStatus::kOk);
    other.Info().author = author;
    ASSERT_EQ(other.SaveToFile({}, true), TBookStatus::kOk);
  };
  TypeInto(form, 0, u"改");
  other_copy_saves(u"作者：别人");
  const std::string theirs = ReadFile(jar);
  Answer(VK_RETURN);
  EXPECT_FALSE(form->LocateBook(Jar("星河旅人.jar")));
  EXPECT_EQ(box.rfind("山居笔记.jar 已被其他程序改变。", 0), 0u) << box;
  EXPECT_EQ(form->ShownBookPath(), jar);
  EXPECT_TRUE(form->ChapterChanged(0));
  EXPECT_EQ(ReadFile(jar), theirs);

  Answer('N');
  ASSERT_TRUE(form->LocateBook(Jar("星河旅人.jar")));
  TJarBook saved;
  ASSERT_EQ(saved.LoadFromFile(jar, true), TBookStatus::kOk);
  EXPECT_EQ(saved.Info().author, u"作者：别人");
  EXPECT_EQ(saved.Chapter(0).Text().rfind(u"改雨停", 0), 0u);

  ASSERT_TRUE(form->LocateBook(jar));
  TypeInto(form, 1, u"再");
  other_copy_saves(u"作者：第三人");
  const std::string third = ReadFile(jar);
  Answer('Y');
  ASSERT_TRUE(form->LocateBook(Jar("星河旅人.jar")));
  EXPECT_EQ(ReadFile(jar), third);
  ASSERT_TRUE(form->LocateBook(jar));
  EXPECT_EQ(
      PropertyRowOf(form->DetailGrid(), form->DetailGrid()->GetNextSibling(
                                            form->DetailGrid()->GetFirst()))
          ->value,
      u"第三人");
}

// Saving as text asks before it replaces a file of the export's name (a
// user's own zip): "否", the default, leaves it.
TEST_F(MainFormBookTest, SaveAsTextAsksBeforeReplacingAFile) {
  TfmMainForm* form = Start("山居笔记.jar");
  const std::string zip = Jar("山居笔记.zip");
  WriteFile(zip, "a zip of the user's own");
  std::string box;
  WatchBoxes(form, [&](HWND dlg) { box = DialogText(dlg, kMessageBoxTextId); });
  Answer(VK_RETURN);
  form->BtnSaveClick();
  EXPECT_EQ(box, "山居笔记.zip 已存在，是否替换它？");
  EXPECT_EQ(ReadFile(zip), "a zip of the user's own");
  Answer('Y');
  form->BtnSaveClick();
  EXPECT_EQ(PopupText(form), "山居笔记.zip 已被保存到当前目录下！");
  EXPECT_EQ(ReadFile(zip + ".bak"), "a zip of the user's own");
  EXPECT_EQ(test::JarEntries(zip).size(), 3u);
}

TEST_F(MainFormBookTest, TheStatusTellsTheCaretsLineAtTheFirstAsking) {
  TfmMainForm* form = Start("山居笔记.jar");
  TRichEdit* editor = form->ChapterEditor(0);
  ASSERT_NE(editor, nullptr);
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += "第" + std::to_string(i) +
            "行 some words that wrap over the width of the editor, once or "
            "twice or more, as long paragraphs do\r\n\r\n";
  text += "末行";
  editor->SetText(text);
  editor->SetFocus();
  headless_->PumpUntilIdle();
  // Ctrl+End with the pointer over the editor; the next tick tells.
  headless_->KeyDown(VK_CONTROL);
  headless_->KeyDown(VK_END);
  headless_->KeyUp(VK_END);
  headless_->KeyUp(VK_CONTROL);
  const POINT p = editor->ClientToScreen(POINT{20, 20});
  headless_->MouseMove(p.x, p.y);
  headless_->PumpUntilIdle();
  headless_->Run(1100);
  const auto lines = SendMessageW(editor->Handle(), EM_GETLINECOUNT, 0, 0);
  ASSERT_GT(lines, 4000);
  EXPECT_EQ(form->StatusText(0).substr(0, form->StatusText(0).find(',')),
            std::to_string(lines) + ": 3");
}

// A chapter of 45,991 short lines in each form of line break: the first
// tick after one Ctrl+End tells its last line, and the code page 936 length
// (counted by Python) follows typing and undo.
TEST_F(MainFormBookTest, TheStatusTellsTheLastLineOfALongChapterAfterCtrlEnd) {
  const std::string make =
      "python3 -c 'import sys, importlib.machinery as m\n"
      "s = m.SourceFileLoader(\"s\", sys.argv[1]).load_module()\n"
      "lines = [\"第%d行，一段不长的文字。\" % i for i in range(45991)]\n"
      "for name, brk in ((\"长篇一\", \"\\r\\n\"), (\"长篇二\", \"\\n\"),"
      " (\"长篇三\", \"\\r\")):\n"
      "  b = dict(s.small_book(name + \".jar\", name, \"某人\"))\n"
      "  b[\"chapters\"] = [(\"第一章\", brk.join(lines))]\n"
      "  s.write_book(sys.argv[2], b)\n"
      "print(\"%d: %d, %d 字节\" % (len(lines), len(lines[-1]) + 1,"
      " len(\"\\r\\n\".join(lines).encode(\"gbk\"))))' '" QS_SOURCE_DIR
      "/scripts/make-samples' '" +
      Books() + "' >'" + dir_->Path() + "status'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::string want = ReadFile(dir_->Path() + "status");
  ASSERT_FALSE(want.empty());
  want.pop_back();  // the newline
  const std::string typed =
      "45991: 18, " + std::to_string(std::stoul(want.substr(11)) + 2) + " 字节";
  TfmMainForm* form = Start("长篇一.jar");
  for (const char* book : {"长篇一.jar", "长篇二.jar", "长篇三.jar"}) {
    ASSERT_TRUE(form->LocateBook(Jar(book)));
    TRichEdit* editor = form->ChapterEditor(0);
    ASSERT_NE(editor, nullptr);
    editor->SetFocus();
    const POINT p = editor->ClientToScreen(POINT{20, 20});
    headless_->MouseMove(p.x, p.y);
    headless_->KeyDown(VK_CONTROL);
    headless_->KeyDown(VK_END);
    headless_->KeyUp(VK_END);
    headless_->KeyUp(VK_CONTROL);
    headless_->Run(1000);
    EXPECT_EQ(form->StatusText(0), want) << book;
    headless_->Type(u"字");
    headless_->Run(1000);
    EXPECT_EQ(form->StatusText(0), typed) << book;
    headless_->KeyDown(VK_CONTROL);
    headless_->KeyDown('Z');
    headless_->KeyUp('Z');
    headless_->KeyUp(VK_CONTROL);
    headless_->Run(1000);
    EXPECT_EQ(form->StatusText(0), want) << book;
    EXPECT_FALSE(form->ChapterChanged(0));
  }
}

TEST_F(MainFormBookTest, TheSystemMenusAboutItemShowsTheNameAndContactAddress) {
  TfmMainForm* form = Start("BOOK.JAR");
  HMENU menu = GetSystemMenu(form->Handle(), FALSE);
  ASSERT_NE(menu, nullptr);
  const int count = GetMenuItemCount(menu);
  ASSERT_GE(count, 2);
  EXPECT_EQ(GetMenuItemID(menu, count - 1), TfmMainForm::kAboutCommand);
  char16_t item[64] = {};
  GetMenuStringW(menu, TfmMainForm::kAboutCommand, item, 64, MF_BYCOMMAND);
  EXPECT_EQ(std::u16string(item), u"关于Quillstack...");
  std::string caption, name, contact;
  bool icon = false, owner_disabled = false;
  WatchBoxes(form, [&](HWND dlg) {
    caption = DialogText(dlg, -1);
    name = DialogText(dlg, kInfoValueId);
    contact = DialogText(dlg, kInfoValueId + 1);
    // The program's own icon: the book in its blue, not a generic one.
    const auto shown = reinterpret_cast<HICON>(
        SendDlgItemMessageW(dlg, kInfoIconId, STM_GETICON, 0, 0));
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    POINT hot{};
    if (shown && IconPixels(shown, &w, &h, &pixels, &hot)) {
      std::vector<uint32_t> own;
      HICON made = CreateProgramIcon(w);
      int ow = 0, oh = 0;
      IconPixels(made, &ow, &oh, &own, &hot);
      DestroyIcon(made);
      icon = own == pixels &&
             std::count(pixels.begin(), pixels.end(), 0xFF3B6EA8u) > w;
    }
    owner_disabled = !IsWindowEnabled(form->Handle());
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
  });
  // Chosen like a user: the system menu from the keyboard, its last item.
  form->SetFocus();
  headless_->KeyDown(VK_MENU);
  headless_->KeyDown(VK_SPACE, u" ");
  headless_->KeyUp(VK_SPACE);
  headless_->KeyUp(VK_MENU);
  Answer(VK_UP);
  Answer(VK_RETURN);
  headless_->PumpUntilIdle();
  EXPECT_EQ(caption, "关于 Quillstack v1.00.20080314");
  EXPECT_EQ(name, "Quillstack v1.00.20080314");
  // The address an emptied contact row falls back to, too.
  EXPECT_EQ(contact, TfmMainForm::kAboutText);
  EXPECT_EQ(Utf8ToUtf16(contact), TfmMainForm::kContactAddress);
  EXPECT_TRUE(icon);
  EXPECT_TRUE(owner_disabled);
  EXPECT_TRUE(IsWindowEnabled(form->Handle()));
}

TEST_F(MainFormBookTest, TheEditorMenuOffersWhatTheEditorCanDo) {
  TfmMainForm* form = Start("山居笔记.jar");
  // Opens the menu with a right click in page `page`'s editor and closes it
  // with Escape; the items in order, each as its letter or "-" when grayed.
  auto offered = [&](int page) {
    form->BookPages()->SetActivePageIndex(page);
    TRichEdit* editor = form->ChapterEditor(page);
    const POINT at = editor->ClientToScreen(POINT{40, 30});
    headless_->Click(at.x, at.y, 1);
    Answer(VK_ESCAPE);
    headless_->PumpUntilIdle();
    std::string items;
    TMenuItem* root = form->MemoMenu()->Items();
    for (int i = 0; i < root->Count(); ++i)
      items += root->Items(i)->Enabled() ? "uxcvda"[i] : '-';
    return items;
  };
  TRichEdit* first = form->ChapterEditor(0);
  // As loaded: only "全选" (nothing selected, the clipboard empty).
  EXPECT_EQ(offered(0), "-----a");
  // Typing makes undo possible.
  TypeInto(form, 0, u"改");
  EXPECT_EQ(offered(0), "u----a");
  // A selection can be cut, copied and deleted; all of an edited text can
  // still be selected again.
  first->SelectAll();
  EXPECT_EQ(offered(0), "uxc-da");
  // Text another program copied can be pasted.
  headless_->OtherProgramCopies({{ClipboardKind::kText, "外来"}});
  first->SetSelStart(1);
  first->SetSelLength(0);
  EXPECT_EQ(offered(0), "u--v-a");
  // All of an untouched chapter selected: nothing more to select.
  TRichEdit* third = form->ChapterEditor(2);
  third->SelectAll();
  EXPECT_EQ(offered(2), "-xcvd-");
  // The items act on the editor the menu opened for: "删除" clears the
  // selection.
  form->BookPages()->SetActivePageIndex(0);
  first->SetSelStart(0);
  first->SetSelLength(1);
  EXPECT_EQ(offered(0), "uxcvda");
  form->MemoMenu()->Items()->Items(4)->Click();
  EXPECT_EQ(first->Text().rfind("雨停的时候", 0), 0u);
  // A book that could not be read whole: a chapter that could not be read
  // shows no text, and nothing can be pasted into any.
  SpoilSecondChapter();
  form->BtnReloadClick();
  TRichEdit* second = form->ChapterEditor(1);
  ASSERT_TRUE(second->ReadOnly());
  EXPECT_EQ(second->Text(), "");
  EXPECT_EQ(offered(1), "------");
  form->ChapterEditor(0)->SetSelStart(0);
  form->ChapterEditor(0)->SetSelLength(1);
  EXPECT_EQ(offered(0), "--c--a");
}

}  // namespace
}  // namespace qs
