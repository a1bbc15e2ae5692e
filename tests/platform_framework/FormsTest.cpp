// Forms, the application's loop, hints, timers, and the published
// properties of the visual classes as the skin engine reads them.
#include <stdexcept>

#include "common/FrameworkTestSupport.h"
#include "platform/core/Module.h"
#include "platform/framework/HintWindow.h"
#include "platform/framework/Image.h"
#include "platform/framework/Label.h"
#include "platform/framework/Panel.h"
#include "platform/framework/Properties.h"
#include "platform/framework/Timer.h"
#include "platform/user/Dialog.h"

namespace qs {
namespace {

using FormsTest = FrameworkTest;

// Properties are found by name at run time, and spellings such as "bevelouter" and "transparent"
// show that case does not matter in the lookup.
TEST_F(FormsTest, PublishedPropertiesOfTheVisualClassesByName) {
  TForm* form = NewForm(300, 200);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  auto* label = new TLabel(form);
  label->SetParent(form);
  auto* splitter = new TSplitter(form);
  splitter->SetParent(form);
  auto* image = new TImage(form);
  image->SetParent(form);

  // Reads as the skin engine does: ordinals, enumeration names, objects.
  EXPECT_EQ(GetEnumProp(*panel, "bevelouter"), "bvRaised");
  EXPECT_EQ(GetEnumProp(*panel, "Align"), "alNone");
  EXPECT_EQ(GetEnumProp(*form, "BorderStyle"), "bsSizeable");
  EXPECT_EQ(GetEnumProp(*form, "AutoScroll"), "False");
  EXPECT_EQ(GetEnumProp(*splitter, "ResizeStyle"), "rsPattern");
  EXPECT_EQ(GetOrdProp(*form, "Color"), clBtnFace);
  EXPECT_EQ(GetObjectProp(*label, "Font", TFont::StaticClass()), label->Font());
  EXPECT_EQ(GetObjectProp(*image, "Picture"), image->Picture());
  // The class argument acts as a filter: the label has a Font, but it is not a TBrush, so the
  // result is nil rather than a wrongly typed object.
  EXPECT_EQ(GetObjectProp(*label, "Font", TBrush::StaticClass()), nullptr);

  // Writes from text, by kind.
  EXPECT_TRUE(SetPropValue(*panel, "Color", "16711935"));
  EXPECT_EQ(panel->Color(), 0xFF00FF);
  EXPECT_TRUE(SetPropValue(*form, "AutoScroll", "True"));
  EXPECT_TRUE(form->AutoScroll());
  EXPECT_TRUE(SetPropValue(*label, "transparent", "true"));
  EXPECT_TRUE(label->Transparent());
  EXPECT_TRUE(SetPropValue(*panel, "BevelOuter", "bvNone"));
  EXPECT_EQ(panel->BevelOuter(), bvNone);
  EXPECT_TRUE(SetStrProp(*form, "Caption", "书名"));
  EXPECT_EQ(form->Caption(), "书名");
  // Reads the title back from the window itself, to prove that the UTF-8 caption reached it as
  // UTF-16 and was not just stored in the form.
  char16_t title[16];
  GetWindowTextW(form->Handle(), title, 16);
  EXPECT_EQ(std::u16string(title), u"书名");

  // A property the class lacks reads -1 or nil and a write is skipped.
  EXPECT_EQ(GetOrdProp(*panel, "AutoScroll"), -1);
  EXPECT_FALSE(SetPropValue(*panel, "AutoScroll", "True"));
  EXPECT_EQ(GetObjectProp(*panel, "Picture"), nullptr);
  EXPECT_EQ(GetOrdProp(*label, "BorderStyle"), -1);
  delete form;
}

// The program's windows carry the program's module handle, which differs
// from the layer's.
TEST_F(FormsTest, FormsCarryTheProgramsInstance) {
  TForm* form = NewForm(300, 200);
  EXPECT_EQ(reinterpret_cast<HINSTANCE>(
                GetWindowLongPtrW(form->Handle(), GWLP_HINSTANCE)),
            GetModuleHandleW(nullptr));
  // Were the two handles equal, the check above could not tell the program's module from the
  // layer's.
  EXPECT_NE(GetModuleHandleW(nullptr), GetModuleHandleW(u"user32.dll"));
  delete form;
}

TEST_F(FormsTest, TimerTicksOnTheVirtualClockAndTakesANewInterval) {
  TTimer timer(nullptr);
  int ticks = 0;
  timer.OnTimer = [&](TObject* sender) {
    EXPECT_EQ(sender, &timer);
    ++ticks;
  };
  timer.SetInterval(100);
  // Ticks fall at 100, 200 and 300 ms; the remaining 50 ms give none.
  hl().Run(350);
  EXPECT_EQ(ticks, 3);
  timer.SetEnabled(false);
  timer.SetInterval(250);  // changed while disabled
  hl().Run(500);
  EXPECT_EQ(ticks, 3);
  timer.SetEnabled(true);
  // The interval set while disabled counts from the re-enabling: ticks at 250 and 500 ms make 3 +
  // 2 = 5. The old 100 ms interval would have added five.
  hl().Run(520);
  EXPECT_EQ(ticks, 5);
}

TEST_F(FormsTest, RunEndsWhenTheMainFormCloses) {
  auto* form = Application->CreateForm<TForm>();
  EXPECT_EQ(Application->MainForm(), form);
  bool asked = false;
  form->OnCloseQuery = [&](TObject*, bool& can_close) {
    can_close = asked;  // refuses the first time
    asked = true;
  };
  form->OnShow = [&](TObject*) {
    // Two requests are posted because OnCloseQuery refuses the first. Being posted, they wait in
    // the queue for the loop, and the second one lets Run return.
    PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
    PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
  };
  Application->Run();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(Application->Terminated());
}

// The first click throws and the second does not, so two clicks with one reported message prove
// that the loop survived the exception.
TEST_F(FormsTest, AnExceptionInAHandlerGoesToTheApplicationAndTheLoopGoesOn) {
  TForm* form = NewForm(300, 200);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBounds(10, 10, 100, 50);
  int clicks = 0;
  panel->OnClick = [&](TObject*) {
    if (++clicks == 1) throw std::runtime_error("Node must not be nil.");
  };
  std::vector<std::string> shown;
  Application->OnException = [&](TObject* sender, const std::exception& e) {
    // The sender is the control whose handler threw, not the form or the application.
    EXPECT_EQ(sender, static_cast<TObject*>(panel));
    shown.push_back(e.what());
  };
  POINT p = OnScreen(panel, 5, 5);
  hl().Click(p.x, p.y);
  hl().Click(p.x, p.y, 0, 600);
  hl().Run(700);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(shown, std::vector<std::string>{"Node must not be nil."});
  delete form;
}

TEST_F(FormsTest, WithoutAHandlerTheExceptionShowsInAMessageBox) {
  TForm* form = NewForm(300, 200);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBounds(10, 10, 100, 50);
  panel->OnClick = [](TObject*) {
    throw std::runtime_error("Node must not be nil.");
  };
  // A timer looks at the box while its modal loop runs; Enter ends it.
  std::u16string caption, text;
  TTimer look(nullptr);
  look.SetInterval(50);
  look.OnTimer = [&](TObject*) {
    // "#32770" is the system's window class for dialogs, which message boxes use too.
    HWND box = FindWindowW(u"#32770", nullptr);
    if (!box) return;
    char16_t buf[128] = {};
    GetWindowTextW(box, buf, 128);
    caption = buf;
    // The message is held by a child window of the box, next to children such as the button, so
    // the texts of all are compared and only the match is kept.
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      GetWindowTextW(c, buf, 128);
      if (std::u16string(buf) == u"Node must not be nil.") text = buf;
    }
  };
  Application->SetTitle("Quillstack");
  POINT p = OnScreen(panel, 5, 5);
  hl().Click(p.x, p.y);
  // Enter is set 200 ms ahead, which leaves the 50 ms timer several ticks to read the box before
  // it closes.
  hl().KeyDown(VK_RETURN, {}, 200);
  hl().KeyUp(VK_RETURN);
  hl().Run(300);
  EXPECT_EQ(caption, u"Quillstack");
  EXPECT_EQ(text, u"Node must not be nil.");
  // A modal box disables its owner while open, so the form must be enabled again once it has
  // closed.
  EXPECT_TRUE(IsWindowEnabled(form->Handle()));
  delete form;
}

TEST_F(FormsTest, HintShowsAfterThePauseWithTheShortHintAndKeysCancelIt) {
  TForm* form = NewForm(300, 200);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBounds(10, 10, 100, 50);
  panel->SetHint("Short|The long hint");
  panel->SetShowHint(true);
  std::vector<std::string> asked;
  TWndMethod kept = panel->WindowProc();
  panel->SetWindowProc([&](TMessage& m) {
    // The text is recorded before the kept procedure runs, so it is what the sender of the message
    // proposed: only the part before the "|".
    if (m.Msg == CM_HINTSHOW)
      asked.push_back(reinterpret_cast<THintInfo*>(m.LParam)->HintStr);
    kept(m);
  });
  POINT p = OnScreen(panel, 20, 20);
  hl().MouseMove(p.x, p.y);
  hl().Run(400);
  EXPECT_TRUE(asked.empty());  // the pause is 500 ms
  // 400 + 200 = 600 ms of rest now exceed the 500 ms pause.
  hl().Run(200);
  ASSERT_EQ(asked, std::vector<std::string>{"Short"});
  THintWindow* hint = Application->HintWindow();
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(IsWindowVisible(hint->Handle()));
  EXPECT_EQ(hint->Caption(), "Short");

  // Moving inside the control keeps the hint; a key takes it away.
  hl().MouseMove(p.x + 5, p.y);
  hl().Run(50);
  // Still one request: a move of 5 pixels within the same panel does not ask for the hint again.
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(hint->HandleAllocated() && IsWindowVisible(hint->Handle()));
  hl().KeyDown(VK_SHIFT);
  Application->ProcessMessages();
  // Passes whether the hint window was destroyed or only hidden. HandleAllocated comes first so
  // that Handle is asked for only when a window exists.
  EXPECT_FALSE(hint->HandleAllocated() && IsWindowVisible(hint->Handle()));
  // Puts the original procedure back so that the form's teardown does not pass through the
  // recording wrapper.
  panel->SetWindowProc(kept);
  delete form;
}

TEST_F(FormsTest, AModalBoxTakesTheHintAwayAndNoneComesWhileItIsOpen) {
  TForm* form = NewForm(300, 200);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBounds(10, 10, 100, 50);
  panel->SetHint("Short");
  panel->SetShowHint(true);
  auto hint_shown = [] {
    THintWindow* hint = Application->HintWindow();
    return hint && hint->HandleAllocated() && IsWindowVisible(hint->Handle());
  };
  // While the box is open: whether a hint was ever seen over the form.
  bool seen_in_box = false;
  // Without this flag the test would also pass if the box had never opened, as seen_in_box would
  // simply stay false.
  bool box_opened = false;
  TTimer look(nullptr);
  look.SetInterval(50);
  look.OnTimer = [&](TObject*) {
    if (FindWindowW(u"#32770", nullptr)) {
      box_opened = true;
      // Accumulates over the ticks, so a hint seen once is not forgotten when a later tick finds
      // none.
      seen_in_box |= hint_shown();
    }
  };
  TTimer ask(nullptr);
  ask.SetInterval(700);
  ask.OnTimer = [&](TObject*) {
    // Must come before the box: timers keep ticking in its modal loop, and another tick after 700
    // ms would open a second box.
    ask.SetEnabled(false);
    // Escape yields IDCANCEL because the box has a Cancel button.
    EXPECT_EQ(MessageBoxA(form->Handle(), "Delete?", "Question", MB_OKCANCEL),
              IDCANCEL);
  };
  const POINT p = OnScreen(panel, 20, 20);
  hl().MouseMove(p.x, p.y);
  // 600 ms lies between the hint's 500 ms pause and the 700 ms timer that opens the box, so the
  // hint is up when the box appears.
  hl().Run(600);
  ASSERT_TRUE(hint_shown());
  // The box opens with the pointer resting where it was, and is answered
  // after the hint's pause would have passed again.
  hl().KeyDown(VK_ESCAPE, {}, 1400);
  hl().KeyUp(VK_ESCAPE);
  // The box opens about 100 ms into this run and Escape comes at 1400 ms, so it stays open for
  // some 1300 ms, more than twice the hint's pause.
  hl().Run(1600);
  EXPECT_TRUE(box_opened);
  EXPECT_FALSE(seen_in_box);
  EXPECT_FALSE(FindWindowW(u"#32770", nullptr));
  delete form;
}

}  // namespace
}  // namespace qs
