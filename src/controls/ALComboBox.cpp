/*
 * Lets the system draw the combo box, then paints a flat frame, button and arrow over it. Dispatch
 * passes each message to the base class first and then calls Paint for those that can alter the
 * look. Paint asks OnPaint through RunAlPaintEvent, and DrawFrame runs only when that returns
 * true. The colour setters just invalidate, so a new colour shows with the next WM_PAINT.
 */
#include "controls/ALComboBox.h"

#include "platform/core/CodePage.h"
#include "platform/ctrls/ComboBox.h"
#include "platform/ctrls/Controls.h"

namespace qs {

TALCustomComboBox::TALCustomComboBox(TComponent* owner)
    : TCustomComboBox(owner) {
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
  InitCommonControls();
  TCustomComboBox::CreateParams(params);
}

void TALCustomComboBox::SetBorderColor(TColor v) {
  // An equal value must not invalidate: an OnPaint handler may set colours, and each paint would
  // then ask for another.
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

bool TALCustomComboBox::Focused() const {
  if (TWinControl::Focused()) return true;
  // The focus may sit in the edit child.
  HWND focus = GetFocus();
  return focus && handle_ && IsChild(handle_, focus);
}

// With a 17-pixel scroll bar and a client width of 145 the button runs from x = 125 up to 144,
// which leaves the one-pixel frame uncovered.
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
  // The first five columns take the control's colour again, so the visible face starts at b.left +
  // 5 and the separator fills the last of the five.
  canvas.FillRect(RECT{b.left, b.top, b.left + 5, b.bottom});
  canvas.Pen()->SetStyle(psSolid);
  if (border_color_ != clNone) {
    canvas.Pen()->SetColor(border_color_);
    canvas.MoveTo(b.left + 4, b.top);
    canvas.LineTo(b.left + 4, b.bottom);
  }
  canvas.Pen()->SetColor(arrow_color_);
  const int x = r.right - 10, y = r.top;
  // LineTo leaves out its end point, so the three rows are 5, 3 and 1 pixels wide and form an
  // arrow pointing down.
  canvas.MoveTo(x, y + 10);
  canvas.LineTo(x + 5, y + 10);
  canvas.MoveTo(x + 1, y + 11);
  canvas.LineTo(x + 4, y + 11);
  canvas.MoveTo(x + 2, y + 12);
  canvas.LineTo(x + 3, y + 12);
  canvas.FreeHandle();
}

void TALCustomComboBox::Dispatch(TMessage& m) {
  // The base class goes first; otherwise the system's drawing would cover the flat one.
  TCustomComboBox::Dispatch(m);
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
      break;
    default:
      break;
  }
}

}  // namespace qs
