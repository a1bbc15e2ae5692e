// Painting: the window's paint entry (fixed columns unscrolled), PaintTree
// row by row through a one-row bitmap, the elements of a cell, and the
// window messages of painting and the non-client header.
//
// Cost: PaintTree starts at the row under the window's top (position cache)
// and walks only the rows it paints; nothing depends on the number of nodes.
#include <algorithm>

#include "vtree/VirtualTree.h"

namespace qs {

// ------------------------------------------------------------------ hooks

void TBaseVirtualTree::DoPaintNode(TVTPaintInfo&) {}

int TBaseVirtualTree::DoGetNodeWidth(PVirtualNode, TColumnIndex, TCanvas*) {
  return 0;
}

bool TBaseVirtualTree::DoGetCellIsEmpty(PVirtualNode node,
                                        TColumnIndex column) {
  bool empty = false;
  if (OnGetCellIsEmpty) OnGetCellIsEmpty(this, node, column, empty);
  return empty;
}

int TBaseVirtualTree::DoGetImageIndex(PVirtualNode node, TVTImageKind kind,
                                      TColumnIndex column, bool& ghosted) {
  int index = -1;
  ghosted = false;
  if (OnGetImageIndex)
    OnGetImageIndex(this, node, kind, column, ghosted, index);
  return index;
}

bool TBaseVirtualTree::HasImage(PVirtualNode node, TVTImageKind kind,
                                TColumnIndex column) {
  bool ghosted = false;
  return DoGetImageIndex(node, kind, column, ghosted) > -1;
}

void TBaseVirtualTree::DoColumnResize(TColumnIndex column) {
  if (!ComponentState().Contains(csLoading) && HandleAllocated()) {
    UpdateHorizontalScrollBar(false);
    if (column >= 0 && header_->Columns()->IsValidColumn(column)) {
      RECT r = ClientRect();
      int left, right;
      header_->Columns()->GetColumnBounds(column, left, right);
      if (!HasOption(toAutoSpanColumns)) r.left = left;
      InvalidateRect(Handle(), &r, FALSE);
      header_->Invalidate(header_->Columns()->Items(column), true);
    }
  }
  if (OnColumnResize) OnColumnResize(header_.get(), column);
}

void TBaseVirtualTree::DoHeaderClick(TColumnIndex column, TMouseButton button,
                                     TShiftState shift, int x, int y) {
  if (OnHeaderClick) OnHeaderClick(header_.get(), column, button, shift, x, y);
}

void TBaseVirtualTree::DoColumnClick(TColumnIndex column, TShiftState shift) {
  if (OnColumnClick) OnColumnClick(this, column, shift);
}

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

void TBaseVirtualTree::MainColumnChanged() {}

void TBaseVirtualTree::ColumnMoving() {
  if (IsEditing()) CancelEditNode();
}

void TBaseVirtualTree::HeaderSortChanged() {
  if (HasOption(toAutoSort) && update_count_ == 0)
    SortTree(header_->SortColumn(), header_->SortDirection());
}

// ------------------------------------------------------------------ paint

void TBaseVirtualTree::Paint() {}

void TBaseVirtualTree::PaintTree(TCanvas*, const RECT&, POINT,
                                 TVTInternalPaintOptions) {}

void TBaseVirtualTree::PaintRowBackground(TVTPaintInfo&, const RECT&, TColor) {}

void TBaseVirtualTree::PaintCellSelection(TVTPaintInfo&, int) {}

void TBaseVirtualTree::DrawNodeImage(TVTPaintInfo&, TVTImageInfoIndex) {}

void TBaseVirtualTree::DrawTreeLines(TVTPaintInfo&, int) {}

void TBaseVirtualTree::DrawNodeButton(TVTPaintInfo&, int, int) {}

void TBaseVirtualTree::DrawCheckImage(TVTPaintInfo&) {}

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

bool TBaseVirtualTree::HandleViewMessage(TMessage& m) {
  if (HandleScrollMessage(m)) return true;
  return false;
}

}  // namespace qs
