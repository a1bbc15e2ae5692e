/*
 * Draws an up-down control as two arrow halves over whatever the control paints itself, and keeps
 * the flags that choose their look. Mouse messages change pressed_ and hot_ and then call
 * PaintNow, which hands a window DC to PaintControl. PaintControl reads the cursor position
 * afresh, decides which half lies under it, composes both halves in buffer_ and copies the
 * finished picture out in one step.
 */
#include "skin/SkinUpDown.h"

#include "platform/ctrls/UpDown.h"
#include "platform/gdi/WinGdi.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"

namespace qs {

TSkinUpDown::TSkinUpDown(TComponent* owner) : TSkinControl(owner) {}
TSkinUpDown::~TSkinUpDown() = default;

bool TSkinUpDown::BeforeMessage(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The control handles the press first, so the skinned picture painted afterwards lies over
      // anything it drew itself.
      CallDefault(m);
      pressed_ = true;
      PaintNow();
      return false;
    case WM_LBUTTONUP:
      // Cleared before the default handling, so that a paint it sets off already shows the button
      // released.
      pressed_ = false;
      CallDefault(m);
      PaintNow();
      return false;
    default:
      if (PaintsWholeClient(m)) return false;
      return TSkinControl::BeforeMessage(m);
  }
}

void TSkinUpDown::AfterMessage(TMessage& m) {
  switch (m.Msg) {
    case WM_MOUSEMOVE:
      if (!hot_) {
        hot_ = true;
        TRACKMOUSEEVENT tme;
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = Window();
        TrackMouseEvent(&tme);
      }
      // Painted on every move, because the cursor can pass from one half to the other while hot_
      // stays true.
      PaintNow();
      break;
    case WM_MOUSELEAVE:
      hot_ = false;
      pressed_ = false;
      PaintNow();
      break;
    default:
      TSkinControl::AfterMessage(m);
      break;
  }
}

void TSkinUpDown::PaintNow() {
  if (!IsWindow(Window())) return;
  HDC dc = GetDC(Window());
  if (!dc) return;
  RECT r;
  GetClientRect(Window(), &r);
  PaintControl(dc, r);
  ReleaseDC(Window(), dc);
}

namespace {

// Kinds 0 to 3 point up, down, left and right. The points are laid around the half's centre: for
// kind 0 in a half of 20 x 10 at the origin, x is 10 and y is 5 - 2 = 3, so the tip is (10, 2) and
// the base runs from (6, 7) to (14, 7).
void PlainArrow(HDC dc, const RECT& half, int kind) {
  const int x = half.left + (half.right - half.left) / 2;
  int y = half.top + (half.bottom - half.top) / 2;
  POINT p[3];
  switch (kind) {
    case 0:
      y -= 2;
      p[0] = {x, y - 1}, p[1] = {x - 4, y + 4}, p[2] = {x + 4, y + 4};
      break;
    case 1:
      y -= 2;
      p[0] = {x, y + 4}, p[1] = {x - 4, y - 1}, p[2] = {x + 4, y - 1};
      break;
    case 2:
      p[0] = {x - 1, y}, p[1] = {x + 1, y - 2}, p[2] = {x + 1, y + 2};
      break;
    default:
      p[0] = {x + 1, y}, p[1] = {x - 1, y - 2}, p[2] = {x - 1, y + 2};
      break;
  }
  Polygon(dc, p, 3);
}

}  // namespace

void TSkinUpDown::PaintControl(HDC dc, const RECT& rect) {
  if (!SkinData() || !IsWindow(Window())) return;
  RECT client;
  GetClientRect(Window(), &client);
  const int w = client.right, h = client.bottom;
  if (w <= 0 || h <= 0) return;
  RECT r = rect;
  if (embedded_) {
    FillColor(dc, client, clWhite);
    // Kept 3 pixels inside the parent, so that its border stays visible.
    RECT me, parent;
    GetWindowRect(Window(), &me);
    GetWindowRect(GetParent(Window()), &parent);
    if (me.top - parent.top < 3) r.top += 3 - (me.top - parent.top);
    if (parent.bottom - me.bottom < 3)
      r.bottom -= 3 - (parent.bottom - me.bottom);
    if (parent.right - me.right < 3) r.right -= 3 - (parent.right - me.right);
  }
  if (buffer_->Width() != w || buffer_->Height() != h) buffer_->SetSize(w, h);
  HDC b = buffer_->Canvas()->Handle();
  FillFace(b, client);
  POINT cursor;
  GetCursorPos(&cursor);
  ScreenToClient(Window(), &cursor);
  const bool enabled = !(WindowLong(GWL_STYLE) & WS_DISABLED);
  const bool horizontal = WindowLong(GWL_STYLE) & UDS_HORZ;
  // An odd pixel goes to the second half: 17 across splits at 8, giving 8 and 9.
  const int split = horizontal ? w / 2 : h / 2;
  const RECT halves[2] = {
      horizontal ? RECT{0, 0, split, h} : RECT{0, 0, w, split},
      horizontal ? RECT{split, 0, w, h} : RECT{0, split, w, h}};
  const int kinds[2] = {horizontal ? 2 : 0, horizontal ? 3 : 1};
  const int at = horizontal ? cursor.x : cursor.y;
  const bool inside = PtInRect(&client, cursor);
  TSkinDescription& skin = SkinData()->Skin();
  const TSkinColors& colours = skin.Colors();
  for (int i = 0; i < 2; ++i) {
    int state = 1;
    const bool here = inside && (i == 0 ? at < split : at >= split);
    if (here && pressed_)
      state = 2;
    else if (here && hot_)
      state = 4;
    // Disabled is tested last, as it overrides pressed and hot.
    if (!enabled) state = 3;
    const int kind = kinds[i];
    auto* element = dynamic_cast<TDataSkinBorder*>(
        skin.Element(horizontal ? "UpDown.Horz" : "UpDown.Vert"));
    TDataSkinObject* plain_element =
        skin.Element(horizontal ? "UpDown.Horz" : "UpDown.Vert");
    if (plain_element && !plain_element->Map->Empty()) {
      // Each arrow has four frames in the strip, numbered from 1 in state order; the second
      // arrow's follow the first's. A hot down arrow is 1 * 4 + 4 = 8.
      const int frame = (kind % 2) * 4 + state;
      DrawStripFrame(b, halves[i], plain_element->Map.get(), true,
                     plain_element->Frame, frame);
      if (element && !element->Map2->Empty())
        DrawFrameCentred(b, halves[i], element->Map2.get(), true,
                         plain_element->Frame, frame);
    } else {
      const bool down = state == 2 || state == 4;
      HBRUSH brush = CreateSolidBrush(
          ColorToRGB(down ? colours.ButtonShadow : colours.ButtonFace));
      HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(colours.ButtonDkShadow));
      HBRUSH arrow = CreateSolidBrush(ColorToRGB(colours.ButtonDkShadow));
      HGDIOBJ old_brush = SelectObject(b, brush);
      HGDIOBJ old_pen = SelectObject(b, pen);
      Rectangle(b, halves[i].left, halves[i].top, halves[i].right,
                halves[i].bottom);
      SelectObject(b, arrow);
      PlainArrow(b, halves[i], kind);
      // The old pen and brush go back first, since GDI objects must not be deleted while selected
      // into a DC.
      SelectObject(b, old_pen);
      SelectObject(b, old_brush);
      DeleteObject(arrow);
      DeleteObject(pen);
      DeleteObject(brush);
    }
  }
  BitBlt(dc, r.left, r.top, w, h, b, 0, 0, SRCCOPY);
}

}  // namespace qs
