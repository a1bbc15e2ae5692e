#include "skin/SkinScrollbar.h"

#include <cstdint>

#include "platform/framework/Messages.h"
#include "platform/framework/Properties.h"
#include "platform/framework/SysUtils.h"
#include "platform/gdi/WinGdi.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/WScrollbar.h"

namespace qs {

TSkinScrollbar::TSkinScrollbar(TComponent* owner) : TSkinControl(owner) {}

TSkinScrollbar::~TSkinScrollbar() { FreeBars(); }

void TSkinScrollbar::BeforeDestruction() {
  FreeBars();
  TSkinControl::BeforeDestruction();
}

void TSkinScrollbar::FreeBars() {
  // Each bar tells this skinner as it goes (and the pointer is cleared).
  delete h_;
  delete v_;
  h_ = v_ = nullptr;
}

void TSkinScrollbar::Notification(TComponent* component, TOperation operation) {
  TSkinControl::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == h_) h_ = nullptr;
  if (component == v_) v_ = nullptr;
}

void TSkinScrollbar::AttachControl(TFormSkinner* form_skinner,
                                   TSkinData* skin_data, bool recolour,
                                   int kind) {
  if (Attached()) return;
  TSkinControl::AttachControl(form_skinner, skin_data, recolour, kind);
  auto* control = dynamic_cast<TWinControl*>(Control());
  if (!control) return;
  single_ = SkinnerKind() == TSkinnerKind::SingleScrollbar;
  border_ =
      !single_ && std::string_view(control->ClassName()) != "TImageScrollBox";
  if (border_) {
    if (IsPublishedProp(*control, "BorderStyle")) {
      border_ = LowerCase(GetPropValue(*control, "BorderStyle")) != "bsnone";
    } else {
      // A control that does not publish its border style: its window's.
      border_ = (WindowLong(GWL_STYLE) & WS_BORDER) ||
                (WindowLong(GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    }
  }
  if (IsPublishedProp(*control, "FixedColor")) {
    old_fixed_colour_ = TColor(GetOrdProp(*control, "FixedColor"));
    fixed_colour_saved_ = true;
    SetOrdProp(*control, "FixedColor", Face());
  }
  // The horizontal one first.
  h_ = new TWScrollbar(this, this, Window(), 0);
  v_ = new TWScrollbar(this, this, Window(), 1);
  for (TWScrollbar* bar : {h_, v_}) {
    bar->SetParent(control->Parent());
    if (bar->Parent()) bar->HandleNeeded();
  }
  if (control->Visible())
    PlaceBars();
  else
    HideBars();
  if (border_)
    SetWindowPos(Window(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                     SWP_FRAMECHANGED);
}

void TSkinScrollbar::PlaceBars() {
  if (h_) h_->Place();
  if (v_) v_->Place();
  PaintCorner();
}

void TSkinScrollbar::HideBars() {
  if (h_) h_->HideBar();
  if (v_) v_->HideBar();
}

void TSkinScrollbar::RestoreColor() {
  if (fixed_colour_saved_ && Control() &&
      !Control()->ComponentState().Contains(csDestroying)) {
    SetOrdProp(*Control(), "FixedColor", old_fixed_colour_);
  }
  TSkinControl::RestoreColor();
  if (State() == 6) {
    // The window went; the bars stay until this skinner goes, out of
    // sight.
    HideBars();
    return;
  }
  FreeBars();
}

void TSkinScrollbar::SkinChanged() {
  if (fixed_colour_saved_ && Control())
    SetOrdProp(*Control(), "FixedColor", Face());
  TSkinControl::SkinChanged();
}

bool TSkinScrollbar::BeforeMessage(TMessage& m) {
  if (m.Msg == WM_NCPAINT && border_) {
    // Scrolling repaints only the bar (and the client): the border stays
    // as it was painted, and repainting it would show the whole window
    // again.
    const bool border = BorderInRegion(HRGN(m.WParam));
    CallDefault(m);
    if (border) PaintBorder();
    return false;
  }
  return TSkinControl::BeforeMessage(m);
}

bool TSkinScrollbar::BorderInRegion(HRGN region) {
  // 0 and 1 stand for the whole frame.
  if (reinterpret_cast<uintptr_t>(region) <= 1) return true;
  RECT r;
  if (!GetWindowRect(Window(), &r)) return true;
  // The two rings PaintBorder draws, as four strips (screen coordinates,
  // as the region is).
  const RECT strips[] = {{r.left, r.top, r.right, r.top + 2},
                         {r.left, r.bottom - 2, r.right, r.bottom},
                         {r.left, r.top, r.left + 2, r.bottom},
                         {r.right - 2, r.top, r.right, r.bottom}};
  for (const RECT& strip : strips)
    if (RectInRegion(region, &strip)) return true;
  return false;
}

void TSkinScrollbar::PaintBorder() {
  if (!IsWindow(Window()) || !SkinData()) return;
  RECT r;
  GetWindowRect(Window(), &r);
  OffsetRect(&r, -r.left, -r.top);
  const TSkinColors& colours = SkinData()->Skin().Colors();
  HBRUSH shadow = CreateSolidBrush(ColorToRGB(colours.ButtonShadow));
  HBRUSH face = CreateSolidBrush(ColorToRGB(colours.ButtonFace));
  RECT inner = r;
  InflateRect(&inner, -1, -1);
  // Side by side, each through a DC of its own: the window system shows
  // what a DC drew by the box around it, and the box around the whole
  // border is the whole window.
  const RECT sides[] = {{0, 0, r.right, 2},
                        {0, r.bottom - 2, r.right, r.bottom},
                        {0, 2, 2, r.bottom - 2},
                        {r.right - 2, 2, r.right, r.bottom - 2}};
  for (const RECT& side : sides) {
    HDC dc = GetWindowDC(Window());
    if (!dc) break;
    IntersectClipRect(dc, side.left, side.top, side.right, side.bottom);
    FrameRect(dc, &r, shadow);
    FrameRect(dc, &inner, face);
    ReleaseDC(Window(), dc);
  }
  DeleteObject(shadow);
  DeleteObject(face);
}

void TSkinScrollbar::AfterMessage(TMessage& m) {
  switch (m.Msg) {
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
      PlaceBars();
      break;
    case WM_HSCROLL:
      if (h_) h_->Redraw();
      break;
    case WM_VSCROLL:
      if (v_) v_->Redraw();
      break;
    case WM_MOUSEWHEEL:
      if (h_) h_->Redraw();
      if (v_) v_->Redraw();
      break;
    case CM_VISIBLECHANGED:
      if (Control() && Control()->Visible())
        PlaceBars();
      else
        HideBars();
      break;
    case CM_ENABLEDCHANGED: {
      const bool enabled = Control() && Control()->Enabled();
      for (TWScrollbar* bar : {h_, v_})
        if (bar) {
          bar->SetEnabled(enabled);
          bar->Redraw();
        }
      TSkinControl::AfterMessage(m);
      break;
    }
    default:
      TSkinControl::AfterMessage(m);
      break;
  }
}

void TSkinScrollbar::PaintControl(HDC, const RECT&) {
  const DWORD style = DWORD(WindowLong(GWL_STYLE));
  auto follow = [&](TWScrollbar* bar, DWORD flag) {
    if (!bar) return;
    // A bar that came or went since the overlay was placed is placed again.
    if (bar->Shown() != bool(style & flag))
      bar->Place();
    else if (bar->Shown())
      bar->Redraw();
  };
  follow(h_, WS_HSCROLL);
  follow(v_, WS_VSCROLL);
  PaintCorner();
}

void TSkinScrollbar::PaintCorner() { PaintBarCorner(h_, v_); }

}  // namespace qs
