#include "skin/SkinEdit.h"

#include "platform/gdi/WinGdi.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"

namespace qs {

TSkinEdit::TSkinEdit(TComponent* owner) : TSkinControl(owner) {}

void TSkinEdit::AfterMessage(TMessage& m) {
  switch (m.Msg) {
    case WM_PRINT:
      if (m.WParam) {
        RECT r;
        GetWindowRect(Window(), &r);
        OffsetRect(&r, -r.left, -r.top);
        PaintControl(reinterpret_cast<HDC>(m.WParam), r);
      }
      break;
    case WM_NCPAINT:
      // The system's border was just drawn again: ours goes over it.
      PaintWindow(nullptr);
      break;
    default:
      TSkinControl::AfterMessage(m);
      break;
  }
}

void TSkinEdit::PaintControl(HDC dc, const RECT& rect) {
  if (!SkinData() || !IsWindow(Window())) return;
  RECT wr, cr;
  GetWindowRect(Window(), &wr);
  GetClientRect(Window(), &cr);
  // Only a control with a border of its own.
  if (wr.right - wr.left <= cr.right || wr.bottom - wr.top <= cr.bottom) return;
  // The paint's DC may be the client's: the border lies outside it.
  HDC window_dc = GetWindowDC(Window());
  HDC target = window_dc ? window_dc : dc;
  RECT r = rect;
  HBRUSH shadow =
      CreateSolidBrush(ColorToRGB(SkinData()->Skin().Colors().ButtonShadow));
  FrameRect(target, &r, shadow);
  DeleteObject(shadow);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  for (int i = 0; i < 2; ++i) {
    InflateRect(&r, -1, -1);
    FrameRect(target, &r, white);
  }
  DeleteObject(white);
  if (window_dc) ReleaseDC(Window(), window_dc);
}

}  // namespace qs
