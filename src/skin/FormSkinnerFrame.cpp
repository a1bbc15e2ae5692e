// TFormSkinner: the skinned non-client area. Frame metrics come from the
// skin's four borders; the client area is the window less them; the frame
// is painted from the borders, the caption composed off screen (the top
// border, the title, the caption buttons) and copied in one blit; borders
// with transparent pixels cut the window into their shape.
#include <algorithm>

#include "platform/framework/Bitmap.h"
#include "platform/framework/Canvas.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Graphics.h"
#include "platform/gdi/WinGdi.h"
#include "skin/FormSkinner.h"
#include "skin/MenuSkinner.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"
#include "skin/SkinManage.h"

namespace qs {

namespace {

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

// Drops the rendered borders before anything else, because RenderBorder compares just the size of
// a kept bitmap and would go on showing the old skin's picture. Without a valid skin the old
// metrics and bitmaps stay as they are.
void TFormSkinner::LoadSkinFrame() {
  if (!skin_data_->ValidSkin()) return;
  for (auto& part : borders_)
    for (auto& look : part) look.reset();
  // Kind 2 has no skinned frame. Zero metrics make the sums that add or subtract border sizes come
  // out as the bare window.
  if (border_kind_ == 2) {
    left_width_ = caption_height_ = right_width_ = bottom_height_ = 0;
    menu_bar_offset_ = 0;
  } else {
    TSkinDescription& d = skin_data_->Skin();
    caption_height_ = d.Top().FrameHeight();
    left_width_ = d.Left().FrameWidth();
    right_width_ = d.Right().FrameWidth();
    bottom_height_ = d.Bottom().FrameHeight();
  }
  BuildSysButtons();
}

// Part is 1 for left, 2 for right, 3 for top and 4 for bottom. The bitmap belongs to borders_:
// callers must not free it, and it lasts until LoadSkinFrame or a call for the same look with
// another size. The position of rect plays no part.
TBitmap* TFormSkinner::RenderBorder(int part, const RECT& rect) {
  TSkinDescription& d = skin_data_->Skin();
  const TDataSkinBorder& e = part == 1   ? d.Left()
                             : part == 2 ? d.Right()
                             : part == 3 ? d.Top()
                                         : d.Bottom();
  // A border with a single frame has no inactive look, so it uses index 1 in both states. An
  // inactive top border with two frames gets index 2 and is kept in borders_[2][1].
  const int index = (active_ || e.Frame == 1) ? 1 : 2;
  std::unique_ptr<TBitmap>& kept = borders_[part - 1][index - 1];
  if (!kept || kept->Width() != Width(rect) || kept->Height() != Height(rect)) {
    // The border's Stretch key: 1 stretches the centre, anything else
    // tiles.
    kept = RenderElement(RECT{0, 0, Width(rect), Height(rect)}, e.Map.get(),
                         ElementMargins(e), part >= 3, e.Tile != 1, e.Frame,
                         index);
  }
  return kept.get();
}

// Empty rectangles end here, so a border of zero width, or a window narrower than its borders,
// does not ask RenderBorder for an empty bitmap.
void TFormSkinner::PaintBorderPart(int part, const RECT& rect, HDC dc) {
  if (Width(rect) <= 0 || Height(rect) <= 0) return;
  TBitmap* b = RenderBorder(part, rect);
  BitBlt(dc, rect.left, rect.top, Width(rect), Height(rect),
         b->Canvas()->Handle(), 0, 0, SRCCOPY);
}

// Paints in window coordinates, into the caller's dc or, when that is null, into a window DC
// fetched and released here.
void TFormSkinner::PaintFrame(HDC dc) {
  if (state_ != 1 && state_ != 3) return;
  if (!IsWindow(window_) || !skin_data_->ValidSkin()) return;
  if (border_kind_ == 2 || (window_kind_ == 2 && window_state_ == 1)) return;
  RECT wr;
  GetWindowRect(window_, &wr);
  const int w = Width(wr), h = Height(wr);
  // PaintCaption takes its bitmap size from window_size_, so this has to be set before either call
  // to it.
  window_size_ = SIZE{w, h};
  HDC window_dc = dc ? dc : GetWindowDC(window_);
  if (!window_dc) return;
  if (window_state_ == 2) {
    PaintCaption(window_dc);
  } else {
    // The side borders run the full height and own the corners; the bottom fits between them. With
    // a 300 by 200 window and borders of 4, the bottom covers x 4 to 296 and y 196 to 200. The
    // caption comes after the sides because it copies their corners back from the DC.
    PaintBorderPart(1, RECT{0, 0, left_width_, h}, window_dc);
    PaintBorderPart(2, RECT{w - right_width_, 0, w, h}, window_dc);
    PaintBorderPart(4,
                    RECT{left_width_, h - bottom_height_, w - right_width_, h},
                    window_dc);
    PaintCaption(window_dc);
    // The menu bar band lies directly under the caption: with a caption of 24 and an offset of 20
    // it spans y 24 to 44. Without a menu skinner the band is filled with the skin's background.
    RECT band{left_width_, caption_height_, w - right_width_,
              caption_height_ + menu_bar_offset_};
    if (menu_skinner_) {
      menu_skinner_->Paint(window_dc, band);
    } else if (menu_bar_offset_ > 0) {
      FillRect(window_dc, &band, skin_data_->Skin().BackgroundBrush());
    }
  }
  if (!dc) ReleaseDC(window_, window_dc);
  hot_object_ = nullptr;
}

// Needs window_size_ and, unless the window is minimised, side borders already painted on dc. The
// bitmap is kept between calls and resized to fit each time.
void TFormSkinner::PaintCaption(HDC dc) {
  const int w = window_size_.cx, h = window_size_.cy;
  TBitmap* b = caption_bitmap_.get();
  RECT work;
  if (window_state_ != 2) {
    b->SetSize(w, caption_height_);
    // What the window shows there: the corners of the side borders.
    BitBlt(b->Canvas()->Handle(), 0, 0, w, caption_height_, dc, 0, 0, SRCCOPY);
    work = RECT{left_width_, 0, w - right_width_, caption_height_};
  } else {
    // A minimised window is all caption, so the bitmap takes the whole window. The face colour
    // fills it first because the top border covers just caption_height_ of it.
    b->SetSize(w, h);
    HBRUSH face =
        CreateSolidBrush(ColorToRGB(skin_data_->Skin().Colors().ButtonFace));
    RECT all{0, 0, w, h};
    FillRect(b->Canvas()->Handle(), &all, face);
    DeleteObject(face);
    work = RECT{0, 0, w, caption_height_};
  }
  HDC bdc = b->Canvas()->Handle();
  PaintBorderPart(3, work, bdc);
  PaintTitle(b->Canvas(), work);
  LayoutButtons();
  PaintButtons(bdc);
  BitBlt(dc, 0, 0, b->Width(), b->Height(), bdc, 0, 0, SRCCOPY);
  SetBkMode(dc, OPAQUE);
}

// Unicode windows are asked for their length first and get a buffer to match. Others go through a
// fixed buffer of 1000 bytes, so a longer title is cut at 999 bytes plus the terminator.
std::u16string TFormSkinner::WindowTitle() const {
  if (unicode_) {
    const int n = GetWindowTextLengthW(window_);
    if (n <= 0) return {};
    std::u16string text(size_t(n) + 1, u'\0');
    // The title can change between the two calls, so the string is cut to what was really copied;
    // a negative result counts as empty.
    const int got = GetWindowTextW(window_, text.data(), n + 1);
    text.resize(size_t(std::max(got, 0)));
    return text;
  }
  char buffer[1000] = {};
  SendMessageA(window_, WM_GETTEXT, sizeof buffer, LPARAM(buffer));
  return AnsiToWide(buffer);
}

// The font is set up on the first call and kept in caption_font_; later calls return the same
// object's handle while it exists.
HFONT TFormSkinner::CaptionFont() {
  if (!caption_font_) {
    caption_font_ = std::make_unique<TFont>();
    NONCLIENTMETRICSA metrics;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics,
                              0)) {
      if (HFONT f = CreateFontIndirectA(&metrics.lfCaptionFont)) {
        caption_font_->SetHandle(f);
        DeleteObject(f);
      }
    }
  }
  return caption_font_->Handle();
}

// Works in stages: measure the text, place it by the alignment, limit its right edge, draw the
// title's backing picture, then draw the text between the backing's side margins.
void TFormSkinner::PaintTitle(TCanvas* canvas, const RECT& r) {
  const TDataSkinTitle& title = skin_data_->Skin().Title();
  const TSkinColors& colors = skin_data_->Skin().Colors();
  // The added spaces are measured with the title, so they count in its width and keep it off the
  // edges of the backing.
  const std::u16string text = u"  " + WindowTitle() + u" ";
  HDC dc = canvas->Handle();
  HGDIOBJ old_font = SelectObject(dc, CaptionFont());
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(active_ ? colors.TitleTextActive
                                      : colors.TitleTextNoActive));
  UINT format = DT_SINGLELINE | DT_END_ELLIPSIS;
  if (left_scrollbar_) format |= DT_RIGHT;
  RECT t = r;
  // DT_CALCRECT draws nothing; it shrinks t to the size of the text and keeps its origin at that
  // of r. The offsets worked out below are therefore relative to r.
  DrawTextAW(dc, text, &t, format | DT_CALCRECT | DT_NOCLIP);
  t.right += title.TXTBackleft + title.TXTBackRight;
  const int tw = Width(t), th = Height(t);
  int x = 0;
  // A left scroll bar forces right alignment whatever the skin says. In a caption 300 wide with a
  // title of 100, centring gives x = 100, and right alignment with a clip of 20 gives x = 180. An
  // unknown alignment leaves x at 0.
  const int alignment = left_scrollbar_ ? 2 : title.TextAlignment;
  switch (alignment) {
    case 0:
      x = title.TextShift;
      break;
    case 1:
      x = (Width(r) - tw) / 2;
      break;
    case 2:
      x = Width(r) - title.TextRightClip - tw;
      break;
    default:
      break;
  }
  // Half the vertical shift is added to the centred position: a caption of 24, text of 16 and a
  // shift of 4 give 4 + 2 = 6.
  const int y = (Height(r) - th) / 2 + title.TextShiftVert / 2;
  OffsetRect(&t, x, y);
  const DWORD style = DWORD(GetWindowLongW(window_, GWL_STYLE));
  // Popup windows stop the title 5 pixels short of the caption buttons, and an edge of 5 or less
  // counts as no edge at all. Other windows use the skin's right clip instead.
  if (style & WS_POPUP) {
    if (right_button_edge_ > 5 && right_button_edge_ - 5 < t.right)
      t.right = right_button_edge_ - 5;
  } else {
    t.right = std::min<LONG>(t.right, r.right - title.TextRightClip);
  }
  // Dialogs show no icon.
  if (border_kind_ == 3 && title.TextAlignment == 0) t.left -= 16;
  // Stored before the margins come off, so it covers the backing as well as the text.
  title_rect_ = t;
  // The backing spans the full height of the caption, not just that of the text.
  if (!title.Map->Empty()) {
    DrawElementTiled(canvas, RECT{t.left, r.top, t.right, r.bottom},
                     title.Map.get(), true, true, 2, active_ ? 1 : 2,
                     RECT{title.TXTBackleft, 0, title.TXTBackRight, 0});
  }
  t.left += title.TXTBackleft;
  t.right -= title.TXTBackRight;
  // A title squeezed to nothing is skipped; one that is merely too long ends in an ellipsis
  // through the format flags.
  if (t.right > t.left) DrawTextAW(dc, text, &t, format);
  SetBkMode(dc, old_mode);
  SelectObject(dc, old_font);
}

// Draws the window's small icon over the key colour and declares that colour transparent. If the
// window has no icon, the bitmap stays all key colour and shows nothing.
void TFormSkinner::RenderIcon() {
  const int cx = GetSystemMetrics(SM_CXSMICON),
            cy = GetSystemMetrics(SM_CYSMICON);
  icon_size_ = cx;
  icon_bitmap_->SetPixelFormat(pf24bit);
  icon_bitmap_->SetSize(cx, cy);
  HDC bdc = icon_bitmap_->Canvas()->Handle();
  HBRUSH key = CreateSolidBrush(kSkinKeyColor);
  RECT all{0, 0, cx, cy};
  FillRect(bdc, &all, key);
  DeleteObject(key);
  icon_ =
      reinterpret_cast<HICON>(SendMessageW(window_, WM_GETICON, ICON_SMALL, 0));
  if (!icon_)
    icon_ =
        reinterpret_cast<HICON>(SendMessageW(window_, WM_GETICON, ICON_BIG, 0));
  if (icon_) {
    // The copy, made at the small icon's size, is ours and is destroyed after drawing. The handle
    // in icon_ came from the window and must not be destroyed here.
    if (HICON copy = static_cast<HICON>(
            CopyImage(icon_, IMAGE_ICON, cx, cy, LR_COPYFROMRESOURCE))) {
      DrawIconEx(bdc, 0, 0, copy, cx, cy, 0, nullptr, DI_NORMAL);
      DestroyIcon(copy);
    }
  }
  icon_bitmap_->SetTransparentColor(TColor(kSkinKeyColor));
  icon_bitmap_->SetTransparent(true);
}

// ---------------------------------------------------------------- region

void TFormSkinner::UpdateRegion() {
  if (!frame_skinned_ || state_ == 6 || !skin_data_->ValidSkin()) return;
  RECT wr;
  GetWindowRect(window_, &wr);
  const int w = Width(wr), h = Height(wr);
  if (w <= 0 || h <= 0) return;
  if (window_kind_ == 2 && window_state_ != 0) return;
  // An unchanged size needs no new region, except for windows of kind 2 and in state 3, which
  // rebuild it on each call.
  if (w == region_size_.cx && h == region_size_.cy && window_kind_ != 2 &&
      state_ != 3) {
    return;
  }
  TSkinDescription& d = skin_data_->Skin();
  const bool any = d.Left().Trans == 1 || d.Right().Trans == 1 ||
                   d.Top().Trans == 1 || d.Bottom().Trans == 1;
  HRGN rgn;
  if (!any) {
    rgn = CreateRectRgn(0, 0, w, h);
  } else {
    // Starts from the inner area, the menu band included because it begins right under the
    // caption. The borders are then added one by one, and whatever is not added is cut from the
    // window.
    rgn = CreateRectRgn(left_width_, caption_height_, w - right_width_,
                        h - bottom_height_);
    if (border_kind_ != 2) {
      // A cut border contributes just the pixels that differ from the key colour, taken from the
      // same bitmap PaintBorderPart copies, so shape and picture agree. An uncut one contributes
      // its whole rectangle.
      auto add = [&](int part, const RECT& r, bool cut) {
        if (Width(r) <= 0 || Height(r) <= 0) return;
        HRGN piece;
        if (cut) {
          piece = RegionFromBitmap(RenderBorder(part, r), r.left, r.top, 1, 1,
                                   1, kSkinKeyColor);
        } else {
          piece = CreateRectRgnIndirect(&r);
        }
        if (!piece) return;
        CombineRgn(rgn, rgn, piece, RGN_OR);
        DeleteObject(piece);
      };
      // These are the rectangles PaintFrame uses and must be changed together with it. Borders
      // less than 2 pixels high are added whole.
      add(1, RECT{0, 0, left_width_, h}, d.Left().Trans == 1 && h >= 2);
      add(2, RECT{w - right_width_, 0, w, h}, d.Right().Trans == 1 && h >= 2);
      add(4, RECT{left_width_, h - bottom_height_, w - right_width_, h},
          d.Bottom().Trans == 1 && bottom_height_ >= 2);
      add(3, RECT{left_width_, 0, w - right_width_, caption_height_},
          d.Top().Trans == 1 && caption_height_ >= 2 &&
              w - right_width_ > left_width_);
    }
  }
  // The window takes the region over; it is ours to delete only when the
  // window refused it.
  if (!SetWindowRgn(window_, rgn, TRUE)) DeleteObject(rgn);
  region_set_ = true;
  region_size_ = SIZE{w, h};
}

// A null region gives the window its plain rectangle back. Clearing region_size_ makes the next
// UpdateRegion build a new region even at the same size.
void TFormSkinner::ClearRegion() {
  if (!region_set_) return;
  region_set_ = false;
  region_size_ = SIZE{};
  if (IsWindow(window_)) SetWindowRgn(window_, nullptr, window_kind_ == 2);
}

// ---------------------------------------------------------------- size

void TFormSkinner::FitToFrame(bool keep_client) {
  if (window_state_ == 1 || border_kind_ == 0) {
    // A maximised window keeps its place; a sizable one keeps its outer
    // size, so that a size saved and restored stays the same: only the
    // client follows the frame.
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                     SWP_FRAMECHANGED);
    return;
  }
  // The client size comes from client_rect_, unless the live window or the form can supply it.
  int cw = Width(client_rect_), ch = Height(client_rect_);
  if (keep_client || dialog_ || state_ == 3) {
    RECT c;
    GetClientRect(window_, &c);
    cw = Width(c);
    ch = Height(c);
  } else if (form_) {
    cw = form_->ClientWidth();
    // The form's client height here includes the menu bar, except for kind 2, and the sum below
    // adds the bar again. With a client of 300, a bar of 20, a caption of 24 and a bottom of 4, ch
    // is 280 and the height 328.
    ch = form_->ClientHeight() - (window_kind_ != 2 ? menu_bar_offset_ : 0);
  }
  int width = cw + left_width_ + right_width_;
  const int height = ch + caption_height_ + bottom_height_ + menu_bar_offset_;
  if (dialog_ && !keep_client) {
    const TDataSkinTitle& title = skin_data_->Skin().Title();
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, CaptionFont());
    const std::u16string text = WindowTitle();
    SIZE s{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &s);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // A dialog is widened until its title fits. A shift of 10, text of 250 and a clip of 60 need
    // 320; at a width of 300 the dialog grows by 20 and its children move right by 10, which keeps
    // them centred.
    const int need = title.TextShift + s.cx + title.TextRightClip;
    if (need > width) {
      const int shift = (need - width) / 2;
      width = need;
      for (HWND c = GetWindow(window_, GW_CHILD); c;
           c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(c, &r);
        // GetWindowRect answers in screen coordinates, while SetWindowPos places a child in its
        // parent's client coordinates.
        POINT p{r.left, r.top};
        ScreenToClient(window_, &p);
        SetWindowPos(c, nullptr, p.x + shift, p.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                         SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
      }
    }
  }
  // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE even when the size stays the same, so new
  // border widths reach the client area.
  SetWindowPos(window_, nullptr, 0, 0, width, height,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Sets window_state_ to 0 for normal, 1 for maximised and 2 for minimised. If the placement cannot
// be read, the last known state stays.
void TFormSkinner::ReadWindowState() {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  if (!GetWindowPlacement(window_, &wp)) return;
  switch (wp.showCmd) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      window_state_ = 2;
      break;
    case SW_SHOWMAXIMIZED:
      window_state_ = 1;
      break;
    default:
      window_state_ = 0;
      break;
  }
}

// ---------------------------------------------------------------- messages

LRESULT TFormSkinner::NcCalcSize(WPARAM wp, LPARAM lp) {
  RECT proposed{};
  auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lp);
  // The proposed window rectangle is saved first, because the old procedure replaces rgrc[0] with
  // its own client rectangle.
  if (wp && params) proposed = params->rgrc[0];
  CallOld(WM_NCCALCSIZE, wp, lp);
  if (!wp || !params) return 0;
  // Maximised or minimised windows of kind 2, and windows without a skinned frame, keep the client
  // area the old procedure worked out.
  if ((window_kind_ != 2 || window_state_ == 0) && border_kind_ != 2) {
    RECT w = proposed;
    if (const WINDOWPOS* pos = params->lppos)
      w = RECT{pos->x, pos->y, pos->x + pos->cx, pos->y + pos->cy};
    // A window from (100, 100) to (400, 300) with side and bottom borders of 4, a caption of 24
    // and a menu bar of 20 gets a client from (104, 144) to (396, 296).
    RECT c{w.left + left_width_, w.top + caption_height_ + menu_bar_offset_,
           w.right - right_width_, w.bottom - bottom_height_};
    // A window smaller than the frame gets an empty client inside it.
    c.left = std::min(c.left, w.right);
    c.top = std::min(c.top, w.bottom);
    c.right = std::max(c.right, c.left);
    c.bottom = std::max(c.bottom, c.top);
    params->rgrc[0] = c;
  }
  // With WVR_VALIDRECTS the system reads rgrc[1] as the place where preserved contents go, here
  // the whole new client area.
  params->rgrc[1] = params->rgrc[0];
  return WVR_VALIDRECTS;
}

// Refines just the answers "nowhere" and "caption" of the old procedure; sizing edges, the client
// and the rest pass through.
LRESULT TFormSkinner::NcHitTest(LPARAM lp) {
  const LRESULT hit = CallOld(WM_NCHITTEST, 0, lp);
  if (hit != HTNOWHERE && hit != HTCAPTION) return hit;
  const POINT screen{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  RECT wr;
  if (!GetWindowRect(window_, &wr) || !PtInRect(&wr, screen)) return hit;
  const POINT pt = ScreenToWindow(screen);
  // The order matters, since the menu band also lies below row 3. With a caption of 24 and a menu
  // bar, y = 30 is the menu, y = 10 the caption, and y = 2 keeps the old answer.
  if (pt.y > caption_height_ && menu_bar_offset_ > 0) return HTMENU;
  if (pt.y > 3) return HTCAPTION;
  return hit;
}

// Without WS_SYSMENU the system draws no caption buttons of its own. The flag records that the
// style was there; a later call finds it gone and leaves the flag alone.
void TFormSkinner::HideSysMenuStyle() {
  const DWORD style = DWORD(GetWindowLongW(window_, GWL_STYLE));
  if (!(style & WS_SYSMENU)) return;
  sysmenu_removed_ = true;
  SetWindowLongW(window_, GWL_STYLE, LONG(style & ~WS_SYSMENU));
}

LRESULT TFormSkinner::NcPaint(WPARAM wp, LPARAM lp) {
  // A minimised window keeps the system menu the skinner gave back.
  if (window_state_ != 2) HideSysMenuStyle();
  // With frame painting switched off the message is swallowed: neither the skin nor the old
  // procedure paints.
  if (!skin_data_->FramePaint()) return 0;
  if (border_kind_ == 2) return CallOld(WM_NCPAINT, wp, lp);
  PaintFrame();
  return 0;
}

// The active flag must change before PaintFrame, which picks the border looks and title colour by
// it. For kind 2 the old procedure runs first, so the skin paints over whatever it drew. TRUE lets
// the activation go ahead.
LRESULT TFormSkinner::NcActivate(WPARAM wp, LPARAM lp) {
  SetActiveFlag(wp != 0);
  if (!active_ && hot_object_) hot_object_->MouseLeave();
  if (window_kind_ == 2) CallOld(WM_NCACTIVATE, wp, lp);
  PaintFrame();
  return TRUE;
}

// Other size codes leave window_state_ unchanged. The region is left alone while the window is
// minimised, and for kind 2 also while it, or the manager's MDI state, is maximised.
void TFormSkinner::AfterSize(WPARAM wp) {
  if (wp == SIZE_MINIMIZED)
    window_state_ = 2;
  else if (wp == SIZE_MAXIMIZED)
    window_state_ = 1;
  else if (wp == SIZE_RESTORED)
    window_state_ = 0;
  if (window_state_ == 2) return;
  TSkinManage* m = TSkinManage::Current();
  if (window_kind_ == 2 && ((m && m->MdiMaximized()) || window_state_ != 0)) {
    return;
  }
  if (state_ == 1 || state_ == 3) UpdateRegion();
}

}  // namespace qs
