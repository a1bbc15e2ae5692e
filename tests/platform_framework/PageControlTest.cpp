// Tab and page controls: one tab per page kept in step with the pages,
// the page shown inside the click that chose it, pages freed in any order
// and tabs that outlive the window.
#include <string>
#include <vector>

#include "common/FrameworkTestSupport.h"
#include "platform/core/CodePage.h"
#include "platform/ctrls/Controls.h"
#include "platform/framework/ComCtrls.h"
#include "platform/framework/Panel.h"
#include "platform/framework/StdCtrls.h"

namespace qs {
namespace {

class PageControlTest : public FrameworkTest {
 protected:
  PageControlTest() { InitCommonControls(); }

  static std::vector<std::string> TabTexts(HWND h) {
    std::vector<std::string> out;
    int n = int(SendMessageW(h, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char16_t buf[64] = {};
      TCITEMW item;
      item.mask = TCIF_TEXT;
      item.pszText = buf;
      item.cchTextMax = 64;
      SendMessageW(h, TCM_GETITEMW, WPARAM(i), LPARAM(&item));
      out.push_back(Utf16ToUtf8(item.pszText));
    }
    return out;
  }
  void ClickTab(TCustomTabControl* tabs, int index) {
    RECT r = tabs->TabRect(index);
    POINT p = OnScreen(tabs, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    hl().Click(p.x, p.y);
    Pump();
  }
};

TEST_F(PageControlTest, PagesHaveTabsAndShowInsideTheClick) {
  TForm* form = NewForm(400, 300);
  auto* pc = new TPageControl(form);
  pc->SetParent(form);
  pc->SetAlign(alClient);
  std::vector<TTabSheet*> pages;
  for (const char* name : {"one", "two", "three"}) {
    auto* page = new TTabSheet(form);
    page->SetPageControl(pc);
    page->SetCaption(name);
    pages.push_back(page);
  }
  pc->SetActivePage(pages[0]);
  HWND h = pc->Handle();
  char16_t cls[32];
  GetClassNameW(h, cls, 32);
  EXPECT_EQ(std::u16string(cls), u"TPageControl");
  EXPECT_EQ(TabTexts(h), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(pc->PageCount(), 3);
  EXPECT_TRUE(IsWindowVisible(pages[0]->Handle()));
  EXPECT_FALSE(pages[1]->Visible());
  RECT display = pc->DisplayRect();
  EXPECT_EQ(pages[0]->BoundsRect().top, display.top);
  EXPECT_EQ(pages[0]->BoundsRect().right, display.right);

  std::vector<std::string> log;
  bool allow = true;
  pc->OnChanging = [&](TObject*, bool& ok) {
    log.push_back("changing");
    ok = allow;
  };
  pc->OnChange = [&](TObject*) {
    log.push_back("change " + pc->ActivePage()->Caption() +
                  (pc->ActivePage()->Visible() ? " shown" : ""));
  };
  ClickTab(pc, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"changing", "change two shown"}));
  EXPECT_FALSE(pages[0]->Visible());
  allow = false;
  ClickTab(pc, 2);
  EXPECT_EQ(pc->ActivePage(), pages[1]);
  EXPECT_EQ(pc->TabIndex(), 1);

  // Captions and hidden tabs.
  pages[2]->SetCaption("three *");
  pages[0]->SetTabVisible(false);
  EXPECT_EQ(TabTexts(h), (std::vector<std::string>{"two", "three *"}));
  EXPECT_EQ(pages[1]->TabIndex(), 0);
  EXPECT_EQ(pc->TabIndex(), 0);
  pages[0]->SetTabVisible(true);

  // A new window keeps the tabs and the active page.
  pc->SetMultiLine(true);
  EXPECT_NE(pc->Handle(), h);
  EXPECT_EQ(TabTexts(pc->Handle()),
            (std::vector<std::string>{"one", "two", "three *"}));
  EXPECT_EQ(pc->TabIndex(), 1);

  // Freeing the active page activates the next; the last ones go from the
  // last to the first while the control is hidden.
  delete pages[1];
  EXPECT_EQ(pc->ActivePage(), pages[2]);
  EXPECT_TRUE(pages[2]->Visible());
  EXPECT_EQ(pc->TabIndex(), 1);
  pc->Hide();
  delete pages[2];
  delete pages[0];
  EXPECT_EQ(pc->PageCount(), 0);
  EXPECT_EQ(pc->ActivePage(), nullptr);
  EXPECT_EQ(SendMessageW(pc->Handle(), TCM_GETITEMCOUNT, 0, 0), 0);
  delete form;
}

// Tabs stay in step with the pages whose tab shows, in page order, as pages
// come and go anywhere and tabs hide and show; pages freed with an owner of
// their own leave the control empty.
TEST_F(PageControlTest, TabsFollowThePagesShownAsPagesComeAndGo) {
  TForm* form = NewForm(400, 300);
  auto* pc = new TPageControl(form);
  pc->SetParent(form);
  pc->SetAlign(alClient);
  auto* owner = new TComponent(form);
  std::vector<TTabSheet*> pages;
  for (int i = 0; i < 40; ++i) {
    auto* page = new TTabSheet(owner);
    page->SetCaption("p" + std::to_string(i));
    page->SetPageControl(pc);
    pages.push_back(page);
  }
  pc->SetActivePage(pages[5]);
  auto check = [&](const char* when) {
    std::vector<std::string> want;
    for (int i = 0; i < pc->PageCount(); ++i) {
      TTabSheet* page = pc->Pages(i);
      EXPECT_EQ(page->PageIndex(), i) << when;
      EXPECT_EQ(page->TabIndex(), page->TabVisible() ? int(want.size()) : -1)
          << when << " " << page->Caption();
      if (page->TabVisible()) want.push_back(page->Caption());
    }
    EXPECT_EQ(TabTexts(pc->Handle()), want) << when;
    if (pc->ActivePage() && pc->ActivePage()->TabVisible()) {
      EXPECT_EQ(pc->TabIndex(), pc->ActivePage()->TabIndex()) << when;
    }
  };
  check("made");
  for (int i : {0, 3, 39, 20}) pages[size_t(i)]->SetTabVisible(false);
  check("four hidden");
  pages[3]->SetTabVisible(true);
  check("one shown again");
  for (int i : {39, 10, 0, 5}) {
    delete pages[size_t(i)];
    pages.erase(pages.begin() + i);
  }
  check("four freed");
  pages.back()->SetPageIndex(0);
  check("last moved first");
  auto* late = new TTabSheet(owner);
  late->SetCaption("late");
  late->SetTabVisible(false);
  late->SetPageControl(pc);
  check("a hidden one added");
  late->SetTabVisible(true);
  check("and shown");
  pc->SetActivePage(nullptr);
  delete owner;
  EXPECT_EQ(pc->PageCount(), 0);
  EXPECT_EQ(SendMessageW(pc->Handle(), TCM_GETITEMCOUNT, 0, 0), 0);
  delete form;
}

TEST_F(PageControlTest, PagesOutliveTheirPageControl) {
  TForm* form = NewForm(400, 300);
  auto* pc = new TPageControl(form);
  pc->SetParent(form);
  auto* page = new TTabSheet(form);
  page->SetPageControl(pc);
  pc->SetActivePage(page);
  delete pc;
  EXPECT_EQ(page->PageControl(), nullptr);
  delete page;
  delete form;
}

// A page chosen while its page control is hidden shows, with what it holds,
// once the control shows.
TEST_F(PageControlTest, APageChosenWhileHiddenShowsWithTheControl) {
  TForm* form = NewForm(400, 300);
  auto* pc = new TPageControl(form);
  pc->SetParent(form);
  pc->SetAlign(alClient);
  pc->HandleNeeded();
  pc->Hide();
  TTabSheet* pages[2];
  for (TTabSheet*& page : pages) {
    page = new TTabSheet(form);
    page->SetPageControl(pc);
  }
  auto* panel = new TPanel(form);
  panel->SetParent(pages[1]);
  pc->SetActivePage(pages[1]);
  panel->HandleNeeded();
  pc->Show();
  EXPECT_TRUE(IsWindowVisible(pages[1]->Handle()));
  EXPECT_TRUE(IsWindowVisible(panel->Handle()));
  EXPECT_FALSE(pages[0]->HandleAllocated() &&
               IsWindowVisible(pages[0]->Handle()));
  delete form;
}

// A page gets its window when it is first shown, or when something asks for
// it (a control on it wanting its own); it then lies on top of the pages
// and fills the display area.
TEST_F(PageControlTest, PagesGetTheirWindowsWhenFirstShown) {
  TForm* form = NewForm(400, 300);
  auto* pc = new TPageControl(form);
  pc->SetParent(form);
  pc->SetAlign(alClient);
  std::vector<TTabSheet*> pages;
  for (const char* name : {"one", "two", "three"}) {
    auto* page = new TTabSheet(form);
    page->SetCaption(name);
    page->SetPageControl(pc);
    pages.push_back(page);
  }
  pc->SetActivePage(pages[0]);
  Pump();
  EXPECT_TRUE(pages[0]->HandleAllocated());
  EXPECT_FALSE(pages[1]->HandleAllocated());
  EXPECT_FALSE(pages[2]->HandleAllocated());
  EXPECT_EQ(TabTexts(pc->Handle()),
            (std::vector<std::string>{"one", "two", "three"}));

  // A control asking for its window on a hidden page makes the page's, which
  // stays hidden.
  auto* panel = new TPanel(form);
  panel->SetParent(pages[1]);
  panel->SetAlign(alClient);
  EXPECT_FALSE(pages[1]->HandleAllocated());
  panel->HandleNeeded();
  EXPECT_TRUE(pages[1]->HandleAllocated());
  EXPECT_FALSE(IsWindowVisible(pages[1]->Handle()));

  const RECT display = pc->DisplayRect();
  POINT middle{(display.left + display.right) / 2,
               (display.top + display.bottom) / 2};
  ClientToScreen(pc->Handle(), &middle);
  for (int tab : {2, 1}) {
    ClickTab(pc, tab);
    TTabSheet* page = pages[size_t(tab)];
    ASSERT_EQ(pc->ActivePage(), page);
    ASSERT_TRUE(page->HandleAllocated());
    EXPECT_TRUE(IsWindowVisible(page->Handle()));
    EXPECT_FALSE(IsWindowVisible(pages[0]->Handle()));
    EXPECT_EQ(page->BoundsRect().left, display.left);
    EXPECT_EQ(page->BoundsRect().bottom, display.bottom);
    HWND hit = WindowFromPoint(middle);
    EXPECT_TRUE(hit == page->Handle() || IsChild(page->Handle(), hit))
        << "tab " << tab;
  }
  EXPECT_EQ(WindowFromPoint(middle), panel->Handle());
  delete form;
}

TEST_F(PageControlTest, TabsWaitForTheWindowAndTellTheirChange) {
  TForm* form = NewForm(400, 300);
  auto* tabs = new TTabControl(form);
  tabs->Tabs()->Add("a");
  tabs->Tabs()->Add("b");
  tabs->SetTabIndex(1);
  tabs->SetParent(form);
  tabs->SetBounds(0, 0, 300, 200);
  EXPECT_EQ(TabTexts(tabs->Handle()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(tabs->TabIndex(), 1);
  int changes = 0;
  tabs->OnChange = [&](TObject*) {
    ++changes;
    EXPECT_EQ(tabs->TabIndex(), 0);
  };
  ClickTab(tabs, 0);
  EXPECT_EQ(changes, 1);
  tabs->SetTabIndex(1);  // tells nobody
  EXPECT_EQ(changes, 1);
  tabs->Tabs()->SetStrings(0, "A");
  tabs->SetStyle(tsButtons);
  EXPECT_EQ(tabs->Tabs()->Text(), "A\r\nb\r\n");
  EXPECT_EQ(tabs->TabIndex(), 1);
  delete form;
}

TEST_F(PageControlTest, TabLeavesAMemoAndCtrlTabTurnsThePagesItIsOn) {
  TForm* form = NewForm(400, 300);
  auto* before = new TEdit(form);
  before->SetParent(form);
  before->SetBounds(0, 0, 100, 20);
  auto* pages = new TPageControl(form);
  pages->SetParent(form);
  pages->SetBounds(0, 30, 300, 200);
  pages->SetTabStop(false);
  std::vector<TMemo*> memos;
  for (const char* name : {"a", "b", "c"}) {
    auto* page = new TTabSheet(form);
    page->SetCaption(name);
    page->SetPageControl(pages);
    auto* memo = new TMemo(form);
    memo->SetParent(page);
    memo->SetAlign(alClient);
    memo->SetText(name);
    memos.push_back(memo);
  }
  auto* after = new TEdit(form);
  after->SetParent(form);
  after->SetBounds(0, 240, 100, 20);
  pages->SetActivePageIndex(0);
  Pump();
  // A key as the display sends it: with the character it types.
  auto key = [&](int vk, std::initializer_list<int> held = {}) {
    for (int h : held) hl().KeyDown(h);
    hl().KeyDown(vk, vk == VK_TAB ? u"\t" : u"");
    hl().KeyUp(vk);
    for (int h : held) hl().KeyUp(h);
    Pump();
  };
  auto focused = [&]() -> TControl* { return FindControl(GetFocus()); };
  memos[0]->SetFocus();
  struct Step {
    int vk;
    std::initializer_list<int> held;
    int page;
    TControl* focus;
  } steps[] = {
      {VK_TAB, {VK_CONTROL}, 1, memos[1]},
      {VK_NEXT, {VK_CONTROL}, 2, memos[2]},
      {VK_TAB, {VK_CONTROL}, 0, memos[0]},  // round to the first
      {VK_TAB, {VK_CONTROL, VK_SHIFT}, 2, memos[2]},
      {VK_PRIOR, {VK_CONTROL}, 1, memos[1]},
      {VK_TAB, {}, 1, after},  // Tab leaves the memo
      {VK_TAB, {VK_SHIFT}, 1, memos[1]},
      {VK_TAB, {VK_SHIFT}, 1, before},
      {VK_TAB, {VK_CONTROL}, 1, before},  // not on the pages: nothing
  };
  for (const Step& step : steps) {
    key(step.vk, step.held);
    EXPECT_EQ(pages->ActivePageIndex(), step.page) << step.vk;
    EXPECT_EQ(focused(), step.focus) << step.vk;
  }
  // Nothing typed a tab anywhere.
  for (size_t i = 0; i < memos.size(); ++i) {
    EXPECT_EQ(memos[i]->Text(), std::string(1, char('a' + i)));
    EXPECT_FALSE(memos[i]->Modified());
  }
  EXPECT_EQ(before->Text(), "");
  EXPECT_EQ(after->Text(), "");
  delete form;
}

}  // namespace
}  // namespace qs
