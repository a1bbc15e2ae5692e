// Skinned menus: the system menu of a skinned window (its frame and items
// from the skin, its commands), and the skinned menu bar of a form with a
// main menu (layout, opening, moving between drop-downs, the keyboard).
#include <gtest/gtest.h>

#include "SkinFormSupport.h"
#include "platform/framework/Menus.h"
#include "platform/framework/Messages.h"
#include "platform/gdi/Gdi.h"
#include "skin/MenuSkinner.h"
#include "skin/SkinMessages.h"

namespace qs {
namespace {

using namespace fixture;

constexpr UINT kAboutCommand = 1000;

// Watches the menus the thread opens: every "#32768" window made, and the
// menu each one shows.
class MenuWatch {
 public:
  MenuWatch() {
    current_ = this;
    cbt_ = SetWindowsHookExW(WH_CBT, &Cbt, nullptr, GetCurrentThreadId());
    filter_ =
        SetWindowsHookExW(WH_MSGFILTER, &Filter, nullptr, GetCurrentThreadId());
  }
  ~MenuWatch() {
    UnhookWindowsHookEx(cbt_);
    UnhookWindowsHookEx(filter_);
    current_ = nullptr;
  }
  std::vector<HWND> windows;
  std::vector<HMENU> menus;
  // Runs for each message the menu loop takes (the open menu window given).
  std::function<void(HWND menu_window)> OnMessage;

 private:
  static LRESULT Cbt(int code, WPARAM wp, LPARAM lp) {
    MenuWatch* w = current_;
    if (w && code == HCBT_CREATEWND) {
      char name[16] = {};
      GetClassNameA(HWND(wp), name, sizeof name);
      if (std::string_view(name) == "#32768") {
        w->windows.push_back(HWND(wp));
        w->menus.push_back(HMENU(SendMessageW(HWND(wp), MN_GETHMENU, 0, 0)));
      }
    }
    return CallNextHookEx(w ? w->cbt_ : nullptr, code, wp, lp);
  }
  static LRESULT Filter(int code, WPARAM wp, LPARAM lp) {
    MenuWatch* w = current_;
    if (w && code == MSGF_MENU && w->OnMessage && !w->windows.empty() &&
        IsWindow(w->windows.back())) {
      w->OnMessage(w->windows.back());
    }
    return CallNextHookEx(w ? w->filter_ : nullptr, code, wp, lp);
  }
  static inline MenuWatch* current_ = nullptr;
  HHOOK cbt_ = nullptr;
  HHOOK filter_ = nullptr;
};

uint32_t PixelOf(HWND hwnd, int x, int y) {
  HDC dc = GetWindowDC(hwnd);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(hwnd, dc);
  return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 |
         GetBValue(c);
}

class SkinMenuTest : public SkinFormTest {
 protected:
  // The forms go while the recording below still exists.
  ~SkinMenuTest() override { forms_.clear(); }
  // A skinned form whose system menu has the about item, with the system
  // commands it gets recorded.
  TForm* FormWithAbout() {
    TForm* form = SkinnedForm();
    AppendMenuW(GetSystemMenu(form->Handle(), FALSE), MF_STRING, kAboutCommand,
                u"关于...");
    ShowSkinned(form);
    old_ = form->WindowProc();
    form->SetWindowProc([this](TMessage& m) {
      if (m.Msg == WM_SYSCOMMAND) commands_.push_back(m.WParam & 0xFFFF);
      old_(m);
    });
    return form;
  }
  // Past the double-click time, so that the next request opens the menu.
  void Later() { hl().Run(600); }

  TWndMethod old_;
  std::vector<WPARAM> commands_;
};

TEST_F(SkinMenuTest, TheSystemMenuIsDrawnFromTheSkinAndRunsItsItems) {
  TForm* form = FormWithAbout();
  HWND h = form->Handle();
  MenuWatch watch;
  // Opened by a right click on the caption; the keyboard selects an item.
  RECT about{};
  RECT menu_rect{};
  int step = 0;
  uint32_t ring = 0, selected = 0, unselected = 0;
  watch.OnMessage = [&](HWND menu_window) {
    HMENU menu = HMENU(SendMessageW(menu_window, MN_GETHMENU, 0, 0));
    if (step == 0) {
      step = 1;
      PostMessageW(menu_window, WM_KEYDOWN, VK_DOWN, 0);
      return;
    }
    if (step != 1) return;
    const int n = GetMenuItemCount(menu);
    int hilited = -1;
    for (int i = 0; i < n; ++i)
      if (GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_HILITE) hilited = i;
    if (hilited < 0) {
      PostMessageW(menu_window, WM_NULL, 0, 0);
      return;
    }
    GetWindowRect(menu_window, &menu_rect);
    RECT sel, other;
    GetMenuItemRect(nullptr, menu, UINT(hilited), &sel);
    GetMenuItemRect(nullptr, menu, UINT(hilited == 0 ? 1 : 0), &other);
    GetMenuItemRect(nullptr, menu, UINT(n - 1), &about);
    ring = PixelOf(menu_window, 1, 1);
    selected = PixelOf(menu_window, sel.right - menu_rect.left - 4,
                       (sel.top + sel.bottom) / 2 - menu_rect.top);
    unselected = PixelOf(menu_window, other.right - menu_rect.left - 4,
                         (other.top + other.bottom) / 2 - menu_rect.top);
    step = 2;
    PostMessageW(menu_window, WM_KEYDOWN, VK_ESCAPE, 0);
  };
  ClickAt(h, 200, 10, 1);
  ASSERT_EQ(watch.windows.size(), 1u);
  EXPECT_EQ(step, 2);
  EXPECT_EQ(ring, kMenuRing);
  EXPECT_EQ(selected, kItemSelected);
  EXPECT_EQ(unselected, kMenuInside);
  // The about item posts its command.
  watch.OnMessage = nullptr;
  Later();
  commands_.clear();
  const POINT caption = ScreenOf(h, 200, 10);
  hl().Click(caption.x, caption.y, 1);
  const POINT item{(about.left + about.right) / 2,
                   (about.top + about.bottom) / 2};
  hl().MouseMove(item.x, item.y, 20);
  hl().Click(item.x, item.y, 0, 20);
  hl().Run(100);
  ASSERT_EQ(watch.windows.size(), 2u);
  EXPECT_EQ(commands_, std::vector<WPARAM>{kAboutCommand});
}

TEST_F(SkinMenuTest, AltSpaceAndTheSecondRequestRule) {
  TForm* form = FormWithAbout();
  HWND h = form->Handle();
  MenuWatch watch;
  hl().KeyDown(VK_MENU);
  hl().KeyDown(VK_SPACE, u" ");
  hl().KeyUp(VK_SPACE);
  hl().KeyUp(VK_MENU);
  hl().KeyDown(VK_ESCAPE, {}, 20);
  hl().KeyUp(VK_ESCAPE);
  hl().Run(100);
  EXPECT_EQ(watch.windows.size(), 1u);
  // A second right click right after the first opens nothing.
  ClickAt(h, 200, 10, 1);
  EXPECT_EQ(watch.windows.size(), 1u);
  Later();
  ClickAt(h, 200, 10, 1);
  EXPECT_EQ(watch.windows.size(), 2u);
}

TEST_F(SkinMenuTest, OpeningAndClosingLeavesNothingBehind) {
  TForm* form = FormWithAbout();
  HWND h = form->Handle();
  Gdi& gdi = platform().gdi();
  auto open_close = [&] {
    const POINT p = ScreenOf(h, 200, 10);
    hl().Click(p.x, p.y, 1);
    hl().KeyDown(VK_DOWN, {}, 10);
    hl().KeyUp(VK_DOWN);
    hl().KeyDown(VK_ESCAPE, {}, 10);
    hl().KeyUp(VK_ESCAPE);
    hl().Run(700);
  };
  open_close();
  const size_t before = gdi.LiveObjects();
  MenuWatch watch;
  for (int i = 0; i < 50; ++i) open_close();
  EXPECT_EQ(watch.windows.size(), 50u);
  EXPECT_EQ(TSkinManage::Current()->PopupSkinnerCount(), 0u);
  EXPECT_EQ(gdi.LiveObjects(), before);
}

class SkinMenuBarTest : public SkinMenuTest {
 protected:
  // A form with a main menu: "&File" (a drop-down), "" (nothing), "&Edit"
  // (disabled, a drop-down), "&Tools" (no drop-down), "&Help" (a drop-down).
  TForm* FormWithMenuBar() {
    TForm* form = SkinnedForm({}, [&](TForm* f, TSkinData*) {
      menu_ = new TMainMenu(f);
      auto add = [&](const char* caption, bool sub, bool enabled) {
        auto* item = new TMenuItem(f);
        item->SetCaption(caption);
        item->SetEnabled(enabled);
        if (sub) {
          auto* child = new TMenuItem(f);
          child->SetCaption(std::string(caption) + " item");
          item->Add(child);
        }
        item->OnClick = [this, caption](TObject*) {
          clicked_.push_back(caption);
        };
        menu_->Items()->Add(item);
        return item;
      };
      add("&File", true, true);
      add("", false, true);
      add("&Edit", true, false);
      add("&Tools", false, true);
      add("&Help", true, true);
      f->SetMenu(menu_);
    });
    ShowSkinned(form);
    return form;
  }
  TMenuSkinner* Bar(TForm* form) {
    TFormSkinner* s = SkinnerOf(form->Handle());
    return s ? s->MenuSkinner() : nullptr;
  }
  void Press(TForm* form, int button) {
    const RECT r = Bar(form)->Button(button)->Rect;
    ClickAt(form->Handle(), r.left + 3, r.top + 3);
  }

  TMainMenu* menu_ = nullptr;
  std::vector<std::string> clicked_;
};

TEST_F(SkinMenuBarTest, TheBarIsLaidOutFromTheMenu) {
  TForm* form = FormWithMenuBar();
  TMenuSkinner* bar = Bar(form);
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->Buttons().size(), 5u);
  EXPECT_EQ(GetMenu(form->Handle()), nullptr);
  const RECT band = bar->BarRect();
  EXPECT_EQ(band.top, kCaption);
  // Without a menu-bar element the first button starts 6 pixels in.
  EXPECT_EQ(bar->Button(0)->Rect.left, band.left + 6);
  EXPECT_GT(bar->Button(0)->Rect.right, bar->Button(0)->Rect.left + 10);
  // The empty caption takes no width.
  EXPECT_EQ(bar->Button(1)->Rect.left, bar->Button(1)->Rect.right);
  EXPECT_EQ(bar->Button(2)->Rect.left, bar->Button(0)->Rect.right);
  // The client lies below the bar.
  POINT origin{0, 0};
  ClientToScreen(form->Handle(), &origin);
  EXPECT_EQ(origin.y - ScreenOf(form->Handle(), 0, 0).y,
            kCaption + GetSystemMetrics(SM_CYMENU));
}

TEST_F(SkinMenuBarTest, PressingAButtonPostsItsCommandAndOpensItsDropDown) {
  TForm* form = FormWithMenuBar();
  MenuWatch watch;
  Press(form, 3);  // Tools: its command, no drop-down
  EXPECT_EQ(clicked_, std::vector<std::string>{"&Tools"});
  EXPECT_TRUE(watch.windows.empty());
  Press(form, 2);  // Edit is disabled: its command, still no drop-down
  EXPECT_TRUE(watch.windows.empty());
  Press(form, 0);  // File opens its drop-down, drawn by its owner
  ASSERT_EQ(watch.windows.size(), 1u);
  EXPECT_EQ(watch.menus[0], menu_->Items()->Items(0)->Handle());
}

TEST_F(SkinMenuBarTest, ArrowKeysMoveAlongTheBarAndWrap) {
  TForm* form = FormWithMenuBar();
  MenuWatch watch;
  std::vector<WPARAM> keys{VK_LEFT, VK_RIGHT, VK_ESCAPE};
  size_t next = 0;
  size_t last_level = 0;
  watch.OnMessage = [&](HWND menu_window) {
    // One key per drop-down that opened.
    if (watch.windows.size() == last_level || next >= keys.size()) return;
    last_level = watch.windows.size();
    PostMessageW(menu_window, WM_KEYDOWN, keys[next++], 0);
  };
  Press(form, 0);
  hl().Run(100);
  // File, then Left wraps to Help, then Right wraps back to File.
  ASSERT_EQ(watch.menus.size(), 3u);
  EXPECT_EQ(watch.menus[0], menu_->Items()->Items(0)->Handle());
  EXPECT_EQ(watch.menus[1], menu_->Items()->Items(4)->Handle());
  EXPECT_EQ(watch.menus[2], menu_->Items()->Items(0)->Handle());
}

TEST_F(SkinMenuBarTest, AltWithTheAcceleratorAloneOpensAButton) {
  TForm* form = FormWithMenuBar();
  MenuWatch watch;
  hl().KeyDown(VK_SHIFT);
  hl().Run(10);
  form->Perform(CM_DIALOGCHAR, 'H', 0x20000000);
  hl().Run(50);
  EXPECT_TRUE(watch.windows.empty());
  hl().KeyUp(VK_SHIFT);
  hl().Run(10);
  EXPECT_EQ(form->Perform(CM_DIALOGCHAR, 'H', 0x20000000), 1);
  hl().Run(50);
  ASSERT_EQ(watch.menus.size(), 1u);
  EXPECT_EQ(watch.menus[0], menu_->Items()->Items(4)->Handle());
}

TEST_F(SkinMenuBarTest, PopupMenusOfTheFormAreOwnerDrawnUnlessDisabled) {
  TPopupMenu* plain = nullptr;
  TPopupMenu* left_alone = nullptr;
  TForm* form = SkinnedForm({}, [&](TForm* f, TSkinData* d) {
    d->SetSkinControls(d->SkinControls().Include(xcPopupMenu));
    plain = new TPopupMenu(f);
    left_alone = new TPopupMenu(f);
    left_alone->SetTag(d->DisableTag());
    for (TPopupMenu* m : {plain, left_alone}) {
      auto* item = new TMenuItem(f);
      item->SetCaption("Item");
      m->Items()->Add(item);
    }
  });
  ShowSkinned(form);
  EXPECT_TRUE(plain->OwnerDraw());
  EXPECT_TRUE(bool(plain->Items()->Items(0)->OnAdvancedDrawItem));
  EXPECT_FALSE(left_alone->OwnerDraw());
  EXPECT_FALSE(bool(left_alone->Items()->Items(0)->OnAdvancedDrawItem));
  // Undone with the skin.
  data_->SetActive(false);
  hl().Run(300);
  EXPECT_FALSE(plain->OwnerDraw());
  EXPECT_FALSE(bool(plain->Items()->Items(0)->OnAdvancedDrawItem));
}

}  // namespace
}  // namespace qs
