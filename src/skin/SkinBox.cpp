/*
 * Draws the skin's look for container windows: a face fill, a group frame with its caption, a
 * dialog pane's background and a size grip. BeforeMessage returns false for what it has answered
 * itself and passes the rest to TSkinControl; the drawing is done in PaintControl on the DC handed
 * in. Colours and the background brush come from SkinData(), while DrawBevel, a free helper, takes
 * system colours and needs no skin.
 */
#include "skin/SkinBox.h"

#include "platform/framework/Properties.h"
#include "platform/gdi/WinGdi.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"

namespace qs {

TSkinBox::TSkinBox(TComponent* owner) : TSkinControl(owner) {
  SetTakesMessages(false);
}

TSkinGroupBox::TSkinGroupBox(TComponent* owner) : TSkinControl(owner) {}

bool TSkinGroupBox::BeforeMessage(TMessage& m) {
  if (m.Msg == WM_PAINT && Control()) {
    PaintClient(m);
    return false;
  }
  return TSkinControl::BeforeMessage(m);
}

void TSkinGroupBox::PaintControl(HDC dc, const RECT& rect) {
  if (!SkinData()) return;
  const TSkinColors& colours = SkinData()->Skin().Colors();
  std::u16string caption = WindowText();
  if (caption.empty() && Control() && IsPublishedProp(*Control(), "Caption"))
    caption = AnsiToWide(GetPropValue(*Control(), "Caption"));
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (Control()) {
    FillFace(dc, rect);
  } else {
    // Erases the system's frame.
    RECT c;
    GetClientRect(Window(), &c);
    // Two nested one-pixel rings are cleared; the interior of a bare window stays as it is.
    FrameRect(dc, &c, SkinData()->Skin().BackgroundBrush());
    InflateRect(&c, -1, -1);
    FrameRect(dc, &c, SkinData()->Skin().BackgroundBrush());
  }
  HFONT font =
      reinterpret_cast<HFONT>(SendMessageW(Window(), WM_GETFONT, 0, 0));
  TColor text_colour = clWindowText;
  if (!font && Control()) {
    font = Control()->Font()->Handle();
    text_colour = Control()->Font()->Color();
  } else if (Control()) {
    text_colour = Control()->Font()->Color();
  }
  HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
  // Measured with the caption's font already selected. Half the height puts the frame's top edge
  // behind the middle of the caption: a height of 16 gives an edge at rect.top + 7.
  SIZE zero{};
  GetTextExtentPoint32W(dc, u"0", 1, &zero);
  const int half = zero.cy / 2;
  HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(colours.ButtonShadow));
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  RoundRect(dc, rect.left + 1, rect.top + half - 1, rect.left + w - 1,
            rect.top + h - 1, 5, 5);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(pen);
  if (!caption.empty()) {
    SetTextColor(dc, ColorToRGB(text_colour));
    SetBkColor(dc, ColorToRGB(colours.ButtonFace));
    // The opaque text background covers the frame line behind the caption, so the frame has to be
    // drawn first.
    const int old_mode = SetBkMode(dc, OPAQUE);
    RECT t{rect.left + 8, rect.top, rect.right - 8, rect.top + zero.cy};
    UINT format = DT_SINGLELINE | DT_NOCLIP;
    if (WindowLong(GWL_EXSTYLE) & WS_EX_RIGHT) format |= DT_RIGHT;
    DrawTextW(dc, caption.data(), int(caption.size()), &t, format);
    SetBkMode(dc, old_mode);
  }
  if (old_font) SelectObject(dc, old_font);
  // The group's graphic children paint over the frame.
  if (auto* w = dynamic_cast<TWinControl*>(Control()))
    w->PaintControls(dc, nullptr);
}

TSkinBoxH::TSkinBoxH(TComponent* owner) : TSkinControl(owner) {}

bool TSkinBoxH::BeforeMessage(TMessage& m) {
  if (!SkinData()) return TSkinControl::BeforeMessage(m);
  switch (m.Msg) {
    case WM_ERASEBKGND: {
      RECT r;
      GetWindowRect(Window(), &r);
      OffsetRect(&r, -r.left, -r.top);
      FillFace(reinterpret_cast<HDC>(m.WParam), r);
      m.Result = 0;
      return false;
    }
    case WM_CTLCOLORSTATIC:
      // The default handling runs first, and only its result is replaced. The brush stays the
      // skin's: the system does not delete it.
      CallDefault(m);
      m.Result = LRESULT(SkinData()->Skin().BackgroundBrush());
      return false;
    default:
      return TSkinControl::BeforeMessage(m);
  }
}

TSkinSizer::TSkinSizer(TComponent* owner) : TSkinControl(owner) {}

void TSkinSizer::PaintControl(HDC dc, const RECT& rect) { FillFace(dc, rect); }

void DrawBevel(HDC dc, const RECT& rect, bool raised) {
  const COLORREF light = ColorToRGB(clBtnHighlight);
  const COLORREF shadow = ColorToRGB(clBtnShadow);
  const COLORREF top_left = raised ? light : shadow;
  const COLORREF bottom_right = raised ? shadow : light;
  auto line = [&](int x1, int y1, int x2, int y2, COLORREF c) {
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(pen);
  };
  // LineTo leaves out its end point, so each edge stops one pixel short and the next one starts on
  // that corner. In a 10 x 10 rect at 0,0 the last line runs from x 9 to 0 and repaints the
  // bottom-left pixel in the bottom-right colour.
  line(rect.left, rect.bottom - 1, rect.left, rect.top, top_left);
  line(rect.left, rect.top, rect.right - 1, rect.top, top_left);
  line(rect.right - 1, rect.top, rect.right - 1, rect.bottom - 1, bottom_right);
  line(rect.right - 1, rect.bottom - 1, rect.left - 1, rect.bottom - 1,
       bottom_right);
}

}  // namespace qs
