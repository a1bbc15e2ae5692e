/*
 * Hooks a control or a bare window and lets a skin paint over it, as the common base of the
 * skinners. Attaching happens once, either through a control's WindowProc or through a window
 * subclass, and both routes feed WndProc. That offers the message to BeforeMessage, which can
 * swallow it, then runs the original handling and lastly AfterMessage, where a paint leads through
 * PaintWindow to the overridable PaintControl. Shared drawing helpers follow, and a factory that
 * picks the skinner class for a kind.
 */
#include "skin/SkinControl.h"

#include <algorithm>

#include "platform/framework/Messages.h"
#include "platform/framework/Properties.h"
#include "platform/gdi/WinGdi.h"
#include "skin/FormSkinner.h"
#include "skin/SkinBitButton.h"
#include "skin/SkinBox.h"
#include "skin/SkinButton.h"
#include "skin/SkinCheck.h"
#include "skin/SkinCombo.h"
#include "skin/SkinData.h"
#include "skin/SkinDateTime.h"
#include "skin/SkinDescription.h"
#include "skin/SkinEdit.h"
#include "skin/SkinListView.h"
#include "skin/SkinMP.h"
#include "skin/SkinMessages.h"
#include "skin/SkinObjImage.h"
#include "skin/SkinProgress.h"
#include "skin/SkinScrollbar.h"
#include "skin/SkinSpeedButton.h"
#include "skin/SkinStatus.h"
#include "skin/SkinTab.h"
#include "skin/SkinTab31.h"
#include "skin/SkinTrack.h"
#include "skin/SkinUpDown.h"
#include "skin/WScrollbar.h"

namespace qs {

// Attaches nothing; that waits for AttachControl or AttachWindow.
TSkinControl::TSkinControl(TComponent* owner) : TComponent(owner) {}

// The shared alive flag is cleared first: WndProc and other code holding a copy of it can tell
// that the object is gone without touching it. The form's skinner is told last, so that it keeps
// no pointer to this one.
TSkinControl::~TSkinControl() {
  *alive_ = false;
  // Out of the control's chain (wherever others put theirs since) and out
  // of the window's subclass chain.
  if (chain_installed_ && control_) control_->SetWindowProc(old_window_proc_);
  chain_installed_ = false;
  subclass_.Detach();
  if (form_skinner_) {
    if (form_skinner_->MouseControl() == this)
      form_skinner_->SetMouseControl(nullptr);
    form_skinner_->RemoveSkinControl(this);
  }
}

void TSkinControl::AttachControl(TFormSkinner* form_skinner,
                                 TSkinData* skin_data, bool recolour,
                                 int kind) {
  if (attached_) return;
  // The skinner's owner is the control to be skinned. With any other owner the call changes
  // nothing and attached_ stays false, which callers can test.
  auto* control = dynamic_cast<TControl*>(Owner());
  if (!control) return;
  // A window-less control (a speed button) has no window of its own: its
  // messages still pass through its WindowProc.
  auto* windowed = dynamic_cast<TWinControl*>(control);
  attached_ = true;
  control_ = control;
  skin_data_ = skin_data;
  form_skinner_ = form_skinner;
  kind_ = kind;
  window_ = windowed ? windowed->Handle() : nullptr;
  unicode_ = window_ ? IsWindowUnicode(window_) : true;
  // A skinner that takes no messages leaves the control's procedure alone, and the destructor then
  // has nothing to put back.
  if (takes_messages_) {
    old_window_proc_ = control->WindowProc();
    control->SetWindowProc([this](TMessage& m) { WndProc(m); });
    chain_installed_ = true;
  }
  if (form_skinner_) form_skinner_->AddSkinControl(this);
  recolour_ = recolour;
  if (recolour_) {
    // The old colour has to be read before it is replaced; RestoreColor gives it back when the
    // window goes.
    old_color_ = control->Color();
    control->SetColor(Face());
  }
  if (window_)
    InvalidateRect(window_, nullptr, TRUE);
  else
    control->Invalidate();
  state_ = 1;
}

void TSkinControl::AttachWindow(HWND hwnd, TSkinData* skin_data,
                                TFormSkinner* form_skinner, int kind) {
  if (attached_) return;
  attached_ = true;
  // Marks a window without a control behind it. control_ stays null on this route, so code using
  // it has to check.
  bare_ = true;
  window_ = hwnd;
  skin_data_ = skin_data;
  form_skinner_ = form_skinner;
  kind_ = kind;
  if (form_skinner_) form_skinner_->AddSkinControl(this);
  unicode_ = IsWindowUnicode(hwnd);
  window_text_ = WindowText();
  // The window procedure's arguments are packed into a message record so both routes share
  // WndProc, and the result is handed back from it. The lambda holds this object, so the
  // destructor detaches it.
  subclass_.Attach(hwnd, [this](UINT msg, WPARAM wp, LPARAM lp) {
    TMessage m{msg, wp, lp, 0};
    WndProc(m);
    return m.Result;
  });
  InvalidateRect(hwnd, nullptr, TRUE);
  state_ = 1;
}

// The switch message is handled before the enabled test, or a skinner turned off could never be
// turned on again. It is not passed on to the control.
void TSkinControl::WndProc(TMessage& m) {
  if (m.Msg == kSkinSwitchMsg) {
    const bool was = enabled_;
    enabled_ = m.WParam > 0;
    // Only turning on repaints from here; sending the same value twice does nothing more.
    if (enabled_ && !was) Repaint();
    return;
  }
  if (!enabled_) {
    CallDefault(m);
    return;
  }
  // False from BeforeMessage means the message is finished and its result already set, so neither
  // the control nor AfterMessage sees it.
  if (BeforeMessage(m)) {
    // The control's handling may free this skinner (with its control).
    const std::shared_ptr<bool> alive = alive_;
    CallDefault(m);
    if (*alive) AfterMessage(m);
  }
}

// Passes the message to whatever handled it before the skinner came: the control's former
// procedure, the next one in the subclass chain, or the system's default when neither hook is in
// place.
void TSkinControl::CallDefault(TMessage& m) {
  if (chain_installed_) {
    if (old_window_proc_) old_window_proc_(m);
  } else if (subclass_.Attached()) {
    m.Result = subclass_.CallNext(m.Msg, m.WParam, m.LParam);
  } else if (IsWindow(window_)) {
    m.Result = DefWindowProcW(window_, m.Msg, m.WParam, m.LParam);
  }
}

bool TSkinControl::BeforeMessage(TMessage& m) {
  switch (m.Msg) {
    case WM_NCDESTROY:
      // The message is passed on from here, and the false below keeps WndProc from passing it on a
      // second time.
      CallDefault(m);
      // Only let go: the window and its control are on their way out.
      enabled_ = false;
      state_ = 6;
      RestoreColor();
      if (bare_) subclass_.Detach();
      return false;
    case kSkinnedQueryMsg:
      // Lets others ask whether a window is skinned. While the skin is switched off the question
      // goes to the control instead, because WndProc never gets here.
      m.Result = 1;
      return false;
    default:
      return true;
  }
}

void TSkinControl::AfterMessage(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT:
      // The skin is painted over what the control has just drawn. WParam may carry a DC to paint
      // into; when it is zero PaintWindow gets one itself.
      PaintWindow(reinterpret_cast<HDC>(m.WParam));
      break;
    // These change how the control looks, and its own handling may draw at once outside a paint,
    // so a full repaint puts the skin back on top.
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_SETTEXT:
    case CM_ENABLEDCHANGED:
      Repaint();
      break;
    default:
      break;
  }
}

void TSkinControl::RestoreColor() {
  if (!recolour_ || !control_) return;
  // A control being destroyed is left as it is, since changing its colour would set off work in a
  // half-dismantled object.
  if (control_->ComponentState().Contains(csDestroying)) return;
  control_->SetColor(old_color_);
}

void TSkinControl::SkinChanged() {
  // The face colour comes from the current skin, so it has to be set again when that changes.
  // old_color_ keeps the control's colour from before attaching.
  if (recolour_ && control_) control_->SetColor(Face());
  Repaint();
}

// UpdateWindow delivers WM_PAINT before it returns, and that comes back through WndProc to
// AfterMessage. Calling this while handling a paint would therefore start another one; PaintWindow
// is the call for that case. Without a window and without a hook nothing happens.
void TSkinControl::Repaint() {
  if (RepaintHook) {
    RepaintHook();
    return;
  }
  if (KeepsOwnLook() || !IsWindow(window_)) return;
  InvalidateRect(window_, nullptr, TRUE);
  UpdateWindow(window_);
}

// Paints at once, without invalidating anything. PaintControl gets the whole window, borders
// included, moved to the origin: a window at 300,200 to 420,221 is passed as 0,0 to 120,21.
void TSkinControl::PaintWindow(HDC dc) {
  if (KeepsOwnLook() || !IsWindow(window_)) return;
  GetWindowRect(window_, &window_rect_);
  OffsetRect(&window_rect_, -window_rect_.left, -window_rect_.top);
  if (dc) {
    PaintControl(dc, window_rect_);
    return;
  }
  // A window DC reaches the non-client area too, which a client DC would cut off. It has to be
  // released after use.
  HDC window_dc = GetWindowDC(window_);
  if (!window_dc) return;
  PaintControl(window_dc, window_rect_);
  ReleaseDC(window_, window_dc);
}

// Draws nothing, so a kind without a painter of its own keeps the control's look.
void TSkinControl::PaintControl(HDC, const RECT&) {}

// Replaces the control's painting instead of following it, and works in client coordinates, unlike
// PaintWindow. BeginPaint and EndPaint are used only when no DC came with the message, and have to
// stay paired.
void TSkinControl::PaintClient(TMessage& m) {
  PAINTSTRUCT ps;
  HDC dc =
      m.WParam ? reinterpret_cast<HDC>(m.WParam) : BeginPaint(Window(), &ps);
  RECT r;
  GetClientRect(Window(), &r);
  PaintControl(dc, r);
  if (!m.WParam) EndPaint(Window(), &ps);
  m.Result = 0;
}

void TSkinControl::PaintBarCorner(const TWScrollbar* h, const TWScrollbar* v) {
  if (!h || !v || !h->Shown() || !v->Shown() || !SkinData()) return;
  HWND parent = GetParent(Window());
  if (!parent) return;
  // The size box between the bars, in the window's coordinates.
  RECT corner{v->BarRect().left, h->BarRect().top, v->BarRect().right,
              h->BarRect().bottom};
  // The bars' rectangles are relative to the parent's client area. They go to the screen first and
  // then to this window's corner, where the window DC has its origin.
  MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&corner), 2);
  RECT wr;
  GetWindowRect(Window(), &wr);
  OffsetRect(&corner, -wr.left, -wr.top);
  HDC dc = GetWindowDC(Window());
  if (!dc) return;
  FillFace(dc, corner);
  ReleaseDC(Window(), dc);
}

// True means the message has been answered and must not be passed on.
bool TSkinControl::PaintsWholeClient(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT:
      PaintClient(m);
      return true;
    case WM_ERASEBKGND:
      // Claiming the background is erased stops the system from clearing it, which would flicker
      // before the paint that covers the whole client area.
      m.Result = 1;
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------- routines

TColor TSkinControl::Face() const {
  return skin_data_ ? skin_data_->Skin().Colors().ButtonFace : clBtnFace;
}

void TSkinControl::FillColor(HDC dc, const RECT& rect, TColor color) {
  // ColorToRGB turns a system colour constant into a real colour, which the brush needs.
  HBRUSH brush = CreateSolidBrush(ColorToRGB(color));
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

void TSkinControl::FillFace(HDC dc, const RECT& rect) {
  FillColor(dc, rect, Face());
}

void TSkinControl::FillControlColor(HDC dc, const RECT& rect) {
  TColor color = Face();
  // The system's face is the skin's face while skinned; a colour of the
  // control's own stays.
  if (control_ && IsPublishedProp(*control_, "Color")) {
    const auto own = TColor(GetOrdProp(*control_, "Color"));
    if (own != clBtnFace) color = own;
  }
  FillColor(dc, rect, color);
}

LONG_PTR TSkinControl::WindowLong(int index) const {
  // The wide or narrow call follows the window's own kind, as found when attaching.
  return unicode_ ? GetWindowLongPtrW(window_, index)
                  : GetWindowLongPtrA(window_, index);
}

std::u16string TSkinControl::WindowText() const {
  const int n = GetWindowTextLengthW(window_);
  if (n <= 0) return {};
  // One more than the length leaves room for the closing null. The reported length can exceed the
  // real text, so the string is then cut to what was copied.
  std::u16string text(size_t(n) + 1, u'\0');
  const int got = GetWindowTextW(window_, text.data(), n + 1);
  text.resize(size_t(std::max(got, 0)));
  return text;
}

// Draws only the dotted rectangle around where the text falls, not the text. The text is measured
// into a copy, and its height is centred whatever the format says.
void TSkinControl::DrawFocusText(HDC dc, std::u16string_view text, RECT rect,
                                 UINT format) {
  RECT t = rect;
  DrawTextW(dc, text.data(), int(text.size()), &t,
            format | DT_CALCRECT | DT_NOCLIP);
  const int w = t.right - t.left, h = t.bottom - t.top;
  int x = rect.left;
  if (format & DT_CENTER)
    x = rect.left + (rect.right - rect.left - w) / 2;
  else if (format & DT_RIGHT)
    x = rect.right - w;
  const int y = rect.top + (rect.bottom - rect.top - h) / 2;
  RECT f{x, y, x + w, y + h};
  // For a 40 by 13 text centred in 100 by 20, the box 30,3 to 70,16 grows to 28,2 to 72,17, and is
  // then cut to the given rectangle.
  InflateRect(&f, 2, 1);
  IntersectRect(&f, &f, &rect);
  // This drawing inverts pixels, so doing it twice in the same place erases it.
  DrawFocusRect(dc, &f);
}

void TSkinControl::MouseLeaveNotice() {
  // The message travels through the window's procedure, so a skinner's own leave handling runs as
  // if the mouse had really left.
  if (IsWindow(window_)) SendMessageW(window_, CM_MOUSELEAVE, 0, 0);
}

// ---------------------------------------------------------------- kinds

TSkinControl* NewSkinner(TSkinnerKind kind, TComponent* owner) {
  // Only creates the skinner; the caller still has to attach it. The owner given here is what
  // AttachControl later takes as the control.
  TSkinControl* skinner = nullptr;
  switch (kind) {
    case TSkinnerKind::Button:
      skinner = new TSkinButton(owner);
      break;
    case TSkinnerKind::CheckBox:
      skinner = new TSkinCheckBox(owner);
      break;
    case TSkinnerKind::RadioButton:
      skinner = new TSkinRadioButton(owner);
      break;
    case TSkinnerKind::BitButton:
      skinner = new TSkinBitButton(owner);
      break;
    case TSkinnerKind::PngBitButton: {
      auto* b = new TSkinBitButton(owner);
      // The same class serves both bitmap button kinds; only the property it takes its image from
      // differs.
      b->SetImageProperty("PngImage");
      skinner = b;
      break;
    }
    case TSkinnerKind::MenuButton:
      skinner = new TSkinMenuButton(owner);
      break;
    case TSkinnerKind::MediaPlayer:
      skinner = new TSkinMP(owner);
      break;
    case TSkinnerKind::SpeedButton:
      skinner = new TSkinSpeedButton(owner);
      break;
    case TSkinnerKind::Progress:
      skinner = new TSkinProgress(owner);
      break;
    case TSkinnerKind::TrackBar:
      skinner = new TSkinTrackBar(owner);
      break;
    case TSkinnerKind::StatusBar:
      skinner = new TSkinStatusBar(owner);
      break;
    case TSkinnerKind::Header:
      skinner = new TSkinHeader(owner);
      break;
    case TSkinnerKind::ObjImageCheck:
    case TSkinnerKind::ObjImageRadio:
      skinner = new TSkinObjImage(owner);
      break;
    case TSkinnerKind::Edit:
      skinner = new TSkinEdit(owner);
      break;
    case TSkinnerKind::ComBox:
      skinner = new TSkinComBox(owner);
      break;
    case TSkinnerKind::DateTime:
      skinner = new TSkinDateTime(owner);
      break;
    case TSkinnerKind::Box:
      skinner = new TSkinBox(owner);
      break;
    case TSkinnerKind::BoxH:
      skinner = new TSkinBoxH(owner);
      break;
    case TSkinnerKind::Sizer:
      skinner = new TSkinSizer(owner);
      break;
    case TSkinnerKind::GroupBox:
      skinner = new TSkinGroupBox(owner);
      break;
    case TSkinnerKind::Tab:
      skinner = new TSkinTab(owner);
      break;
    case TSkinnerKind::Tab31:
      skinner = new TSkinTab31(owner);
      break;
    case TSkinnerKind::TabSheet:
      skinner = new TSkinTabSheet(owner);
      break;
    case TSkinnerKind::UpDown:
      skinner = new TSkinUpDown(owner);
      break;
    case TSkinnerKind::ListView:
      skinner = new TSkinListView(owner);
      break;
    case TSkinnerKind::Scrollbar:
    case TSkinnerKind::SingleScrollbar:
      skinner = new TSkinScrollbar(owner);
      break;
    default:
      // A kind whose painter the engine lacks keeps the control's look.
      skinner = new TSkinControl(owner);
      break;
  }
  // Some classes serve two kinds, such as the image check and radio, so the kind is stored to tell
  // them apart.
  skinner->SetSkinnerKind(kind);
  return skinner;
}

}  // namespace qs
