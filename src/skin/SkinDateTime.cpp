/*
 * Dresses a date picker with a skinned border and lays an arrow button over its drop-down end. The
 * skinner creates the button on attaching and removes it on release, while the button turns clicks
 * into mouse messages for the picker, which does the real work. Skinner, button and picker may go
 * in different orders, so the button watches the other two and the skinner watches the button,
 * each clearing its pointer on removal. Colours and the arrow image are taken from the skin data
 * at each paint.
 */
#include "skin/SkinDateTime.h"

#include "platform/framework/Messages.h"
#include "platform/gdi/WinGdi.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"

namespace qs {

// ================================================================ skinner

TSkinDateTime::TSkinDateTime(TComponent* owner) : TSkinControl(owner) {}

// Normally BeforeDestruction has done the work already; a second ReleaseArrow finds no button and
// no added style and does nothing.
TSkinDateTime::~TSkinDateTime() { ReleaseArrow(); }

void TSkinDateTime::BeforeDestruction() {
  ReleaseArrow();
  TSkinControl::BeforeDestruction();
}

void TSkinDateTime::Notification(TComponent* component, TOperation operation) {
  TSkinControl::Notification(component, operation);
  if (operation == opRemove && component == arrow_) arrow_ = nullptr;
}

void TSkinDateTime::ReleaseArrow() {
  // The button tells this skinner as it goes.
  delete arrow_;
  arrow_ = nullptr;
  // The clipping style is taken back only if this skinner added it, so a picker that had it from
  // the start keeps it.
  if (!added_clip_children_) return;
  added_clip_children_ = false;
  auto* picker = dynamic_cast<TWinControl*>(Control());
  // A picker that is being destroyed or has no window left gets no style change; asking for its
  // handle first would risk creating a window.
  if (!picker || picker->ComponentState().Contains(csDestroying) ||
      !picker->HandleAllocated() || !IsWindow(Window())) {
    return;
  }
  SetWindowLongW(Window(), GWL_STYLE,
                 GetWindowLongW(Window(), GWL_STYLE) & ~LONG(WS_CLIPCHILDREN));
}

void TSkinDateTime::AttachControl(TFormSkinner* form_skinner,
                                  TSkinData* skin_data, bool recolour,
                                  int kind) {
  // Tested before the base call, since a repeated attach would otherwise create a second button.
  if (Attached()) return;
  TSkinControl::AttachControl(form_skinner, skin_data, recolour, kind);
  auto* picker = dynamic_cast<TWinControl*>(Control());
  if (!Attached() || !picker) return;
  arrow_ = new TArrowButton(this, picker);
  // Without this request the skinner would keep a dangling arrow_ if the button were freed first,
  // for instance along with its parent.
  arrow_->FreeNotification(this);
  // The picker's painting leaves the button alone.
  const LONG style = GetWindowLongW(Window(), GWL_STYLE);
  if (!(style & WS_CLIPCHILDREN)) {
    SetWindowLongW(Window(), GWL_STYLE, style | LONG(WS_CLIPCHILDREN));
    added_clip_children_ = true;
  }
}

// Both paint messages are answered after the picker has drawn itself, so the skinned border lands
// on top of its own.
void TSkinDateTime::AfterMessage(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT:
    case WM_NCPAINT:
      // The border lies outside the client area, whatever DC came.
      PaintWindow(nullptr);
      break;
    default:
      TSkinControl::AfterMessage(m);
      break;
  }
}

// Draws two nested one-pixel frames, shadow outside and white inside. With a rect of 120 by 24 and
// a client area of 116 by 20 both sizes differ, so it paints: the shadow on the outer edge, the
// white on the rectangle from 1,1 to 119,23. If either size matches, there is no full border and
// nothing is drawn.
void TSkinDateTime::PaintControl(HDC dc, const RECT& rect) {
  if (!SkinData() || !IsWindow(Window())) return;
  RECT client;
  GetClientRect(Window(), &client);
  // Only a picker with a border of its own.
  if (client.right == rect.right - rect.left ||
      client.bottom == rect.bottom - rect.top) {
    return;
  }
  RECT r = rect;
  HBRUSH shadow =
      CreateSolidBrush(ColorToRGB(SkinData()->Skin().Colors().ButtonShadow));
  FrameRect(dc, &r, shadow);
  DeleteObject(shadow);
  InflateRect(&r, -1, -1);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FrameRect(dc, &r, white);
  DeleteObject(white);
}

// ================================================================ button

TArrowButton::TArrowButton(TSkinDateTime* skinner, TWinControl* picker)
    : TCustomControl(skinner), skinner_(skinner), picker_(picker) {
  SetTabStop(false);
  picker_->FreeNotification(this);
  const int size = GetSystemMetrics(SM_CXHSCROLL);
  const bool left =
      GetWindowLongW(picker_->Handle(), GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR;
  SetParent(picker_);
  // With a scroll arrow width of 17 and a picker 120 wide, the button starts at 120 - 17 - 4 = 99
  // and ends at 116, 18 high. A picker with its scrollbar on the left gets it at 2 instead.
  SetBounds(left ? 2 : picker_->Width() - size - 4, 0, size, size + 1);
}

// The picker pointer is null here if the picker went first, in which case there is no registration
// to withdraw.
TArrowButton::~TArrowButton() {
  if (picker_) picker_->RemoveFreeNotification(this);
}

void TArrowButton::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == skinner_) skinner_ = nullptr;
  if (component == picker_) picker_ = nullptr;
}

void TArrowButton::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // Clears the style at window creation, so the Tab key goes to the picker and not to the button.
  params.Style &= ~WS_TABSTOP;
}

void TArrowButton::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_ERASEBKGND:
      // Paint fills the whole client area, so erasing first would only add flicker.
      m.Result = 1;
      return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      TCustomControl::WndProc(m);
      // A disabled picker does not light up its button.
      if (picker_ && picker_->Enabled()) {
        hot_ = m.Msg == CM_MOUSEENTER;
        Invalidate();
      }
      return;
    case WM_LBUTTONDOWN: {
      // Keys and point are saved before the base class handles the message. Adding the button's
      // position turns its coordinates into the picker's: a click at 5,8 on a button at 99,0
      // becomes 104,8.
      const WPARAM keys = m.WParam;
      const POINT p{GET_X_LPARAM(m.LParam) + Left(),
                    GET_Y_LPARAM(m.LParam) + Top()};
      TCustomControl::WndProc(m);
      // The picker takes it as a click of its own at that point.
      if (picker_ && picker_->HandleAllocated()) {
        HWND h = picker_->Handle();
        // Posted and not sent, so this handler finishes before the picker reacts. The pair of down
        // and up makes a complete click.
        PostMessageW(h, WM_LBUTTONDOWN, keys, MAKELPARAM(p.x, p.y));
        PostMessageW(h, WM_LBUTTONUP, keys, MAKELPARAM(p.x, p.y));
      }
      Invalidate();
      return;
    }
    case WM_LBUTTONUP:
      TCustomControl::WndProc(m);
      if (picker_ && picker_->HandleAllocated())
        ::qs::SetFocus(picker_->Handle());
      return;
    default:
      TCustomControl::WndProc(m);
      return;
  }
}

void TArrowButton::Paint() {
  HDC dc = Canvas()->Handle();
  RECT client;
  GetClientRect(Handle(), &client);
  // Once the skinner is gone the button still paints, as a plain face in the system colour without
  // an arrow.
  TSkinData* data = skinner_ ? skinner_->SkinData() : nullptr;
  const TColor face = data ? data->Skin().Colors().ButtonFace : clBtnFace;
  HBRUSH brush = CreateSolidBrush(ColorToRGB(face));
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  if (!data) return;
  // Looked up at every paint: a new skin replaces the records.
  TDataSkinObject* arrow = data->Skin().Element("ComboxArrow");
  if (!arrow || arrow->Map->Empty()) return;
  // Frame 4 of the strip is shown under the mouse and frame 1 otherwise.
  painted_frame_ = hot_ ? 4 : 1;
  DrawStripFrame(dc, client, arrow->Map.get(), false, arrow->Frame,
                 painted_frame_);
}

}  // namespace qs
