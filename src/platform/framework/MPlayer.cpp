/*
 * Lays out, paints and hit-tests a row of push buttons inside one window. ButtonAt and ButtonRect
 * both derive cells from the visible set and the client width, so painting and clicking agree
 * without stored rectangles. Dispatch keeps the pressed button in pressed_ between mouse down and
 * mouse up, and Paint reads it to draw that button sunken.
 */
#include "platform/framework/MPlayer.h"

#include <array>
#include <vector>

#include "platform/framework/Messages.h"

namespace qs {

TMediaPlayer::TMediaPlayer(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 253, 30);
  ControlStyle().Include(csOpaque);
  // Dispatch raises the player's own OnClick, which names the button, so the general click events
  // are switched off.
  ControlStyle().Exclude(csClickEvents);
  SetColor(clBtnFace);
}
TMediaPlayer::~TMediaPlayer() = default;

void TMediaPlayer::PublishProperties(TPublished<TMediaPlayer>& p) {
  p.Set("VisibleButtons", kMPBtnTypeNames, &TMediaPlayer::VisibleButtons,
        &TMediaPlayer::SetVisibleButtons);
  p.Set("EnabledButtons", kMPBtnTypeNames, &TMediaPlayer::EnabledButtons,
        &TMediaPlayer::SetEnabledButtons);
  p.Set("ColoredButtons", kMPBtnTypeNames, &TMediaPlayer::ColoredButtons,
        &TMediaPlayer::SetColoredButtons);
}

void TMediaPlayer::SetVisibleButtons(TButtonSet v) {
  visible_ = v;
  // The cells shift when the set changes, so a press in progress is dropped and its release
  // reports no click.
  pressed_ = -1;
  Invalidate();
}
void TMediaPlayer::SetEnabledButtons(TButtonSet v) {
  enabled_buttons_ = v;
  Invalidate();
}
void TMediaPlayer::SetColoredButtons(TButtonSet v) {
  colored_ = v;
  Invalidate();
}

int TMediaPlayer::VisibleCount() const {
  int n = 0;
  for (int k = 0; k < kMPButtonCount; ++k)
    if (visible_.Contains(TMPBtnType(k))) ++n;
  return n;
}

int TMediaPlayer::ButtonWidth() const {
  const int n = VisibleCount();
  // The division drops the remainder: nine buttons in 253 pixels are 28 wide and leave one pixel
  // unused. With no visible button the width is 0, which ButtonAt refuses before dividing.
  return n ? ClientWidth() / n : 0;
}

int TMediaPlayer::ButtonAt(int x) const {
  const int w = ButtonWidth();
  if (w <= 0 || x < 0) return -1;
  // Counts down over the visible buttons only. At x = 252 with nine cells of 28 the cell is 9, no
  // button is left for it, and the result is -1.
  int cell = x / w;
  for (int k = 0; k < kMPButtonCount; ++k) {
    if (!visible_.Contains(TMPBtnType(k))) continue;
    if (cell-- == 0) return k;
  }
  return -1;
}

RECT TMediaPlayer::ButtonRect(TMPBtnType button) const {
  if (!visible_.Contains(button)) return RECT{};
  const int w = ButtonWidth();
  int cell = 0;
  // The cell number is the count of visible buttons before this one; if only btPlay and btStop
  // show, btStop is in cell 1.
  for (int k = 0; k < int(button); ++k)
    if (visible_.Contains(TMPBtnType(k))) ++cell;
  return RECT{cell * w, 0, cell * w + w, ClientHeight()};
}

void TMediaPlayer::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    // The second press of a fast pair arrives as a double click, and it has to count as a press
    // too.
    case WM_LBUTTONDBLCLK: {
      const int b = ButtonAt(short(LOWORD(m.LParam)));
      pressed_ = b >= 0 && enabled_buttons_.Contains(TMPBtnType(b)) && Enabled()
                     ? b
                     : -1;
      Invalidate();
      break;
    }
    case WM_LBUTTONUP: {
      // The press is cleared before the inherited handling, so code run from there already sees no
      // button held; the local copy decides the click afterwards.
      const int b = pressed_;
      pressed_ = -1;
      Invalidate();
      TCustomControl::Dispatch(m);
      const short y = short(HIWORD(m.LParam));
      // A click needs the release over the button that was pressed. ButtonAt looks at x alone, so
      // y is tested here; the casts to short keep coordinates left of or above the window
      // negative.
      if (b >= 0 && b == ButtonAt(short(LOWORD(m.LParam))) && y >= 0 &&
          y < ClientHeight() && OnClick) {
        bool do_default = true;
        OnClick(this, TMPBtnType(b), do_default);
      }
      return;
    }
    default:
      break;
  }
  TCustomControl::Dispatch(m);
}

TColor MPButtonColour(TMPBtnType button) {
  // One entry per button in the order of TMPBtnType; a new button needs an entry at the same
  // place.
  static constexpr std::array<TColor, kMPButtonCount> kColours = {
      0x008000, 0x008080, 0x800000, 0x800000, 0x800000,
      0x808000, 0x808000, 0x000080, 0x000000};
  return kColours[size_t(button)];
}

void DrawMPButtonSymbol(TCanvas* c, TMPBtnType b, int x, int y, int s) {
  using enum TMPBtnType;
  auto tri = [&](int x0, int x1) {  // pointing right when x1 > x0
    const POINT p[] = {{x0, y}, {x1, y + s / 2}, {x0, y + s}};
    c->Polygon(p);
  };
  // The extra pixel makes up for the bottom edge that GDI rectangles leave out, so bars reach as
  // low as the triangles.
  auto bar = [&](int x0, int w) { c->Rectangle(x0, y, x0 + w, y + s + 1); };
  const int h = s / 2;
  switch (b) {
    case btPlay:
      tri(x + 2, x + s - 2);
      break;
    case btPause:
      bar(x + 2, 3);
      bar(x + s - 5, 3);
      break;
    case btStop:
      c->Rectangle(x + 1, y + 1, x + s, y + s);
      break;
    case btNext:
      tri(x, x + s - 3);
      bar(x + s - 3, 2);
      break;
    case btPrev:
      bar(x + 1, 2);
      tri(x + s, x + 3);
      break;
    case btStep:
      tri(x, x + h);
      tri(x + h, x + s);
      break;
    case btBack:
      tri(x + h, x);
      tri(x + s, x + h);
      break;
    case btRecord:
      c->Ellipse(x + 1, y + 1, x + s, y + s);
      break;
    case btEject: {
      const POINT p[] = {{x, y + s - 4}, {x + h, y}, {x + s, y + s - 4}};
      c->Polygon(p);
      c->Rectangle(x, y + s - 2, x + s + 1, y + s + 1);
      break;
    }
  }
}

void TMediaPlayer::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(ClientRect());
  for (int k = 0; k < kMPButtonCount; ++k) {
    const auto b = TMPBtnType(k);
    if (!visible_.Contains(b)) continue;
    RECT r = ButtonRect(b);
    const bool down = pressed_ == k;
    DrawFrameControl(c->Handle(), &r, DFC_BUTTON,
                     DFCS_BUTTONPUSH | (down ? DFCS_PUSHED : 0));
    const bool enabled = Enabled() && enabled_buttons_.Contains(b);
    // Disabled wins over coloured: a grey button stays grey even when it is in the coloured set.
    const TColor ink = !enabled               ? TColor(clGrayText)
                       : colored_.Contains(b) ? MPButtonColour(b)
                                              : TColor(clBtnText);
    c->Brush()->SetColor(ink);
    c->Pen()->SetColor(ink);
    // The symbol takes half the shorter side: a 28 by 30 cell gives 14, placed at (7, 8) in the
    // first cell and one pixel further right and down while pressed. Below 4 only the frame is
    // drawn.
    const int s = std::min(r.right - r.left, r.bottom - r.top) / 2;
    if (s < 4) continue;
    const int x = (r.left + r.right - s) / 2 + (down ? 1 : 0);
    const int y = (r.top + r.bottom - s) / 2 + (down ? 1 : 0);
    DrawMPButtonSymbol(c, b, x, y, s);
  }
}

}  // namespace qs
