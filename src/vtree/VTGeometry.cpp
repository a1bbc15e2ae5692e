// Where rows, cells and text lie: display rectangles from node tops (found
// through the position cache), invalidation, scrolling into view and the
// front end of the hit test.
//
// Cost: a node's top comes from the nearest position-cache entry at most
// kCacheThreshold rows above it; the cache is built synchronously on the
// first lookup that needs it when the worker's copy is stale. So nothing
// here walks more than a few thousand rows, whatever the size of the tree.
#include <algorithm>

#include "vtree/VirtualTree.h"

namespace qs {

// ------------------------------------------------------------------ props

namespace {
// SetOptions tests for a change in this group: while toExtendedFocus is off, such a change moves
// the focus back to the main column.
constexpr TVTOptions kSelectionOptions =
    toDisableDrawSelection | toExtendedFocus | toFullRowSelect |
    toLevelSelectConstraint | toMiddleClickSelect | toMultiSelect |
    toRightClickSelect | toSiblingSelectConstraint | toCenterScrollIntoView |
    toSimpleDrawSelection;
}  // namespace

// The new options are stored before anything reacts, so ClearSelection and SetFocusedColumn
// already run under the new rules.
void TBaseVirtualTree::SetOptions(TVTOptions value) {
  const TVTOptions old = options_;
  options_ = value;
  if (old == value) return;
  const TVTOptions changed = old ^ value;
  // Bits that went from off to on. With old = A and value = B, changed holds A and B but
  // switched_on only B; so the two constraints clear the selection when they are imposed, not when
  // they are lifted.
  const TVTOptions switched_on = changed & value;
  const bool loading = ComponentState().Contains(csLoading);
  const bool live = HandleAllocated() && !loading;
  // A selection made under other rules does not carry over.
  if (!loading &&
      ((changed & toMultiSelect) ||
       (switched_on & (toLevelSelectConstraint | toSiblingSelectConstraint))))
    ClearSelection();
  // Without extended focus the focus stays in the main column.
  if ((changed & kSelectionOptions) && !(value & toExtendedFocus))
    SetFocusedColumn(header_->MainColumn());
  if (changed & toAcceptOLEDrop) UpdateDropTargetRegistration();
  if ((changed & toFullRepaintOnResize) && live &&
      !ComponentState().Contains(csDesigning)) {
    // The window's class styles follow the option.
    RecreateWnd();
    return;
  }
  if ((changed & toThemeAware) && live) {
    // No visual styles here: the tree keeps its own look either way.
    DoStateChange({}, {tsUseThemes});
    PrepareBitmaps(true, true);
    // RDW_FRAME takes in the non-client area, where the header lies.
    RedrawWindow(Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_FRAME | RDW_NOERASE | RDW_NOCHILDREN);
    return;
  }
  if (live) Invalidate();
}

void TBaseVirtualTree::SetMargin(int value) {
  if (value == margin_) return;
  margin_ = value;
  if (HandleAllocated()) Invalidate();
}

void TBaseVirtualTree::SetTextMargin(int value) {
  if (value == text_margin_) return;
  text_margin_ = value;
  if (HandleAllocated()) Invalidate();
}

// The indent feeds MainColumnIndent and so the width of the content, which is why the scroll bars
// are brought up to date before the repaint.
void TBaseVirtualTree::SetIndent(unsigned value) {
  if (value == indent_) return;
  indent_ = value;
  if (update_count_ == 0 && HandleAllocated()) {
    UpdateScrollBars(true);
    Invalidate();
  }
}

void TBaseVirtualTree::SetAlignment(TAlignment value) {
  if (value == alignment_) return;
  alignment_ = value;
  if (HandleAllocated()) Invalidate();
}

// images_ and state_images_ may be the same list. The notification is removed only when the other
// property does not share the list; otherwise that one would not hear of the list being freed.
void TBaseVirtualTree::SetImages(TCustomImageList* value) {
  if (value == images_) return;
  // Told when the list goes (Notification).
  if (images_ && images_ != state_images_)
    images_->RemoveFreeNotification(this);
  images_ = value;
  if (value) value->FreeNotification(this);
  if (HandleAllocated()) Invalidate();
}

void TBaseVirtualTree::SetStateImages(TCustomImageList* value) {
  if (value == state_images_) return;
  if (state_images_ && state_images_ != images_)
    state_images_->RemoveFreeNotification(this);
  state_images_ = value;
  if (value) value->FreeNotification(this);
  if (HandleAllocated()) Invalidate();
}

void TBaseVirtualTree::SetBottomSpace(unsigned value) {
  if (value == bottom_space_) return;
  bottom_space_ = value;
  UpdateVerticalScrollBar(true);
}

void TBaseVirtualTree::SetLineMode(TVTLineMode value) {
  if (value == line_mode_) return;
  line_mode_ = value;
  if (HandleAllocated()) Invalidate();
}

void TVTColors::Set(TVTColorIndex i, TColor value) {
  if (colors_[i] == value) return;
  colors_[i] = value;
  if (owner_->HandleAllocated() &&
      !owner_->ComponentState().Contains(csLoading))
    owner_->Invalidate();
}

// DoFocusChanging may refuse, and then nothing has changed yet. The row is invalidated after the
// field is set, and DoFocusChanged is told last.
void TBaseVirtualTree::SetFocusedColumn(TColumnIndex value) {
  if (value == focused_column_) return;
  if (!header_->Columns()->IsValidColumn(value) && value != NoColumn) return;
  if (!DoFocusChanging(focused_node_, focused_node_, focused_column_, value))
    return;
  focused_column_ = value;
  if (HandleAllocated() && focused_node_) InvalidateNode(focused_node_);
  DoFocusChanged(focused_node_, focused_column_);
}

// ------------------------------------------------------------------ tops

void TBaseVirtualTree::EnsurePositionCache() {
  if (InState(tsUseCache) || visible_count_ <= kCacheThreshold) return;
  // Stop (or dequeue) the worker for this tree, then build here: one walk
  // over the visible rows instead of one per lookup.
  InterruptValidation();
  DoStateChange({}, {tsStopValidation});
  // tsUseCache is set only when the build succeeded. Without it VisibleNodeTop falls back to
  // GetNodeTop.
  if (DoValidateCache()) DoStateChange({tsUseCache}, {tsValidationNeeded});
}

// A copy of cache_ sorted by node address, for the binary search in VisibleNodeTop. It is remade
// when cache_generation_ differs, so a change to cache_ must come with a new generation or lookups
// here use old entries.
const std::vector<TBaseVirtualTree::CacheEntry>&
TBaseVirtualTree::CacheByNode() {
  if (cache_by_node_generation_ != cache_generation_) {
    cache_by_node_ = cache_;
    std::sort(cache_by_node_.begin(), cache_by_node_.end(),
              [](const CacheEntry& a, const CacheEntry& b) {
                return a.node < b.node;
              });
    cache_by_node_generation_ = cache_generation_;
  }
  return cache_by_node_;
}

// Returns the row's distance from the top of the tree without the scroll offset; callers add
// offset_y_. It tries the anchor just below, then an anchor or cached row above, and leaves this
// node as the new anchor for the next lookup.
long long TBaseVirtualTree::VisibleNodeTop(PVirtualNode node) {
  // Summing the earlier siblings' totals is cheap near the top; only a
  // node far down needs the cache.
  uint64_t before = 0;
  // A node with Index 5 whose parent has Index 3 gives 8. Rows inside expanded earlier siblings
  // are not counted, so this is an estimate and not a row number.
  for (PVirtualNode run = node; run && run != root_; run = run->Parent)
    before += run->Index;
  if (before > kCacheThreshold) EnsurePositionCache();
  if (!InState(tsUseCache) || cache_.empty()) return GetNodeTop(node);
  long long top = 0;
  bool found = false;
  const bool anchored = AnchorHolds();
  if (anchored) {
    // The anchor a few rows below: the previous hot row, the row above
    // the one measured last.
    long long below = 0;
    PVirtualNode run = node;
    // With the anchor at 400 and two rows of height 20 from this node down to it, below is 40 and
    // the top is 360.
    for (int i = 0; i < kAnchorReach && run; ++i) {
      if (run == anchor_node_) {
        top = anchor_top_ - below;
        found = true;
        break;
      }
      below += run->NodeHeight;
      run = GetNextVisibleNoInit(run);
    }
  }
  if (!found) {
    const auto& by_node = CacheByNode();
    // Walk up the rows until the anchor or a cached one: at most
    // kCacheThreshold hops.
    long long above = 0;
    for (PVirtualNode run = node; run;) {
      if (anchored && run == anchor_node_) {
        top = anchor_top_ + above;
        break;
      }
      // lower_bound gives the first entry not below run, so equality still has to be tested. If
      // the row two hops up is cached at 1000 and both rows are 18 high, above is 36 and the top
      // 1036.
      auto it = std::lower_bound(
          by_node.begin(), by_node.end(), run,
          [](const CacheEntry& e, PVirtualNode n) { return e.node < n; });
      if (it != by_node.end() && it->node == run) {
        top = static_cast<long long>(it->top) + above;
        break;
      }
      // Each hop adds the height of the row stepped onto. When there is no earlier row the loop
      // ends, and the sum of the heights passed is itself the top.
      run = GetPreviousVisibleNoInit(run);
      if (run) above += run->NodeHeight;
      top = above;
    }
  }
  SetAnchor(node, top);
  return top;
}

PVirtualNode TBaseVirtualTree::GetNodeAtNoInit(long long y, long long* top) {
  // Rows are estimated at the default height, so a lookup near the top does not trigger a cache
  // build.
  if (y > static_cast<long long>(kCacheThreshold) * default_node_height_)
    EnsurePositionCache();
  return GetNodeAtRaw(y, top);
}

PVirtualNode TBaseVirtualTree::NodeAtTop(long long y, long long* top) {
  if (y > static_cast<long long>(kCacheThreshold) * default_node_height_)
    EnsurePositionCache();
  return GetNodeAt(0, y, false, top);
}

// ------------------------------------------------------------------ rects

int TBaseVirtualTree::MainColumnIndent(PVirtualNode node) const {
  // A node at level 2 with toShowRoot and an indent of 18 gives 3 * 18 = 54.
  int levels = static_cast<int>(GetNodeLevel(node));
  if (HasOption(toShowRoot)) ++levels;
  return levels * static_cast<int>(indent_);
}

// NoColumn and invalid columns count as the main column, so a tree without columns still gets its
// indent and images in ContentOffset.
bool TBaseVirtualTree::IsMainColumn(TColumnIndex column) const {
  return column == NoColumn || column == header_->MainColumn() ||
         !header_->Columns()->IsValidColumn(column);
}

bool TBaseVirtualTree::UsesCheckImages() const {
  return HasOption(toCheckSupport) && CheckImages();
}

// Distance from the side where the cell starts to its text. With margin 4, indent 36, a 16 pixel
// check image and a 16 pixel normal image it is 4 + 36 + 18 + 18 = 76; outside the main column it
// is just the margin.
int TBaseVirtualTree::ContentOffset(PVirtualNode node, TColumnIndex column) {
  int offset = margin_;
  if (!IsMainColumn(column)) return offset;
  offset += MainColumnIndent(node);
  if (UsesCheckImages() && node->CheckType != 0)
    offset += check_images_->Width() + 2;
  if (TCustomImageList* list =
          NodeImageList(node, ikState, column, state_images_))
    offset += list->Width() + 2;
  if (TCustomImageList* list = NodeImageList(node, ikNormal, column, images_))
    offset += list->Width() + 2;
  return offset;
}

// The result is in client coordinates, and all zero for a node that is not fully visible.
// text_only narrows it to the text, and unclipped lets long text reach beyond the cell.
RECT TBaseVirtualTree::GetDisplayRect(PVirtualNode node, TColumnIndex column,
                                      bool text_only, bool unclipped) {
  RECT r{0, 0, 0, 0};
  if (!node) {
    Assertion("Node must not be nil.");
    return r;
  }
  if (node == root_) {
    Assertion("Node must not be the hidden root node.");
    return r;
  }
  // Done before visibility, top and height are read, so that the rectangle does not describe a
  // node still waiting for its initialization.
  if (!node->Has(vsInitialized)) InitNode(node);
  if (!FullyVisible(node)) return r;
  TVirtualTreeColumns* columns = header_->Columns();
  bool has_columns = columns->GetFirstVisibleColumn() >= 0;
  if (!has_columns) column = NoColumn;
  long long top = VisibleNodeTop(node) + offset_y_;
  // Tops are 64 bits wide but LONG has 32. A limit of 2^30 either way leaves room to add the node
  // height without overflow.
  r.top =
      static_cast<LONG>(std::clamp<long long>(top, -(1LL << 30), 1LL << 30));
  r.bottom = r.top + static_cast<LONG>(node->NodeHeight);
  if (column == NoColumn || !columns->IsValidColumn(column)) {
    r.left = -ContentShiftX();
    r.right = r.left + std::max(ClientWidth(), range_x_);
  } else {
    int left, right;
    columns->GetColumnBounds(column, left, right);
    r.left = left;
    r.right = right - 1;
  }
  if (!text_only) return r;
  TAlignment alignment = alignment_;
  if (columns->IsValidColumn(column))
    alignment = columns->Items(column)->Alignment();
  // A right-to-left cell's content ends where a left-to-right one's
  // starts, mirrored.
  const bool rtl = CellRightToLeft(column);
  if (rtl)
    r.right -= ContentOffset(node, column);
  else
    r.left += ContentOffset(node, column);
  int text_width = DoGetNodeWidth(node, column, nullptr);
  int width = r.right - r.left;
  // Long text grows away from the side it starts on. 150 pixels of text in a content area from 20
  // to 120 give 20 to 170, or -30 to 120 when right-to-left.
  if (unclipped && width < text_width) {
    if (rtl)
      r.left = r.right - text_width;
    else
      r.right = r.left + text_width;
    return r;
  }
  // In an area from 0 to 100, text 40 wide lies at 0 to 40, 60 to 100 or 30 to 70 for left, right
  // and centre.
  if (width > text_width) {
    switch (alignment) {
      case taLeftJustify:
        r.right = r.left + text_width;
        break;
      case taRightJustify:
        r.left = r.right - text_width;
        break;
      case taCenter:
        r.left += (width - text_width) / 2;
        r.right = r.left + text_width;
        break;
    }
  }
  return r;
}

// Returns the row's rectangle, or an empty one when nothing was invalidated, as during an update
// or for a hidden node.
RECT TBaseVirtualTree::InvalidateNode(PVirtualNode node) {
  RECT r{0, 0, 0, 0};
  if (update_count_ != 0 || !HandleAllocated() || !node || node == root_)
    return r;
  r = GetDisplayRect(node, NoColumn, false);
  if (!IsRectEmpty(&r)) InvalidateRect(Handle(), &r, FALSE);
  return r;
}

void TBaseVirtualTree::InvalidateToBottom(PVirtualNode node) {
  if (update_count_ != 0 || !HandleAllocated()) return;
  if (!node || node == root_) {
    Invalidate();
    return;
  }
  // Uninitialized nodes are turned away here because GetDisplayRect would initialize them.
  if (!node->Has(vsInitialized) || !FullyVisible(node)) return;
  RECT r = GetDisplayRect(node, NoColumn, false);
  if (r.top < ClientHeight()) {
    r.bottom = ClientHeight();
    r.left = 0;
    r.right = ClientWidth();
    InvalidateRect(Handle(), &r, FALSE);
  }
}

void TBaseVirtualTree::InvalidateColumn(TColumnIndex column) {
  if (update_count_ != 0 || !HandleAllocated() ||
      !header_->Columns()->IsValidColumn(column))
    return;
  RECT r = ClientRect();
  int left, right;
  header_->Columns()->GetColumnBounds(column, left, right);
  r.left = left;
  r.right = right;
  InvalidateRect(Handle(), &r, FALSE);
}

// Unlike InvalidateNode this paints before it returns, and it does not wait for the end of an
// update.
void TBaseVirtualTree::RepaintNode(PVirtualNode node) {
  if (!node || node == root_ || !HandleAllocated()) return;
  RECT r = GetDisplayRect(node, NoColumn, false);
  RedrawWindow(Handle(), &r, nullptr,
               RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOERASE);
}

bool TBaseVirtualTree::ScrollIntoView(PVirtualNode node, bool center,
                                      bool horizontally) {
  if (!node || node == root_) return false;
  for (PVirtualNode run = node->Parent; run && run != root_; run = run->Parent)
    if (!run->Has(vsExpanded)) ToggleNode(run);
  // Tested after the expansion, since a parent may have stayed collapsed or the node itself may be
  // hidden.
  if (!FullyVisible(node)) return false;
  TColumnIndex column = header_->Columns()->GetFirstVisibleColumn() >= 0
                            ? header_->MainColumn()
                            : NoColumn;
  RECT r = GetDisplayRect(node, column, !HasOption(toGridExtensions));
  // Taken again in 64 bits because the top in r is clamped.
  long long top = VisibleNodeTop(node) + offset_y_;
  long long bottom = top + node->NodeHeight;
  int client_height = ClientHeight();
  bool scrolled = false;
  if (top < 0) {
    // A top of -30 at offset -500 gives -470, which brings the row to the upper edge.
    long long y = offset_y_ - top;
    if (center) y += client_height / 2;
    scrolled = SetOffsetXY(offset_x_, y) || scrolled;
  } else if (bottom > client_height || center) {
    // A bottom of 620 in a client area 600 high lowers the offset by 20, so the row ends at the
    // lower edge. With center the row's bottom goes to the middle, even if the row was already in
    // view.
    long long y = offset_y_ + (client_height - bottom);
    if (center) y = offset_y_ + (client_height / 2 - bottom);
    // The content is too wide but the horizontal scroll bar is not there yet. Its height is
    // allowed for now, or the bar would cover the row once it appears.
    if (header_->Columns()->GetFirstVisibleColumn() < 0 &&
        !(GetWindowLongW(Handle(), GWL_STYLE) & WS_HSCROLL) &&
        range_x_ > ClientWidth())
      y -= GetSystemMetrics(SM_CYHSCROLL);
    scrolled = SetOffsetXY(offset_x_, y) || scrolled;
  }
  if (horizontally) {
    // The content is brought to the edge it starts at: the left edge, or
    // the right edge in a right-to-left tree, whose offset grows towards
    // the content's right end.
    const bool rtl = UseRightToLeftAlignment();
    const int client_width = ClientWidth();
    int x = offset_x_;
    if (header_->Columns()->GetFirstVisibleColumn() < 0) {
      if (r.right > client_width || r.left < 0)
        x = rtl ? offset_x_ + (r.right - client_width) : offset_x_ - r.left;
    } else if (header_->Columns()->IsValidColumn(column)) {
      int left, right;
      header_->Columns()->GetColumnBounds(column, left, right);
      if (rtl) {
        if (std::abs(r.right - (right - 1)) > 1)
          x = offset_x_ + (right - client_width);
      } else if (std::abs(r.left - left) > 1) {
        x = offset_x_ - left;
      }
    }
    // offset_y_ is read afresh, as the vertical step may have changed it. SetOffsetXY stands
    // before || so that it runs whatever scrolled holds.
    if (x != offset_x_) scrolled = SetOffsetXY(x, offset_y_) || scrolled;
  }
  return scrolled;
}

}  // namespace qs
