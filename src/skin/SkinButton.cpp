/*
 * Runs a push button's look and click from its messages. BeforeMessage takes the press, and
 * AfterMessage follows release, hover, leave and the space bar; both keep the result in state_,
 * which FrameIndex turns into a frame number. PaintControl then composes background, frame,
 * caption and focus rectangle in buffer_ and copies them to the window in one step. A completed
 * press ends in ClickIt, which calls the framework control or notifies the parent of a bare
 * window.
 */
#include "skin/SkinButton.h"

#include <algorithm>

#include "platform/ctrls/Button.h"
#include "platform/framework/Messages.h"
#include "platform/framework/Properties.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/SysUtils.h"
#include "platform/gdi/WinGdi.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"

namespace qs {

std::u16string ButtonCaptionLines(std::u16string caption) {
  if (auto at = caption.find(u"||"); at != std::u16string::npos)
    caption.replace(at, 2, u"\r\n");
  return caption;
}

TSkinButton::TSkinButton(TComponent* owner) : TSkinControl(owner) {}
TSkinButton::~TSkinButton() = default;

void TSkinButton::AttachControl(TFormSkinner* form_skinner,
                                TSkinData* skin_data, bool recolour, int kind) {
  TSkinControl::AttachControl(form_skinner, skin_data, recolour, kind);
  NoteClass();
}

void TSkinButton::AttachWindow(HWND hwnd, TSkinData* skin_data,
                               TFormSkinner* form_skinner, int kind) {
  TSkinControl::AttachWindow(hwnd, skin_data, form_skinner, kind);
  NoteClass();
}

void TSkinButton::NoteClass() {
  // A bare window has no class to look at and keeps the flag false. When the flag is set,
  // BeforeMessage leaves out its MouseDown call.
  if (!Control()) return;
  const std::string lower = LowerCase(Control()->ClassName());
  // These buttons click themselves on the press.
  self_clicking_ = lower.starts_with("trz") || lower.starts_with("tel");
}

// BeforeMessage, AfterMessage and PaintControl ask this first, so the code after the test there
// uses SkinData() without a null check. Map may be empty but must exist.
bool TSkinButton::KeepsOwnLook() const {
  return !SkinData() || SkinData()->Skin().Buttons().Map->Empty();
}

bool TSkinButton::Transparent() const {
  if (!SkinData()) return false;
  return (Control() && Control()->Tag() == 5555) ||
         SkinData()->Options().Contains(xoTransparent);
}

bool TSkinButton::IsDefault() const {
  if (auto* b = dynamic_cast<TButton*>(Control())) return b->Default();
  // Button types are values in the low bits, not flags, so the masked value is compared whole:
  // testing the bit of BS_DEFPUSHBUTTON (1) would also match BS_AUTOCHECKBOX (3).
  return (WindowLong(GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

// The order of the tests is the priority: a button both hot and pressed (state_ 3) gives frame 2,
// and a focused one under the mouse gives 4, not 5.
int TSkinButton::FrameIndex() const {
  if (WindowLong(GWL_STYLE) & WS_DISABLED) return 3;
  if (state_ & kPressed) return 2;
  if (state_ & kHot) return 4;
  if (GetFocus() == Window() || IsDefault()) return 5;
  return 1;
}

bool TSkinButton::BeforeMessage(TMessage& m) {
  if (KeepsOwnLook()) return TSkinControl::BeforeMessage(m);
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != Window()) SetFocus(Window());
      state_ |= kPressed;
      PaintNow();
      if (!self_clicking_ && !Bare() && Control()) {
        // The message packs signed 16-bit coordinates, hence the casts to short (0xFFFF is -1). A
        // control larger than that range takes the cursor's position instead.
        int x = short(LOWORD(m.LParam)), y = short(HIWORD(m.LParam));
        if (Control()->Width() > 32768 || Control()->Height() > 32768) {
          POINT p;
          GetCursorPos(&p);
          ScreenToClient(Window(), &p);
          x = p.x;
          y = p.y;
        }
        Control()->MouseDown(mbLeft, KeysToShiftState(m.WParam), x, y);
      }
      return false;
    }
    case WM_TIMER:
      KillTimer(Window(), 1);
      return false;
    default:
      if (PaintsWholeClient(m)) return false;
      return TSkinControl::BeforeMessage(m);
  }
}

void TSkinButton::AfterMessage(TMessage& m) {
  if (KeepsOwnLook()) return TSkinControl::AfterMessage(m);
  switch (m.Msg) {
    case WM_LBUTTONUP:
      // Only a press still standing clicks; WM_MOUSELEAVE drops it. The flag is cleared before
      // ClickIt, so the button is already up while the click's handler runs.
      if (state_ & kPressed) {
        state_ &= ~kPressed;
        Repaint();
        ClickIt();
      }
      break;
    case WM_MOUSEMOVE:
      if (!(WindowLong(GWL_STYLE) & WS_DISABLED) && !(state_ & kHot)) {
        state_ |= kHot;
        Repaint();
        TRACKMOUSEEVENT tme;
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = Window();
        TrackMouseEvent(&tme);
      }
      break;
    case WM_MOUSELEAVE:
      state_ &= ~(kHot | kPressed);
      Repaint();
      break;
    case WM_KEYDOWN:
      // The space bar changes only the look here; neither key message calls ClickIt.
      if (m.WParam == VK_SPACE) {
        state_ |= kPressed;
        Repaint();
      }
      break;
    case WM_KEYUP:
      if (m.WParam == VK_SPACE) {
        state_ &= ~kPressed;
        Repaint();
      }
      break;
    case WM_SETTEXT:
      PaintNow();
      break;
    case CM_DIALOGKEY:
    case CM_FOCUSCHANGED:
      Repaint();
      break;
    default:
      TSkinControl::AfterMessage(m);
      break;
  }
}

void TSkinButton::ClickIt() {
  if (!IsWindow(Window())) return;
  if (!Bare()) {
    if (Control()) Control()->Click();
    return;
  }
  HWND parent = GetParent(Window());
  if (!parent) return;
  char name[16] = {};
  GetClassNameA(Window(), name, sizeof name);
  // The high word must stay 0, which is BN_CLICKED. Cutting the id to a WORD ensures that: an id
  // of -1 becomes 0xFFFF instead of spilling into the notification code. The message is posted, so
  // this returns before the parent acts on it.
  const WPARAM id =
      LowerCase(name) == "tbutton" ? 0 : WPARAM(WORD(GetDlgCtrlID(Window())));
  PostMessageW(parent, WM_COMMAND, id, LPARAM(Window()));
}

void TSkinButton::PaintNow() {
  if (!IsWindow(Window())) return;
  HDC dc = GetDC(Window());
  if (!dc) return;
  RECT r;
  GetClientRect(Window(), &r);
  PaintControl(dc, r);
  ReleaseDC(Window(), dc);
}

HFONT TSkinButton::ButtonFont() const {
  if (Control()) return Control()->Font()->Handle();
  return reinterpret_cast<HFONT>(SendMessageW(Window(), WM_GETFONT, 0, 0));
}

// Frames 1, 2 and 4 can have colours of their own; a focused or default button (frame 5) takes
// ButtonText even when NormalColour2 is given. An enabled button needs a non-null skin_data.
TColor SkinButtonTextColour(TSkinData* skin_data, int frame, bool enabled) {
  if (!enabled) return clBtnShadow;
  const TDataSkinButton& element = skin_data->Skin().Buttons();
  if (frame == 1 && element.NormalColour2Given) return element.NormalColour2;
  if (frame == 4 && element.MouseOverColour2Given)
    return element.MouseOverColour2;
  if (frame == 2 && element.PressedColour2Given) return element.PressedColour2;
  return skin_data->Skin().Colors().ButtonText;
}

HDC TSkinButton::PaintFace(TBitmap& buffer, int w, int h, int frame) {
  // The bitmap is kept between paints and resized only when the button's size changes. The
  // background goes in before the frame, over what the last paint left. The DC belongs to the
  // buffer's canvas, so callers do not release it.
  if (buffer.Width() != w || buffer.Height() != h) buffer.SetSize(w, h);
  HDC bdc = buffer.Canvas()->Handle();
  const RECT all{0, 0, w, h};
  if (Transparent() && Control())
    PaintParentBackground(Control(), bdc);
  else
    FillFace(bdc, all);
  DrawElement(bdc, all, SkinData()->Skin().Buttons(), frame);
  return bdc;
}

void TSkinButton::PaintControl(HDC dc, const RECT& rect) {
  if (KeepsOwnLook()) return;
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return;
  const bool focused = GetFocus() == Window();
  const bool enabled = !(WindowLong(GWL_STYLE) & WS_DISABLED);
  const int frame = FrameIndex();

  HDC bdc = PaintFace(*buffer_, w, h, frame);

  const TColor colour = TextColour(frame, enabled);

  std::u16string caption = WindowText();
  if (Control() && IsPublishedProp(*Control(), "Caption"))
    caption = AnsiToWide(GetPropValue(*Control(), "Caption"));
  caption = ButtonCaptionLines(std::move(caption));

  HGDIOBJ old_font = SelectObject(bdc, ButtonFont());
  SetTextColor(bdc, ColorToRGB(colour));
  const int old_mode = SetBkMode(bdc, TRANSPARENT);
  const UINT format = DT_WORDBREAK | DT_EXPANDTABS;
  RECT text{2, 2, w - 2, h - 2};
  // DT_CALCRECT wraps within the given width and writes the size back, so it works on a copy. In a
  // 100 x 30 button a 40 x 16 caption gets x = 2 + (96 - 40) / 2 = 30 and y = 14 / 2 - 1 = 6.
  RECT measured = text;
  DrawTextW(bdc, caption.data(), int(caption.size()), &measured,
            format | DT_CALCRECT | DT_NOCLIP);
  const int tw = measured.right - measured.left;
  const int th = measured.bottom - measured.top;
  const int x = text.left + (text.right - text.left - tw) / 2;
  const int y = (h - th) / 2 - 1;
  RECT place{x, y, x + tw, y + th};
  DrawTextW(bdc, caption.data(), int(caption.size()), &place,
            format | DT_CENTER | DT_NOCLIP);
  if (focused && !caption.empty() &&
      !SkinData()->Options().Contains(xoNoFocusRect)) {
    RECT f = place;
    InflateRect(&f, 2, 2);
    DrawFocusRect(bdc, &f);
  }
  SetBkMode(bdc, old_mode);
  SelectObject(bdc, old_font);
  BitBlt(dc, rect.left, rect.top, w, h, bdc, 0, 0, SRCCOPY);
}

}  // namespace qs
