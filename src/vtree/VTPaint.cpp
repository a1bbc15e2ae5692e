// Painting: the window's paint entry (fixed columns unscrolled), PaintTree
// row by row through a one-row bitmap, the elements of a cell, and the
// window messages of painting and the non-client header.
//
// Cost: PaintTree starts at the row under the window's top (position cache)
// and walks only the rows it paints; nothing depends on the number of nodes.
#include <algorithm>

#include "vtree/VTStateScope.h"
#include "vtree/VirtualTree.h"

namespace qs {

// ------------------------------------------------------------------ hooks

void TBaseVirtualTree::DoPaintNode(TVTPaintInfo&) {}

// The 0 returned here reaches PaintTree as info.NodeWidth. PaintCellSelection then narrows a
// left-justified content rectangle to nothing, so without full-row selection or toGridExtensions
// no selection shows in such a cell.
int TBaseVirtualTree::DoGetNodeWidth(PVirtualNode, TColumnIndex, TCanvas*) {
  return 0;
}

bool TBaseVirtualTree::DoGetCellIsEmpty(PVirtualNode node,
                                        TColumnIndex column) {
  bool empty = false;
  if (OnGetCellIsEmpty) OnGetCellIsEmpty(this, node, column, empty);
  return empty;
}

// The Ex event wins: the plain event is asked only when no Ex handler is assigned. An index of -1
// means no image. `images` may be null, and the caller's list is replaced only when the handler
// names one, so callers put their default there first.
int TBaseVirtualTree::DoGetImageIndex(PVirtualNode node, TVTImageKind kind,
                                      TColumnIndex column, bool& ghosted,
                                      TCustomImageList** images) {
  int index = -1;
  ghosted = false;
  if (OnGetImageIndexEx) {
    TCustomImageList* list = nullptr;
    OnGetImageIndexEx(this, node, kind, column, ghosted, index, list);
    if (images && list) *images = list;
  } else if (OnGetImageIndex) {
    OnGetImageIndex(this, node, kind, column, ghosted, index);
  }
  return index;
}

// The default list is stored before the query so that it survives when no handler names another.
// The entry can therefore hold a list together with a negative index; PaintTree clears such
// entries before using them.
void TBaseVirtualTree::GetImageIndex(TVTPaintInfo& info, TVTImageKind kind,
                                     TVTImageInfoIndex which,
                                     TCustomImageList* default_images) {
  TVTImageInfo& entry = info.ImageInfo[which];
  entry.Images = default_images;
  entry.Index = DoGetImageIndex(info.Node, kind, info.Column, entry.Ghosted,
                                &entry.Images);
}

void TBaseVirtualTree::DoBeforePaint(TCanvas* canvas) {
  if (OnBeforePaint) OnBeforePaint(this, canvas);
}

void TBaseVirtualTree::DoAfterPaint(TCanvas* canvas) {
  if (OnAfterPaint) OnAfterPaint(this, canvas);
}

// True means the owner has painted the whole row into the canvas. PaintTree then skips background
// and cells but still runs DoAfterItemPaint, the drop mark and the copy to the target.
bool TBaseVirtualTree::DoBeforeItemPaint(TCanvas* canvas, PVirtualNode node,
                                         const RECT& item_rect) {
  bool custom = false;
  if (OnBeforeItemPaint)
    OnBeforeItemPaint(this, canvas, node, item_rect, custom);
  return custom;
}

void TBaseVirtualTree::DoAfterItemPaint(TCanvas* canvas, PVirtualNode node,
                                        const RECT& item_rect) {
  if (OnAfterItemPaint) OnAfterItemPaint(this, canvas, node, item_rect);
}

// Both `color` and `erase_action` go in with defaults and come back changed; PaintRowBackground
// acts on them. The colour matters only when the action returned is eaColor.
void TBaseVirtualTree::DoBeforeItemErase(TCanvas* canvas, PVirtualNode node,
                                         const RECT& item_rect, TColor& color,
                                         TItemEraseAction& erase_action) {
  if (OnBeforeItemErase)
    OnBeforeItemErase(this, canvas, node, item_rect, color, erase_action);
}

void TBaseVirtualTree::DoAfterItemErase(TCanvas* canvas, PVirtualNode node,
                                        const RECT& item_rect) {
  if (OnAfterItemErase) OnAfterItemErase(this, canvas, node, item_rect);
}

void TBaseVirtualTree::DoBeforeCellPaint(TCanvas* canvas, PVirtualNode node,
                                         TColumnIndex column,
                                         const RECT& cell_rect) {
  if (OnBeforeCellPaint)
    OnBeforeCellPaint(this, canvas, node, column, cell_rect);
}

void TBaseVirtualTree::DoAfterCellPaint(TCanvas* canvas, PVirtualNode node,
                                        TColumnIndex column,
                                        const RECT& cell_rect) {
  if (OnAfterCellPaint) OnAfterCellPaint(this, canvas, node, column, cell_rect);
}

// Asked for the area below the last row, not for the rows. True keeps PaintTree from filling that
// area with the picture or the colours.
bool TBaseVirtualTree::DoPaintBackground(TCanvas* canvas, const RECT& r) {
  bool handled = false;
  if (OnPaintBackground) OnPaintBackground(this, canvas, r, handled);
  return handled;
}

// `height` enters as the node's current height, so without a handler the row keeps it.
void TBaseVirtualTree::DoMeasureItem(TCanvas* canvas, PVirtualNode node,
                                     int& height) {
  if (OnMeasureItem) OnMeasureItem(this, canvas, node, height);
}

// Gives the list an image would really be drawn from, or null when the index is negative. With
// neither a default list nor an Ex handler nothing can supply a list, so the owner isn't asked at
// all.
TCustomImageList* TBaseVirtualTree::NodeImageList(
    PVirtualNode node, TVTImageKind kind, TColumnIndex column,
    TCustomImageList* default_images) {
  if (!default_images && !OnGetImageIndexEx) return nullptr;
  bool ghosted = false;
  TCustomImageList* list = default_images;
  int index = DoGetImageIndex(node, kind, column, ghosted, &list);
  return index >= 0 ? list : nullptr;
}

bool TBaseVirtualTree::HasImage(PVirtualNode node, TVTImageKind kind,
                                TColumnIndex column) {
  bool ghosted = false;
  return DoGetImageIndex(node, kind, column, ghosted) > -1;
}

void TBaseVirtualTree::DoColumnResize(TColumnIndex column) {
  if (!ComponentState().Contains(csLoading) && HandleAllocated()) {
    // Wrapped text changes its height with the width: such rows are
    // measured again. Without any, a width step costs nothing per node.
    if (multiline_count_ > 0)
      for (PVirtualNode run = GetFirstNoInit(); run; run = GetNextNoInit(run))
        if (run->Has(vsMultiline)) run->Clear(vsHeightMeasured);
    UpdateHorizontalScrollBar(false);
    // A negative column, such as NoColumn, still gets the scroll bar update above but has no
    // bounds to invalidate.
    if (column >= 0 && header_->Columns()->IsValidColumn(column)) {
      RECT r = ClientRect();
      int left, right;
      header_->Columns()->GetColumnBounds(column, left, right);
      // A new width shifts what lies to the right, so the area from the column's left edge to the
      // client's right edge is invalidated. With toAutoSpanColumns the whole client area is.
      if (!HasOption(toAutoSpanColumns)) r.left = left;
      InvalidateRect(Handle(), &r, FALSE);
      header_->Invalidate(header_->Columns()->Items(column), true);
    }
  }
  // The event also fires while loading or without a window handle, when the repaint above is
  // skipped.
  if (OnColumnResize) OnColumnResize(header_.get(), column);
  if (IsEditing()) UpdateEditBounds();
}

void TBaseVirtualTree::DoHeaderClick(TColumnIndex column, TMouseButton button,
                                     TShiftState shift, int x, int y) {
  if (OnHeaderClick) OnHeaderClick(header_.get(), column, button, shift, x, y);
}

void TBaseVirtualTree::DoColumnClick(TColumnIndex column, TShiftState shift) {
  if (OnColumnClick) OnColumnClick(this, column, shift);
}

// NoColumn stands for all columns at once and clears both the hot and the focused column.
// Otherwise stored indexes follow the shift: with column 2 deleted, a hot column 5 becomes 4, 2
// becomes NoColumn and 1 stays.
void TBaseVirtualTree::DoColumnDeleted(TColumnIndex column) {
  ColumnDeleting(column);
  TVirtualTreeColumns* columns = header_->Columns();
  auto fix = [&](TColumnIndex& i) {
    if (column == NoColumn || i == column)
      i = NoColumn;
    else if (i > column)
      --i;
  };
  fix(hot_column_);
  if (column == NoColumn || focused_column_ == column) {
    // The focus goes to the main column (the header has fixed it already).
    TColumnIndex main = header_->main_column_;
    focused_column_ = column != NoColumn && columns->Count() > 1 && main >= 0
                          ? main
                          : NoColumn;
  } else if (focused_column_ > column) {
    --focused_column_;
  }
}

void TBaseVirtualTree::ColumnMoving() {
  if (IsEditing()) CancelEditNode();
}

// Nothing is sorted while an update is open (update_count_ above 0), and this method keeps no note
// of the skipped sort.
void TBaseVirtualTree::HeaderSortChanged() {
  if (HasOption(toAutoSort) && update_count_ == 0)
    SortTree(header_->SortColumn(), header_->SortDirection());
}

// ------------------------------------------------------------------ paint

namespace {

RECT MakeRect(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

void Fill(TCanvas* c, const RECT& r, TColor color) {
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(color);
  c->FillRect(r);
}

// One dotted line piece: every other pixel, in `color`.
void DottedV(TCanvas* c, int x, int y1, int y2, TColor color) {
  COLORREF rgb = ColorToRGB(color);
  // The ends may come in either order and both are included. The parity test uses x + y rather
  // than the distance from the start, so pieces drawn separately in one column keep the same dot
  // rhythm: at x = 3 the pixels at y = 1, 3, 5 are set.
  for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
    if (((x + y) & 1) == 0) SetPixel(c->Handle(), x, y, rgb);
}

}  // namespace

// `window` is the area wanted in horizontally scrolled tree coordinates, `target` the place on the
// canvas that receives it. Without fixed columns only the update rectangle is painted; with them
// the client area is painted in two passes side by side.
void TBaseVirtualTree::Paint() {
  TCanvas* canvas = Canvas();
  RECT update;
  if (GetClipBox(canvas->Handle(), &update) == NULLREGION ||
      IsRectEmpty(&update))
    return;
  TVTInternalPaintOptions options = poBackground | poColumnColor |
                                    poDrawFocusRect | poDrawSelection |
                                    poDrawDropMark | poGridLines;
  int fixed = header_->Columns()->GetVisibleFixedWidth();
  const int shift = ContentShiftX();
  if (fixed == 0) {
    RECT window = update;
    POINT target{update.left, update.top};
    // Only the window moves, the target stays. With update.left 10 and a shift of 50, tree
    // position 60 lands at canvas position 10.
    OffsetRect(&window, shift, 0);
    PaintTreeAt(canvas, window, target, options, offset_y_);
    // Without columns the horizontal range is the widest shown row, known
    // once the rows are initialised: re-check it after the paint.
    if (header_->Columns()->GetFirstVisibleColumn() < 0 &&
        GetMaxRightExtent() != range_x_)
      PostMessageW(Handle(), kUpdateHorizontalBar, 0, 0);
    return;
  }
  // Fixed columns never scroll sideways: paint them unscrolled, the rest
  // scrolled.
  RECT client = ClientRect();
  RECT window = client;
  // Fixed columns wider than the client are cut at its edge; the scrolled pass then has no room
  // left and is skipped.
  window.right = std::min<LONG>(fixed, client.right);
  POINT fixed_target{window.left, window.top};
  OffsetRect(&window, -RightToLeftColumnShift(), 0);
  PaintTreeAt(canvas, window, fixed_target, options, offset_y_);
  if (fixed < client.right) {
    window = client;
    window.left = fixed;
    POINT target{window.left, window.top};
    OffsetRect(&window, shift, 0);
    PaintTreeAt(canvas, window, target, options, offset_y_);
  }
}

// Sets paint_top_ immediately before the PaintTree call that consumes it. With window.top 0 and
// offset_y -3000000000 the absolute top is 3000000000, more than a LONG in `window` can hold.
void TBaseVirtualTree::PaintTreeAt(TCanvas* canvas, RECT window, POINT target,
                                   TVTInternalPaintOptions options,
                                   long long offset_y) {
  // The window's vertical extent in absolute tree coordinates may pass
  // 2^31: keep the absolute top aside and paint from it.
  paint_top_ = window.top - offset_y;
  PaintTree(canvas, window, target, options);
}

void TBaseVirtualTree::PaintTree(TCanvas* canvas, const RECT& window,
                                 POINT target,
                                 TVTInternalPaintOptions options) {
  // Handlers run during painting and may cause another paint. That nested call does nothing,
  // because the row bitmap and the row_origin_ members are shared and already in use for the
  // current row.
  if (InState(tsPainting)) return;
  StateScope painting(this, {tsPainting});
  // paint_top_ is set by Paint for its calls; a caller from outside passes
  // absolute coordinates in `window` itself.
  long long abs_top = paint_top_ != kNoPaintTop ? paint_top_ : window.top;
  // The value is good for one call. Resetting it here lets a later direct call take the top from
  // its own window.
  paint_top_ = kNoPaintTop;
  DoBeforePaint(canvas);

  int width = window.right - window.left;
  int height = window.bottom - window.top;
  if (width <= 0 || height <= 0) {
    return;
  }
  // The options are reduced once here, so the row and cell painters test only the flags and need
  // not repeat these checks. toHideSelection hides the selection only while the tree lacks the
  // focus.
  if (HasOption(toAlwaysHideSelection) ||
      (HasOption(toHideSelection) && !Focused()))
    options &= TVTInternalPaintOptions(~poDrawSelection);
  if (HasOption(toHideFocusRect))
    options &= TVTInternalPaintOptions(~poDrawFocusRect);

  TVirtualTreeColumns* columns = header_->Columns();
  std::vector<TVirtualTreeColumn*> visible = columns->GetVisibleColumns();
  TColumnIndex main_column = header_->MainColumn();

  // The background picture, when shown; and the client position of the
  // canvas' origin (for a picture fixed in the window).
  TBitmap* background = HasOption(toShowBackground) && (options & poBackground)
                            ? BackgroundBitmap()
                            : nullptr;
  // For calls through PaintTreeAt offset_y_ cancels out vertically and leaves window.top -
  // target.y. The clamp to half the 32-bit range leaves room for adding a row's y later without
  // overflow.
  POINT canvas_client{
      window.left - ContentShiftX() - target.x,
      static_cast<LONG>(std::clamp<long long>(abs_top + offset_y_ - target.y,
                                              INT32_MIN / 2, INT32_MAX / 2))};

  long long row_top = 0;
  PVirtualNode node = NodeAtTop(abs_top, &row_top);
  // Absolute top of the row being painted.
  long long node_top = row_top;
  int y = target.y;
  // The first row usually begins above the window. With rows 20 high and abs_top 50, its row_top
  // is 40 and y starts 10 above target.y; the copy at the end of the loop cuts off those 10 lines.
  if (node) y += static_cast<int>(row_top - abs_top);
  int bottom = target.y + height;

  if (!row_bitmap_) {
    row_bitmap_ = std::make_unique<TBitmap>();
    // 32-bit device-independent pixels: blended selections work on them.
    row_bitmap_->SetPixelFormat(pf32bit);
  }
  TCanvas* rc = nullptr;
  bool any_selected_seen = false;
  std::vector<uint8_t> line_image;
  while (node && y < bottom) {
    // Initialisation comes before measuring and painting, as both hand the node to owner code.
    // Only rows that are reached get initialised.
    if (!node->Has(vsInitialized)) InitNode(node);
    if (HasOption(toVariableNodeHeight) && !node->Has(vsHeightMeasured)) {
      // The flag is set before the owner is asked, so a row is measured once even if its height
      // stays the same. DoColumnResize clears it again for multiline nodes.
      node->Set(vsHeightMeasured);
      int h = node->NodeHeight;
      DoMeasureItem(canvas, node, h);
      if (h != node->NodeHeight) {
        // Heights change only between paints; repaint with the new one.
        PostMessageW(Handle(), WM_NULL, 0, 0);
        SetNodeHeight(node, h);
      }
    }
    // Rows before the first selected one are passed over; they advance y and node_top, so later
    // rows keep their places. From the first selected row on this test no longer applies.
    if ((options & poSelectedOnly) && !any_selected_seen) {
      if (!node->Has(vsSelected)) {
        y += node->NodeHeight;
        node_top += node->NodeHeight;
        node = GetNextVisible(node);
        continue;
      }
      any_selected_seen = true;
    }
    // Read again rather than reused, since the measuring above may have changed the height.
    int h = node->NodeHeight;
    // The bitmap only grows and is kept between paints, so it can be larger than the current row.
    // All drawing must therefore use `width` and `h`, not the bitmap's own size.
    if (row_bitmap_->Width() < width || row_bitmap_->Height() < h)
      row_bitmap_->SetSize(std::max(width, row_bitmap_->Width()),
                           std::max(h, row_bitmap_->Height()));
    rc = row_bitmap_->Canvas();
    // The canvas is shared by all rows, so the font is set anew to undo what a handler changed in
    // the row before.
    rc->Font()->Assign(Font());
    // Row and cell rectangles are relative to the bitmap: the row's top is 0 whatever its place in
    // the tree.
    RECT item = MakeRect(0, 0, width, h);

    if (!DoBeforeItemPaint(rc, node, item)) {
      TVTPaintInfo info;
      info.Canvas = rc;
      info.PaintOptions = options;
      info.Node = node;
      // Tree coordinates of the bitmap's top left corner. PaintRowBackground passes them to
      // TileBackground so that a tiled picture continues from row to row.
      row_origin_x_ = window.left;
      row_origin_y_ = node_top;
      // The same corner in client coordinates, needed for a picture that stays fixed while the
      // rows scroll.
      row_client_origin_ = POINT{canvas_client.x + target.x,
                                 static_cast<LONG>(canvas_client.y + y)};
      PaintRowBackground(info, background != nullptr, item);
      auto paint_cell = [&](TColumnIndex column, int left, int right) {
        // `left` and `right` are relative to the bitmap and may lie outside it. A cell with no
        // pixel in the window is dropped before any owner code is asked about it.
        if (right <= 0 || left >= width) return;
        if ((options & poMainOnly) && column != main_column &&
            column != NoColumn)
          return;
        info.Column = column;
        info.CellRect = MakeRect(left, 0, right, h);
        info.Alignment = columns->IsValidColumn(column)
                             ? columns->Items(column)->Alignment()
                             : alignment_;
        // A right-to-left cell lays its content out from its right edge.
        const bool rtl = CellRightToLeft(column);
        info.BidiMode = rtl ? bdRightToLeft : bdLeftToRight;
        // The margin is taken from the leading side only: the left, or the right in a
        // right-to-left cell.
        info.ContentRect = info.CellRect;
        if (rtl)
          info.ContentRect.right -= margin_;
        else
          info.ContentRect.left += margin_;
        // `info` is reused for the cells of the row. Without this reset the main column's images
        // would still be in it when the next cell is painted.
        for (auto& image : info.ImageInfo) image = TVTImageInfo{};
        bool is_main = column == NoColumn || column == main_column;
        int indent = is_main ? MainColumnIndent(node) : 0;
        int v_align = 0, button_top = 0;
        if (is_main) {
          // x is the content's leading edge; each element placed takes
          // its width from it, rightwards or (right to left) leftwards.
          int x = rtl ? info.ContentRect.right - indent
                      : info.ContentRect.left + indent;
          // Returns the element's left edge and moves x past it with a gap of 2. Left to right, x
          // = 20 and width 16 give 20 and leave x at 38; right to left, x = 100 gives 84 and
          // leaves 82. The call order is thus the visual order: check box, state image, normal
          // image, then content.
          auto place = [&](int width) {
            int at = rtl ? x - width : x;
            x += rtl ? -(width + 2) : width + 2;
            return at;
          };
          // Space for a check box whenever the node has a check type; an
          // image only for a type and state the table knows.
          if (UsesCheckImages() && node->CheckType != ctNone) {
            info.ImageInfo[iiCheck] = {GetCheckImage(node), 0, 0, false,
                                       check_images_};
            info.ImageInfo[iiCheck].XPos = place(check_images_->Width());
          }
          // An image shows when there is a list to draw it from: the
          // tree's, or the one the owner names.
          const bool any_list = static_cast<bool>(OnGetImageIndexEx);
          if (state_images_ || any_list) {
            GetImageIndex(info, ikState, iiState, state_images_);
            TVTImageInfo& entry = info.ImageInfo[iiState];
            // An entry lacking an index or a list is reset, so it takes no space and the later
            // steps need not test for half-filled entries.
            if (entry.Index >= 0 && entry.Images) {
              entry.XPos = place(entry.Images->Width());
            } else {
              entry = TVTImageInfo{};
            }
          }
          if (images_ || any_list) {
            const bool selected = Selected(node);
            GetImageIndex(info, selected ? ikSelected : ikNormal, iiNormal,
                          images_);
            // An owner with no image for the selected state is asked again for the normal one, so
            // selecting a node doesn't make its image vanish.
            if (selected && info.ImageInfo[iiNormal].Index < 0)
              GetImageIndex(info, ikNormal, iiNormal, images_);
            TVTImageInfo& entry = info.ImageInfo[iiNormal];
            if (entry.Index >= 0 && entry.Images) {
              entry.XPos = place(entry.Images->Width());
            } else {
              entry = TVTImageInfo{};
            }
          }
          if (rtl)
            info.ContentRect.right = x;
          else
            info.ContentRect.left = x;
          auto height_of = [](const TVTImageInfo& entry) {
            // Images is followed without a null test. This relies on the resets above and on a
            // default TVTImageInfo having a negative index.
            return entry.Index >= 0 ? entry.Images->Height() : 0;
          };
          GetNodeDecorationTop(height_of(info.ImageInfo[iiNormal]),
                               height_of(info.ImageInfo[iiState]), node,
                               v_align, button_top);
          // v_align is the line the images are centred on: with v_align 10 and a 16 pixel high
          // image YPos is 2.
          for (TVTImageInfo& image : info.ImageInfo)
            if (image.Images) image.YPos = v_align - image.Images->Height() / 2;
        }
        // Needed before PaintCellSelection, which narrows the selection to this width.
        info.NodeWidth = DoGetNodeWidth(node, column, rc);
        // Whatever a cell's painters draw stays inside the cell.
        HDC rdc = rc->Handle();
        // The old region is removed first because IntersectClipRect can only shrink the current
        // one; the previous cell's clip would otherwise leave nothing of this one.
        SelectClipRgn(rdc, nullptr);
        IntersectClipRect(rdc, std::max(0, left), 0, std::min(width, right), h);
        // Order matters from here on, as later drawing covers earlier: column colour and
        // selection, the owner's cell drawing, grid lines, tree lines, button, images and finally
        // the content.
        PaintCellSelection(info, width);
        DoBeforeCellPaint(rc, node, column, info.CellRect);
        // Set after DoBeforeCellPaint, whose handler may have left another text colour in the
        // device context.
        SetTextColor(rdc, ColorToRGB(colors_.GridLineColor()));
        if (HasOption(toShowHorzGridLines))
          DrawDottedHLine(info, info.CellRect.left, info.CellRect.right - 1,
                          h - 1);
        // The last visible column gets its right line only with toFullVertGridLines. The NoColumn
        // test must come before visible.back(), since the list is empty when the tree has no
        // visible columns.
        if (HasOption(toShowVertGridLines) && (options & poGridLines) &&
            column != NoColumn &&
            (column != visible.back()->Index() ||
             HasOption(toFullVertGridLines)))
          DrawDottedVLine(info, 0, h - 1, info.CellRect.right - 1);
        if (is_main) {
          // Counts the indentation steps that carry lines. A top-level node has 1 with toShowRoot
          // and 0 without, and at 0 no button is drawn.
          int levels = static_cast<int>(GetNodeLevel(node)) +
                       (HasOption(toShowRoot) ? 1 : 0);
          if (HasOption(toShowTreeLines)) {
            DetermineLineImages(node, line_image);
            DrawTreeLines(info, v_align, levels, line_image);
          }
          if (HasOption(toShowButtons) && node->Has(vsHasChildren) &&
              levels > 0 &&
              !(HasOption(toAutoHideButtons) &&
                node->Has(vsAllChildrenHidden))) {
            // Centred on the level's vertical line.
            TBitmap* button = ButtonBitmap(false);
            // With an indent of 18, two levels and a button 9 wide, the offset is 18 + 9 - 4 = 23.
            int step = static_cast<int>(indent_);
            DrawNodeButton(rc, node, info.CellRect,
                           (levels - 1) * step + step / 2 - button->Width() / 2,
                           button_top, info.BidiMode);
          }
          if (info.ImageInfo[iiCheck].Index >= 0) DrawCheckImage(info);
          if (info.ImageInfo[iiState].Index >= 0)
            DrawNodeImage(info, iiState, false);
          if (info.ImageInfo[iiNormal].Index >= 0)
            DrawNodeImage(info, iiNormal, true);
        }
        // The cell being edited shows its editor instead of its content.
        if (!(IsEditing() && node == edit_node_ && column == edit_column_)) {
          // PaintCellSelection may have left a solid brush in the selection colour; content
          // painting starts with an empty one.
          rc->Brush()->SetStyle(bsClear);
          DoPaintNode(info);
        }
        DoAfterCellPaint(rc, node, column, info.CellRect);
        // Lifts the cell's clip so that the next cell and the drawing for the whole row aren't
        // confined to it.
        SelectClipRgn(rdc, nullptr);
      };
      if (visible.empty()) {
        // Without visible columns one cell stands for the row. It spans the scroll range but at
        // least the client width, so a short range still fills the window.
        paint_cell(NoColumn, -window.left,
                   std::max(ClientWidth(), range_x_) - window.left);
      } else {
        for (TVirtualTreeColumn* c : visible)
          paint_cell(c->Index(), c->Left() - window.left,
                     c->Left() + c->Width() - window.left);
      }
    }
    DoAfterItemPaint(rc, node, item);
    // Takes the row's absolute position, because the bitmap itself doesn't tell where in the tree
    // the row lies.
    PaintSelectionRectangle(rc, item, window.left, node_top);
    if (node == drop_target_node_ && (options & poDrawDropMark))
      DoPaintDropMark(rc, node, item);
    // Cuts the row to the window. With target.y 0 and bottom 100, a 20 high row at y = -10 has
    // skip 10 and copies its lower 10 lines to y = 0; one at y = 90 has rows 10 and copies its
    // upper 10.
    int rows = std::min(h, bottom - y);
    int skip = y < target.y ? target.y - y : 0;
    if (rows - skip > 0)
      BitBlt(canvas->Handle(), target.x, y + skip, width, rows - skip,
             rc->Handle(), 0, skip, SRCCOPY);
    y += h;
    node_top += h;
    node = GetNextVisible(node);
  }
  // The rows ended before the window did, or there were none; the rest is filled here directly on
  // the canvas, not through the row bitmap.
  if (y < bottom) {
    RECT r = MakeRect(target.x, std::max<int>(y, target.y), target.x + width,
                      bottom);
    if (!DoPaintBackground(canvas, r)) {
      if (background && HasOption(toStaticBackground)) {
        DrawStaticBackground(background, canvas, r, canvas_client);
      } else if (background) {
        // The offsets turn canvas positions into tree positions, the same base the rows use, so
        // the tiles join those painted in the rows above.
        TileBackground(background, canvas, r, POINT{window.left - target.x, 0},
                       abs_top - target.y);
      } else if (visible.empty() || !(options & poColumnColor)) {
        Fill(canvas, r, Color());
      } else {
        // The tree's colour goes over the full width first, because the columns may not reach the
        // right edge.
        Fill(canvas, r, Color());
        for (TVirtualTreeColumn* c : visible) {
          RECT cr = r;
          cr.left = target.x + c->Left() - window.left;
          cr.right = cr.left + c->Width();
          // Columns outside the area are skipped and the others cut to it, so a pass doesn't paint
          // into its neighbour's part of the canvas.
          if (cr.right <= r.left || cr.left >= r.right) continue;
          cr.left = std::max(cr.left, r.left);
          cr.right = std::min(cr.right, r.right);
          Fill(canvas, cr,
               (c->Options() & coParentColor) ? Color() : c->Color());
          // Carries on the rows' vertical grid lines, with the same exception for the last column.
          if (HasOption(toShowVertGridLines) &&
              (c != visible.back() || HasOption(toFullVertGridLines)))
            DottedV(canvas, target.x + c->Left() + c->Width() - 1 - window.left,
                    r.top, r.bottom - 1, colors_.GridLineColor());
        }
      }
    }
  }
  DoAfterPaint(canvas);
}

// Runs before the cells and covers the full row. For an action other than eaColor and eaDefault
// nothing is filled: the bitmap still holds the previous row's pixels, so the handler has to cover
// them itself.
void TBaseVirtualTree::PaintRowBackground(TVTPaintInfo& info,
                                          bool use_background, const RECT& r) {
  TItemEraseAction action = eaDefault;
  TColor color = Color();
  DoBeforeItemErase(info.Canvas, info.Node, r, color, action);
  if (action == eaColor) {
    Fill(info.Canvas, r, color);
  } else if (action == eaDefault) {
    TBitmap* picture = use_background ? BackgroundBitmap() : nullptr;
    if (picture) {
      if (HasOption(toStaticBackground))
        DrawStaticBackground(picture, info.Canvas, r, row_client_origin_);
      else
        TileBackground(picture, info.Canvas, r, POINT{row_origin_x_, 0},
                       row_origin_y_);
    } else if ((info.PaintOptions & poDrawSelection) &&
               HasOption(toFullRowSelect) && Selected(info.Node) &&
               !HasOption(toUseBlendedSelection)) {
      // toPopupMode shows the focused colours even when the tree doesn't have the focus.
      bool focused = Focused() || HasOption(toPopupMode);
      RECT row = r;
      // Leaves the bottom pixel line out of the selection so that the horizontal grid line keeps
      // the plain background.
      if (HasOption(toShowHorzGridLines)) --row.bottom;
      // The row is filled first because the rounded corners drawn next leave pixels uncovered,
      // which would show the row painted before.
      Fill(info.Canvas, r, Color());
      info.Canvas->Brush()->SetStyle(bsSolid);
      info.Canvas->Brush()->SetColor(focused
                                         ? colors_.FocusedSelectionColor()
                                         : colors_.UnfocusedSelectionColor());
      info.Canvas->Pen()->SetColor(
          focused ? colors_.FocusedSelectionBorderColor()
                  : colors_.UnfocusedSelectionBorderColor());
      int radius = static_cast<int>(selection_curve_radius_);
      info.Canvas->RoundRect(row.left, row.top, row.right, row.bottom, radius,
                             radius);
    } else {
      Fill(info.Canvas, r, Color());
    }
  }
  DoAfterItemErase(info.Canvas, info.Node, r);
}

// Draws column colour, selection and focus rectangle, in that order. `max_x` is the painted width
// of the row bitmap, the right limit for the selection.
void TBaseVirtualTree::PaintCellSelection(TVTPaintInfo& info, int max_x) {
  TCanvas* c = info.Canvas;
  TVirtualTreeColumns* columns = header_->Columns();
  bool full_row = HasOption(toFullRowSelect);
  if ((info.PaintOptions & poColumnColor) &&
      columns->IsValidColumn(info.Column)) {
    TVirtualTreeColumn* column = columns->Items(info.Column);
    // A selected full row keeps its selection colour across the cells.
    if (!(full_row && Selected(info.Node) &&
          (info.PaintOptions & poDrawSelection)) &&
        !(column->Options() & coParentColor))
      Fill(c, info.CellRect, column->Color());
  }
  // Without full-row selection only the cell in the focused column can show selection or focus.
  if (info.Column != focused_column_ && !full_row) return;
  RECT inner = info.ContentRect;
  // Narrows `inner` to the node's content according to the alignment. Centred in 0 to 100, a width
  // of 40 gives 30 to 70. Content wider than the cell keeps the whole content rectangle.
  if (!HasOption(toGridExtensions)) {
    int w = inner.right - inner.left;
    switch (info.Alignment) {
      case taLeftJustify:
        inner.right = std::min<LONG>(inner.right, inner.left + info.NodeWidth);
        break;
      case taRightJustify:
        if (info.NodeWidth < w) inner.left = inner.right - info.NodeWidth;
        break;
      case taCenter:
        if (info.NodeWidth < w) {
          inner.left = (inner.left + inner.right - info.NodeWidth) / 2;
          inner.right = inner.left + info.NodeWidth;
        }
        break;
    }
  }
  bool focused = Focused() || HasOption(toPopupMode);
  if ((info.PaintOptions & poDrawSelection) && Selected(info.Node)) {
    RECT fill =
        (HasOption(toGridExtensions) || full_row) ? info.CellRect : inner;
    // A scrolled cell can begin left of the bitmap or end beyond the painted width; the cut keeps
    // blending within the pixels in use and may leave nothing to draw.
    fill.left = std::max<LONG>(fill.left, 0);
    fill.right = std::min<LONG>(fill.right, max_x);
    if (fill.right > fill.left && fill.bottom > fill.top) {
      TColor brush = focused ? colors_.FocusedSelectionColor()
                             : colors_.UnfocusedSelectionColor();
      // Blended into what the cell shows, or drawn over it as a rounded
      // rectangle (square with radius 0).
      if (!HasOption(toUseBlendedSelection) ||
          !AlphaBlend(nullptr, c->Handle(), fill, POINT{0, 0},
                      bmConstantAlphaAndColor, selection_blend_factor_,
                      static_cast<int>(ColorToRGB(brush)))) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(brush);
        c->Pen()->SetColor(focused ? colors_.FocusedSelectionBorderColor()
                                   : colors_.UnfocusedSelectionBorderColor());
        int radius = static_cast<int>(selection_curve_radius_);
        c->RoundRect(fill.left, fill.top, fill.right, fill.bottom, radius,
                     radius);
      }
    }
  }
  // Uses the same `focused` value as the colours, so toPopupMode also keeps the focus rectangle
  // visible.
  if ((info.PaintOptions & poDrawFocusRect) && info.Column == focused_column_ &&
      focused && info.Node == focused_node_) {
    RECT r = HasOption(toGridExtensions) ? info.CellRect : inner;
    if (r.right > r.left) {
      // Fixed colours, as the device context may hold any text and background colour left by
      // earlier drawing.
      SetTextColor(c->Handle(), RGB(255, 255, 255));
      SetBkColor(c->Handle(), RGB(0, 0, 0));
      ::qs::DrawFocusRect(c->Handle(), &r);
    }
  }
}

// ------------------------------------------------------------------ messages

bool TBaseVirtualTree::HandleViewMessage(TMessage& m) {
  // The header, scroll and mouse handlers come first, and the first to return true ends the
  // handling. False tells the caller that the message wasn't dealt with here.
  if (HandleHeaderMessage(m)) return true;
  if (HandleScrollMessage(m)) return true;
  if (HandleMouseMessage(m)) return true;
  switch (m.Msg) {
    // Posted by Paint when the widest row has changed, so the scroll bar is adjusted after that
    // paint rather than in the middle of it.
    case kUpdateHorizontalBar:
      UpdateHorizontalScrollBar(true);
      m.Result = 0;
      return true;
    case WM_ERASEBKGND:
      // Paint covers every pixel.
      m.Result = 1;
      return true;
    case WM_PAINT: {
      // A drag image over the window takes the new pixels under it.
      RECT dirty{};
      // Read before dispatching, because painting validates the region and the rectangle would be
      // empty afterwards.
      const bool any = GetUpdateRect(Handle(), &dirty, FALSE);
      TCustomControl::Dispatch(m);
      if (any) RecaptureDragImage(dirty, false);
      return true;
    }
    case WM_PRINT:
      if ((m.LParam & PRF_CHECKVISIBLE) && !IsWindowVisible(Handle()))
        return false;
      // The header lies in the non-client area, which PaintTree doesn't cover, so it is printed
      // separately into the given device context.
      if (header_->HasOption(hoVisible))
        header_->Columns()->PaintHeader(reinterpret_cast<HDC>(m.WParam),
                                        HeaderRectInWindow(),
                                        EffectiveOffsetX());
      TCustomControl::Dispatch(m);
      return true;
    case WM_PRINTCLIENT: {
      m.Result = 0;
      if ((m.LParam & PRF_CHECKVISIBLE) && !IsWindowVisible(Handle()))
        return true;
      RECT client = ClientRect();
      RECT window = client;
      OffsetRect(&window, ContentShiftX(), 0);
      // A temporary canvas borrows the caller's device context. The handle is taken out again at
      // the end, since the context belongs to the sender of the message.
      TCanvas canvas;
      canvas.SetHandle(reinterpret_cast<HDC>(m.WParam));
      PaintTreeAt(&canvas, window, POINT{client.left, client.top},
                  poBackground | poDrawFocusRect | poDrawSelection |
                      poDrawDropMark | poGridLines,
                  offset_y_);
      canvas.SetHandle(nullptr);
      return true;
    }
    case WM_ENABLE:
      TCustomControl::Dispatch(m);
      // RDW_FRAME is what includes the header, which is drawn with the non-client area.
      RedrawWindow(Handle(), nullptr, nullptr,
                   RDW_INVALIDATE | RDW_NOERASE | RDW_NOCHILDREN | RDW_FRAME);
      return true;
    case WM_NCCALCSIZE: {
      TCustomControl::Dispatch(m);
      if (header_->HasOption(hoVisible)) {
        // The base class computes the client rectangle first, then the header's height is taken
        // off its top: top 100 and height 24 give 124. The limit at r->bottom prevents a negative
        // height in a very low window. LParam points to this rectangle in both forms of the
        // message.
        auto* r = reinterpret_cast<RECT*>(m.LParam);
        r->top = std::min<LONG>(r->top + static_cast<LONG>(header_->Height()),
                                r->bottom);
      }
      return true;
    }
    case WM_NCPAINT: {
      TCustomControl::Dispatch(m);
      // The window's device context is needed because the client one excludes header and border.
      // It must be released on the way out.
      HDC dc = GetWindowDC(Handle());
      if (header_->HasOption(hoVisible)) PaintHeader(dc);
      DrawBorder(dc);
      ReleaseDC(Handle(), dc);
      RecaptureDragImage(RECT{}, true);
      return true;
    }
    case WM_SIZE: {
      TCustomControl::Dispatch(m);
      // Changing columns and scroll bars can resize the client area and bring another WM_SIZE;
      // tsSizing stops that one from starting the work again. A client height of 0 leaves the
      // column widths untouched.
      if (!ComponentState().Contains(csDestroying) && !InState(tsSizing) &&
          ClientHeight() > 0) {
        StateScope sizing(this, {tsSizing});
        if (header_->HasOption(hoAutoResize))
          header_->Columns()->AdjustAutoSize(InvalidColumn);
        // Column widths are settled before the scroll bars, whose range depends on them.
        header_->ResizeColumns();
        UpdateScrollBars(true);
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace qs
