// qsdemo's first window: the component framework at work.
//
// The form holds a menu bar, panels aligned top, left, client and bottom
// with a splitter between the left and client parts, labels, a chapter list
// with a window scroll bar and a context menu, a progress bar, hints, a
// timer that changes the texts, and a button that opens a message box. A
// chosen menu command shows in the top panel; the headless run chooses the
// context menu's first item, then clicks the button and answers the box
// with Enter, with scripted input before it takes the picture.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "DemoWindows.h"
#include "platform/ctrls/Button.h"
#include "platform/ctrls/Controls.h"
#include "platform/ctrls/MessageBox.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Label.h"
#include "platform/framework/Menus.h"
#include "platform/framework/Panel.h"
#include "platform/framework/Timer.h"
#include "platform/user/Platform.h"

namespace qs {
namespace {

constexpr UINT kTickMs = 100;
constexpr int kBoxButtonId = 10;

// A menu item's text as shown: without its "&" marks.
std::string ShownText(std::string_view caption) {
  std::string out;
  for (char c : caption)
    if (c != '&') out += c;
  return out;
}

// A list of chapter lines with a window scroll bar.
class TChapterList : public TCustomControl {
  QS_CLASS(TChapterList, TCustomControl)
 public:
  explicit TChapterList(TComponent* owner) : TCustomControl(owner) {
    SetColor(clWindow);
    SetBevelKind(bkFlat);
    SetBevelOuter(bvLowered);
    SetBevelInner(bvNone);
  }
  void ScrollBy(int lines) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(Handle(), SB_VERT, &si);
    SetScrollPos(Handle(), SB_VERT, si.nPos + lines, TRUE);
    Invalidate();
  }

  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_VSCROLL) {
      SCROLLINFO si;
      si.fMask = SIF_ALL;
      GetScrollInfo(Handle(), SB_VERT, &si);
      int pos = si.nPos;
      switch (LOWORD(m.WParam)) {
        case SB_LINEUP:
          --pos;
          break;
        case SB_LINEDOWN:
          ++pos;
          break;
        case SB_PAGEUP:
          pos -= int(si.nPage);
          break;
        case SB_PAGEDOWN:
          pos += int(si.nPage);
          break;
        case SB_THUMBTRACK:
          pos = si.nTrackPos;
          break;
        default:
          break;
      }
      SetScrollPos(Handle(), SB_VERT, pos, TRUE);
      Invalidate();
      return;
    }
    TCustomControl::Dispatch(m);
  }

 protected:
  void CreateParams(TCreateParams& params) override {
    TCustomControl::CreateParams(params);
    params.Style |= WS_VSCROLL;
  }
  void CreateWnd() override {
    TCustomControl::CreateWnd();
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = 39;
    si.nPage = 10;
    si.nPos = 0;
    SetScrollInfo(Handle(), SB_VERT, &si, TRUE);
  }
  void Paint() override {
    TCanvas* c = Canvas();
    RECT r = ClientRect();
    c->Brush()->SetColor(clWindow);
    c->FillRect(r);
    int first = GetScrollPos(Handle(), SB_VERT);
    for (int i = 0; i * 16 < r.bottom; ++i) {
      std::string n = std::to_string(first + i + 1);
      std::string line = "第 " + n + " 章 · chapter " + n;
      RECT lr{0, i * 16, r.right, i * 16 + 16};
      bool selected = first + i == 3;
      c->Brush()->SetColor(selected ? clHighlight : clWindow);
      c->FillRect(lr);
      c->Font()->SetColor(selected ? clHighlightText : clWindowText);
      c->TextOut(4, i * 16 + 1, line);
    }
  }
};

// A bar filled to Position percent.
class TProgress : public TGraphicControl {
  QS_CLASS(TProgress, TGraphicControl)
 public:
  explicit TProgress(TComponent* owner) : TGraphicControl(owner) {}
  void SetPosition(int percent) {
    position_ = std::clamp(percent, 0, 100);
    Invalidate();
  }

 protected:
  void Paint() override {
    RECT r = ClientRect();
    Canvas()->Brush()->SetColor(clWindow);
    Canvas()->FillRect(r);
    r.right = r.left + (r.right - r.left) * position_ / 100;
    Canvas()->Brush()->SetColor(clHighlight);
    Canvas()->FillRect(r);
  }

 private:
  int position_ = 0;
};

class TDemoForm : public TForm {
  QS_CLASS(TDemoForm, TForm)
 public:
  explicit TDemoForm(TComponent* owner) : TForm(owner) {
    SetCaption("Quillstack 窗口演示");
    SetBounds(120, 80, 480, 320);
    SetShowHint(true);

    auto* top = new TPanel(this);
    top->SetParent(this);
    top->SetAlign(alTop);
    top->SetHeight(60);
    top->SetColor(TColor(0xE1FFFF));
    top->SetCaption("书籍信息：标题、作者与章节");
    top->SetHint("Panels aligned top, left, client and bottom");

    auto* status = new TPanel(this);
    status->SetParent(this);
    status->SetAlign(alBottom);
    status->SetHeight(30);
    status->SetBevelOuter(bvLowered);
    status_panel_ = status;
    ticks_label_ = new TLabel(this);
    ticks_label_->SetParent(status);
    ticks_label_->SetBounds(6, 8, 200, 14);
    ticks_label_->SetCaption("Timer ticks: 0");

    auto* left = new TPanel(this);
    left->SetParent(this);
    left->SetAlign(alLeft);
    left->SetWidth(200);
    left->Constraints().SetMinWidth(120);
    left->SetHint("The splitter on the right resizes this panel");
    auto* title = new TLabel(this);
    title->SetParent(left);
    title->SetBounds(8, 8, 180, 14);
    title->SetCaption("书名：Quillstack");
    auto* author = new TLabel(this);
    author->SetParent(left);
    author->SetBounds(8, 28, 180, 14);
    author->SetCaption("作者：the framework");
    progress_ = new TProgress(this);
    progress_->SetParent(left);
    progress_->SetBounds(8, 52, 180, 16);
    progress_->SetHint("Grows with the timer");

    auto* splitter = new TSplitter(this);
    splitter->SetParent(this);
    splitter->SetLeft(200);
    splitter->SetMinSize(100);

    list_ = new TChapterList(this);
    list_->SetParent(this);
    list_->SetAlign(alClient);
    list_->SetHint("第 N 章: a list with a window scroll bar");
    BuildMenus();
    top_ = top;

    timer_ = new TTimer(this);
    timer_->SetInterval(kTickMs);
    timer_->OnTimer = [this](TObject*) { Tick(); };
  }
  TChapterList* ChapterList() { return list_; }

  // A standard push button on the status panel that opens a message box
  // (made once the form has its window).
  HWND AddMessageBoxButton() {
    InitCommonControls();
    HWND panel = status_panel_->Handle();
    RECT r;
    GetClientRect(panel, &r);
    box_button_ = CreateWindowExW(
        0, u"Button", u"消息框(&M)...",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, r.right - 108, 3,
        104, r.bottom - 6, panel,
        reinterpret_cast<HMENU>(uintptr_t(kBoxButtonId)), nullptr, nullptr);
    SendMessageW(box_button_, WM_SETFONT,
                 WPARAM(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    TWndMethod previous = status_panel_->WindowProc();
    status_panel_->SetWindowProc([this, previous](TMessage& m) {
      if (m.Msg == WM_COMMAND && LOWORD(m.WParam) == kBoxButtonId &&
          HIWORD(m.WParam) == BN_CLICKED) {
        answer_ = MessageBoxW(
            Handle(),
            u"这是平台层自己的消息框。\nThe platform layer's own message box.",
            u"Quillstack", MB_OK | MB_ICONINFORMATION);
        return;
      }
      previous(m);
    });
    return box_button_;
  }
  HWND MessageBoxButton() const { return box_button_; }
  int answer() const { return answer_; }

 private:
  TMenuItem* Item(TMenuItem* parent, std::string_view caption,
                  TShortCut shortcut = scNone) {
    auto* item = new TMenuItem(this);
    item->SetCaption(caption);
    item->SetShortCut(shortcut);
    parent->Add(item);
    if (caption != "-")
      item->OnClick = [this](TObject* sender) {
        Command(static_cast<TMenuItem*>(sender));
      };
    return item;
  }

  void BuildMenus() {
    auto* bar = new TMainMenu(this);
    TMenuItem* file = Item(bar->Items(), "文件(&F)");
    Item(file, "打开(&O)...", TShortCut(scCtrl | 'O'));
    Item(file, "-");
    exit_ = Item(file, "退出(&X)");
    TMenuItem* view = Item(bar->Items(), "查看(&V)");
    status_ = Item(view, "状态栏(&S)");
    status_->SetChecked(true);
    TMenuItem* help = Item(bar->Items(), "帮助(&H)");
    Item(help, "关于(&A)");
    SetMenu(bar);

    auto* context = new TPopupMenu(this);
    Item(context->Items(), "复制(&C)", TShortCut(scCtrl | 'C'));
    Item(context->Items(), "全选(&A)");
    Item(context->Items(), "-");
    TMenuItem* sort = Item(context->Items(), "排序(&S)");
    Item(sort, "按书名(&T)");
    Item(sort, "按作者(&A)");
    list_->SetPopupMenu(context);
  }

  void Command(TMenuItem* item) {
    if (item == exit_) {
      Close();
      return;
    }
    if (item == status_) status_->SetChecked(!status_->Checked());
    top_->SetCaption("菜单命令：" + ShownText(item->Caption()));
  }

  void Tick() {
    ++ticks_;
    ticks_label_->SetCaption("Timer ticks: " + std::to_string(ticks_));
    progress_->SetPosition(ticks_ * 10);
    if (ticks_ % 3 == 0) list_->ScrollBy(1);
  }

  TPanel* status_panel_ = nullptr;
  HWND box_button_ = nullptr;
  int answer_ = 0;  // the last message box's answer
  TLabel* ticks_label_ = nullptr;
  TProgress* progress_ = nullptr;
  TChapterList* list_ = nullptr;
  TTimer* timer_ = nullptr;
  TPanel* top_ = nullptr;
  TMenuItem* exit_ = nullptr;
  TMenuItem* status_ = nullptr;
  int ticks_ = 0;
};

TForm* CreateMainDemo(TApplication& application) {
  auto* form = application.CreateForm<TDemoForm>();
  form->AddMessageBoxButton();
  return form;
}

bool ScriptMainDemo(TForm* base, Headless& headless) {
  auto* form = static_cast<TDemoForm*>(base);
  // A right click on the chapter list opens its context menu; Down and Enter
  // choose the first item, which the top panel then names.
  RECT list;
  GetWindowRect(form->ChapterList()->Handle(), &list);
  headless.Click(list.left + 60, list.top + 60, 1, 200);
  headless.KeyDown(VK_DOWN, {}, 100);
  headless.KeyUp(VK_DOWN);
  headless.KeyDown(VK_RETURN, {}, 100);
  headless.KeyUp(VK_RETURN);
  // One virtual second of timer ticks; then the button opens the message
  // box, which Enter answers.
  headless.Run(1000);
  RECT b;
  GetWindowRect(form->MessageBoxButton(), &b);
  headless.Click((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  headless.KeyDown(VK_RETURN, {}, 100);
  headless.KeyUp(VK_RETURN);
  headless.Run(200);
  if (form->answer() != IDOK) {
    std::fprintf(stderr, "qsdemo: the message box did not answer\n");
    return false;
  }
  return true;
}

}  // namespace

namespace demo {
const DemoWindow kMainDemo{
    "main",
    "panels, a splitter, menus, a scrolled list, a timer, a message box",
    CreateMainDemo, ScriptMainDemo};
}  // namespace demo

}  // namespace qs
