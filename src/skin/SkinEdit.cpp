#include "skin/SkinEdit.h"

#include <cctype>
#include <string>

#include "platform/gdi/WinGdi.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinUpDown.h"

namespace qs {

namespace {

// The classes of up-downs an edit may carry: the system's own and the
// spin buttons of other libraries.
bool IsUpDownClass(HWND hwnd) {
  char buffer[100] = {};
  GetClassNameA(hwnd, buffer, sizeof buffer);
  std::string lower(buffer);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return lower == "msctls_updown32" ||
         lower.find("spin") != std::string::npos ||
         lower.find("updown") != std::string::npos;
}

}  // namespace

TSkinEdit::TSkinEdit(TComponent* owner) : TSkinControl(owner) {}

TSkinEdit::~TSkinEdit() { delete up_down_; }

void TSkinEdit::BeforeDestruction() {
  delete up_down_;
  up_down_ = nullptr;
  TSkinControl::BeforeDestruction();
}

void TSkinEdit::Notification(TComponent* component, TOperation operation) {
  TSkinControl::Notification(component, operation);
  if (operation == opRemove && component == up_down_) up_down_ = nullptr;
}

void TSkinEdit::FindUpDown() {
  // A skinner whose up-down went is dropped, and a new one looked for.
  if (up_down_ && (up_down_->State() == 6 || !IsWindow(up_down_->Window()))) {
    delete up_down_;
    up_down_ = nullptr;
  }
  if (up_down_ || !SkinData() || !SkinData()->SkinControls().Contains(xcSpin))
    return;
  for (HWND c = GetTopWindow(Window()); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsUpDownClass(c)) continue;
    up_down_ = new TSkinUpDown(this);
    up_down_->SetSkinnerKind(TSkinnerKind::UpDown);
    up_down_->SetEmbedded(true);
    up_down_->FreeNotification(this);
    up_down_->AttachWindow(c, SkinData(), FormSkinner(), Kind());
    break;
  }
}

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
  FindUpDown();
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
