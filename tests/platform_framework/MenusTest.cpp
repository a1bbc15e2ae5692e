// Menus: items and their handles, the form's menu bar, pop-up menus with
// their owner window, owner drawing, shortcuts.
#include "common/FrameworkTestSupport.h"
#include "platform/framework/Menus.h"
#include "platform/framework/Panel.h"

namespace qs {
namespace {

using MenusTest = FrameworkTest;

// Makes an item owned by owner, so it goes when the owner does, and appends it to parent. The
// position in the menu is therefore the order of the calls. An item made without on_click has an
// empty handler.
TMenuItem* NewItem(TComponent* owner, TMenuItem* parent, std::string caption,
                   TNotifyEvent on_click = nullptr) {
  auto* item = new TMenuItem(owner);
  item->SetCaption(caption);
  item->OnClick = std::move(on_click);
  parent->Add(item);
  return item;
}

// Modifiers are flags or'ed onto a virtual key code, and a lone key such as Enter needs none.
// scNone gives empty text, not a placeholder.
TEST_F(MenusTest, ShortCutToText) {
  struct {
    TShortCut shortcut;
    std::string text;
  } cases[] = {
      {TShortCut(scCtrl | 'S'), "Ctrl+S"},
      {TShortCut(scShift | VK_F10), "Shift+F10"},
      {TShortCut(scCtrl | scAlt | VK_DELETE), "Ctrl+Alt+Del"},
      {TShortCut(VK_RETURN), "Enter"},
      {scNone, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortCutToText(c.shortcut), c.text);
  // Building a shortcut from a shift state must give the same value as or'ing the flags by hand.
  EXPECT_EQ(ShortCut('S', TShiftState{ssCtrl}), TShortCut(scCtrl | 'S'));
}

TEST_F(MenusTest, MainMenuIsTheFormsMenuBarAndRunsItsCommands) {
  TForm* form = NewForm(300, 200);
  auto* menu = new TMainMenu(form);
  auto* file = NewItem(form, menu->Items(), "文件(&F)");
  std::vector<std::string> clicked;
  auto* open = NewItem(form, file, "打开(&O)",
                       [&](TObject*) { clicked.push_back("open"); });
  open->SetShortCut(TShortCut(scCtrl | 'O'));
  // The separator is an item too: with it the file menu counts three entries below.
  NewItem(form, file, "-");
  auto* quit = NewItem(form, file, "退出(&X)",
                       [&](TObject*) { clicked.push_back("quit"); });
  form->SetMenu(menu);
  HMENU bar = GetMenu(form->Handle());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar, menu->Handle());
  EXPECT_EQ(GetMenuItemCount(bar), 1);
  EXPECT_EQ(GetSubMenu(bar, 0), file->Handle());
  EXPECT_EQ(GetMenuItemCount(file->Handle()), 3);
  // The kind tells FindItem how to read the number: as a submenu's handle or as an item's command.
  EXPECT_EQ(menu->FindItem(uintptr_t(file->Handle()), fkHandle), file);
  EXPECT_EQ(menu->FindItem(quit->Command(), fkCommand), quit);

  // SendMessageW returns only after the form has handled the command, so the click can be checked
  // without pumping messages.
  SendMessageW(form->Handle(), WM_COMMAND, quit->Command(), 0);
  EXPECT_EQ(clicked, std::vector<std::string>{"quit"});

  // A change rebuilds the bar; a disabled item does not run.
  NewItem(form, menu->Items(), "帮助(&H)");
  // The bar is asked of the window again, as the handle in bar may not outlive the rebuild.
  EXPECT_EQ(GetMenuItemCount(GetMenu(form->Handle())), 2);
  quit->SetEnabled(false);
  SendMessageW(form->Handle(), WM_COMMAND, quit->Command(), 0);
  EXPECT_EQ(clicked.size(), 1u);

  // The shortcut runs its item from a key in any control of the form.
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  // With the focus on the panel the key reaches a child window first, not the form that has the
  // menu.
  panel->SetFocus();
  hl().KeyDown(VK_CONTROL);
  hl().KeyDown('O');
  hl().KeyUp('O');
  hl().KeyUp(VK_CONTROL);
  Pump();
  EXPECT_EQ(clicked, (std::vector<std::string>{"quit", "open"}));

  // The menu freed first leaves the form without a bar.
  delete menu;
  // The form's own pointer and the window's menu are two separate references, and both must be
  // gone.
  EXPECT_EQ(form->Menu(), nullptr);
  EXPECT_EQ(GetMenu(form->Handle()), nullptr);
  delete form;
}

TEST_F(MenusTest, PopupItemClickRunsAfterTheMenuClosed) {
  TForm* form = NewForm(300, 200);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBounds(10, 10, 150, 100);
  auto* popup = new TPopupMenu(form);
  // menu_open_at_click starts true, so the check below can pass only if the handler ran and found
  // no menu.
  bool popped = false, clicked = false, menu_open_at_click = true;
  popup->OnPopup = [&](TObject*) { popped = true; };
  NewItem(form, popup->Items(), "复制(&C)", [&](TObject*) {
    clicked = true;
    // #32768 is the system's window class for pop-up menus; finding no such window means the menu
    // has closed.
    menu_open_at_click = FindWindowW(u"#32768", nullptr) != nullptr;
  });
  NewItem(form, popup->Items(), "全选(&A)");
  panel->SetPopupMenu(popup);

  // A right click shows the menu; the first item is chosen from the keys.
  POINT p = OnScreen(panel, 20, 20);
  hl().Click(p.x, p.y, 1);
  hl().KeyDown(VK_DOWN);
  hl().KeyUp(VK_DOWN);
  hl().KeyDown(VK_RETURN);
  hl().KeyUp(VK_RETURN);
  hl().Run(100);
  EXPECT_TRUE(popped);
  EXPECT_EQ(popup->PopupComponent(), panel);
  EXPECT_TRUE(clicked);
  EXPECT_FALSE(menu_open_at_click);
  delete popup;
  // Freeing the menu also clears the reference the panel held to it.
  EXPECT_EQ(panel->PopupMenu(), nullptr);
  delete form;
}

TEST_F(MenusTest, OwnerDrawnPopupMeasuresAndDrawsThroughItsItems) {
  TForm* form = NewForm(300, 200);
  auto* popup = new TPopupMenu(form);
  popup->SetOwnerDraw(true);
  int measured = 0, drawn = 0;
  TMenuItem* item = NewItem(form, popup->Items(), "Item");
  item->OnMeasureItem = [&](TObject* sender, TCanvas* canvas, int& w, int& h) {
    EXPECT_EQ(sender, item);
    EXPECT_NE(canvas, nullptr);
    ++measured;
    w = 120;
    h = 22;
  };
  item->OnAdvancedDrawItem = [&](TObject*, TCanvas* canvas, RECT r,
                                 TOwnerDrawState) {
    ++drawn;
    // The height set while measuring, 22, comes back as the height of the rectangle to draw in.
    EXPECT_EQ(r.bottom - r.top, 22);
    canvas->Brush()->SetColor(clRed);
    canvas->FillRect(r);
  };
  hl().KeyDown(VK_ESCAPE);  // closes the menu once it is shown
  hl().KeyUp(VK_ESCAPE);
  // The keys are sent beforehand because the menu runs its own message loop inside this call.
  popup->Popup(100, 100);
  // The system may measure and draw an item more than once, so only a lower bound is checked.
  EXPECT_GE(measured, 1);
  EXPECT_GE(drawn, 1);
  delete form;
}

}  // namespace
}  // namespace qs
