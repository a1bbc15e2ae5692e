// Right-to-left layout: the effective horizontal offset (a right-to-left
// tree counts its scroll position from the content's right end), the room
// that right-aligns narrow content, and the in-cell hit positions of a
// mirrored row.
//
// Tree coordinates do not change with the direction: columns keep their
// left edges and a row's cell spans the same x range; only the cell's
// content is laid out from its right edge, and the view onto the tree is
// shifted.
#include <algorithm>

#include "vtree/VirtualTree.h"

namespace qs {

int TBaseVirtualTree::EffectiveOffsetX() const {
  if (!UseRightToLeftAlignment()) return -offset_x_;
  return std::max(0, range_x_ - ClientWidth() + offset_x_);
}

int TBaseVirtualTree::ComputeRightToLeftOffset(bool exclude_scroll_bar) {
  const bool bar = ClientHeight() < range_y_ && scroll_bar_options_.Vertical();
  const int bar_width = bar ? GetSystemMetrics(SM_CXVSCROLL) : 0;
  // The header band spans the client width and the bar beside it.
  const int header_width = ClientWidth() + bar_width;
  int result = bar_width;
  if (range_x_ + bar_width <= header_width) result = header_width - range_x_;
  if (exclude_scroll_bar && bar) result -= bar_width;
  return result;
}

int TBaseVirtualTree::RightToLeftColumnShift() {
  if (!UseRightToLeftAlignment() ||
      header_->Columns()->GetFirstVisibleColumn() < 0)
    return 0;
  return ComputeRightToLeftOffset(true);
}

int TBaseVirtualTree::ContentShiftX() {
  // The left-to-right case first: it is every paint's and every hit's.
  if (!UseRightToLeftAlignment()) return -offset_x_;
  return EffectiveOffsetX() - RightToLeftColumnShift();
}

bool TBaseVirtualTree::CellRightToLeft(TColumnIndex column) const {
  TVirtualTreeColumns* columns = header_->Columns();
  if (columns->IsValidColumn(column))
    return columns->Items(column)->BiDiMode() != bdLeftToRight;
  return BiDiMode() != bdLeftToRight;
}

void TBaseVirtualTree::DetermineHitPositionRTL(THitInfo& hit, int offset,
                                               int right,
                                               TAlignment alignment) {
  // The left-to-right rule read from the cell's right edge inwards: the
  // indentation, the margin, the check box and the images lie at the
  // right; the caption lies left of them, placed by the alignment.
  PVirtualNode node = hit.HitNode;
  TColumnIndex column = hit.HitColumn;
  bool main = IsMainColumn(column);
  int indent = main ? MainColumnIndent(node) : 0;
  if (offset >= right - indent) {
    if (HasOption(toShowButtons) && node->Has(vsHasChildren) &&
        offset < right - indent + static_cast<int>(indent_))
      hit.HitPositions |= hpOnButton;
    if (!(hit.HitPositions & ~hpOnNode)) hit.HitPositions |= hpOnIndent;
    return;
  }
  if (!main && HasOption(toReportMode)) return;
  int pos = right - indent - margin_;
  if (main && UsesCheckImages() && node->CheckType != 0)
    pos -= check_images_->Width() + 2;
  if (main && offset >= pos) {
    hit.HitPositions = hpOnNode;
    if (node->CheckType != 0) hit.HitPositions |= hpOnCheckBox;
    return;
  }
  if (TCustomImageList* list =
          main ? NodeImageList(node, ikState, column, state_images_)
               : nullptr) {
    pos -= list->Width() + 2;
    if (offset >= pos) {
      hit.HitPositions |= hpOnStateImage;
      return;
    }
  }
  if (TCustomImageList* list =
          main ? NodeImageList(node, ikNormal, column, images_) : nullptr) {
    pos -= list->Width() + 2;
    if (offset >= pos) {
      hit.HitPositions |= hpOnNormalImage;
      return;
    }
  }
  // The caption lies in 0 .. pos, by the alignment.
  int width = DoGetNodeWidth(node, column, nullptr);
  if (width <= pos) {
    switch (alignment) {
      case taRightJustify:
        if (offset < pos - width) {
          hit.HitPositions |= hpOnItemLeft;
          return;
        }
        break;
      case taCenter: {
        int l = (pos - width) / 2;
        if (offset < l) {
          hit.HitPositions |= hpOnItemLeft;
          return;
        }
        if (offset >= l + width) {
          hit.HitPositions |= hpOnItemRight;
          return;
        }
        break;
      }
      case taLeftJustify:
        if (offset >= width) {
          hit.HitPositions |= hpOnItemRight;
          return;
        }
        break;
    }
  }
  hit.HitPositions |= hpOnLabel;
}

}  // namespace qs
