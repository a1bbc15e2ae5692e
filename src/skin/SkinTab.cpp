#include "skin/SkinTab.h"

#include <string>

#include "platform/ctrls/TabControl.h"
#include "platform/gdi/WinGdi.h"
#include "skin/ImgUtil.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"
#include "skin/SkinUpDown.h"

namespace qs {

namespace {

bool ClassIs(HWND hwnd, std::string_view name) {
  char buffer[64] = {};
  GetClassNameA(hwnd, buffer, sizeof buffer);
  std::string lower(buffer);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return lower == name;
}

// Paints through BeginPaint unless the message brings its DC.
template <class F>
void PaintMessage(HWND hwnd, TMessage& m, F paint) {
  PAINTSTRUCT ps;
  HDC dc = m.WParam ? reinterpret_cast<HDC>(m.WParam) : BeginPaint(hwnd, &ps);
  RECT r;
  GetWindowRect(hwnd, &r);
  OffsetRect(&r, -r.left, -r.top);
  paint(dc, r);
  if (!m.WParam) EndPaint(hwnd, &ps);
  m.Result = 0;
}

}  // namespace

TSkinTab::TSkinTab(TComponent* owner) : TSkinControl(owner) {}

TSkinTab::~TSkinTab() { delete up_down_; }

void TSkinTab::BeforeDestruction() {
  delete up_down_;
  up_down_ = nullptr;
  TSkinControl::BeforeDestruction();
}

void TSkinTab::Notification(TComponent* component, TOperation operation) {
  TSkinControl::Notification(component, operation);
  if (operation == opRemove && component == up_down_) up_down_ = nullptr;
}

void TSkinTab::AttachControl(TFormSkinner* form_skinner, TSkinData* skin_data,
                             bool recolour, int kind) {
  if (Attached()) return;
  TSkinControl::AttachControl(form_skinner, skin_data, recolour, kind);
  BuildImages();
  FindUpDown();
}

void TSkinTab::AttachWindow(HWND hwnd, TSkinData* skin_data,
                            TFormSkinner* form_skinner, int kind) {
  if (Attached()) return;
  TSkinControl::AttachWindow(hwnd, skin_data, form_skinner, kind);
  BuildImages();
  FindUpDown();
}

void TSkinTab::SkinChanged() {
  TSkinControl::SkinChanged();
  BuildImages();
}

int TSkinTab::TabPosition() const {
  const DWORD style = DWORD(WindowLong(GWL_STYLE));
  const bool vertical = style & 0x80;
  if (style & TCS_BOTTOM) return vertical ? 3 : 1;
  return vertical ? 2 : 0;
}

void TSkinTab::BuildImages() {
  tab_image_ = std::make_unique<TBitmap>();
  pane_image_ = std::make_unique<TBitmap>();
  if (!SkinData()) return;
  TSkinDescription& skin = SkinData()->Skin();
  auto* tabs = dynamic_cast<TDataSkinBorder*>(skin.Element("Tabs"));
  if (!tabs) return;
  if (!tabs->Map->Empty()) CopyBitmap(tabs->Map.get(), tab_image_.get());
  if (tabs->Style == 0) {
    if (!tabs->Map2->Empty()) CopyBitmap(tabs->Map2.get(), pane_image_.get());
  } else if (TDataSkinObject* pane = skin.Element("Tab.Pane")) {
    if (!pane->Map->Empty()) CopyBitmap(pane->Map.get(), pane_image_.get());
  }
  for (TBitmap* b : {tab_image_.get(), pane_image_.get()})
    if (!b->Empty()) b->SetPixelFormat(pf24bit);
  switch (TabPosition()) {
    case 1:
      if (!tab_image_->Empty()) FlipVertical(tab_image_.get());
      if (!pane_image_->Empty()) FlipVertical(pane_image_.get());
      break;
    case 2:
      if (!pane_image_->Empty()) RotateLeft(pane_image_.get());
      break;
    case 3:
      if (!pane_image_->Empty()) RotateRight(pane_image_.get());
      break;
    default:
      break;
  }
}

void TSkinTab::FindUpDown() {
  // A skinner whose window went (the control made its arrows anew) goes,
  // and the arrows are looked up again.
  if (up_down_ && (up_down_->State() == 6 || !IsWindow(up_down_->Window()) ||
                   GetParent(up_down_->Window()) != Window())) {
    delete up_down_;
    up_down_ = nullptr;
  }
  if (up_down_) return;
  for (HWND c = GetWindow(Window(), GW_CHILD); c;
       c = GetWindow(c, GW_HWNDNEXT)) {
    if (!ClassIs(c, "msctls_updown32")) continue;
    up_down_ = new TSkinUpDown(this);
    up_down_->SetSkinnerKind(TSkinnerKind::UpDown);
    up_down_->FreeNotification(this);
    up_down_->AttachWindow(c, SkinData(), FormSkinner(), Kind());
    break;
  }
}

bool TSkinTab::BeforeMessage(TMessage& m) {
  if (m.Msg == WM_PAINT) {
    PaintMessage(Window(), m, [this](HDC dc, const RECT& r) {
      window_rect_ = r;
      PaintControl(dc, r);
    });
    return false;
  }
  return TSkinControl::BeforeMessage(m);
}

void TSkinTab::PaintControl(HDC dc, const RECT& R) {
  if (!SkinData() || !IsWindow(Window())) return;
  FindUpDown();
  const int position = TabPosition();
  RECT D = R;
  SendMessageW(Window(), TCM_ADJUSTRECT, FALSE, LPARAM(&D));
  InflateRect(&D, 4, 4);
  switch (position) {
    case 0:
      D.top += 1;
      break;
    case 1:
      D.bottom -= 1;
      break;
    case 2:
      D.left += 1;
      break;
    default:
      D.right -= 1;
      break;
  }
  const int current = int(SendMessageW(Window(), TCM_GETCURFOCUS, 0, 0));
  const int count = int(SendMessageW(Window(), TCM_GETITEMCOUNT, 0, 0));
  TSkinDescription& skin = SkinData()->Skin();
  TDataSkinObject* tabs = skin.Element("Tabs");
  if (tabs && !tab_image_->Empty()) {
    RECT S;
    switch (position) {
      case 0:
        S = {R.left, R.top, R.right, D.top};
        break;
      case 1:
        S = {R.left, D.bottom, R.right, R.bottom};
        break;
      case 2:
        S = {R.left, R.top, D.left, R.bottom};
        break;
      default:
        S = {D.right, R.top, R.right, R.bottom};
        break;
    }
    int bw = S.right - S.left, bh = S.bottom - S.top;
    if (position >= 2) std::swap(bw, bh);
    if (bw > 0 && bh > 0) {
      buffer_ = std::make_unique<TBitmap>();
      buffer_->SetPixelFormat(pf24bit);
      buffer_->SetSize(bw, bh);
      HDC b = buffer_->Canvas()->Handle();
      FillControlColor(b, RECT{0, 0, bw, bh});
      HFONT font =
          reinterpret_cast<HFONT>(SendMessageW(Window(), WM_GETFONT, 0, 0));
      HGDIOBJ old_font = font ? SelectObject(b, font) : nullptr;
      const int old_mode = SetBkMode(b, TRANSPARENT);
      const RECT margins = ElementMargins(*tabs);
      for (int i = 0; i < count; ++i) {
        char16_t text[81] = {};
        TCITEMW item;
        item.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_STATE;
        item.pszText = text;
        item.cchTextMax = 80;
        SendMessageW(Window(), TCM_GETITEMW, WPARAM(i), LPARAM(&item));
        RECT T;
        if (!SendMessageW(Window(), TCM_GETITEMRECT, WPARAM(i), LPARAM(&T)))
          continue;
        switch (position) {
          case 0:
            OffsetRect(&T, 0, 1);
            break;
          case 1:
            OffsetRect(&T, 0, -(D.bottom + 1));
            break;
          case 2:
            T = {bw - T.bottom, T.left, bw - T.top, T.right};
            break;
          default:
            T = {T.top - 1, R.right - T.right, T.bottom - 1, R.right - T.left};
            break;
        }
        const int frame = i == current ? 2 : 1;
        DrawElement(b, T, tab_image_.get(), false, tabs->Tile == 1,
                    tabs->Trans == 1, tabs->Frame, frame, margins);
        TColor colour =
            frame == 2 ? tabs->MouseOverColour2 : tabs->NormalColour2;
        if (!SkinEnabled() || (WindowLong(GWL_STYLE) & WS_DISABLED))
          colour = skin.Colors().ButtonShadow;
        SetTextColor(b, ColorToRGB(colour));
        std::u16string caption(text);
        RECT t = T;
        DrawTextW(b, caption.data(), int(caption.size()), &t,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS |
                      DT_EXPANDTABS);
      }
      SetBkMode(b, old_mode);
      if (old_font) SelectObject(b, old_font);
      if (position == 3) RotateRight(buffer_.get());
      if (position == 2) RotateLeft(buffer_.get());
      b = buffer_->Canvas()->Handle();
      // The arrows stay on top of the strip.
      const bool arrows =
          up_down_ && IsWindow(up_down_->Window()) &&
          (GetWindowLongW(up_down_->Window(), GWL_STYLE) & WS_VISIBLE);
      const int saved = SaveDC(dc);
      if (arrows) {
        RECT u;
        GetWindowRect(up_down_->Window(), &u);
        MapWindowPoints(nullptr, Window(), reinterpret_cast<POINT*>(&u), 2);
        ExcludeClipRect(dc, u.left, u.top, u.right, u.bottom);
      }
      BitBlt(dc, S.left, S.top, S.right - S.left, S.bottom - S.top, b, 0, 0,
             SRCCOPY);
      RestoreDC(dc, saved);
    }
  }
  if (!pane_image_->Empty()) {
    RECT margins{4, 5, 4, 4};
    if (tabs && tabs->Style != 0)
      if (TDataSkinObject* pane = skin.Element("Tab.Pane"))
        margins = ElementMargins(*pane);
    DrawElement(dc, D, pane_image_.get(), false, false, false, 1, 1, margins);
  }
}

// ---------------------------------------------------------------- sheets

TSkinTabSheet::TSkinTabSheet(TComponent* owner) : TSkinControl(owner) {}

bool TSkinTabSheet::BeforeMessage(TMessage& m) {
  switch (m.Msg) {
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(Window(), &r);
      if (SkinData())
        FillRect(reinterpret_cast<HDC>(m.WParam), &r,
                 SkinData()->Skin().BackgroundBrush());
      m.Result = 1;
      return false;
    }
    case WM_PAINT:
    case WM_PRINT:
      PaintMessage(Window(), m, [this](HDC dc, const RECT& r) {
        window_rect_ = r;
        PaintControl(dc, r);
      });
      return false;
    default:
      return TSkinControl::BeforeMessage(m);
  }
}

void TSkinTabSheet::PaintControl(HDC dc, const RECT& rect) {
  FillFace(dc, rect);
  // The page's graphic children paint over the face.
  if (auto* w = dynamic_cast<TWinControl*>(Control()))
    w->PaintControls(dc, nullptr);
}

}  // namespace qs
