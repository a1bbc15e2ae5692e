/*
 * Adapts the memo wrapper to a rich edit window, with the wider messages that window has for text
 * limits and selections. WM_DESTROY reads the event mask and the link detection from the dying
 * window, and CreateWnd gives them to the next one. Selection notices arrive as CN_NOTIFY and end
 * in OnSelectionChange.
 */
#include "platform/framework/RichEditCtrl.h"

#include "platform/core/CodePage.h"
#include "platform/framework/Properties.h"

namespace qs {

TCustomRichEdit::TCustomRichEdit(TComponent* owner) : TCustomMemo(owner) {}

void TCustomRichEdit::PublishProperties(TPublished<TCustomRichEdit>& p) {
  p.Boolean("PlainText", &TCustomRichEdit::PlainText,
            &TCustomRichEdit::SetPlainText);
}

void TCustomRichEdit::CreateWnd() {
  TCustomMemo::CreateWnd();
  if (!HandleAllocated()) return;
  HWND h = Handle();
  SendMessageW(h, EM_SETEVENTMASK, 0, LPARAM(event_mask_));
  if (auto_url_) SendMessageW(h, EM_AUTOURLDETECT, 1, 0);
  SendMessageW(h, EM_EXLIMITTEXT, 0, LPARAM(MaxLength()));
}

void TCustomRichEdit::SetMaxLength(int v) {
  // The base turns a negative limit into 0, so the value sent is read back with MaxLength instead
  // of taken from v.
  TCustomEdit::SetMaxLength(v);
  if (HandleAllocated())
    SendMessageW(Handle(), EM_EXLIMITTEXT, 0, LPARAM(MaxLength()));
}

std::string TCustomRichEdit::SelText() {
  HWND h = Handle();
  CHARRANGE r;
  SendMessageW(h, EM_EXGETSEL, 0, LPARAM(&r));
  // One unit more than the selection for the closing null: cpMin 3 and cpMax 8 give 6 units. The
  // returned count then cuts the buffer.
  std::u16string buf(size_t(std::max(r.cpMax - r.cpMin, 0)) + 1, u'\0');
  LRESULT n = SendMessageW(h, EM_GETSELTEXT, 0, LPARAM(buf.data()));
  buf.resize(size_t(std::max<LRESULT>(n, 0)));
  return Utf16ToUtf8(buf);
}

int TCustomRichEdit::GetTextLen() {
  return HandleAllocated() ? GetWindowTextLengthW(Handle()) : 0;
}

void TCustomRichEdit::SelectionChange() {
  if (OnSelectionChange) OnSelectionChange(this);
}

void TCustomRichEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CN_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(m.LParam);
      if (hdr->code == EN_SELCHANGE) {
        SelectionChange();
        return;
      }
      // Other notices, such as EN_LINK, are marked as not handled here, which leaves them to the
      // parent.
      m.Unhandled = true;
      return;
    }
    case WM_DESTROY:
      // What the program asked of the control comes back with the next
      // window.
      event_mask_ = DWORD(SendMessageW(Handle(), EM_GETEVENTMASK, 0, 0));
      auto_url_ = SendMessageW(Handle(), EM_GETAUTOURLDETECT, 0, 0) != 0;
      break;
    default:
      break;
  }
  TCustomMemo::Dispatch(m);
}

}  // namespace qs
