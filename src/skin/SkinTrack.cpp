/*
 * Draws a track bar's channel and thumb from skin pictures through the control's custom draw
 * notices, which reach BeforeMessage and go on to CustomDraw. The first stage asks for a notice
 * per part; the channel and thumb are then painted here and their default drawing skipped, while
 * the ticks are left to the control. Without a valid skin, messages go straight to the base class.
 */
#include "skin/SkinTrack.h"

#include <algorithm>

#include "platform/ctrls/CustomDraw.h"
#include "platform/ctrls/TrackBar.h"
#include "platform/framework/Messages.h"
#include "platform/gdi/WinGdi.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"

namespace qs {

namespace {

// An element whose picture is empty counts as missing, so callers need just one null test.
TDataSkinObject* WithImage(TSkinDescription& skin, const char* name) {
  TDataSkinObject* e = skin.Element(name);
  return e && !e->Map->Empty() ? e : nullptr;
}

// Frame 1 of `e` in three parts down `target`: the top cap (its top margin
// high), the middle stretched, the bottom cap (its bottom margin high).
void StretchThreeDown(HDC dc, const RECT& target, const TDataSkinObject& e) {
  const RECT f = e.FrameRect(1);
  const int fw = f.right - f.left, fh = f.bottom - f.top;
  const int w = target.right - target.left, h = target.bottom - target.top;
  if (fw <= 0 || fh <= 0 || w <= 0 || h <= 0) return;
  HDC src = e.Map->Canvas()->Handle();
  SetStretchBltMode(dc, COLORONCOLOR);
  int top = e.TopHeight, bottom = e.BottomHeight;
  // With caps of 6 and 6, a frame 20 high and a target 100 high, the middle 8 rows stretch to 88.
  // A target 10 high cannot hold both caps, so they are dropped and the whole frame is squeezed
  // into it.
  if (top + bottom > h) top = bottom = 0;
  auto part = [&](int dy, int dh, int sy, int sh) {
    if (dh <= 0 || sh <= 0) return;
    StretchBlt(dc, target.left, target.top + dy, w, dh, src, f.left, f.top + sy,
               fw, sh, SRCCOPY);
  };
  part(0, top, 0, top);
  part(top, h - top - bottom, top, fh - top - bottom);
  part(h - bottom, bottom, fh - bottom, bottom);
}

}  // namespace

TSkinTrackBar::TSkinTrackBar(TComponent* owner) : TSkinControl(owner) {}

bool TSkinTrackBar::KeepsOwnLook() const {
  return !SkinData() || !SkinData()->ValidSkin();
}

bool TSkinTrackBar::Vertical() const {
  return WindowLong(GWL_STYLE) & TBS_VERT;
}

bool TSkinTrackBar::BeforeMessage(TMessage& m) {
  if (KeepsOwnLook()) return TSkinControl::BeforeMessage(m);
  if (m.Msg == WM_NOTIFY || m.Msg == CN_NOTIFY) {
    // The skin engine's own notices travel as CN_NOTIFY with a number in
    // lParam: only a real pointer is read as a notification.
    if (m.LParam >= 0x10000) {
      const auto* hdr = reinterpret_cast<const NMHDR*>(m.LParam);
      if (hdr->code == NM_CUSTOMDRAW && hdr->hwndFrom == Window()) {
        LRESULT answer = 0;
        if (CustomDraw(*reinterpret_cast<const NMCUSTOMDRAW*>(m.LParam),
                       answer)) {
          m.Result = answer;
          return false;
        }
      }
    }
  } else if (m.Msg == WM_ERASEBKGND && Bare()) {
    RECT r;
    GetClientRect(Window(), &r);
    FillRect(reinterpret_cast<HDC>(m.WParam), &r,
             static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    m.Result = 1;
    return false;
  }
  return TSkinControl::BeforeMessage(m);
}

bool TSkinTrackBar::CustomDraw(const NMCUSTOMDRAW& cd, LRESULT& answer) {
  if (cd.dwDrawStage == CDDS_PREPAINT) {
    // Without this answer the control would not send the item stages handled below.
    answer = CDRF_NOTIFYITEMDRAW;
    return true;
  }
  if (cd.dwDrawStage != CDDS_ITEMPREPAINT) return false;
  switch (cd.dwItemSpec) {
    case TBCD_TICS:
      answer = CDRF_DODEFAULT;
      return true;
    case TBCD_THUMB:
      PaintThumb(cd.hdc);
      answer = CDRF_SKIPDEFAULT;
      return true;
    case TBCD_CHANNEL:
      PaintChannel(cd.hdc);
      answer = CDRF_SKIPDEFAULT;
      return true;
    default:
      return false;
  }
}

void TSkinTrackBar::PaintChannel(HDC dc) {
  TSkinDescription& skin = SkinData()->Skin();
  RECT r{};
  SendMessageW(Window(), TBM_GETCHANNELRECT, 0, LPARAM(&r));
  if (Vertical()) {
    TDataSkinObject* e = WithImage(skin, "TRACKVERT");
    if (!e) return;
    // Reported lying down: turned upright.
    r = RECT{r.top, r.left, r.bottom, r.right};
    // A channel reported as {8, 20, 188, 24} is {20, 8, 24, 188} by now. A picture 2 wide narrows
    // it to run from 21 to 23, centred; a picture wider than the channel leaves the rectangle
    // alone and is squeezed into it.
    const int iw = e->FrameWidth();
    if (iw < r.right - r.left) {
      r.left += (r.right - r.left - iw) / 2;
      r.right = r.left + iw;
    }
    StretchThreeDown(dc, r, *e);
    return;
  }
  TDataSkinObject* e = WithImage(skin, "Track");
  if (!e) return;
  const int ih = e->FrameHeight();
  if (ih < r.bottom - r.top) {
    r.top += (r.bottom - r.top - ih) / 2;
    r.bottom = r.top + ih;
  }
  StretchThreePart(dc, r, e->Map.get(), e->Stacked, e->Frame, 1,
                   RECT{e->LeftWidth, 0, e->RightWidth, 0});
}

void TSkinTrackBar::PaintThumb(HDC dc) {
  TSkinDescription& skin = SkinData()->Skin();
  RECT r{};
  SendMessageW(Window(), TBM_GETTHUMBRECT, 0, LPARAM(&r));
  TDataSkinObject* thumb = nullptr;
  // A skin without an upright thumb lends its horizontal one, and a skin with neither gets a plain
  // rectangle in its button colours.
  if (Vertical()) thumb = WithImage(skin, "Trackbar.ThumbVert");
  if (!thumb) thumb = WithImage(skin, "Trackbar.ThumbHorz");
  if (thumb) {
    // Whatever the thumb's state, its second frame.
    DrawStripFrame(dc, r, thumb->Map.get(), true, thumb->Frame, 2);
    return;
  }
  HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(skin.Colors().ButtonShadow));
  HBRUSH brush = CreateSolidBrush(ColorToRGB(skin.Colors().ButtonFace));
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  // The old brush and pen go back first, as GDI objects must not be deleted while they are
  // selected into a DC.
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(brush);
  DeleteObject(pen);
}

void TSkinTrackBar::SkinChanged() {
  // The focus goes to the bar and back, as the control redraws on a focus
  // change.
  HWND had = GetFocus();
  // The trip is made only when another window of this thread has the focus, since otherwise there
  // is no window to give it back to or no change to cause, and only for a bar that is visible and
  // enabled.
  if (had && had != Window() && IsWindowVisible(Window()) &&
      IsWindowEnabled(Window())) {
    SetFocus(Window());
    SetFocus(had);
  }
  TSkinControl::SkinChanged();
}

}  // namespace qs
