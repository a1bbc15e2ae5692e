/*
 * Paints a tab control's strip and pane from skin bitmaps and fills page sheets with the skin's
 * face. Attaching or a skin change copies the bitmaps and turns them for the side the tabs are on.
 * A paint asks the control by messages for its tabs, composes the strip upright in a buffer, turns
 * it for left or right and copies it out. It also records the close boxes that mouse presses are
 * tested against, so a press finds a box only after a paint. The scroll arrows' skinner is owned
 * here and looked up again at each paint.
 */
#include "skin/SkinTab.h"

#include <string>

#include "platform/ctrls/TabControl.h"
#include "platform/framework/PageControl.h"
#include "platform/gdi/WinGdi.h"
#include "skin/FormSkinner.h"
#include "skin/ImgUtil.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"
#include "skin/SkinMessages.h"
#include "skin/SkinUpDown.h"

namespace qs {

namespace {

// Window class names are case-insensitive, so the name found is lowered first and `name` must come
// in lower case. When GetClassNameA fails the buffer stays empty and no real name matches.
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
  // A DC in wParam belongs to the sender, so BeginPaint and EndPaint are called only as a pair for
  // the window's own paint.
  HDC dc = m.WParam ? reinterpret_cast<HDC>(m.WParam) : BeginPaint(hwnd, &ps);
  RECT r;
  GetWindowRect(hwnd, &r);
  OffsetRect(&r, -r.left, -r.top);
  paint(dc, r);
  if (!m.WParam) EndPaint(hwnd, &ps);
  m.Result = 0;
}

// A tab's image and text side by side, centred in `rect`: the image when
// the list has it and it is narrower than the tab, the text shortened with
// an ellipsis when it does not fit.
void DrawImageAndText(HDC dc, const RECT& rect, HIMAGELIST images, int image,
                      std::u16string_view text, UINT extra_format) {
  const UINT format = DT_END_ELLIPSIS | DT_EXPANDTABS | DT_SINGLELINE;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  int iw = 0, ih = 0;
  const bool with_image = image != -1 && images &&
                          ImageList_GetIconSize(images, &iw, &ih) && iw < width;
  RECT measure{0, 0, width, height};
  DrawTextW(dc, text.data(), int(text.size()), &measure,
            format | DT_CALCRECT | extra_format);
  // In a tab 100 wide, a 16 pixel image and 40 pixels of text make 16 + 2 + 40 = 58: the image
  // starts 21 pixels in, the text 39. Content too wide for the tab starts 1 pixel in, and the text
  // is cut at the tab's right edge.
  int content = measure.right - measure.left;
  if (with_image) content += iw + 2;
  const int x = rect.left + std::max(1, (width - content) / 2);
  RECT t{x, rect.top, rect.right, rect.bottom};
  if (with_image) {
    ImageList_Draw(images, image, dc, x, rect.top + (height - ih) / 2,
                   ILD_TRANSPARENT);
    t.left += iw + 2;
  }
  DrawTextW(dc, text.data(), int(text.size()), &t,
            format | DT_VCENTER | extra_format);
}

}  // namespace

TSkinTab::TSkinTab(TComponent* owner) : TSkinControl(owner) {}

TSkinTab::~TSkinTab() { delete up_down_; }

void TSkinTab::BeforeDestruction() {
  delete up_down_;
  up_down_ = nullptr;
  TSkinControl::BeforeDestruction();
}

// The arrows' skinner has this object as owner but can be freed from outside; dropping the pointer
// here keeps FindUpDown and the destructor from touching a freed object.
void TSkinTab::Notification(TComponent* component, TOperation operation) {
  TSkinControl::Notification(component, operation);
  if (operation == opRemove && component == up_down_) up_down_ = nullptr;
}

// The base attaches first, because the steps after it read the control, the skin data and the
// window's style. Close boxes are decided once here; a tag or tab position set later does not
// change them.
void TSkinTab::AttachControl(TFormSkinner* form_skinner, TSkinData* skin_data,
                             bool recolour, int kind) {
  if (Attached()) return;
  TSkinControl::AttachControl(form_skinner, skin_data, recolour, kind);
  auto* pages = dynamic_cast<TPageControl*>(Control());
  close_boxes_ =
      pages && pages->Tag() == kCloseBoxTag && pages->TabPosition() == tpTop;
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
  // TCS_BOTTOM and TCS_RIGHT are the same bit, so together with the vertical style it means right
  // instead of bottom.
  if (style & TCS_BOTTOM) return vertical ? 3 : 1;
  return vertical ? 2 : 0;
}

// Works on copies, because the turning below would otherwise alter the skin's own bitmaps, which
// other skinners read too. A missing element or picture leaves its copy empty, and PaintControl
// then skips that part.
void TSkinTab::BuildImages() {
  tab_image_ = std::make_unique<TBitmap>();
  pane_image_ = std::make_unique<TBitmap>();
  if (!SkinData()) return;
  TSkinDescription& skin = SkinData()->Skin();
  auto* tabs = dynamic_cast<TDataSkinBorder*>(skin.Element("Tabs"));
  if (!tabs) return;
  if (!tabs->Map->Empty()) CopyBitmap(tabs->Map.get(), tab_image_.get());
  // Style 0 has the pane's picture in Map2, other styles in an element of its own; PaintControl
  // picks the margins by the same test.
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
    // For side tabs only the pane is turned here: the strip is composed upright and PaintControl
    // turns the finished buffer.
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
  // The first up-down among the control's children is taken. With none yet, up_down_ stays null
  // and the next paint looks again.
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

RECT TSkinTab::CloseBox(int i) const {
  if (i < 0 || size_t(i) >= close_rects_.size()) return RECT{};
  return close_rects_[size_t(i)];
}

// Gives true for a hit even when the form keeps the page, so the caller ends the press there in
// both cases.
bool TSkinTab::PressCloseBox(POINT p) {
  for (size_t i = 0; i < close_rects_.size(); ++i) {
    if (!PtInRect(&close_rects_[i], p)) continue;
    // The form may keep the page; otherwise it goes.
    HWND form = FormSkinner() ? FormSkinner()->Window() : nullptr;
    const LRESULT keep =
        form ? SendMessageW(form, kCloseBoxMsg, WPARAM(Window()), LPARAM(i))
             : 0;
    auto* pages = dynamic_cast<TPageControl*>(Control());
    // The page count is read after the form has answered, as its handler may have changed the
    // pages. The boxes are cleared before the page goes, since their indices no longer match the
    // tabs; the next paint records them anew.
    if (keep == 0 && pages && int(i) < pages->PageCount()) {
      close_rects_.clear();
      delete pages->Pages(int(i));
    }
    return true;
  }
  return false;
}

bool TSkinTab::BeforeMessage(TMessage& m) {
  // A second quick press on a box (the next tab's, moved under the mouse)
  // arrives as a double click: it closes as well.
  if ((m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) && close_boxes_) {
    // The boxes are kept in window coordinates.
    POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    RECT wr;
    GetWindowRect(Window(), &wr);
    ClientToScreen(Window(), &p);
    p.x -= wr.left;
    p.y -= wr.top;
    if (PressCloseBox(p)) {
      m.Result = 0;
      return false;
    }
  }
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
  // TCM_ADJUSTRECT gives the display area; growing it by 4 takes in the pane's border, and the
  // side facing the tabs then moves in by 1. With tabs on top of a 200 by 100 window, a display
  // area of {4, 24, 196, 96} becomes {0, 20, 200, 100}, then {0, 21, 200, 100}, which leaves the
  // strip the top 21 rows.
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
  HIMAGELIST images = reinterpret_cast<HIMAGELIST>(
      SendMessageW(Window(), TCM_GETIMAGELIST, 0, 0));
  close_rects_.assign(size_t(std::max(count, 0)), RECT{});
  UINT reading = 0;
  if ((WindowLong(GWL_EXSTYLE) & WS_EX_RTLREADING) ||
      (GetParent(Window()) &&
       (GetWindowLongW(GetParent(Window()), GWL_EXSTYLE) & WS_EX_RTLREADING)))
    reading = DT_RTLREADING;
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
    // Side strips are composed lying down: a strip 24 wide and 200 high gets a buffer 200 by 24.
    if (position >= 2) std::swap(bw, bh);
    if (bw > 0 && bh > 0) {
      // The strip's buffer stays from paint to paint while its size does;
      // it is filled whole below.
      if (!buffer_ || buffer_->Width() != bw || buffer_->Height() != bh) {
        buffer_ = std::make_unique<TBitmap>();
        buffer_->SetPixelFormat(pf24bit);
        buffer_->SetSize(bw, bh);
      }
      HDC b = buffer_->Canvas()->Handle();
      FillControlColor(b, RECT{0, 0, bw, bh});
      HFONT font =
          reinterpret_cast<HFONT>(SendMessageW(Window(), WM_GETFONT, 0, 0));
      HGDIOBJ old_font = font ? SelectObject(b, font) : nullptr;
      const int old_mode = SetBkMode(b, TRANSPARENT);
      const RECT margins = ElementMargins(*tabs);
      // A tab scrolled out of the strip leaves no pixel in the buffer and
      // is not drawn (its image may reach past it by its own size).
      int reach_x = 0, reach_y = 0;
      if (images) ImageList_GetIconSize(images, &reach_x, &reach_y);
      for (int i = 0; i < count; ++i) {
        RECT T;
        if (!SendMessageW(Window(), TCM_GETITEMRECT, WPARAM(i), LPARAM(&T)))
          continue;
        // Moves the item from the control's coordinates into the buffer's. On the left the order
        // runs backwards, as the turn brings the buffer's right end to the top: with bw 200, a tab
        // {2, 2, 22, 62} becomes {138, 2, 198, 22}. On the right, in a control 200 wide, {178, 2,
        // 198, 62} becomes {1, 2, 61, 22}.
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
        if (T.right + reach_x <= 0 || T.left - reach_x >= bw ||
            T.bottom + reach_y <= 0 || T.top - reach_y >= bh) {
          if (close_boxes_)
            close_rects_[size_t(i)] = {T.right - 8, T.top + 2, T.right - 2,
                                       T.top + 8};
          continue;
        }
        char16_t text[81] = {};
        TCITEMW item;
        item.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_STATE;
        item.pszText = text;
        item.cchTextMax = 80;
        SendMessageW(Window(), TCM_GETITEMW, WPARAM(i), LPARAM(&item));
        const int frame = i == current ? 2 : 1;
        DrawElement(b, T, tab_image_.get(), false, tabs->Tile == 1,
                    tabs->Trans == 1, tabs->Frame, frame, margins);
        if (close_boxes_) {
          // A small crossed square in the tab's top-right corner, in the
          // buffer's own pen.
          const RECT box{T.right - 8, T.top + 2, T.right - 2, T.top + 8};
          HGDIOBJ old_brush = SelectObject(b, GetStockObject(NULL_BRUSH));
          Rectangle(b, box.left, box.top, box.right, box.bottom);
          SelectObject(b, old_brush);
          // LineTo leaves out its end point, so each diagonal aims one pixel past the far corner
          // of the square.
          MoveToEx(b, box.left, box.top, nullptr);
          LineTo(b, box.right, box.bottom);
          MoveToEx(b, box.right - 1, box.top, nullptr);
          LineTo(b, box.left - 1, box.bottom);
          close_rects_[size_t(i)] = box;
        }
        TColor colour =
            frame == 2 ? tabs->MouseOverColour2 : tabs->NormalColour2;
        if (!SkinEnabled() || (WindowLong(GWL_STYLE) & WS_DISABLED))
          colour = skin.Colors().ButtonShadow;
        SetTextColor(b, ColorToRGB(colour));
        DrawImageAndText(b, T, images, item.iImage, std::u16string_view(text),
                         reading);
      }
      // The control's font is taken out before the turn. The turn can give the bitmap a new canvas
      // handle, so b is read again before the copy.
      SetBkMode(b, old_mode);
      if (old_font) SelectObject(b, old_font);
      if (position == 3) RotateRight(buffer_.get());
      if (position == 2) RotateLeft(buffer_.get());
      b = buffer_->Canvas()->Handle();
      // The arrows stay on top of the strip.
      const bool arrows =
          up_down_ && IsWindow(up_down_->Window()) &&
          (GetWindowLongW(up_down_->Window(), GWL_STYLE) & WS_VISIBLE);
      // Saving the DC's state keeps the hole cut for the arrows out of the pane's drawing and out
      // of the caller's DC.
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
      // Tells Windows that the background needs no further erasing, with or without skin data.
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
