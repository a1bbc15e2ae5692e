// Node element painting: the check image table and the check image lists,
// node images with overlays and blending, the button bitmaps and the line
// pattern, tree lines and bands, the border inside the bevel, and the
// redirection of a canvas font's change notification.
#include <algorithm>

#include "platform/core/Module.h"
#include "vtree/VirtualTree.h"

namespace qs {

// ------------------------------------------------------------------ table

int CheckImageIndex(unsigned check_type, unsigned check_state, bool enabled,
                    bool hot) {
  // [column][state][disabled-not-hot, disabled-hot, enabled-not-hot,
  // enabled-hot]; columns: check box, radio button, push button.
  static constexpr int kTable[3][6][4] = {{{12, 12, 9, 10},
                                           {12, 12, 11, 11},
                                           {16, 16, 13, 14},
                                           {16, 16, 15, 15},
                                           {20, 20, 17, 18},
                                           {20, 20, 19, 19}},
                                          {{4, 4, 1, 2},
                                           {4, 4, 3, 3},
                                           {8, 8, 5, 6},
                                           {8, 8, 7, 7},
                                           {20, 20, 17, 18},
                                           {20, 20, 19, 19}},
                                          {{24, 24, 21, 22},
                                           {24, 24, 23, 23},
                                           {24, 24, 21, 22},
                                           {24, 24, 23, 23},
                                           {20, 20, 17, 18},
                                           {20, 20, 19, 19}}};
  // Rejecting types past ctButton and states past 5 keeps both table subscripts in range. The
  // drawing code takes the -1 as no image and paints nothing.
  if (check_type == ctNone || check_type > ctButton || check_state > 5)
    return -1;
  // This relies on the order of the constants: whatever sorts at or below ctCheckBox shares column
  // 0, and what is left after the radio button is the push button.
  int column = check_type <= ctCheckBox      ? 0
               : check_type == ctRadioButton ? 1
                                             : 2;
  // A hot, enabled radio button in state 2 reads kTable[1][2][3], which is 6. The two disabled
  // entries of a row are equal, so hovering over a disabled box changes nothing.
  return kTable[column][check_state][(enabled ? 2 : 0) + (hot ? 1 : 0)];
}

// ------------------------------------------------------------------ lists

TCustomImageList* TBaseVirtualTree::BuildCheckImageList(
    TCheckImageKind kind) const {
  // Subscripted by the kind itself, so the names must stay in the order of the TCheckImageKind
  // values up to ckXP.
  static constexpr const char* kResources[] = {
      "VT_CHECK_LIGHT", "VT_CHECK_DARK", "VT_TICK_LIGHT",
      "VT_TICK_DARK",   "VT_FLAT",       "VT_XP"};
  // Each kind is built on first use and then kept. A failed load returns before the slot is
  // filled, so the next call tries again.
  auto& slot = check_lists_[kind];
  if (slot) return slot.get();
  auto list = std::make_unique<TCustomImageList>(nullptr);
  if (kind <= ckXP) {
    // A strip of square images; each image's top-left pixel is its
    // transparent colour. The artwork's white, silver and grey are the
    // window, face and shadow colours of the fixed personality already.
    if (!list->GetInstRes(ProgramInstance(), kResources[kind], 16, clDefault))
      return nullptr;
  } else if (kind == ckSystem || kind == ckSystemFlat) {
    // Twenty classic glyphs drawn by the platform, the push buttons taken
    // from the dark (flat: the flat) images.
    bool flat = kind == ckSystemFlat;
    // The three extra pixels are the margins of the rectangle drawn below: it runs from x + 1 to x
    // + w - 2 and from 2 to h - 1, which leaves the glyph exactly the system's menu check size.
    int w = GetSystemMetrics(SM_CXMENUCHECK) + 3;
    int h = GetSystemMetrics(SM_CYMENUCHECK) + 3;
    TBitmap strip;
    // Twenty-five cells, so that a cell's position equals the number in the table of
    // CheckImageIndex: 0 stays empty, 1 to 20 are the glyphs and 21 to 24 the push buttons.
    strip.SetSize(25 * w, h);
    TCanvas* c = strip.Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clWhite);
    c->FillRect(RECT{0, 0, 25 * w, h});
    for (int i = 0; i < 20; ++i) {
      // Eight radio buttons, eight check boxes and four three-state boxes, matching the table's 1
      // to 8, 9 to 16 and 17 to 20.
      UINT type = i < 8    ? DFCS_BUTTONRADIO
                  : i < 16 ? DFCS_BUTTONCHECK
                           : DFCS_BUTTON3STATE;
      // The four looks repeat in the order the table expects: normal, hot, pressed, disabled.
      static constexpr UINT kStates[] = {0, DFCS_HOT, DFCS_PUSHED,
                                         DFCS_INACTIVE};
      UINT state = type | kStates[i % 4];
      // The second half of the radio buttons and of the check boxes is checked, and so are all
      // three-state glyphs. For example, i = 13 is a hot, checked check box and lands in cell 14,
      // the table's entry for an enabled, hot check box in state 2.
      if ((i >= 4 && i < 8) || i >= 12) state |= DFCS_CHECKED;
      if (flat) state |= DFCS_FLAT;
      // The shift by one keeps cell 0 blank.
      int x = (i + 1) * w;
      RECT r{x + 1, 2, x + w - 2, h - 1};
      DrawFrameControl(c->Handle(), &r, DFC_BUTTON, state);
    }
    // Builds and caches the other kind's list as a side effect. If that list can't be loaded,
    // cells 21 to 24 stay plain white and the rest of the list is still usable.
    if (TCustomImageList* buttons =
            BuildCheckImageList(flat ? ckFlat : ckDarkCheck))
      for (int i = 21; i <= 24; ++i) buttons->Draw(c, i * w, 0, i);
    // The size has to be set before the strip is added, because the list cuts the strip into
    // images by its own width.
    list->SetWidth(w);
    list->SetHeight(h);
    list->AddMasked(&strip, TColor(0x0000FF));
  } else {
    return nullptr;
  }
  // Stored only once complete. The cache owns the list, and callers get a plain pointer they must
  // not delete.
  slot = std::move(list);
  return slot.get();
}

TCustomImageList* TBaseVirtualTree::GetCheckImageListFor(TCheckImageKind kind) {
  return BuildCheckImageList(kind);
}

// Picks the list to paint with and remembers it in check_images_. The custom list serves ckCustom
// and also steps in when a built-in list can't be made; the result is null when there is no custom
// list either.
TCustomImageList* TBaseVirtualTree::CheckImages() const {
  TCustomImageList* list = nullptr;
  if (check_image_kind_ != ckCustom)
    list = const_cast<TBaseVirtualTree*>(this)->GetCheckImageListFor(
        check_image_kind_);
  if (!list) list = custom_check_images_;
  check_images_ = list;
  return list;
}

// Nothing is rebuilt here, since CheckImages looks the kind up on its next call. The repaint is
// left out during an update, while loading and before the window exists.
void TBaseVirtualTree::SetCheckImageKind(TCheckImageKind value) {
  if (value == check_image_kind_) return;
  check_image_kind_ = value;
  if (update_count_ == 0 && !ComponentState().Contains(csLoading) &&
      HandleAllocated())
    Invalidate();
}

// The tree only refers to the list. It therefore moves its free notification from the old list to
// the new one, so that it hears when the list in use is destroyed.
void TBaseVirtualTree::SetCustomCheckImages(TCustomImageList* value) {
  if (value == custom_check_images_) return;
  if (custom_check_images_) custom_check_images_->RemoveFreeNotification(this);
  custom_check_images_ = value;
  if (value) value->FreeNotification(this);
  if (HandleAllocated()) Invalidate();
}

// A node counts as disabled when either it or the whole tree is, and as hot only while it is
// hot_node_. A null node gives -1, the same as a node without a check box.
int TBaseVirtualTree::GetCheckImage(PVirtualNode node) {
  if (!node) return -1;
  bool enabled = !node->Has(vsDisabled) && Enabled();
  return CheckImageIndex(node->CheckType, node->CheckState, enabled,
                         node == hot_node_);
}

// ------------------------------------------------------------------ bitmaps

void TBaseVirtualTree::SetButtonStyle(TVTButtonStyle value) {
  if (value == button_style_) return;
  button_style_ = value;
  // Needed here because ButtonBitmap compares colours only and would not notice a new style. The
  // same holds for the fill mode below.
  PrepareBitmaps(true, false);
  if (HandleAllocated()) Invalidate();
}

void TBaseVirtualTree::SetButtonFillMode(TVTButtonFillMode value) {
  if (value == button_fill_mode_) return;
  button_fill_mode_ = value;
  PrepareBitmaps(true, false);
  if (HandleAllocated()) Invalidate();
}

void TBaseVirtualTree::SetLineStyle(TVTLineStyle value) {
  if (value == line_style_) return;
  line_style_ = value;
  // Replaces only the line brush; the buttons don't depend on the line style.
  PrepareBitmaps(false, true);
  if (HandleAllocated()) Invalidate();
}

// The returned bitmap belongs to the tree and lasts until the next rebuild, so use it at once
// rather than keep it.
TBitmap* TBaseVirtualTree::ButtonBitmap(bool expanded) {
  // The buttons take the tree's, the font's and the line colour: made
  // again when one of them changed since.
  std::array<TColor, 3> colors{Color(), Font()->Color(),
                               colors_.TreeLineColor()};
  // Testing the collapsed bitmap is enough for both: PrepareBitmaps makes the expanded one first
  // and the collapsed one last.
  if (!collapsed_button_ || colors != button_colors_)
    PrepareBitmaps(true, false);
  return expanded ? expanded_button_.get() : collapsed_button_.get();
}

// Rebuilds the two button bitmaps, the line brush or both, replacing what was there. The button
// part and the line part are independent of each other.
void TBaseVirtualTree::PrepareBitmaps(bool need_buttons, bool need_lines) {
  if (need_buttons) {
    // Records the colours used, so that the comparison in ButtonBitmap holds until one of them
    // changes. Without this every call would rebuild the buttons.
    button_colors_ = {Color(), Font()->Color(), colors_.TreeLineColor()};
    for (bool expanded : {true, false}) {
      auto bitmap = std::make_unique<TBitmap>();
      // Only the shaded rectangle comes from resources; all other combinations are drawn by hand.
      if (button_fill_mode_ == fmShaded && button_style_ == bsRectangle) {
        bitmap->LoadFromResourceName(
            ProgramInstance(),
            expanded ? "VT_XPBUTTONMINUS" : "VT_XPBUTTONPLUS");
      } else {
        // An odd size gives the button a true middle pixel at 4, on which the strokes of the plus
        // and minus cross.
        bitmap->SetSize(9, 9);
        TCanvas* c = bitmap->Canvas();
        c->Brush()->SetStyle(bsSolid);
        // Fuchsia is made the transparent colour at the end, so whatever the triangle doesn't
        // cover lets the background through.
        c->Brush()->SetColor(clFuchsia);
        c->FillRect(RECT{0, 0, 9, 9});
        if (button_style_ == bsTriangle) {
          c->Brush()->SetColor(clBlack);
          c->Pen()->SetColor(clBlack);
          if (expanded) {
            // Points down for an expanded node; the collapsed one below points right.
            const POINT tri[] = {{0, 2}, {8, 2}, {4, 6}};
            c->Polygon(tri);
          } else {
            const POINT tri[] = {{2, 0}, {6, 4}, {2, 8}};
            c->Polygon(tri);
          }
        } else {
          // Any other fill mode leaves the inside fuchsia, and so see-through within the frame.
          TColor fill = button_fill_mode_ == fmTreeColor     ? Color()
                        : button_fill_mode_ == fmWindowColor ? clWindow
                                                             : clFuchsia;
          // The frame in the line colour around the fill.
          c->Brush()->SetColor(fill);
          c->FillRect(RECT{0, 0, 9, 9});
          c->Brush()->SetColor(colors_.TreeLineColor());
          c->FrameRect(RECT{0, 0, 9, 9});
          c->Pen()->SetColor(Font()->Color());
          // LineTo leaves out its end point, so the stroke covers pixels 2 to 6 and keeps two
          // pixels free on either side.
          c->MoveTo(2, 4);
          c->LineTo(7, 4);
          // The upright stroke turns the minus into a plus.
          if (!expanded) {
            c->MoveTo(4, 2);
            c->LineTo(4, 7);
          }
        }
      }
      bitmap->SetTransparentColor(clFuchsia);
      bitmap->SetTransparent(true);
      (expanded ? expanded_button_ : collapsed_button_) = std::move(bitmap);
    }
  }
  if (need_lines) {
    // One 16-bit word for each of the eight rows, as CreateBitmap wants rows padded to words.
    // Alternating 0x55 and 0xAA gives a checkerboard, so lines look dotted both across and down.
    static constexpr uint16_t kDotted[8] = {0x55, 0xAA, 0x55, 0xAA,
                                            0x55, 0xAA, 0x55, 0xAA};
    // In a monochrome pattern brush the zero bits paint in the text colour and the one bits in the
    // background colour. All zeros therefore give an unbroken line.
    static constexpr uint16_t kSolid[8] = {};
    const uint16_t* bits = line_style_ == lsSolid ? kSolid : kDotted;
    // The handler starts from the dotted pattern and keeps it if it does nothing. A pattern of its
    // own must hold eight words and stay readable until CreateBitmap has copied it.
    if (line_style_ == lsCustomStyle) {
      DoGetLineStyle(bits);
      if (!bits) bits = kDotted;
    }
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, bits);
    line_brush_.reset(CreatePatternBrush(pattern));
    // The brush keeps its own copy of the pattern, so the bitmap can go straight away.
    DeleteObject(pattern);
  }
}

void TBaseVirtualTree::TGdiObjectDeleter::operator()(HBRUSH brush) const {
  DeleteObject(brush);
}

// ------------------------------------------------------------------ paint

void TBaseVirtualTree::GetNodeDecorationTop(int normal_image_height,
                                            int state_image_height,
                                            PVirtualNode node, int& centre,
                                            int& button_top) {
  // Finds the line at which the tree lines meet the node and centres the button on it. The node's
  // Align is a pixel distance from the bottom or top edge in the first two modes and a percentage
  // in the third.
  const int h = node->NodeHeight;
  const int align = node->Align;
  const int button_height = ButtonBitmap(false)->Height();
  switch (presentation_.node_alignment) {
    case naFromBottom:
      centre = h - align;
      break;
    case naFromTop:
      centre = align;
      break;
    default: {
      int image_height =
          normal_image_height > 0 ? normal_image_height : state_image_height;
      // Without images the button's height stands in, so that the button stays within the row at 0
      // and at 100 percent too.
      if (image_height <= 0 && HasOption(toShowButtons))
        image_height = button_height;
      // The percentage shares out the free space around the image, not the whole height. With h =
      // 18, an image of 16 and align = 50, the centre is 1 + 8 = 9, and a 9-pixel button starts at
      // 9 - 4 = 5.
      centre = image_height > 0
                   ? MulDiv(h - image_height, align, 100) + image_height / 2
                   : MulDiv(h, align, 100);
      break;
    }
  }
  button_top = centre - button_height / 2;
}

void TBaseVirtualTree::DoGetLineStyle(const uint16_t*& bits) {
  if (OnGetLineStyle) OnGetLineStyle(this, bits);
}

// Changes how each node's stored Align is read, pixels or percent; the stored numbers are not
// converted.
void TBaseVirtualTree::SetNodeAlignment(TVTNodeAlignment value) {
  if (value == presentation_.node_alignment) return;
  presentation_.node_alignment = value;
  if (HandleAllocated() && !ComponentState().Contains(csLoading)) Invalidate();
}

void TBaseVirtualTree::DrawCheckImage(TVTPaintInfo& info) {
  TVTImageInfo& entry = info.ImageInfo[iiCheck];
  if (!entry.Images || entry.Index < 0) return;
  COLORREF fg;
  if (Selected(info.Node) && !entry.Ghosted)
    fg = ColorToRGB(Focused() || HasOption(toPopupMode)
                        ? colors_.FocusedSelectionColor()
                        : colors_.UnfocusedSelectionColor());
  else
    fg = GetRGBColor(entry.Images->BlendColor());
  // Zero for width and height draws the image at its full size.
  ImageList_DrawEx(entry.Images->Handle(), entry.Index, info.Canvas->Handle(),
                   entry.XPos, entry.YPos, 0, 0,
                   GetRGBColor(entry.Images->BkColor()), fg, ILD_TRANSPARENT);
}

void TBaseVirtualTree::DrawNodeImage(TVTPaintInfo& info,
                                     TVTImageInfoIndex which, bool do_overlay) {
  TVTImageInfo& entry = info.ImageInfo[which];
  if (!entry.Images || entry.Index < 0) return;
  PVirtualNode node = info.Node;
  // The flag on the node is not enough; the tree must also be in its pending cut state.
  bool cut_node = node->Has(vsCutOrCopy) && InState(tsCutPending);
  bool with_focus = Focused() || HasOption(toGhostedIfUnfocused);
  TVTImageInfo& overlay = info.ImageInfo[iiOverlay];
  // The overlay entry is cleared first, so that nothing from an earlier image shows up when no
  // overlay is asked for.
  overlay = TVTImageInfo{};
  if (do_overlay) GetImageIndex(info, ikOverlay, iiOverlay, images_);
  bool draw_enabled = !node->Has(vsDisabled) && Enabled();
  bool selected = Selected(node);
  // CLR_DEFAULT blends with the system's highlight colour. The tree's own colour makes ghosted and
  // cut images fade into the background instead.
  COLORREF blend =
      selected && !entry.Ghosted ? CLR_DEFAULT : ColorToRGB(Color());
  UINT style = ILD_TRANSPARENT;
  // Overlay masks count from one, so indexes 0 to 14 become masks 1 to 15, the highest the
  // platform has.
  if (overlay.Index >= 0 && overlay.Index <= 14)
    style |= INDEXTOOVERLAYMASK(static_cast<UINT>(overlay.Index) + 1);
  // Ghosted and cut images are blended whatever the selection style. A merely selected one is not
  // when full row selection or the grid extensions are on.
  if (HasOption(toUseBlendedImages) && with_focus &&
      (entry.Ghosted ||
       (selected && !HasOption(toFullRowSelect) &&
        !HasOption(toGridExtensions)) ||
       cut_node))
    style |= ILD_BLEND50;
  auto type_style = [](TCustomImageList* list) {
    return list->ImageType() == itMask ? ILD_MASK : ILD_NORMAL;
  };
  UINT enabled_style = draw_enabled ? 0 : ILD_DISABLED_QS;
  HDC dc = info.Canvas->Handle();
  ImageList_DrawEx(entry.Images->Handle(), entry.Index, dc, entry.XPos,
                   entry.YPos, 0, 0, GetRGBColor(entry.Images->BkColor()),
                   blend, type_style(entry.Images) | style | enabled_style);
  // Overlays beyond the platform's fifteen come from the list itself.
  if (overlay.Index >= 15 && overlay.Images)
    ImageList_DrawEx(overlay.Images->Handle(), overlay.Index, dc, entry.XPos,
                     entry.YPos, 0, 0, GetRGBColor(overlay.Images->BkColor()),
                     blend, type_style(overlay.Images) | style | enabled_style);
}

void TBaseVirtualTree::DrawNodeButton(TCanvas* canvas, PVirtualNode node,
                                      const RECT& r, int button_x, int button_y,
                                      TBiDiMode bidi_mode) {
  TBitmap* bitmap = ButtonBitmap(node->Has(vsExpanded));
  // From right to left the offset counts from the right edge: with r.right = 200, button_x = 5 and
  // a width of 9, the button starts at 186.
  int x = bidi_mode == bdLeftToRight ? r.left + button_x
                                     : r.right - button_x - bitmap->Width();
  canvas->Draw(x, r.top + button_y, bitmap);
}

void TBaseVirtualTree::DrawTreeLines(TVTPaintInfo& info, int v_alignment,
                                     int indent_size,
                                     std::span<const uint8_t> line_image) {
  // The limit keeps line_image[i] in range when the caller asks for more levels than were
  // determined.
  indent_size = std::min<int>(indent_size, static_cast<int>(line_image.size()));
  if (indent_size <= 0) return;
  bool ltr = info.BidiMode == bdLeftToRight;
  int step = static_cast<int>(indent_);
  // Entry 0 is the outermost level. From right to left the first cell lies one indent inside the
  // right edge and the negative step walks leftwards: with an edge of 200 and an indent of 18, the
  // cells start at 182, then 164.
  int x = ltr ? info.CellRect.left : info.CellRect.right - step;
  if (!ltr) step = -step;
  PVirtualNode node = info.Node;
  HDC dc = info.Canvas->Handle();
  if (line_mode_ == lmNormal) {
    // The line brush paints its zero bits in the text colour, so this sets the colour of the
    // lines.
    SetTextColor(dc, ColorToRGB(colors_.TreeLineColor()));
    for (int i = 0; i < indent_size; ++i, x += step)
      DrawLinePiece(info, x, info.CellRect.top, node->NodeHeight, v_alignment,
                    line_image[i], !ltr);
    return;
  }
  if (!(info.PaintOptions & poGridLines)) return;
  // Bands: a band's edge runs down every level; it closes with a bottom
  // line where the level's branch ends in this row.
  std::vector<uint8_t> bands(static_cast<size_t>(indent_size), kLineBand);
  // An expanded node with children to show has its branch going on below, so all its bands stay
  // open.
  if (!(node->Has(vsExpanded) && !node->Has(vsAllChildrenHidden))) {
    // Runs from the deepest level outwards because a level may copy the result of the next deeper
    // one, which must be settled by then.
    for (int i = indent_size - 1; i >= 0; --i) {
      uint8_t code = line_image[i];
      if (code == kLineTopDownRight || code == kLineTopDownRightBranch ||
          code == kLineRight || code == kLineTopRight) {
        bands[i] = kLineBandBottom;
      } else if (i + 1 < indent_size) {
        // When the deeper level ends here or is empty, this level takes over its band. For
        // example, the codes kLineNone, kLineTopRight give two closed bands.
        uint8_t deeper = line_image[i + 1];
        bands[i] = deeper != kLineNone && deeper != kLineTopRight
                       ? kLineBand
                       : bands[i + 1];
      }
    }
  }
  SetTextColor(dc, ColorToRGB(colors_.GridLineColor()));
  // One pixel less than the node height puts the closing line, drawn at y + h, on the row's own
  // last pixel line.
  for (int i = 0; i < indent_size; ++i, x += step)
    DrawLinePiece(info, x, info.CellRect.top, node->NodeHeight - 1, v_alignment,
                  bands[i], !ltr);
}

void TBaseVirtualTree::DrawLinePiece(TVTPaintInfo& info, int x, int y, int h,
                                     int v_align, uint8_t code, bool reverse) {
  int indent = static_cast<int>(indent_);
  int half = indent / 2;
  // The branch runs from the middle of the cell towards the node, which lies to the left when
  // reversed.
  int branch_end = reverse ? x : x + indent;
  switch (code) {
    // The first of several top nodes: its upright starts at the branch, with nothing above it. For
    // kLineTopRight it is the other way round, and the upright stops at the branch.
    case kLineTopDownRight:
      DrawDottedVLine(info, y + v_align, y + h, x + half);
      DrawDottedHLine(info, x + half, branch_end, y + v_align);
      break;
    case kLineTopDown:
      DrawDottedVLine(info, y, y + h, x + half);
      break;
    case kLineTopDownRightBranch:
      DrawDottedVLine(info, y, y + h, x + half);
      DrawDottedHLine(info, x + half, branch_end, y + v_align);
      break;
    case kLineRight:
      DrawDottedHLine(info, x + half, branch_end, y + v_align);
      break;
    case kLineTopRight:
      DrawDottedVLine(info, y, y + v_align, x + half);
      DrawDottedHLine(info, x + half, branch_end, y + v_align);
      break;
    case kLineBand:
    case kLineBandBottom:
      // The band's edge sits on the outer side of the cell, which is the right side when reversed.
      DrawDottedVLine(info, y, y + h, reverse ? x + indent : x);
      if (code == kLineBandBottom) DrawDottedHLine(info, x, x + indent, y + h);
      break;
    default:
      break;
  }
}

void TBaseVirtualTree::DrawDottedHLine(TVTPaintInfo& info, int left, int right,
                                       int top) {
  if (!line_brush_) PrepareBitmaps(false, true);
  HDC dc = info.Canvas->Handle();
  // Sets only the colour of the gaps between dots. The line colour is the text colour, which the
  // caller must have chosen.
  SetBkColor(dc, ColorToRGB(Color()));
  // Reversed branches pass their ends in falling order, hence the min and max. The added pixel
  // includes the end point, since FillRect leaves out the right and bottom edges.
  RECT r{std::min(left, right), top, std::max(left, right) + 1, top + 1};
  FillRect(dc, &r, line_brush_.get());
}

void TBaseVirtualTree::DrawDottedVLine(TVTPaintInfo& info, int top, int bottom,
                                       int left) {
  if (!line_brush_) PrepareBitmaps(false, true);
  HDC dc = info.Canvas->Handle();
  SetBkColor(dc, ColorToRGB(Color()));
  RECT r{left, std::min(top, bottom), left + 1, std::max(top, bottom) + 1};
  FillRect(dc, &r, line_brush_.get());
}

// Fills one code per indent level, the outermost first, for DrawTreeLines. A top-level node
// without toShowRoot has no levels and gets an empty vector.
void TBaseVirtualTree::DetermineLineImages(PVirtualNode node,
                                           std::vector<uint8_t>& image) {
  int levels =
      static_cast<int>(GetNodeLevel(node)) + (HasOption(toShowRoot) ? 1 : 0);
  // The vector gets its full size even when tree lines are off, because DrawTreeLines takes its
  // number of levels from it.
  image.assign(static_cast<size_t>(std::max(levels, 0)), kLineNone);
  if (levels <= 0 || !HasOption(toShowTreeLines)) return;
  // Only visible siblings count; a line must not lead on to a node that isn't shown.
  auto has_visible_after = [](PVirtualNode n) {
    for (PVirtualNode s = n->NextSibling; s; s = s->NextSibling)
      if (s->Has(vsVisible)) return true;
    return false;
  };
  auto has_visible_before = [](PVirtualNode n) {
    for (PVirtualNode s = n->PrevSibling; s; s = s->PrevSibling)
      if (s->Has(vsVisible)) return true;
    return false;
  };
  // From the node's own column leftwards through its ancestors.
  PVirtualNode run = node;
  // Without toShowRoot there is one column fewer than there are nodes on the path, so the loop
  // ends before the top-level ancestor, which gets no line.
  for (int i = levels - 1; i >= 0 && run != root_; --i, run = run->Parent) {
    bool more = has_visible_after(run);
    if (run == node) {
      // Only the first visible top-level node has nothing above it to join. A first child still
      // gets an upright, which leads to its parent.
      if (run->Parent == root_ && !has_visible_before(run))
        image[i] = more ? kLineTopDownRight : kLineRight;
      else
        image[i] = more ? kLineTopDownRightBranch : kLineTopRight;
    } else {
      // An ancestor's line passes through this row only if a visible sibling follows it. With
      // toShowRoot, the last child of the first of two top nodes gets kLineTopDown, then
      // kLineTopRight.
      image[i] = more ? kLineTopDown : kLineNone;
    }
  }
}

void TBaseVirtualTree::DrawBorder(HDC dc) {
  if (BevelKind() == bkNone && BorderWidth() <= 0) return;
  // The area inside the platform's own frame: the client area with the
  // header band, widened by the bevel and the border width.
  RECT window;
  // The drawing is in window coordinates, so the client rectangle is shifted by the distance
  // between the window's corner and the client origin.
  GetWindowRect(Handle(), &window);
  POINT origin{0, 0};
  ::qs::ClientToScreen(Handle(), &origin);
  RECT rc = ClientRect();
  OffsetRect(&rc, origin.x - window.left, origin.y - window.top);
  // The header band lies above the client area, and the frame has to enclose it too.
  if (header_->HasOption(hoVisible))
    rc.top -= static_cast<LONG>(header_->Height());
  RECT in = NonClientInsets();
  rc.left -= in.left;
  rc.top -= in.top;
  rc.right += in.right;
  rc.bottom += in.bottom;
  // Keeps the area from before the bevel narrows it; the fill below uses it and leaves the exact
  // shape to the clipping.
  RECT rw = rc;
  if (BevelKind() != bkNone) {
    UINT edge = 0;
    if (BevelInner() == bvLowered) edge |= BDR_SUNKENINNER;
    if (BevelInner() == bvRaised) edge |= BDR_RAISEDINNER;
    if (BevelOuter() == bvLowered) edge |= BDR_SUNKENOUTER;
    if (BevelOuter() == bvRaised) edge |= BDR_RAISEDOUTER;
    UINT flags = 0;
    if (BevelKind() == bkSoft) flags |= BF_SOFT;
    if (BevelKind() == bkFlat) flags |= BF_FLAT;
    if (!Ctl3D()) flags |= BF_MONO;
    TBevelEdges edges = BevelEdges();
    if (edges.Contains(beLeft)) flags |= BF_LEFT;
    if (edges.Contains(beTop)) flags |= BF_TOP;
    if (edges.Contains(beRight)) flags |= BF_RIGHT;
    if (edges.Contains(beBottom)) flags |= BF_BOTTOM;
    DrawEdge(dc, &rc, edge, flags);
    // The inner and outer edge each take up one bevel width: with both present and a width of 2,
    // the border starts 4 pixels further in.
    int size = (BevelInner() != bvNone ? BevelWidth() : 0) +
               (BevelOuter() != bvNone ? BevelWidth() : 0);
    // Only sides that have a bevel move in, so the border reaches right to the edge on the others.
    if (edges.Contains(beLeft)) rc.left += size;
    if (edges.Contains(beTop)) rc.top += size;
    if (edges.Contains(beRight)) rc.right -= size;
    if (edges.Contains(beBottom)) rc.bottom -= size;
  }
  // Both clip calls change the device context, so its state is saved here and put back after the
  // fill.
  int saved = SaveDC(dc);
  IntersectClipRect(dc, rc.left, rc.top, rc.right, rc.bottom);
  int bw = BorderWidth();
  // Cuts out the middle and leaves a ring as wide as the border. The fill can't touch the header
  // or client area, and a border width of 0 leaves nothing to paint.
  ExcludeClipRect(dc, rc.left + bw, rc.top + bw, rc.right - bw, rc.bottom - bw);
  HBRUSH brush = CreateSolidBrush(ColorToRGB(colors_.Get(kBorderColor)));
  FillRect(dc, &rw, brush);
  DeleteObject(brush);
  RestoreDC(dc, saved);
}

// ------------------------------------------------------------------ font

void TBaseVirtualTree::RedirectFontChange(TCanvas* canvas) {
  // A second redirection would save the tree's own handler as the old one, which would then call
  // itself without end.
  if (font_redirected_) return;
  font_redirected_ = true;
  TFont* font = canvas->Font();
  saved_font_change_ = font->OnChange;
  // The handler notes the change and passes it on to the previous handler. It holds a pointer to
  // the tree, so RestoreFontChange must run before the tree goes if the canvas outlives it.
  font->OnChange = [this](TObject* sender) {
    font_changed_ = true;
    if (saved_font_change_) saved_font_change_(sender);
  };
}

// Must get the same canvas as RedirectFontChange, as only the handler is remembered and not the
// font it came from. Without a redirection it does nothing.
void TBaseVirtualTree::RestoreFontChange(TCanvas* canvas) {
  if (!font_redirected_) return;
  canvas->Font()->OnChange = std::move(saved_font_change_);
  // A moved-from function has no defined content, so it is emptied explicitly.
  saved_font_change_ = nullptr;
  font_redirected_ = false;
}

}  // namespace qs
