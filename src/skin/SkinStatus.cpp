/*
 * Paints status bars and header controls in the skin's look, asking the native window through SB_
 * and HDM_ messages for its parts, rectangles and texts. In both classes BeforeMessage hands
 * painting to PaintsWholeClient unless the skin lacks what the control needs, and PaintControl
 * composes the picture in a bitmap before copying it out. A status bar without an edge image falls
 * back to drawn bevels, whereas a header without its image keeps its own look. The header finds
 * its hot item by the rectangles its last paint stored.
 */
#include "skin/SkinStatus.h"

#include <algorithm>
#include <string>

#include "platform/ctrls/Header.h"
#include "platform/ctrls/StatusBar.h"
#include "platform/framework/Controls.h"
#include "platform/framework/StatusBarCtrl.h"
#include "platform/gdi/WinGdi.h"
#include "skin/SkinBox.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"

namespace qs {

namespace {

// A non-null result has a picture and can be drawn from straight away; null tells the caller to
// fall back or leave the control alone.
TDataSkinObject* WithImage(TSkinData* data, const char* name) {
  if (!data || !data->ValidSkin()) return nullptr;
  TDataSkinObject* e = data->Skin().Element(name);
  return e && !e->Map->Empty() ? e : nullptr;
}

// DrawText's alignment of a TAlignment.
UINT AlignFormat(TAlignment a) {
  return a == taRightJustify ? DT_RIGHT : a == taCenter ? DT_CENTER : DT_LEFT;
}

}  // namespace

// ---------------------------------------------------------------- status bar

TSkinStatusBar::TSkinStatusBar(TComponent* owner) : TSkinControl(owner) {}

bool TSkinStatusBar::KeepsOwnLook() const {
  return !SkinData() || !SkinData()->ValidSkin();
}

bool TSkinStatusBar::BeforeMessage(TMessage& m) {
  if (!KeepsOwnLook() && PaintsWholeClient(m)) return false;
  return TSkinControl::BeforeMessage(m);
}

// Frame 1 is a lowered edge, 2 a raised one and 3 none. The skin's image has its own frame for all
// three, so 3 is drawn as well; the plain bevel leaves it out.
void TSkinStatusBar::PaintEdge(HDC dc, const RECT& r, int frame) {
  if (TDataSkinObject* edges = WithImage(SkinData(), "StatusBarEdges")) {
    DrawElement(dc, r, edges->Map.get(), false, edges->Tile == 1, false,
                edges->Frame, frame, ElementMargins(*edges));
    return;
  }
  if (frame != 3) DrawBevel(dc, r, frame == 2);
}

void TSkinStatusBar::PaintControl(HDC dc, const RECT& R) {
  if (KeepsOwnLook()) return;
  const int w = R.right - R.left, h = R.bottom - R.top;
  if (w <= 0 || h <= 0) return;
  TSkinDescription& skin = SkinData()->Skin();
  // buffer_ outlives the paint, so it is resized only when the bar's size has changed.
  if (buffer_->Width() != w || buffer_->Height() != h) buffer_->SetSize(w, h);
  HDC b = buffer_->Canvas()->Handle();
  const RECT all{0, 0, w, h};
  FillFace(b, all);

  // The bar's font in its regular style.
  TFont font;
  HFONT handle =
      reinterpret_cast<HFONT>(SendMessageW(Window(), WM_GETFONT, 0, 0));
  // A framework control's font is copied so that its style can be cleared without touching the
  // control. Without one, the window's own font is used as it is.
  if (Control()) {
    font.Assign(Control()->Font());
    font.SetStyle({});
    handle = font.Handle();
  }
  HGDIOBJ old_font = handle ? SelectObject(b, handle) : nullptr;
  TColor colour = skin.Colors().ButtonText;
  // Asks for the element itself and not through WithImage, so its text colour counts even when it
  // has no picture.
  if (TDataSkinObject* edges = skin.Element("StatusBarEdges"))
    colour = edges->NormalColour2;
  SetTextColor(b, ColorToRGB(colour));
  const int old_mode = SetBkMode(b, TRANSPARENT);

  auto* bar = dynamic_cast<TStatusBar*>(Control());
  const bool simple = SendMessageW(Window(), SB_ISSIMPLE, 0, 0) != 0;
  // Simple mode counts as no parts, which leads to the single-text branch below.
  const int count = simple ? 0 : int(SendMessageW(Window(), SB_GETPARTS, 0, 0));
  const bool rtl = WindowLong(GWL_EXSTYLE) & WS_EX_RTLREADING;
  std::vector<RECT> panels;
  if (count > 0) {
    for (int i = 0; i < count; ++i) {
      RECT r{};
      if (!SendMessageW(Window(), SB_GETRECT, WPARAM(i), LPARAM(&r))) continue;
      // Panels are drawn 2 pixels wider than reported, and the last one runs to the bar's end. In
      // a bar 300 wide, parts ending at 100 and 296 are drawn to 102 and 300.
      r.right += 2;
      if (i == count - 1) r.right = all.right;
      panels.push_back(r);
      // Bevel, alignment and kind: the framework's panel, else the flags
      // the text was set with.
      const LRESULT length = SendMessageW(Window(), SB_GETTEXTLENGTHW, i, 0);
      const WPARAM flags = WPARAM(HIWORD(length));
      int frame = flags & SBT_NOBORDERS ? 3 : flags & SBT_POPOUT ? 2 : 1;
      TAlignment alignment = taLeftJustify;
      bool text_style = !(flags & SBT_OWNERDRAW);
      std::u16string text;
      if (bar && i < bar->Panels()->Count()) {
        TStatusPanel* p = bar->Panels()->Items(i);
        frame = p->Bevel() == pbLowered ? 1 : p->Bevel() == pbRaised ? 2 : 3;
        alignment = p->Alignment();
        text_style = p->Style() == psText;
        text = AnsiToWide(p->Text());
      } else {
        // SB_GETTEXTW also writes a terminating zero, so a text of 5 characters gets room for 6
        // and is then cut back to 5.
        text.resize(size_t(LOWORD(length)) + 1);
        SendMessageW(Window(), SB_GETTEXTW, WPARAM(i), LPARAM(text.data()));
        text.resize(size_t(LOWORD(length)));
      }
      // Right-to-left reading swaps left and right; centred text stays centred.
      if (rtl && alignment != taCenter)
        alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
      PaintEdge(b, r, frame);
      if (!text_style) continue;
      if (text.empty()) text = u" ";
      RECT t{r.left + 2, r.top, r.right - 2, r.bottom};
      DrawTextW(
          b, text.data(), int(text.size()), &t,
          AlignFormat(alignment) | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
  } else {
    PaintEdge(b, all, 1);
    std::u16string text;
    if (bar) {
      text = AnsiToWide(bar->SimpleText());
    } else {
      const LRESULT length =
          SendMessageW(Window(), SB_GETTEXTLENGTHW, SB_SIMPLEID, 0);
      text.resize(size_t(LOWORD(length)) + 1);
      SendMessageW(Window(), SB_GETTEXTW, SB_SIMPLEID, LPARAM(text.data()));
      text.resize(size_t(LOWORD(length)));
    }
    RECT t{2, 0, w - 2, h};
    DrawTextW(
        b, text.data(), int(text.size()), &t,
        (rtl ? DT_RIGHT : DT_LEFT) | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  SetBkMode(b, old_mode);
  // The local font is destroyed when this method ends but buffer_ lives on, so the font must be
  // out of its DC by then.
  if (old_font) SelectObject(b, old_font);

  if (WindowLong(GWL_STYLE) & SBARS_SIZEGRIP) {
    if (TDataSkinObject* extra = WithImage(SkinData(), "ExtraImages")) {
      const int cw = extra->FrameWidth(), ch = extra->FrameHeight();
      // One pixel clear of the right and bottom edges, over the last panel. A 12 by 12 frame in a
      // bar of 300 by 20 lands at 287, 7 to 299, 19.
      const RECT grip{w - 1 - cw, h - 1 - ch, w - 1, h - 1};
      DrawStripFrame(b, grip, extra->Map.get(), true, extra->Frame, 5);
    }
  }
  BitBlt(dc, R.left, R.top, w, h, b, 0, 0, SRCCOPY);

  // Labels, images and other window-less controls lying on the bar paint
  // over the panels; the bar's own painting, which would draw them, no
  // longer runs.
  if (auto* parent = dynamic_cast<TWinControl*>(Control()))
    parent->PaintControls(dc, nullptr);

  // Handlers draw straight on dc, so they must come after the BitBlt or it would cover their work.
  // The stored rectangles are relative to the buffer, hence the shift by R's corner. In simple
  // mode panels is empty and no handler is called.
  if (bar && bar->OnDrawPanel) {
    auto* canvas = dynamic_cast<TControlCanvas*>(bar->Canvas());
    for (size_t i = 0; i < panels.size() && int(i) < bar->Panels()->Count();
         ++i) {
      RECT r = panels[i];
      InflateRect(&r, -2, -2);
      OffsetRect(&r, R.left, R.top);
      TStatusPanel* p = bar->Panels()->Items(int(i));
      if (canvas)
        canvas->PaintOn(dc, [&] { bar->OnDrawPanel(bar, p, r); });
      else
        bar->OnDrawPanel(bar, p, r);
    }
  }
}

// ---------------------------------------------------------------- header

TSkinHeader::TSkinHeader(TComponent* owner) : TSkinControl(owner) {}

bool TSkinHeader::KeepsOwnLook() const {
  return WithImage(SkinData(), "Headerbar") == nullptr;
}

bool TSkinHeader::BeforeMessage(TMessage& m) {
  if (!KeepsOwnLook() && PaintsWholeClient(m)) return false;
  return TSkinControl::BeforeMessage(m);
}

void TSkinHeader::AfterMessage(TMessage& m) {
  switch (m.Msg) {
    case WM_MOUSEMOVE: {
      // Going through short keeps the sign: with the mouse captured and 5 pixels left of the
      // window, the low word 0xFFFB reads as -5.
      const POINT p{short(LOWORD(m.LParam)), short(HIWORD(m.LParam))};
      for (size_t i = 0; i < items_.size(); ++i) {
        // The item that is already hot is passed over, so moving about inside it causes no
        // repaint.
        if (!PtInRect(&items_[i], p) || int(i) == hot_) continue;
        hot_ = int(i);
        Repaint();
        break;
      }
      TRACKMOUSEEVENT tme;
      tme.dwFlags = TME_LEAVE;
      tme.hwndTrack = Window();
      TrackMouseEvent(&tme);
      break;
    }
    case WM_MOUSELEAVE:
      hot_ = -1;
      Repaint();
      break;
    default:
      TSkinControl::AfterMessage(m);
      break;
  }
}

void TSkinHeader::PaintControl(HDC dc, const RECT& R) {
  TDataSkinObject* bar = WithImage(SkinData(), "Headerbar");
  if (!bar) return;
  const int w = R.right - R.left, h = R.bottom - R.top;
  if (w <= 0 || h <= 0) return;
  ++paints_;
  TBitmap buffer;
  buffer.SetSize(w, h);
  HDC b = buffer.Canvas()->Handle();
  HFONT font =
      reinterpret_cast<HFONT>(SendMessageW(Window(), WM_GETFONT, 0, 0));
  HGDIOBJ old_font = font ? SelectObject(b, font) : nullptr;
  SetBkMode(b, TRANSPARENT);
  SetTextColor(
      b, ColorToRGB(hot_ >= 0 ? bar->MouseOverColour2 : bar->NormalColour2));
  const auto images = reinterpret_cast<HIMAGELIST>(
      SendMessageW(Window(), HDM_GETIMAGELIST, 0, 0));
  const int count = int(SendMessageW(Window(), HDM_GETITEMCOUNT, 0, 0));
  // Rebuilt by each paint, so hit testing follows columns that were resized or moved.
  items_.clear();
  int right = 0;
  for (int i = 0; i < count; ++i) {
    RECT r{};
    if (!SendMessageW(Window(), HDM_GETITEMRECT, WPARAM(i), LPARAM(&r)))
      continue;
    PaintItem(b, i, r, images);
    // Stored 3 pixels narrower on both sides. For items at 0..100 and 100..200, a pointer at 100
    // hits neither, and the item that was hot stays hot.
    items_.push_back(RECT{r.left + 3, r.top, r.right - 3, r.bottom});
    // Items can be dragged into another order, so the highest index need not be the rightmost; the
    // maximum finds where the empty rest of the bar begins.
    right = std::max<int>(right, r.right);
  }
  if (right < w)
    DrawElement(b, RECT{right, 0, w, h}, bar->Map.get(), false, bar->Tile == 1,
                false, bar->Frame, 1, ElementMargins(*bar));
  if (old_font) SelectObject(b, old_font);
  BitBlt(dc, R.left, R.top, w, h, b, 0, 0, SRCCOPY);
}

void TSkinHeader::PaintItem(HDC dc, int index, const RECT& r,
                            HIMAGELIST images) {
  // Not null here: PaintControl has already returned if the image is missing.
  TDataSkinObject* bar = WithImage(SkinData(), "Headerbar");
  // One element more than cchTextMax and zeroed, so even a text cut at 200 ends in a zero.
  char16_t text[201] = {};
  HDITEMW item;
  item.mask = HDI_TEXT | HDI_FORMAT | HDI_IMAGE;
  item.pszText = text;
  item.cchTextMax = 200;
  SendMessageW(Window(), HDM_GETITEMW, WPARAM(index), LPARAM(&item));
  const bool hot = index == hot_;
  DrawElement(dc, r, bar->Map.get(), false, bar->Tile == 1, false, bar->Frame,
              hot ? 2 : 1, ElementMargins(*bar));
  std::u16string caption(text);
  if (caption.empty()) return;
  SetTextColor(dc,
               ColorToRGB(hot ? bar->MouseOverColour2 : bar->NormalColour2));
  RECT t{r.left + 4, r.top, r.right - 4, r.bottom};
  // Negative values of iImage, such as I_IMAGENONE, stand for no picture in the list.
  if (images && (item.fmt & (HDF_IMAGE | HDF_OWNERDRAW)) && item.iImage >= 0) {
    int iw = 0, ih = 0;
    ImageList_GetIconSize(images, &iw, &ih);
    // Centred in height: a 16-pixel image in a 24-pixel item sits 4 pixels down. The caption then
    // starts 4 pixels to the right of the image.
    ImageList_Draw(images, item.iImage, dc, t.left,
                   t.top + (t.bottom - t.top - ih) / 2, ILD_NORMAL);
    t.left += iw + 4;
  }
  // HDF_RIGHT is 1 and HDF_CENTER is 2; other values are drawn at the left.
  const int align = item.fmt & 0xFF;
  const UINT format = (align == 1   ? DT_RIGHT
                       : align == 2 ? DT_CENTER
                                    : DT_LEFT) |
                      DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS |
                      DT_NOPREFIX;
  DrawTextW(dc, caption.data(), int(caption.size()), &t, format);
}

}  // namespace qs
