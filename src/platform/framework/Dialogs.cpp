/*
 * Builds a message box as an ordinary form and runs it modally. CreateMessageDialog measures the
 * text on a screen DC before it places anything, because the label, the button row and the form's
 * size all follow from that measure. The icon, label and buttons are made with the form as their
 * owner. MessageDlg holds the form for the length of ShowModal and frees it on return. The dialog
 * type and button enums index the tables here, so their orders must change together.
 */
#include "platform/framework/Dialogs.h"

#include <algorithm>
#include <memory>

#include "platform/core/CodePage.h"
#include "platform/framework/Label.h"
#include "platform/framework/StdCtrls.h"

namespace qs {

namespace {

// The result becomes the button's modal result. Help has mrNone, the value on which ShowModal's
// loop keeps running, so it does not end the dialog.
struct ButtonInfo {
  const char* caption;
  TModalResult result;
};

// Indexed by TMsgDlgBtn.
constexpr ButtonInfo kButtons[] = {
    {"是(&Y)", mrYes},        {"否(&N)", mrNo},      {"确定", mrOk},
    {"取消", mrCancel},       {"中止(&A)", mrAbort}, {"重试(&R)", mrRetry},
    {"忽略(&I)", mrIgnore},   {"全部(&A)", mrAll},   {"全否(&O)", mrNoToAll},
    {"全是(&Y)", mrYesToAll}, {"帮助(&H)", mrNone}};

// Indexed by TMsgDlgType, as kIcons is. mtCustom lies past the end of both, so test for it before
// indexing.
constexpr const char* kCaptions[] = {"警告", "错误", "信息", "确认"};
constexpr int kIcons[] = {IDI_WARNING, IDI_ERROR, IDI_ASTERISK, IDI_QUESTION};

// The kind's system icon, drawn in the dialog's face.
class DialogIcon : public TGraphicControl {
  QS_CLASS(DialogIcon, TGraphicControl)
 public:
  DialogIcon(TComponent* owner, HICON icon)
      : TGraphicControl(owner), icon_(icon) {}

 protected:
  void Paint() override { DrawIcon(Canvas()->Handle(), 0, 0, icon_); }

 private:
  HICON icon_;
};

constexpr int kMargin = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 8;

}  // namespace

TMessageForm::TMessageForm(TComponent* owner) : TForm(owner) {
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
}

TForm* CreateMessageDialog(std::string_view msg, TMsgDlgType type,
                           TMsgDlgButtons buttons) {
  // The unique_ptr frees a half-built form if a later step throws; release at the end hands it to
  // the caller.
  auto form = std::make_unique<TMessageForm>(Application);
  form->SetCaption(type == mtCustom
                       ? (Application ? Application->Title() : std::string())
                       : std::string(kCaptions[type]));
  int x = kMargin;
  int icon_size = GetSystemMetrics(SM_CXICON);
  if (type != mtCustom) {
    auto* icon = new DialogIcon(
        form.get(), LoadIconW(nullptr, MAKEINTRESOURCEW(kIcons[type])));
    icon->SetParent(form.get());
    icon->SetBounds(kMargin, kMargin, icon_size, icon_size);
    // The text starts right of the icon: a 32 pixel icon gives x = 12 + 32 + 12 = 56.
    x += icon_size + kMargin;
  }
  // The message's size, wrapped at half the screen's width.
  std::u16string text = Utf8ToUtf16(msg);
  // Only the width is a limit; DT_CALCRECT sets the bottom to the height that the wrapped text
  // needs.
  RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN) / 2, 0};
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, form->Font()->Handle());
  DrawTextW(dc, text.c_str(), int(text.size()), &r,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  auto* label = new TLabel(form.get());
  label->SetName("Message");
  label->SetParent(form.get());
  // Matches DT_NOPREFIX above: an "&" in the message is plain text both when measured and when
  // drawn.
  label->SetShowAccelChar(false);
  label->SetWordWrap(true);
  label->SetCaption(msg);
  label->SetBounds(x, kMargin, r.right - r.left + 2, r.bottom - r.top);
  // The buttons go below the taller of text and icon, so a one-line message does not pull them up
  // over the icon.
  int text_bottom = std::max(kMargin + int(r.bottom - r.top),
                             type != mtCustom ? kMargin + icon_size : 0);

  std::vector<TMsgDlgBtn> chosen;
  // The enum's order fixes the buttons' order from left to right, whatever order the set was
  // written in.
  for (int b = mbYes; b <= mbHelp; ++b)
    if (buttons.Contains(TMsgDlgBtn(b))) chosen.push_back(TMsgDlgBtn(b));
  if (chosen.empty()) chosen.push_back(mbOK);
  // Without OK or Yes the leftmost button is the default: Abort for mbAbortRetryIgnore. In that
  // set the cancel choice below falls to mbOK, which matches no button, so none is marked as
  // cancel.
  TMsgDlgBtn default_button = buttons.Contains(mbOK)    ? mbOK
                              : buttons.Contains(mbYes) ? mbYes
                                                        : chosen.front();
  TMsgDlgBtn cancel_button = buttons.Contains(mbCancel) ? mbCancel
                             : buttons.Contains(mbNo)   ? mbNo
                                                        : mbOK;
  // Three buttons take 3 * 75 + 2 * 8 = 241 pixels, so the form is at least 265 wide however short
  // the message.
  int row =
      int(chosen.size()) * kButtonWidth + (int(chosen.size()) - 1) * kButtonGap;
  int width = std::max(x + int(r.right - r.left) + kMargin, row + 2 * kMargin);
  int top = text_bottom + kMargin;
  int bx = (width - row) / 2;
  for (TMsgDlgBtn b : chosen) {
    auto* button = new TButton(form.get());
    button->SetParent(form.get());
    button->SetCaption(kButtons[b].caption);
    button->SetModalResult(kButtons[b].result);
    button->SetBounds(bx, top, kButtonWidth, kButtonHeight);
    if (b == default_button) {
      button->SetDefault(true);
      form->SetActiveControl(button);
    }
    if (b == cancel_button) button->SetCancel(true);
    bx += kButtonWidth + kButtonGap;
  }
  form->HandleNeeded();
  form->SetClientWidth(width);
  form->SetClientHeight(top + kButtonHeight + kMargin);
  return form.release();
}

int MessageDlg(std::string_view msg, TMsgDlgType type, TMsgDlgButtons buttons,
               int help_ctx) {
  std::unique_ptr<TForm> form(CreateMessageDialog(msg, type, buttons));
  form->SetHelpContext(help_ctx);
  return form->ShowModal();
}

}  // namespace qs
