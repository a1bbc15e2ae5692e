// qsdemo's notifier window: a button that shows a notification beside the
// task bar, and a drop area that lists the files dropped on it from other
// programs. The headless run clicks the button, drops two files and checks
// that the notification is up and the list holds both names.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "DemoWindows.h"
#include "controls/DropTarget.h"
#include "controls/NotifierPopUp.h"
#include "platform/ctrls/Button.h"
#include "platform/ctrls/Controls.h"
#include "platform/ctrls/ListBox.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Label.h"
#include "platform/framework/Panel.h"
#include "platform/user/DropFiles.h"

namespace qs {
namespace {

// Builds a form whose panels host two standard window controls, a button and a list box, and
// drives it from a script. The constructor makes the panels, the notifier and the drop target;
// AddControls must follow, because the button and the list need the panels' window handles as
// parents. A click reaches ShowNotification through the top panel's window procedure, and a drop
// reaches the list through OnDropFiles. The script then finds the controls by their handles and
// checks the results of one click and one drop.
constexpr int kNotifyButtonId = 11;

class TNotifierDemoForm : public TForm {
  QS_CLASS(TNotifierDemoForm, TForm)
 public:
  explicit TNotifierDemoForm(TComponent* owner) : TForm(owner) {
    SetCaption("Quillstack: 通知与拖放");
    SetBounds(120, 120, 420, 300);
    top_ = new TPanel(this);
    top_->SetAlign(alTop);
    top_->SetHeight(40);
    top_->SetAlignment(taLeftJustify);
    top_->SetParent(this);
    drop_area_ = new TPanel(this);
    drop_area_->SetAlign(alClient);
    drop_area_->SetBevelOuter(bvLowered);
    drop_area_->SetParent(this);
    auto* hint = new TLabel(this);
    hint->SetCaption("把文件拖到这里 (drop files here):");
    hint->SetBounds(8, 6, 300, 16);
    hint->SetParent(drop_area_);

    notifier_ = new TNotifierPopUp(this);
    notifier_->SetTitle("qsdemo");
    notifier_->SetTimeOut(5);
    drop_target_ = new TDropFilesTarget(this);
    // Runs for each drop and adds to what the list already holds. list_ is still null here, but
    // the lambda reads it through this when a drop comes, after AddControls has filled it.
    drop_target_->OnDropFiles = [this](TObject*, TDropFilesInfo* info) {
      for (int i = 0; i < info->Files()->Count(); ++i) {
        std::u16string name = Utf8ToUtf16(info->Files()->Strings(i));
        SendMessageW(list_, LB_ADDSTRING, 0, LPARAM(name.c_str()));
      }
      // The count is that of this drop alone: two files and then three leave "3" here and five
      // rows in the list.
      top_->SetCaption("  " + std::to_string(info->Files()->Count()) +
                       " 个文件已拖入");
    };
  }

  // The standard controls inside the panels (made once the form has its
  // window) and the drop target on the drop area.
  void AddControls() {
    InitCommonControls();
    HFONT font = HFONT(GetStockObject(DEFAULT_GUI_FONT));
    RECT r;
    GetClientRect(top_->Handle(), &r);
    // The button sits 8 pixels from the panel's right edge (118 less its width of 110), with 6
    // above and below. For a child window the menu argument carries the control's id, which comes
    // back in WM_COMMAND.
    button_ = CreateWindowExW(
        0, u"Button", u"显示通知(&N)",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, r.right - 118, 6,
        110, r.bottom - 12, top_->Handle(),
        reinterpret_cast<HMENU>(uintptr_t(kNotifyButtonId)), nullptr, nullptr);
    SendMessageW(button_, WM_SETFONT, WPARAM(font), FALSE);
    // A button sends WM_COMMAND to its parent, here the panel and not the form, so the panel's
    // procedure is wrapped. The old one is kept by value and gets every other message; without
    // that call the panel would stop working as a control.
    TWndMethod previous = top_->WindowProc();
    top_->SetWindowProc([this, previous](TMessage& m) {
      if (m.Msg == WM_COMMAND && LOWORD(m.WParam) == kNotifyButtonId &&
          HIWORD(m.WParam) == BN_CLICKED) {
        ShowNotification();
        return;
      }
      previous(m);
    });
    // The 10 by 10 size is only a start; FitList below gives the list its real one.
    list_ = CreateWindowExW(WS_EX_CLIENTEDGE, u"ListBox", u"",
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL, 8, 26, 10, 10,
                            drop_area_->Handle(), nullptr, nullptr, nullptr);
    SendMessageW(list_, WM_SETFONT, WPARAM(font), FALSE);
    drop_area_->OnResize = [this](TObject*) { FitList(); };
    FitList();
    drop_target_->SetTargetControl(drop_area_);
  }

  HWND Button() const { return button_; }
  HWND List() const { return list_; }
  TNotifierPopUp* Notifier() const { return notifier_; }

 private:
  void ShowNotification() {
    ++shown_;
    notifier_->SetText("第 " + std::to_string(shown_) +
                       " 条通知：它从任务栏旁滑出，五秒后收回。");
    // The counter has already gone up when no room is found, so the next notification skips that
    // number.
    if (!notifier_->ShowPopUp()) top_->SetCaption("  屏幕上已没有空间");
  }
  void FitList() {
    // The handle is null until AddControls has run, and stays so if the window could not be made.
    if (!list_) return;
    RECT r;
    GetClientRect(drop_area_->Handle(), &r);
    // The list starts at 26, below the hint label, which ends at 22. Taking 16 off the width and
    // 34 off the height (26 + 8) leaves 8 pixels free at the left, right and bottom.
    MoveWindow(list_, 8, 26, r.right - 16, r.bottom - 34, TRUE);
  }

  TPanel* top_ = nullptr;
  TPanel* drop_area_ = nullptr;
  TNotifierPopUp* notifier_ = nullptr;
  TDropFilesTarget* drop_target_ = nullptr;
  HWND button_ = nullptr;
  HWND list_ = nullptr;
  int shown_ = 0;
};

TForm* CreateNotifierDemo(TApplication& application) {
  auto* form = application.CreateForm<TNotifierDemoForm>();
  form->AddControls();
  return form;
}

bool ScriptNotifierDemo(TForm* base, Headless& headless) {
  // The cast holds only for a form made by CreateNotifierDemo, which kNotifierDemo pairs with this
  // script.
  auto* form = static_cast<TNotifierDemoForm*>(base);
  RECT b;
  GetWindowRect(form->Button(), &b);
  headless.Click((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  headless.Run(500);
  if (form->Notifier()->PopUps().size() != 1) {
    std::fprintf(stderr, "qsdemo: the button showed no notification\n");
    return false;
  }
  RECT l;
  GetWindowRect(form->List(), &l);
  const std::vector<std::string> files{"/home/reader/书/三国演义.jar",
                                       "/home/reader/书/三国演义.jad"};
  // The point is the middle of the list in screen coordinates, so the drop lands on a child of the
  // drop area and not on the bare panel that was registered.
  if (!PostDropFiles(POINT{(l.left + l.right) / 2, (l.top + l.bottom) / 2},
                     files)) {
    std::fprintf(stderr, "qsdemo: the drop area refused the drop\n");
    return false;
  }
  // The drop is posted, so messages have to run before the list can be counted.
  headless.Run(100);
  if (SendMessageW(form->List(), LB_GETCOUNT, 0, 0) != 2) {
    std::fprintf(stderr, "qsdemo: the dropped files are not listed\n");
    return false;
  }
  return true;
}

}  // namespace

namespace demo {
const DemoWindow kNotifierDemo{
    "notifier", "a notification beside the task bar and a drop area",
    CreateNotifierDemo, ScriptNotifierDemo};
}  // namespace demo

}  // namespace qs
