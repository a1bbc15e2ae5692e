// The hook manager and the attachment of skinners: which windows are
// skinned, which control gets which skinner, controls made later, texts
// through skinned procedures, and every order of going away.
#include <gtest/gtest.h>

#include "SkinFormSupport.h"
#include "controls/DropTarget.h"
#include "platform/ctrls/Button.h"
#include "platform/ctrls/ScrollBar.h"
#include "platform/framework/PageControl.h"
#include "platform/framework/Panel.h"
#include "platform/framework/StdCtrls.h"
#include "platform/user/Dialog.h"
#include "platform/user/DropFiles.h"
#include "platform/user/WindowSubclass.h"
#include "skin/SkinControl.h"
#include "skin/SkinMessages.h"

namespace qs {

// Controls of classes the tests name in class maps.
class TQsProbe : public TButton {
  QS_CLASS(TQsProbe, TButton)
 public:
  using TButton::TButton;
};
class TQsPlainEdit : public TEdit {
  QS_CLASS(TQsPlainEdit, TEdit)
 public:
  explicit TQsPlainEdit(TComponent* owner) : TEdit(owner) {
    SetBorderStyle(bsNone);
  }
};

namespace {

using K = TSkinnerKind;

class SkinManageTest : public SkinFormTest {
 protected:
  // A dialog of the window system's own module, shown modeless.
  HWND ForeignDialog(DWORD extra_style = 0) {
    DialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                         WS_VISIBLE | extra_style,
                     0, 10, 10, 160, 80, u"外部对话框");
    t.AddItem(kDialogClassButton, u"确定", IDOK,
              WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 50, 50,
              14);
    HWND dlg = CreateDialogIndirectParamW(platform().SystemInstance(), t.get(),
                                          nullptr, nullptr, 0);
    hl().Run(300);
    return dlg;
  }
  TSkinControl* ControlSkinner(TFormSkinner* s, const TControl* c) {
    return s ? s->FindSkinControl(c) : nullptr;
  }
};

TEST_F(SkinManageTest, AFormIsSkinnedOnceAtItsFirstActivation) {
  TForm* form = SkinnedForm();
  ShowSkinned(form);
  HWND h = form->Handle();
  TFormSkinner* s = SkinnerOf(h);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->State(), 1);
  EXPECT_EQ(SendMessageW(h, kSkinnedQueryMsg, 0, 0), 1);
  // Asked again (another activation, a refresh), nothing new is made.
  TSkinManage* m = TSkinManage::Current();
  EXPECT_FALSE(m->SkinWindow(h));
  SetForegroundWindow(h);
  m->Refresh(srSkin, 10);
  hl().Run(50);
  EXPECT_EQ(m->Skinners().size(), 1u);
  EXPECT_EQ(SkinnerOf(h), s);
  // The notice sent at completion carries no notification record.
  EXPECT_EQ(SendMessageW(h, kSkinCompleteMsg, 0, kSkinMagic), 0);
}

TEST_F(SkinManageTest, WindowsTheRulesLeaveAlone) {
  TForm* form = SkinnedForm();
  ShowSkinned(form);
  TSkinManage* m = TSkinManage::Current();
  // Tag 99, whatever DisableTag says.
  data_->SetDisableTag(5);
  auto tagged = std::make_unique<TForm>(nullptr);
  tagged->SetBounds(50, 50, 200, 100);
  tagged->SetTag(kNeverSkinTag);
  tagged->Show();
  hl().Run(300);
  EXPECT_EQ(SkinnerOf(tagged->Handle()), nullptr);
  // The application's window.
  EXPECT_FALSE(m->SkinWindow(Application->Handle()));
  // A window of another module is skinned only when it is a dialog.
  WNDCLASSW wc;
  wc.lpfnWndProc = &DefWindowProcW;
  wc.hInstance = platform().SystemInstance();
  wc.lpszClassName = u"QsForeign";
  RegisterClassW(&wc);
  HWND foreign = CreateWindowExW(
      0, u"QsForeign", u"x", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
      nullptr, nullptr, platform().SystemInstance(), nullptr);
  hl().Run(300);
  EXPECT_EQ(SkinnerOf(foreign), nullptr);
  HWND dialog = ForeignDialog();
  ASSERT_NE(SkinnerOf(dialog), nullptr);
  EXPECT_TRUE(SkinnerOf(dialog)->Dialog());
  EXPECT_EQ(SkinnerOf(dialog)->BorderKind(), 3);
  // A dialog that asks to come to the front keeps its own look.
  HWND foreground = ForeignDialog(DS_SETFOREGROUND);
  EXPECT_EQ(SkinnerOf(foreground), nullptr);
  // Its bare push button got the button skinner, through the window class.
  TSkinControl* button =
      SkinnerOf(dialog)->FindSkinControl(GetDlgItem(dialog, IDOK));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->SkinnerKind(), K::Button);
  EXPECT_TRUE(button->Bare());
  DestroyWindow(dialog);
  DestroyWindow(foreground);
  DestroyWindow(foreign);
}

TEST_F(SkinManageTest, TheClassMapDecidesBeforeTheBuiltInTests) {
  struct Case {
    const char* row;
    bool with_button_gate;
    bool plain_edit;
    bool skinned;
    K kind;
  } cases[] = {
      // "nil" wins over the built-in button test.
      {"TQsProbe=nil", true, false, false, K::Base},
      {"TQsProbe=Button", true, false, true, K::Button},
      // A kind the engine does not paint: handled, nothing else tried.
      {"TQsProbe=statusbar", true, false, false, K::Base},
      // The key includes "=": a shorter class name does not match, so the
      // built-in test finds the button.
      {"TQsProb=trackbar", true, false, true, K::Button},
      // Track bars are gated by the button switch.
      {"TQsProbe=trackbar", false, false, false, K::Base},
      // An edit without a border of its own gets nothing.
      {"TQsPlainEdit=edit", true, true, false, K::Base},
      {"TQsPlainEdit=Panel", true, true, true, K::Box},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    TWinControl* control = nullptr;
    TForm* form = SkinnedForm({}, [&](TForm* f, TSkinData* d) {
      d->Skin3rd()->Add(c.row);
      TSkinControlTypes gates = d->SkinControls();
      if (!c.with_button_gate) gates.Exclude(xcButton);
      gates.Include(xcTrackBar);
      d->SetSkinControls(gates);
      if (c.plain_edit)
        control = new TQsPlainEdit(f);
      else
        control = new TQsProbe(f);
      control->SetParent(f);
    });
    ShowSkinned(form);
    TSkinControl* s = ControlSkinner(SkinnerOf(form->Handle()), control);
    EXPECT_EQ(s != nullptr, c.skinned);
    if (s && c.skinned) {
      EXPECT_EQ(s->SkinnerKind(), c.kind);
    }
    forms_.clear();
  }
}

TEST_F(SkinManageTest, SkinningOfAControlSwitchesOffAndOn) {
  TButton* button = nullptr;
  TForm* form = SkinnedForm({}, [&](TForm* f, TSkinData*) {
    button = new TButton(f);
    button->SetParent(f);
  });
  ShowSkinned(form);
  TSkinControl* s = ControlSkinner(SkinnerOf(form->Handle()), button);
  ASSERT_NE(s, nullptr);
  SendMessageW(button->Handle(), kSkinSwitchMsg, 0, 0);
  EXPECT_FALSE(s->SkinEnabled());
  // Switched off, the query passes to the control, which knows nothing.
  EXPECT_EQ(SendMessageW(button->Handle(), kSkinnedQueryMsg, 0, 0), 0);
  SendMessageW(button->Handle(), kSkinSwitchMsg, 1, 0);
  EXPECT_TRUE(s->SkinEnabled());
  EXPECT_EQ(SendMessageW(button->Handle(), kSkinnedQueryMsg, 0, 0), 1);
}

TEST_F(SkinManageTest, ControlsMadeAfterCompletionAndMadeAgainAreSkinned) {
  TForm* form = SkinnedForm();
  ShowSkinned(form);
  TFormSkinner* skinner = SkinnerOf(form->Handle());
  // A page control with a page, made as a book is shown.
  auto* pages = new TPageControl(form);
  pages->SetParent(form);
  pages->SetBounds(0, 0, 200, 150);
  auto* sheet = new TTabSheet(form);
  sheet->SetPageControl(pages);
  pages->SetActivePage(sheet);
  auto* memo = new TMemo(form);
  memo->SetParent(sheet);
  hl().Run(50);
  TSkinControl* s = ControlSkinner(skinner, memo);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->SkinnerKind(), K::Scrollbar);
  // Its window made again: the old skinner goes, a new one attaches.
  memo->RecreateWnd();
  hl().Run(50);
  TSkinControl* again = ControlSkinner(skinner, memo);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->State(), 1);
  EXPECT_EQ(again->Window(), memo->Handle());
  EXPECT_EQ(SendMessageW(memo->Handle(), kSkinnedQueryMsg, 0, 0), 1);
  EXPECT_EQ(std::count_if(
                skinner->SkinControls().begin(), skinner->SkinControls().end(),
                [&](TSkinControl* c) { return c->Control() == memo; }),
            1);
}

TEST_F(SkinManageTest, SizeGripsMadeBeforeAndAfterCompletionShowTheFace) {
  TForm* form = SkinnedForm();
  form->HandleNeeded();
  auto grip = [&](int x) {
    return CreateWindowExW(0, u"ScrollBar", nullptr,
                           WS_CHILD | WS_VISIBLE | SBS_SIZEGRIP, x, 100, 16, 16,
                           form->Handle(), nullptr, nullptr, nullptr);
  };
  HWND early = grip(20);
  ShowSkinned(form);
  HWND late = grip(60);
  hl().Run(50);
  TFormSkinner* skinner = SkinnerOf(form->Handle());
  ASSERT_NE(skinner, nullptr);
  for (HWND h : {early, late}) {
    TSkinControl* s = skinner->FindSkinControl(h);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->SkinnerKind(), K::Sizer);
  }
  // The system's grip draws its lines in the lower right; skinned, the
  // whole grip is the skin's face.
  for (int x0 : {20, 60}) {
    int other = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        other += Shown(form->Handle(), fixture::kBorder + x0 + x,
                       fixture::kCaption + 100 + y) != 0xF0F0F0;
    EXPECT_EQ(other, 0) << x0;
  }
}

TEST_F(SkinManageTest, AChineseTextPassesThroughSkinnedProcedures) {
  TForm* form = SkinnedForm();
  ShowSkinned(form);
  HWND dialog = ForeignDialog();
  HWND button = GetDlgItem(dialog, IDOK);
  ASSERT_NE(SkinnerOf(dialog), nullptr);
  const std::u16string title = u"书名：测试 Quillstack";
  for (HWND h : {form->Handle(), dialog, button}) {
    SendMessageW(h, WM_SETTEXT, 0, LPARAM(title.c_str()));
    char16_t wide[64] = {};
    EXPECT_EQ(SendMessageW(h, WM_GETTEXT, 64, LPARAM(wide)),
              LRESULT(title.size()));
    EXPECT_EQ(std::u16string(wide), title);
    char narrow[64] = {};
    SendMessageA(h, WM_GETTEXT, 64, LPARAM(narrow));
    EXPECT_EQ(std::string(narrow), Utf16ToUtf8(title));
  }
  DestroyWindow(dialog);
}

TEST_F(SkinManageTest, AHookOverTheSkinnerOutlivesItsRemovalInEitherOrder) {
  for (bool skinner_first : {true, false}) {
    SCOPED_TRACE(skinner_first);
    TPageControl* pages = nullptr;
    TDropFilesTarget* drop = nullptr;
    TForm* form = SkinnedForm({}, [&](TForm* f, TSkinData*) {
      pages = new TPageControl(f);
      pages->SetParent(f);
      pages->SetBounds(0, 0, 200, 150);
      drop = new TDropFilesTarget(f);
      drop->SetTargetControl(pages);
    });
    int dropped = 0;
    drop->OnDropFiles = [&](TObject*, TDropFilesInfo*) { ++dropped; };
    if (!skinner_first) drop->SetEnabled(true);
    ShowSkinned(form);
    if (skinner_first) drop->SetEnabled(true);
    ASSERT_NE(ControlSkinner(SkinnerOf(form->Handle()), pages), nullptr);
    // The skin goes (every window unskinned); the drop target stays.
    data_->SetActive(false);
    hl().Run(300);
    EXPECT_EQ(SkinnerOf(form->Handle()), nullptr);
    EXPECT_EQ(SendMessageW(pages->Handle(), kSkinnedQueryMsg, 0, 0), 0);
    const std::string paths[] = {"/tmp/a.jar"};
    EXPECT_TRUE(PostDropFiles(pages->ClientToScreen(POINT{100, 100}), paths));
    hl().Run(20);
    EXPECT_EQ(dropped, 1);
    // And the drop target goes while the skin is back.
    data_->SetActive(true);
    hl().Run(300);
    ASSERT_NE(SkinnerOf(form->Handle()), nullptr);
    drop->SetEnabled(false);
    EXPECT_EQ(SendMessageW(pages->Handle(), kSkinnedQueryMsg, 0, 0), 1);
    forms_.clear();
  }
}

// Another party's subclass on a window the skin engine does not own, put
// in before and after the skinner: each leaves without taking the other
// with it, and the window ends with its own procedure.
TEST_F(SkinManageTest, ASubclassBesideTheSkinnerLeavesInEitherOrder) {
  struct Counter {
    static LRESULT Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                        DWORD_PTR ref) {
      if (msg == WM_USER + 7) ++*reinterpret_cast<int*>(ref);
      return DefSubclassProc(h, msg, wp, lp);
    }
  };
  for (bool skinner_first : {true, false}) {
    SCOPED_TRACE(skinner_first);
    ShowSkinned(SkinnedForm());
    if (!skinner_first) {
      data_->SetActive(false);
      hl().Run(300);
    }
    HWND dialog = ForeignDialog();
    const WNDPROC own = WNDPROC(GetWindowLongPtrW(dialog, GWLP_WNDPROC));
    EXPECT_EQ(SkinnerOf(dialog) != nullptr, skinner_first);
    int seen = 0;
    ASSERT_TRUE(SetWindowSubclass(dialog, &Counter::Proc, 1, DWORD_PTR(&seen)));
    if (!skinner_first) {
      data_->SetActive(true);
      hl().Run(300);
      // Skinned at its next activation.
      SetForegroundWindow(forms_.back()->Handle());
      hl().Run(50);
      SetForegroundWindow(dialog);
      hl().Run(300);
      ASSERT_NE(SkinnerOf(dialog), nullptr);
      // The other party leaves first; the skinner still hears its window.
      RemoveWindowSubclass(dialog, &Counter::Proc, 1);
      SendMessageW(dialog, WM_USER + 7, 0, 0);
      EXPECT_EQ(seen, 0);
      EXPECT_EQ(SendMessageW(dialog, kSkinnedQueryMsg, 0, 0), 1);
    }
    data_->SetActive(false);
    hl().Run(300);
    EXPECT_EQ(SkinnerOf(dialog), nullptr);
    EXPECT_EQ(SendMessageW(dialog, kSkinnedQueryMsg, 0, 0), 0);
    if (skinner_first) {
      // The skinner left first; the other party still hears the window.
      SendMessageW(dialog, WM_USER + 7, 0, 0);
      EXPECT_EQ(seen, 1);
      RemoveWindowSubclass(dialog, &Counter::Proc, 1);
    } else {
      EXPECT_EQ(WNDPROC(GetWindowLongPtrW(dialog, GWLP_WNDPROC)), own);
    }
    char16_t title[16] = {};
    GetWindowTextW(dialog, title, 16);
    EXPECT_EQ(std::u16string(title), u"外部对话框");
    DestroyWindow(dialog);
    forms_.clear();
    hl().Run(50);
  }
}

TEST_F(SkinManageTest, EveryOrderOfGoingAwayIsSafe) {
  enum Order { kFormFirst, kDataFirst, kRightAfterActive, kDialogAfterForm };
  for (Order order :
       {kFormFirst, kDataFirst, kRightAfterActive, kDialogAfterForm}) {
    SCOPED_TRACE(int(order));
    TForm* form = SkinnedForm();
    if (order == kRightAfterActive) {
      // Freed while the first refresh is still pending.
      form->Show();
      hl().Run(10);
      forms_.clear();
      hl().Run(400);
      EXPECT_EQ(TSkinManage::Current(), nullptr);
      continue;
    }
    ShowSkinned(form);
    HWND dialog = order == kDialogAfterForm ? ForeignDialog() : nullptr;
    if (dialog) {
      ASSERT_NE(SkinnerOf(dialog), nullptr);
    }
    HWND h = form->Handle();
    if (order == kDataFirst) {
      delete data_;
      // The window is its own again.
      EXPECT_EQ(SendMessageW(h, kSkinnedQueryMsg, 0, 0), 0);
      hl().Run(300);
    }
    forms_.clear();
    hl().Run(300);
    EXPECT_EQ(TSkinManage::Current(), nullptr);
    if (dialog) {
      EXPECT_EQ(SendMessageW(dialog, kSkinnedQueryMsg, 0, 0), 0);
      SendMessageW(dialog, WM_NCPAINT, 1, 0);
      DestroyWindow(dialog);
    }
  }
}

}  // namespace
}  // namespace qs
