// The header's painting: the band in the tree's non-client area, its
// buttons in each header style (thick, flat, plates, the flat coloured
// look), hover and pressed looks, sort glyphs, drop marks while a column is
// dragged, and the owner-drawn buttons.
//
// The whole band is painted into a bitmap first and copied in one piece.
#include <algorithm>

#include "vtree/VirtualTree.h"

namespace qs {

namespace {

// Fills r in one solid colour. As with FillRect, the right and bottom edges are excluded, which is
// why a rectangle one unit wide or high gives a clean one-pixel line in HLine and VLine.
void Fill(HDC dc, const RECT& r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Draws one row from x1 up to but not including x2. An empty or reversed span draws nothing, so
// callers can pass the edges of very narrow buttons.
void HLine(HDC dc, int x1, int x2, int y, COLORREF color) {
  if (x2 > x1) Fill(dc, RECT{x1, y, x2, y + 1}, color);
}

void VLine(HDC dc, int x, int y1, int y2, COLORREF color) {
  if (y2 > y1) Fill(dc, RECT{x, y1, x + 1, y2}, color);
}

// The colours of the flat coloured look (hsXPStyle).
constexpr COLORREF kXPFace = 0xDBEAEB;
// COLORREF literals are laid out as 0x00BBGGRR, so this one has red 0xFA, green 0xF8 and blue
// 0xF3, not the order used in web colours.
constexpr COLORREF kXPHotFace = 0xF3F8FA;
constexpr COLORREF kXPPressedFace = 0xD8DFDE;
constexpr COLORREF kXPSplitterDark = 0xB2C5C7;
constexpr COLORREF kXPSplitterLight = 0xFFFFFF;
constexpr COLORREF kXPOutline = 0x97A5A5;
constexpr COLORREF kXPInner1 = 0xB8C2C1;
constexpr COLORREF kXPInner2 = 0xC9D1D0;
constexpr COLORREF kXPShadeLast = 0xB8C7CB;
// The bar under a hot button (our own artwork: a warm stripe).
constexpr COLORREF kXPHotBar = RGB(248, 179, 48);

// Darkens each channel by a fixed step per time, stopping at 0 so that a dark colour cannot wrap
// round to a bright one. For kXPFace (235, 234, 219), one step gives (224, 222, 207) and two give
// (213, 210, 195).
COLORREF Darker(COLORREF c, int times) {
  auto sub = [](int v, int d) { return std::clamp(v - d, 0, 255); };
  return RGB(sub(GetRValue(c), 11 * times), sub(GetGValue(c), 12 * times),
             sub(GetBValue(c), 12 * times));
}

// One button of the flat coloured look.
void DrawXPButton(HDC dc, const RECT& r, bool right_border, bool hot,
                  bool pressed) {
  // Pressed wins over hot, so a button held down under the mouse looks pressed.
  COLORREF face = pressed ? kXPPressedFace : hot ? kXPHotFace : kXPFace;
  Fill(dc, r, face);
  // The outline runs down both sides and along the bottom; the top edge gets the lighter inner
  // shade instead. The inner lines stop one pixel short of the right and bottom so that they don't
  // cover the outline.
  if (pressed) {
    VLine(dc, r.left, r.top, r.bottom, kXPOutline);
    HLine(dc, r.left, r.right, r.bottom - 1, kXPOutline);
    VLine(dc, r.right - 1, r.top, r.bottom, kXPOutline);
    VLine(dc, r.left + 1, r.top, r.bottom - 1, kXPInner1);
    HLine(dc, r.left + 1, r.right - 1, r.top, kXPInner1);
    VLine(dc, r.left + 2, r.top + 1, r.bottom - 1, kXPInner2);
    HLine(dc, r.left + 2, r.right - 1, r.top + 1, kXPInner2);
    return;
  }
  if (hot) {
    // Left end, middle and right end of the bar, 3 pixels high.
    Fill(dc, RECT{r.left, r.bottom - 3, r.right, r.bottom}, kXPHotBar);
    return;
  }
  // The splitter is a dark and a light column side by side. With a height of 20 it covers rows 3
  // to 15, which leaves row 16 clear above the shading in rows 17 to 19.
  if (right_border) {
    VLine(dc, r.right - 2, r.top + 3, r.bottom - 4, kXPSplitterDark);
    VLine(dc, r.right - 1, r.top + 3, r.bottom - 4, kXPSplitterLight);
  }
  HLine(dc, r.left, r.right, r.bottom - 3, Darker(face, 1));
  HLine(dc, r.left, r.right, r.bottom - 2, Darker(face, 2));
  HLine(dc, r.left, r.right, r.bottom - 1, kXPShadeLast);
}

// Our own sort glyph: a small triangle, up for ascending.
void DrawSortGlyph(TCanvas* c, POINT at, TSortDirection direction) {
  int gx = at.x, gy = at.y;
  POINT tri[3];
  if (direction == sdAscending) {
    tri[0] = {gx + kSortGlyphSize / 2, gy + 1};
    tri[1] = {gx, gy + kSortGlyphSize - 2};
    tri[2] = {gx + kSortGlyphSize - 1, gy + kSortGlyphSize - 2};
  } else {
    tri[0] = {gx, gy + 1};
    tri[1] = {gx + kSortGlyphSize - 1, gy + 1};
    tri[2] = {gx + kSortGlyphSize / 2, gy + kSortGlyphSize - 2};
  }
  // Pen and brush share one colour because Polygon outlines with the pen and fills with the brush;
  // this gives a solid triangle.
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clBtnShadow);
  c->Pen()->SetColor(clBtnShadow);
  c->Polygon(tri);
}

}  // namespace

// Finds the band from the client area's origin, since the header lies directly above it. With the
// window at (100, 200), the client origin at (102, 222) on screen and a height of 20, the band has
// left 2, top 2 and bottom 22. Without a window handle the result is empty, and PaintHeader then
// draws nothing.
RECT TBaseVirtualTree::HeaderRectInWindow() const {
  RECT r{0, 0, 0, 0};
  if (!HandleAllocated()) return r;
  HWND h = const_cast<TBaseVirtualTree*>(this)->Handle();
  RECT window;
  GetWindowRect(h, &window);
  POINT origin{0, 0};
  ::qs::ClientToScreen(h, &origin);
  r.left = origin.x - window.left;
  r.top = origin.y - window.top - static_cast<int>(header_->Height());
  r.right = r.left + ClientWidth();
  r.bottom = origin.y - window.top;
  return r;
}

// The dc must have its origin at the window's corner, not the client area's, because
// HeaderRectInWindow returns window coordinates.
void TBaseVirtualTree::PaintHeader(HDC dc) {
  if (!header_->HasOption(hoVisible)) return;
  RECT r = HeaderRectInWindow();
  if (IsRectEmpty(&r)) return;
  header_->Columns()->PaintHeader(dc, r, EffectiveOffsetX());
  // The band runs on above a vertical scroll bar, which the default frame
  // painting leaves alone: fill that strip too (the borders are alike on
  // both sides).
  RECT window;
  GetWindowRect(Handle(), &window);
  // The left border width stands in for the right one. In a window 300 wide with a border of 2 and
  // a client width of 279, the strip runs from 281 to 298. Without a scroll bar both ends meet and
  // nothing is filled.
  RECT strip{r.right, r.top, (window.right - window.left) - r.left, r.bottom};
  if (strip.right > strip.left)
    Fill(dc, strip, ColorToRGB(header_->Background()));
}

void TBaseVirtualTree::DoHeaderDraw(TCanvas* canvas, TVirtualTreeColumn* column,
                                    const RECT& r, bool hover, bool pressed,
                                    TVTDropMarkMode drop_mark) {
  if (OnHeaderDraw)
    OnHeaderDraw(header_.get(), canvas, column, r, hover, pressed, drop_mark);
}

// The handler answers through elements, setting a bit for each part it will draw itself. Callers
// clear the set first, so without a handler nothing counts as claimed.
void TBaseVirtualTree::DoHeaderDrawQueryElements(
    THeaderPaintInfo& info, THeaderPaintElements& elements) {
  if (OnHeaderDrawQueryElements)
    OnHeaderDrawQueryElements(header_.get(), info, elements);
}

void TBaseVirtualTree::DoAdvancedHeaderDraw(THeaderPaintInfo& info,
                                            THeaderPaintElements elements) {
  if (OnAdvancedHeaderDraw) OnAdvancedHeaderDraw(header_.get(), info, elements);
}

// All drawing here uses bitmap coordinates, with the band's corner at (0, 0). Only the final
// BitBlt applies r.left and r.top.
void TVirtualTreeColumns::PaintHeader(HDC dc, const RECT& r, int horz_offset) {
  TBaseVirtualTree* tree = Tree();
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0 || !tree) return;
  TBitmap bitmap;
  bitmap.SetSize(w, h);
  TCanvas* c = bitmap.Canvas();
  c->Font()->Assign(header_->Font());
  HDC hdc = c->Handle();
  // Otherwise DrawTextW would paint a box in the background colour behind each caption.
  SetBkMode(hdc, TRANSPARENT);
  bool designing = tree->ComponentState().Contains(csDesigning);
  // At design time the owner-draw events are not raised and the standard look is used.
  bool owner_draw = header_->HasOption(hoOwnerDraw) && !designing;
  // The advanced way needs both events and then takes precedence: the next statement turns off the
  // simple OnHeaderDraw way.
  bool advanced = owner_draw && tree->OnAdvancedHeaderDraw &&
                  tree->OnHeaderDrawQueryElements;
  owner_draw = owner_draw && tree->OnHeaderDraw && !advanced;
  TVTHeaderStyle style = header_->Style();
  RECT all{0, 0, w, h};

  // The background, seen right of the last button.
  THeaderPaintInfo info;
  // The first query is for the band as a whole, so no Column is set and only the hpeBackground bit
  // of the answer is used.
  info.TargetCanvas = c;
  info.PaintRectangle = all;
  THeaderPaintElements claimed = 0;
  if (advanced) tree->DoHeaderDrawQueryElements(info, claimed);
  if (claimed & hpeBackground)
    tree->DoAdvancedHeaderDraw(info, hpeBackground);
  else if (style == hsXPStyle)
    DrawXPButton(hdc, all, false, false, false);
  else
    Fill(hdc, all, ColorToRGB(header_->Background()));

  TColumnIndex last_visible = GetLastVisibleColumn();
  bool bevelled = tree->BevelKind() != bkNone;
  // Columns narrower than a right-to-left tree sit at its right edge.
  const int rtl = tree->RightToLeftColumnShift();
  // Columns are visited in display order, not index order, which lets the loop stop at the first
  // button starting beyond the right edge.
  for (TColumnIndex index : position_to_index_) {
    TVirtualTreeColumn* col = Items(index);
    if (!col->Visible()) continue;
    // Fixed columns ignore the horizontal scroll. With no shift, left_ 200 and an offset of 50, an
    // ordinary column is drawn at 150 and a fixed one stays at 200.
    int left = col->left_ + rtl - (col->Fixed() ? 0 : horz_offset);
    RECT button{left, 0, left + col->width_, h};
    if (button.right <= 0) continue;
    if (button.left >= w) break;
    // Start afresh, so that a drop mark or other setting from the previous column does not carry
    // over.
    info = THeaderPaintInfo{};
    info.TargetCanvas = c;
    info.PaintRectangle = button;
    info.Column = col;
    bool enabled_column = (col->options_ & coEnabled) != 0;
    info.IsHoverIndex = index == hover_index_ &&
                        header_->HasOption(hoHotTrack) && enabled_column;
    info.IsDownIndex = index == down_index_;
    // The dragged column shows no mark on itself.
    if ((col->options_ & coShowDropMark) && index == drop_target_ &&
        index != drag_index_)
      info.DropMark = drop_before_ ? dmmLeft : dmmRight;
    info.IsEnabled = enabled_column && tree->Enabled();
    info.ShowHeaderGlyph = header_->HasOption(hoShowImages) &&
                           header_->Images() && col->image_index_ >= 0;
    info.ShowSortGlyph =
        index == header_->SortColumn() && header_->HasOption(hoShowSortGlyphs);
    // The border is left out only if every condition holds: last visible column, not thick
    // buttons, auto-resize on and a bevelled tree.
    info.ShowRightBorder = !(index == last_visible && style != hsThickButtons &&
                             header_->HasOption(hoAutoResize) && bevelled);

    // Clip regions only ever shrink through IntersectClipRect, so each path out of this iteration
    // must restore the DC. Otherwise the next button would be clipped to this one and vanish.
    int saved = SaveDC(hdc);
    IntersectClipRect(hdc, std::max<LONG>(button.left, 0), 0,
                      std::min<LONG>(button.right, w), h);
    // The handler draws the entire button; no edge, caption, glyph or drop mark is added
    // afterwards.
    if (col->style_ == vsOwnerDraw && owner_draw) {
      tree->DoHeaderDraw(c, col, button, info.IsHoverIndex, info.IsDownIndex,
                         info.DropMark);
      RestoreDC(hdc, saved);
      continue;
    }
    // Drops the answer given for the band or the previous column, which would otherwise suppress
    // parts of this one when no query is made.
    claimed = 0;
    if (advanced) tree->DoHeaderDrawQueryElements(info, claimed);
    if (claimed & hpeBackground) {
      tree->DoAdvancedHeaderDraw(info, hpeBackground);
    } else if (style == hsXPStyle) {
      DrawXPButton(hdc, button, info.ShowRightBorder, info.IsHoverIndex,
                   info.IsDownIndex);
    } else {
      UINT edge = EDGE_RAISED;
      UINT flags = 0;
      bool clickable = (col->options_ & coAllowClick) != 0;
      switch (style) {
        case hsThickButtons:
          flags = info.IsDownIndex ? 0x780F : 0x380B;
          break;
        case hsFlatButtons:
          edge = info.IsDownIndex ? BDR_SUNKENOUTER : BDR_RAISEDINNER;
          flags = info.IsDownIndex ? 0x280F : 0x280B;
          break;
        default:  // hsPlates
          if (info.IsDownIndex) {
            edge = BDR_SUNKENOUTER;
            flags = 0x280F;
          } else if (index == hover_index_ && clickable && info.IsEnabled) {
            // This look depends on hover_index_ itself rather than IsHoverIndex, so it appears
            // even without hoHotTrack, but only on a clickable, enabled column.
            edge = BDR_RAISEDINNER;
            flags = 0x280B;
          } else {
            edge = BDR_RAISEDINNER;
            flags = 0x380F;
          }
          break;
      }
      if (!info.IsDownIndex && info.ShowRightBorder) flags |= BF_RIGHT;
      // The face must be filled before DrawEdge, or it would cover the edge.
      Fill(hdc, button, ColorToRGB(header_->Background()));
      // DrawEdge can shrink the rectangle passed to it, so it works on a copy.
      RECT inner = button;
      DrawEdge(hdc, &inner, edge, flags);
    }

    // Content.
    RECT content = button;
    InflateRect(&content, -2, -2);
    // Text is always left-aligned inside its rectangle, because ComputeHeaderLayout has already
    // placed that rectangle according to the column's alignment. DT_NOPREFIX keeps an ampersand in
    // a caption visible.
    info.DrawFormat = DT_LEFT | DT_NOPREFIX;
    if (col->UseRightToLeftReading()) info.DrawFormat |= DT_RTLREADING;
    col->ComputeHeaderLayout(hdc, content, info.ShowHeaderGlyph,
                             info.ShowSortGlyph, info.GlyphPos,
                             info.SortGlyphPos, info.TextRectangle);
    // A pressed button moves its content one pixel right and down. The drop mark is positioned
    // from content and stays put.
    if (info.IsDownIndex) {
      OffsetRect(&info.TextRectangle, 1, 1);
      info.GlyphPos.x += 1;
      info.GlyphPos.y += 1;
      info.SortGlyphPos.x += 1;
      info.SortGlyphPos.y += 1;
    }
    // Narrows the button's clip further, so shifted or oversized content cannot paint over the
    // edges.
    IntersectClipRect(hdc, content.left, content.top, content.right,
                      content.bottom);
    if (info.ShowHeaderGlyph && !(claimed & hpeHeaderGlyph)) {
      TCustomImageList* images = header_->Images();
      // In left-to-right reading the image is left out if it would run into the sort glyph. An
      // image 16 wide at x 4 ends at 20, so it is skipped when the sort glyph starts at 18.
      if (!info.ShowSortGlyph || col->UseRightToLeftReading() ||
          info.GlyphPos.x + images->Width() <= info.SortGlyphPos.x)
        images->Draw(c, info.GlyphPos.x, info.GlyphPos.y, col->image_index_,
                     info.IsEnabled);
    }
    if (!col->text_.empty() && !(claimed & hpeText)) {
      RECT tr = info.TextRectangle;
      // DT_VCENTER works only together with DT_SINGLELINE. The ellipsis shows where the layout has
      // cut the text rectangle short.
      UINT format =
          info.DrawFormat | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
      if (info.IsEnabled) {
        bool hot = info.IsHoverIndex;
        SetTextColor(hdc, ColorToRGB(hot ? tree->Colors()->HeaderHotColor()
                                         : header_->Font()->Color()));
        DrawTextW(hdc, col->text_.data(), int(col->text_.size()), &tr, format);
      } else {
        // A disabled caption looks engraved: a highlight copy one pixel off, then the
        // shadow-coloured text over it. The order matters, as the second must stay on top.
        RECT shifted = tr;
        OffsetRect(&shifted, 1, 1);
        SetTextColor(hdc, ColorToRGB(clBtnHighlight));
        DrawTextW(hdc, col->text_.data(), int(col->text_.size()), &shifted,
                  format);
        SetTextColor(hdc, ColorToRGB(clBtnShadow));
        DrawTextW(hdc, col->text_.data(), int(col->text_.size()), &tr, format);
      }
    }
    if (info.ShowSortGlyph && !(claimed & hpeSortGlyph))
      DrawSortGlyph(c, info.SortGlyphPos, header_->SortDirection());
    if (info.DropMark != dmmNone && !(claimed & hpeDropMark)) {
      // Our own drop mark: a bar on the side where the column would land,
      // with an arrow head pointing at it, vertically centred.
      COLORREF mark = ColorToRGB(tree->Colors()->Get(kDropMarkColor));
      int mh = std::min<int>(kSortGlyphSize, content.bottom - content.top);
      int top = (content.top + content.bottom - mh) / 2;
      int x = info.DropMark == dmmLeft ? content.left : content.right - 2;
      Fill(hdc, RECT{x, top, x + 2, top + mh}, mark);
      int dir = info.DropMark == dmmLeft ? 1 : -1;
      for (int i = 0; i < mh / 2; ++i) {
        // Each column of the arrow head is two pixels shorter than the one before, moving away
        // from the bar. For mh 8 the heights are 8, 6, 4 and 2, at x + 2 to x + 5 for a left mark
        // and x - 1 to x - 4 for a right one.
        int tip = x + (dir > 0 ? 2 : -1) + dir * i;
        VLine(hdc, tip, top + i, top + mh - i, mark);
      }
    }
    // The background was handed over earlier, so it is masked out. The remaining claimed parts are
    // drawn in one call after the standard ones and so lie on top of them.
    THeaderPaintElements late =
        claimed & (hpeDropMark | hpeHeaderGlyph | hpeSortGlyph | hpeText);
    if (late) tree->DoAdvancedHeaderDraw(info, late);
    RestoreDC(hdc, saved);
  }
  BitBlt(dc, r.left, r.top, w, h, hdc, 0, 0, SRCCOPY);
}

// Places image, caption and sort glyph relative to client's corner, in three stages: vertical
// positions, horizontal positions by alignment, then clamping to the margins. The dc must have the
// header font selected, since the caption is measured with it. Both glyph points may be set for
// glyphs that are not shown, so callers must check their own flags.
void TVirtualTreeColumn::ComputeHeaderLayout(
    HDC dc, const RECT& client, bool use_header_glyph, bool use_sort_glyph,
    POINT& glyph_pos, POINT& sort_glyph_pos, RECT& text_bounds) {
  int W = client.right - client.left, H = client.bottom - client.top;
  TVirtualTreeColumns* owner = Owner();
  TCustomImageList* images =
      use_header_glyph && owner ? owner->header_->Images() : nullptr;
  int wg = images ? images->Width() : 0, hg = images ? images->Height() : 0;
  int ws = use_sort_glyph ? kSortGlyphSize : 0;
  int hs = use_sort_glyph ? kSortGlyphSize : 0;
  int wt = 0, ht = 0, text_spacing = 0;
  if (!text_.empty()) {
    SIZE ts{0, 0};
    GetTextExtentPoint32W(dc, text_.data(), int(text_.size()), &ts);
    wt = ts.cx + 2;
    ht = ts.cy;
    // The gap counts only when there is a caption; an image alone is then centred without it.
    text_spacing = spacing_;
  }
  glyph_pos = sort_glyph_pos = POINT{0, 0};
  text_bounds = RECT{0, 0, 0, 0};
  bool rtl = UseRightToLeftReading();
  // Without an image the layout is treated as side by side, which centres the caption vertically.
  bool side = !images || layout_ == blGlyphLeft || layout_ == blGlyphRight;
  // Right-to-left reading mirrors left and right alignment; the cases below work with physical
  // sides.
  TAlignment alignment = alignment_;
  if (rtl && alignment == taLeftJustify)
    alignment = taRightJustify;
  else if (rtl && alignment == taRightJustify)
    alignment = taLeftJustify;
  int gx = 0, gy = 0, tx = 0, ty = 0, sx = 0;
  int sy = (H - hs) / 2;
  if (text_.empty() && !images && !use_sort_glyph) {
    OffsetRect(&text_bounds, client.left, client.top);
    return;
  }
  // A lone sort glyph is centred in the button rather than placed by alignment.
  bool sort_only = text_.empty() && !images;
  if (sort_only) {
    sx = (W - ws) / 2;
  } else {
    if (side) {
      gy = (H - hg) / 2;
      ty = (H - ht) / 2;
    } else if (layout_ == blGlyphTop) {
      // Image, gap and caption are centred as one stack. With H 40, image 16, text 12 and gap 4,
      // the image starts at 4 and the text at 24.
      gy = (H - hg - ht - text_spacing) / 2;
      ty = gy + hg + text_spacing;
    } else {
      ty = (H - hg - ht - text_spacing) / 2;
      gy = ty + ht + text_spacing;
    }
    switch (alignment) {
      case taLeftJustify: {
        // x moves rightwards past each part placed. With margin and spacing 4, an image of 16 on
        // the left and a text width of 50, the image is at 4, the text at 24 and the sort glyph at
        // 78.
        int x = margin_;
        if (rtl && use_sort_glyph) {
          sx = x;
          x += ws + spacing_;
        }
        if (side) {
          if (images && layout_ == blGlyphLeft) {
            gx = x;
            x += wg + spacing_;
          }
          tx = x;
          x += wt + text_spacing;
          if (images && layout_ == blGlyphRight) {
            gx = x;
            x += wg + spacing_;
          }
        } else {
          tx = x;
          gx = std::max((W - wg) / 2, x);
          x = std::max(tx + wt + text_spacing, gx + wg + spacing_);
        }
        if (!rtl) sx = x;
        break;
      }
      case taCenter: {
        if (side) {
          // The sort glyph is not counted in the centring, so sorting a column leaves its caption
          // in place if there is room. With W 100, image 16, gap 4 and text 40, the image is at
          // 20, the text at 40 and the sort glyph at 84 for a spacing of 4.
          int x = (W - wg - text_spacing - wt) / 2;
          if (images && layout_ == blGlyphLeft) {
            gx = x;
            x += wg + text_spacing;
            tx = x;
          } else {
            tx = x;
            gx = tx + wt + text_spacing;
          }
        } else {
          gx = (W - wg) / 2;
          tx = (W - wt) / 2;
          if (use_sort_glyph) {
            gx -= ws / 2;
            tx -= ws / 2;
          }
        }
        int left = images ? std::min(gx, tx) : tx;
        int right = images ? std::max(gx + wg, tx + wt) : tx + wt;
        sx = rtl ? left - spacing_ - ws : right + spacing_;
        break;
      }
      case taRightJustify: {
        // Here x moves leftwards from the right margin, so the outermost part is placed first.
        int x = W - margin_;
        if (!rtl && use_sort_glyph) {
          sx = x - ws;
          x = sx - spacing_;
        }
        if (side) {
          if (images && layout_ == blGlyphRight) {
            gx = x - wg;
            x = gx - spacing_;
          }
          tx = x - wt;
          x = tx - text_spacing;
          if (images && layout_ == blGlyphLeft) {
            gx = x - wg;
            x = gx - spacing_;
          }
        } else {
          tx = x - wt;
          gx = (W - wg) / 2;
          // The image stays centred unless it would come too near the right limit. With W 60,
          // image 32, x 40 and spacing 4, it would end at 46, beyond 36, so it moves from 14 to 4.
          if (gx + wg > x - spacing_) gx = x - wg - spacing_;
          x = std::min(tx - text_spacing, gx - spacing_);
        }
        if (rtl) sx = x - ws;
        break;
      }
    }
  }
  // Clamping.
  int min_left = margin_, max_right = W - margin_;
  // The sort glyph is clamped first and takes its space from the others. With W 60, margin 4,
  // glyph 8 and spacing 4, a position of 70 becomes 48, and image and text must end by 44.
  if (use_sort_glyph) {
    if (!rtl) {
      if (sx + ws > max_right) sx = max_right - ws;
      max_right = sx - spacing_;
    }
    sx = std::max(sx, margin_);
    if (rtl) min_left = sx + ws + spacing_;
  }
  if (images) {
    if (gx + wg > max_right) gx = max_right - wg;
    if (layout_ == blGlyphRight) max_right = gx - spacing_;
    // The left limit is applied last, so in a narrow button the image keeps its left edge and is
    // cut off on the right.
    gx = std::max(gx, min_left);
    if (layout_ == blGlyphLeft) min_left = gx + wg + spacing_;
  }
  tx = std::max(tx, min_left);
  // The caption gets what is left; its right edge is cut at max_right, and PaintHeader's ellipsis
  // shows the cut.
  text_bounds = RECT{tx, ty, std::min(tx + wt, max_right), ty + ht};
  OffsetRect(&text_bounds, client.left, client.top);
  glyph_pos = POINT{client.left + gx, client.top + gy};
  sort_glyph_pos = POINT{client.left + sx, client.top + sy};
}

}  // namespace qs
