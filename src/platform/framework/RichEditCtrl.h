// The rich edit wrapper: TCustomRichEdit and TRichEdit over "RichEdit",
// registered under its own class name ("TRichEdit"). The control holds
// plain text: word wrap at the window's width, CR LF line breaks read back
// whatever form they were set in, and links reported as EN_LINK.
//
// The event mask gets ENM_CHANGE and ENM_SELCHANGE at creation (OnChange,
// OnSelectionChange); flags a program adds (ENM_LINK) are kept across
// RecreateWnd. EN_LINK takes the documented way: WM_NOTIFY to the parent,
// reflected to the control as CN_NOTIFY, where a WindowProc hook of the
// control sees it; the control leaves it to the parent's own handling.
#pragma once

#include "platform/ctrls/RichEdit.h"
#include "platform/framework/StdCtrls.h"

namespace qs {

class TCustomRichEdit : public TCustomMemo {
  QS_CLASS(TCustomRichEdit, TCustomMemo)
 public:
  explicit TCustomRichEdit(TComponent* owner);

  // The control keeps plain text only; the property is kept for callers.
  bool PlainText() const { return plain_text_; }
  void SetPlainText(bool v) { plain_text_ = v; }
  void SetMaxLength(int v) override;
  std::string SelText() override;
  // The text's length in the given code page's bytes of UTF-16 units.
  int GetTextLen();

  TNotifyEvent OnSelectionChange;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateWnd() override;
  const char16_t* StandardClass() const override { return kRichEditClass; }
  virtual void SelectionChange();

 private:
  static void PublishProperties(TPublished<TCustomRichEdit>& p);
  bool plain_text_ = true;
  DWORD event_mask_ = ENM_CHANGE | ENM_SELCHANGE;
  bool auto_url_ = false;
};

class TRichEdit : public TCustomRichEdit {
  QS_CLASS(TRichEdit, TCustomRichEdit)
 public:
  explicit TRichEdit(TComponent* owner) : TCustomRichEdit(owner) {}
};

}  // namespace qs
