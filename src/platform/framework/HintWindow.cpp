/*
 * Measures, places and paints a topmost pop-up of hint text. A caller can size the text with
 * CalcHintRect, move that rectangle to the wanted screen position and pass it to ActivateHint,
 * which goes through ActivateHintData to store the text, keep the window on the desktop and paint
 * it at once. Measuring and painting use the same font and wrapping flags, so lines break alike in
 * both.
 */
#include "platform/framework/HintWindow.h"

#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/framework/Forms.h"

namespace qs {

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
  SetColor(clInfoBk);
  SetVisible(false);
}

void THintWindow::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // Assigned rather than merged, so no style bit set by the base class survives.
  params.Style = WS_POPUP | WS_BORDER;
  params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  params.WindowClass.style |= CS_SAVEBITS;
}

RECT THintWindow::CalcHintRect(int max_width, std::string_view hint,
                               void* /*data*/) {
  // DT_CALCRECT draws nothing: it extends the zero height to hold the wrapped lines and fits the
  // right edge to the text.
  RECT r{0, 0, max_width, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(
      dc, Screen ? Screen->HintFont() : GetStockObject(DEFAULT_GUI_FONT));
  std::u16string text = Utf8ToUtf16(hint);
  DrawTextW(dc, text.c_str(), int(text.size()), &r,
            DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteDC(dc);
  r.right += 6;
  r.bottom += 2;
  return r;
}

void THintWindow::ActivateHint(RECT rect, std::string_view hint) {
  ActivateHintData(rect, hint, nullptr);
}

void THintWindow::ActivateHintData(RECT rect, std::string_view hint,
                                   void* /*data*/) {
  // The text change must neither resize nor repaint: the bounds come next.
  text_ = hint;
  HWND h = Handle();
  RECT desk = Screen ? Screen->DesktopRect() : RECT{0, 0, 1 << 14, 1 << 14};
  // Right and bottom are corrected before left and top, so a hint larger than the desktop keeps
  // its top-left corner in view. On a desktop 1920 wide, a hint from 1900 to 2000 moves by -80 to
  // 1820..1920.
  if (rect.right > desk.right) OffsetRect(&rect, desk.right - rect.right, 0);
  if (rect.bottom > desk.bottom)
    OffsetRect(&rect, 0, desk.bottom - rect.bottom);
  if (rect.left < desk.left) OffsetRect(&rect, desk.left - rect.left, 0);
  if (rect.top < desk.top) OffsetRect(&rect, 0, desk.top - rect.top);
  left_ = rect.left;
  top_ = rect.top;
  width_ = rect.right - rect.left;
  height_ = rect.bottom - rect.top;
  SetWindowPos(h, HWND_TOPMOST, left_, top_, width_, height_,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  InvalidateRect(h, nullptr, TRUE);
  UpdateWindow(h);
}

void THintWindow::ReleaseHandle() { DestroyHandle(); }

// WM_MOUSEMOVE is not among the cases, so movement over a client area does not cancel the hint
// here.
bool THintWindow::IsHintMsg(const MSG& msg) const {
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCMOUSEMOVE:
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_MOUSEWHEEL:
      return true;
    default:
      return false;
  }
}

void THintWindow::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_NCHITTEST:
      // Lets mouse hits pass to a window of the same thread beneath the hint.
      m.Result = HTTRANSPARENT;
      return;
    case CM_TEXTCHANGED:
      return;  // no resize, no repaint
    default:
      break;
  }
  TCustomControl::Dispatch(m);
}

void THintWindow::Paint() {
  HDC dc = Canvas()->Handle();
  RECT r = ClientRect();
  HBRUSH b = CreateSolidBrush(ColorToRGB(Color()));
  FillRect(dc, &r, b);
  DeleteObject(b);
  InflateRect(&r, -2, -1);
  HGDIOBJ old = SelectObject(
      dc, Screen ? Screen->HintFont() : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(clInfoText));
  std::u16string text = Utf8ToUtf16(text_);
  DrawTextW(dc, text.c_str(), int(text.size()), &r,
            DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
}

}  // namespace qs
