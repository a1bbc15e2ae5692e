#include "controls/ALComboBox.h"

#include "platform/core/CodePage.h"
#include "platform/ctrls/ComboBox.h"
#include "platform/ctrls/Controls.h"

namespace qs {

TALCustomComboBox::TALCustomComboBox(TComponent* owner) : TWinControl(owner) {
  SetCtl3D(false);
  SetParentCtl3D(false);
  SetBevelInner(bvNone);
  SetBevelOuter(bvNone);
  SetBevelEdges({});
  SetBevelKind(bkFlat);
  SetTabStop(true);
  width_ = 145;
  height_ = 21;
  SetColor(clWindow);
}

TALCustomComboBox::~TALCustomComboBox() = default;

void TALCustomComboBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  InitCommonControls();
  CreateSubClass(params, u"COMBOBOX");
  params.Style |= CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL;
  // The list hangs below the field: the window is as tall as the field.
}

void TALCustomComboBox::SetBorderColor(TColor v) {
  if (border_color_ == v) return;
  border_color_ = v;
  Changed();
}
void TALCustomComboBox::SetButtonColor(TColor v) {
  if (button_color_ == v) return;
  button_color_ = v;
  Changed();
}
void TALCustomComboBox::SetArrowColor(TColor v) {
  if (arrow_color_ == v) return;
  arrow_color_ = v;
  Changed();
}

void TALCustomComboBox::AddItem(std::string_view text) {
  std::u16string wide = Utf8ToUtf16(text);
  SendMessageW(Handle(), CB_ADDSTRING, 0, LPARAM(wide.c_str()));
}
int TALCustomComboBox::ItemCount() {
  return int(SendMessageW(Handle(), CB_GETCOUNT, 0, 0));
}
int TALCustomComboBox::ItemIndex() {
  return int(SendMessageW(Handle(), CB_GETCURSEL, 0, 0));
}
void TALCustomComboBox::SetItemIndex(int index) {
  SendMessageW(Handle(), CB_SETCURSEL, WPARAM(index), 0);
}
bool TALCustomComboBox::DroppedDown() {
  return HandleAllocated() &&
         SendMessageW(handle_, CB_GETDROPPEDSTATE, 0, 0) != 0;
}
void TALCustomComboBox::SetDroppedDown(bool v) {
  SendMessageW(Handle(), CB_SHOWDROPDOWN, v, 0);
}

bool TALCustomComboBox::Focused() const {
  if (TWinControl::Focused()) return true;
  // The focus may sit in the edit child.
  HWND focus = GetFocus();
  return focus && handle_ && IsChild(handle_, focus);
}

RECT TALCustomComboBox::ButtonRect() const {
  RECT r = ClientRect();
  return RECT{r.right - GetSystemMetrics(SM_CXVSCROLL) - 3, r.top + 1,
              r.right - 1, r.bottom - 1};
}

void TALCustomComboBox::Paint() {
  if (!HandleAllocated()) return;
  if (!RunAlPaintEvent(this, OnPaint, painting_)) return;
  DrawFrame();
}

void TALCustomComboBox::DrawFrame() {
  TControlCanvas canvas;
  canvas.SetControl(this);
  const RECT r = ClientRect();
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(border_color_ == clNone ? Color() : border_color_);
  canvas.FrameRect(r);
  const RECT b = ButtonRect();
  canvas.Brush()->SetColor(button_color_);
  canvas.FillRect(b);
  canvas.Brush()->SetColor(Color());
  canvas.FillRect(RECT{b.left, b.top, b.left + 5, b.bottom});
  canvas.Pen()->SetStyle(psSolid);
  if (border_color_ != clNone) {
    canvas.Pen()->SetColor(border_color_);
    canvas.MoveTo(b.left + 4, b.top);
    canvas.LineTo(b.left + 4, b.bottom);
  }
  canvas.Pen()->SetColor(arrow_color_);
  const int x = r.right - 10, y = r.top;
  canvas.MoveTo(x, y + 10);
  canvas.LineTo(x + 5, y + 10);
  canvas.MoveTo(x + 1, y + 11);
  canvas.LineTo(x + 4, y + 11);
  canvas.MoveTo(x + 2, y + 12);
  canvas.LineTo(x + 3, y + 12);
  canvas.FreeHandle();
}

void TALCustomComboBox::Dispatch(TMessage& m) {
  TWinControl::Dispatch(m);
  switch (m.Msg) {
    case WM_PAINT:
    case WM_LBUTTONUP:
      Paint();
      break;
    case WM_SETFOCUS:
      focused_ = true;
      Paint();
      break;
    case CM_EXIT:
      focused_ = false;
      Paint();
      break;
    case CM_MOUSEENTER:
      mouse_over_ = true;
      Paint();
      break;
    case CM_MOUSELEAVE:
      mouse_over_ = false;
      Paint();
      break;
    case CN_COMMAND:
      if (HIWORD(m.WParam) == CBN_CLOSEUP) Paint();
      if (HIWORD(m.WParam) == CBN_SELCHANGE && OnChange) OnChange(this);
      break;
    default:
      break;
  }
}

}  // namespace qs
