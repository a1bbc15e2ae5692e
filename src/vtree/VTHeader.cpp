// The header's data: columns, their positions and widths, auto-size and
// springs, the index bookkeeping when columns come and go, and the header's
// own properties. Painting and mouse input of the header are in
// VTHeaderPaint.cpp and VTHeaderMouse.cpp.
#include "vtree/VTHeader.h"

#include <algorithm>
#include <cmath>

#include "vtree/VTUpdateBracket.h"
#include "vtree/VirtualTree.h"

namespace qs {

// ------------------------------------------------------------------ column

TVirtualTreeColumn::TVirtualTreeColumn(TCollection* collection)
    : TCollectionItem(collection) {
  // The base constructor has already added the column, so Count() - 1 is its own index as well as
  // the last position: the third column gets 2 for both. Without an owning column list there is
  // nothing to register.
  if (TVirtualTreeColumns* owner = Owner()) {
    position_ = TColumnPosition(owner->Count() - 1);
    // The new column shows last.
    owner->position_to_index_.push_back(owner->Count() - 1);
    ParentBiDiModeChanged();
    ParentColorChanged();
  }
}

TVirtualTreeColumn::~TVirtualTreeColumn() {
  // While the whole list is being cleared the bookkeeping is skipped, because Clear resets the
  // shared indexes itself. Otherwise the column leaves the position array first, so the tree hears
  // of the deletion with the order already closed up.
  TVirtualTreeColumns* owner = Owner();
  if (owner && !owner->clearing_) {
    TColumnIndex index = Index();
    owner->AdjustPosition(index, -1);
    owner->ColumnDying(index);
  }
}

// Null when the column belongs to no collection or to one of another kind; callers have to test
// for it.
TVirtualTreeColumns* TVirtualTreeColumn::Owner() const {
  return dynamic_cast<TVirtualTreeColumns*>(Collection());
}

TBaseVirtualTree* TVirtualTreeColumn::Tree() const {
  TVirtualTreeColumns* owner = Owner();
  return owner ? owner->Tree() : nullptr;
}

void TVirtualTreeColumn::SetText(std::u16string_view value) {
  if (text_ == value) return;
  text_ = value;
  Changed(false);
}

void TVirtualTreeColumn::SetHint(std::u16string_view value) { hint_ = value; }

// The usual way to change a width: it clamps, remembers the previous width, moves the columns to
// the right and lets the auto-size column take up the difference. A width that is unchanged after
// clamping has no effect at all.
void TVirtualTreeColumn::SetWidth(int value) {
  // The upper limit is raised to min_width_ if need be, because std::clamp requires its low bound
  // not to exceed its high one.
  value = std::clamp(value, min_width_, std::max(min_width_, max_width_));
  if (value == width_) return;
  TVirtualTreeColumns* owner = Owner();
  TVTHeader* header = owner ? owner->header_ : nullptr;
  // Kept for RestoreLastWidth. Restoring passes through here too, so a second restore switches
  // back to the width before the first.
  last_width_ = width_;
  TColumnIndex index = Index();
  bool auto_sized = header && header->HasOption(hoAutoResize) &&
                    index == header->auto_size_index_;
  // The auto-size column takes only what AdjustAutoSize gives it.
  if (!auto_sized) {
    width_ = value;
    if (owner) owner->UpdatePositions();
  }
  TBaseVirtualTree* tree = Tree();
  // A tree implies an owner and a header, since Tree() is reached through them; so both may be
  // used without a test from here on.
  if (!tree || tree->ComponentState().Contains(csLoading) ||
      owner->UpdateCount() > 0)
    return;
  if (header->HasOption(hoAutoResize)) owner->AdjustAutoSize(index);
  tree->DoColumnResize(index);
}

// Moves the column in the display order; its index in the collection stays the same. Without a
// tree, or while loading, the value is just noted, and FixPositions can later build the order from
// such noted positions.
void TVirtualTreeColumn::SetPosition(TColumnPosition value) {
  TVirtualTreeColumns* owner = Owner();
  TBaseVirtualTree* tree = Tree();
  if (!owner || !tree) {
    position_ = value;
    return;
  }
  if (tree->ComponentState().Contains(csLoading)) {
    position_ = value;
    return;
  }
  // Positions past the end mean the last place: with 4 columns a value of 9 becomes 3.
  value = std::min<TColumnPosition>(value, TColumnPosition(owner->Count() - 1));
  if (value != position_) {
    // MoveToPosition gives up on positions beyond the array, so the array must have one entry per
    // column before the move.
    if (int(owner->position_to_index_.size()) != owner->Count())
      owner->InitializePositionArray();
    tree->ColumnMoving();
    owner->MoveToPosition(this, value);
    Changed(false);
    if (owner->UpdateCount() == 0 && tree->HandleAllocated()) {
      owner->header_->Invalidate(this);
      tree->Invalidate();
    }
  }
  // A column takes coFixed from its neighbour: fixed columns stay a prefix.
  TColumnIndex neighbour = InvalidColumn;
  // A fixed column looks at its left neighbour, any other at its right one. Moving a fixed column
  // from 0 to 2 among unfixed ones clears its coFixed; moving an unfixed one in front of a fixed
  // one sets it. At the last position there is no right neighbour and nothing changes.
  if (Fixed() && position_ > 0)
    neighbour = owner->ColumnIndexAtPosition(position_ - 1);
  else
    neighbour = owner->ColumnIndexAtPosition(position_ + 1);
  if (owner->IsValidColumn(neighbour)) {
    bool fixed = owner->Items(neighbour)->Fixed();
    if (fixed != Fixed())
      SetOptions(fixed ? TVTColumnOptions(options_ | coFixed)
                       : TVTColumnOptions(options_ & ~coFixed));
  }
}

// The minimum is kept between 0 and the maximum: 150 with a maximum of 100 becomes 100.
void TVirtualTreeColumn::SetMinWidth(int value) {
  value = std::clamp(value, 0, max_width_);
  if (value == min_width_) return;
  min_width_ = value;
  Changed(false);
  // Passing the present width again makes SetWidth apply the new limit: a width of 50 under a new
  // minimum of 80 becomes 80.
  SetWidth(width_);
}

void TVirtualTreeColumn::SetMaxWidth(int value) {
  // The maximum gives way to the minimum, so the range cannot turn over.
  value = std::max(value, min_width_);
  if (value == max_width_) return;
  max_width_ = value;
  Changed(false);
  SetWidth(width_);
}

void TVirtualTreeColumn::SetStyle(TVirtualTreeColumnStyle value) {
  if (value == style_) return;
  style_ = value;
  Changed(false);
}

void TVirtualTreeColumn::SetImageIndex(int value) {
  if (value == image_index_) return;
  image_index_ = value;
  Changed(false);
}

void TVirtualTreeColumn::SetBiDiMode(TBiDiMode value) {
  if (value == bidi_mode_) return;
  bidi_mode_ = value;
  // A mode set by hand ends the link to the tree's mode. The bit is cleared directly, without a
  // second pass through SetOptions.
  options_ &= TVTColumnOptions(~coParentBidiMode);
  Changed(false);
  if (TBaseVirtualTree* tree = Tree()) tree->Invalidate();
}

void TVirtualTreeColumn::SetLayout(TVTHeaderColumnLayout value) {
  if (value == layout_) return;
  layout_ = value;
  Changed(false);
}

void TVirtualTreeColumn::SetMargin(int value) {
  // A negative margin selects 4.
  if (value < 0) value = 4;
  if (value == margin_) return;
  margin_ = value;
  Changed(false);
}

void TVirtualTreeColumn::SetSpacing(int value) {
  if (value == spacing_) return;
  spacing_ = value;
  Changed(false);
}

void TVirtualTreeColumn::SetAlignment(TAlignment value) {
  if (value == alignment_) return;
  alignment_ = value;
  Changed(false);
  if (TBaseVirtualTree* tree = Tree()) tree->Invalidate();
}

void TVirtualTreeColumn::SetColor(TColor value) {
  if (value == color_) return;
  color_ = value;
  // A colour of its own stops the column from following the tree's colour.
  options_ &= TVTColumnOptions(~coParentColor);
  Changed(false);
  if (TBaseVirtualTree* tree = Tree()) tree->Invalidate();
}

void TVirtualTreeColumn::SetOptions(TVTColumnOptions value) {
  TVTColumnOptions old = options_;
  if (value == old) return;
  // Stored before the two Parent calls below, because they return at once unless their bit is
  // already in options_.
  options_ = value;
  TVTColumnOptions set = value & ~old;
  if (set & coParentBidiMode) ParentBiDiModeChanged();
  if (set & coParentColor) ParentColorChanged();
  // A column that becomes a spring starts without a fraction left over from earlier resizes.
  if (set & coAutoSpring) spring_rest_ = 0;
  Changed(false);
  TBaseVirtualTree* tree = Tree();
  if (!tree || tree->ComponentState().Contains(csLoading)) return;
  // Showing or hiding a column changes the total width, so the horizontal scroll bar is updated as
  // well as the client area.
  bool visible_toggled = ((old ^ value) & coVisible) != 0;
  if ((visible_toggled || (set & coParentColor)) && tree->UpdateCount() == 0 &&
      tree->HandleAllocated()) {
    tree->Invalidate();
    if (visible_toggled) tree->UpdateHorizontalScrollBar(false);
  }
}

// Copies the tree's mode while coParentBidiMode is set. The field is written directly, since
// SetBiDiMode would clear that very bit.
void TVirtualTreeColumn::ParentBiDiModeChanged() {
  if (!(options_ & coParentBidiMode)) return;
  if (TBaseVirtualTree* tree = Tree(); tree && bidi_mode_ != tree->BiDiMode()) {
    bidi_mode_ = tree->BiDiMode();
    Changed(false);
  }
}

// Writes color_ directly for the same reason: SetColor would drop coParentColor.
void TVirtualTreeColumn::ParentColorChanged() {
  if (!(options_ & coParentColor)) return;
  if (TBaseVirtualTree* tree = Tree(); tree && color_ != tree->Color()) {
    color_ = tree->Color();
    Changed(false);
  }
}

void TVirtualTreeColumn::RestoreLastWidth() {
  if (TVirtualTreeColumns* owner = Owner())
    owner->AnimatedResize(Index(), last_width_);
}

// The column's place in the header, measured from the header's own upper left corner and without
// scrolling; GetAbsoluteLeft is the one that allows for the scroll offset.
RECT TVirtualTreeColumn::GetRect() const {
  RECT r{0, 0, 0, 0};
  TVirtualTreeColumns* owner = Owner();
  if (!owner) return r;
  r = owner->header_->HeaderRect();
  OffsetRect(&r, -r.left, -r.top);
  r.left += left_;
  r.right = r.left + width_;
  return r;
}

int TVirtualTreeColumn::GetAbsoluteLeft() const {
  TBaseVirtualTree* tree = Tree();
  if (!tree) return left_;
  // Columns narrower than a right-to-left tree sit at its right edge.
  const int rtl = tree->RightToLeftColumnShift();
  // Visible fixed columns keep their place while the others move with the horizontal offset.
  if (Visible() && Fixed()) return left_ + rtl;
  return left_ + rtl - tree->EffectiveOffsetX();
}

// UTF-8 text if every character fits in Latin-1, otherwise a name made from the index, such as
// "Column 3". An empty caption passes the test and gives an empty string.
std::string TVirtualTreeColumn::GetDisplayName() {
  bool narrow = std::all_of(text_.begin(), text_.end(),
                            [](char16_t c) { return c <= 0xFF; });
  if (narrow) {
    std::string s;
    for (char16_t c : text_) {
      // Latin-1 as UTF-8.
      if (c < 0x80) {
        s += char(c);
      } else {
        // Two bytes carry the upper 2 and lower 6 bits: 0xE9 becomes 0xC3 0xA9.
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
      }
    }
    return s;
  }
  return "Column " + std::to_string(Index());
}

void TVirtualTreeColumn::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TVirtualTreeColumn*>(source);
  if (!other) {
    TCollectionItem::Assign(source);
    return;
  }
  // The options are emptied during the copy so that old bits such as coFixed do not influence the
  // setters. They are put back before SetOptions, which then sees the true difference between old
  // and new and reacts to it.
  TVTColumnOptions saved = options_;
  options_ = 0;
  SetBiDiMode(other->bidi_mode_);
  SetImageIndex(other->image_index_);
  SetLayout(other->layout_);
  SetMargin(other->margin_);
  SetMaxWidth(other->max_width_);
  SetMinWidth(other->min_width_);
  SetPosition(other->position_);
  SetSpacing(other->spacing_);
  SetStyle(other->style_);
  SetText(other->text_);
  SetHint(other->hint_);
  SetWidth(other->width_);
  SetAlignment(other->alignment_);
  SetColor(other->color_);
  SetTag(other->tag_);
  options_ = saved;
  SetOptions(other->options_);
  Changed(false);
}

bool TVirtualTreeColumn::Equals(const TVirtualTreeColumn& o) const {
  return bidi_mode_ == o.bidi_mode_ && image_index_ == o.image_index_ &&
         layout_ == o.layout_ && margin_ == o.margin_ &&
         max_width_ == o.max_width_ && min_width_ == o.min_width_ &&
         position_ == o.position_ && spacing_ == o.spacing_ &&
         style_ == o.style_ && text_ == o.text_ && hint_ == o.hint_ &&
         width_ == o.width_ && alignment_ == o.alignment_ &&
         color_ == o.color_ && tag_ == o.tag_ && options_ == o.options_;
}

// ------------------------------------------------------------------ columns

TVirtualTreeColumns::TVirtualTreeColumns(TVTHeader* header, TClass item_class)
    : TCollection(item_class), header_(header) {}

TVirtualTreeColumns::~TVirtualTreeColumns() {
  // The items reach back into this part while they go: free them here.
  clearing_ = true;
  // With the update count raised, unforced UpdatePositions calls return at once while the items
  // go.
  BeginUpdate();
  while (Count() > 0) delete Items(Count() - 1);
}

TBaseVirtualTree* TVirtualTreeColumns::Tree() const {
  return header_ ? header_->owner_ : nullptr;
}

TPersistent* TVirtualTreeColumns::GetOwner() { return header_; }

// Removes all columns in one step: shared indexes are reset here, and the destructors skip their
// own bookkeeping because clearing_ is set.
void TVirtualTreeColumns::Clear() {
  if (Count() == 0) return;
  clearing_ = true;
  hover_index_ = down_index_ = track_index_ = click_index_ = NoColumn;
  drag_index_ = drop_target_ = NoColumn;
  // During a header load these three indexes are left as they are.
  if (!(header_->states_ & hsLoading)) {
    header_->auto_size_index_ = NoColumn;
    header_->main_column_ = NoColumn;
    header_->sort_column_ = NoColumn;
  }
  if (TBaseVirtualTree* tree = Tree()) tree->DoColumnDeleted(NoColumn);
  position_to_index_.clear();
  try {
    TCollection::Clear();
  } catch (...) {
    // Left set, the flag would keep later column deletions from adjusting the positions and
    // indexes.
    clearing_ = false;
    throw;
  }
  clearing_ = false;
}

void TVirtualTreeColumns::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TVirtualTreeColumns*>(source);
  UpdateBracket bracket(this);
  Clear();
  bracket.End();
  TCollection::Assign(source);
  // The display order is copied apart from the columns, and only if both lists have the same
  // length. The pending fix is cancelled because UpdatePositions does nothing while
  // need_positions_fix_ is set, even when forced.
  if (other && other->position_to_index_.size() == size_t(Count())) {
    position_to_index_ = other->position_to_index_;
    need_positions_fix_ = false;
    UpdatePositions(true);
  }
}

// Called from the column's destructor while Count() still includes it. Indexes equal to the dying
// one become NoColumn and higher ones move down: with column 1 going, 3 becomes 2.
void TVirtualTreeColumns::ColumnDying(TColumnIndex index) {
  auto fix = [index](TColumnIndex& i) {
    if (i == index)
      i = NoColumn;
    else if (i > index)
      --i;
  };
  fix(hover_index_);
  fix(down_index_);
  fix(track_index_);
  fix(click_index_);
  fix(drag_index_);
  fix(drop_target_);
  fix(header_->auto_size_index_);
  fix(header_->sort_column_);
  // The main column stays a valid column while there are any.
  TColumnIndex& main = header_->main_column_;
  // Column 0 takes over, or NoColumn if the dying column is the last one left, which is why the
  // test is for more than one.
  if (main == index)
    main = Count() > 1 ? 0 : NoColumn;
  else if (main > index)
    --main;
  if (TBaseVirtualTree* tree = Tree()) tree->DoColumnDeleted(index);
}

void TVirtualTreeColumns::InitializePositionArray() {
  size_t old_size = position_to_index_.size();
  size_t count = size_t(Count());
  position_to_index_.resize(count);
  if (count < old_size) {
    for (bool again = true; again;) {
      again = false;
      for (TColumnIndex& i : position_to_index_)
        if (i >= TColumnIndex(count)) {
          --i;
          again = true;
        }
    }
  } else {
    // Added columns go to the end in index order.
    for (size_t p = old_size; p < count; ++p)
      position_to_index_[p] = TColumnIndex(p);
  }
}

// Takes the index out of its old place and puts it in at the new one: moving position 0 to 2 in
// [a, b, c] gives [b, c, a]. UpdatePositions then writes the new positions and left edges into the
// columns.
void TVirtualTreeColumns::MoveToPosition(TVirtualTreeColumn* column,
                                         TColumnPosition position) {
  auto& v = position_to_index_;
  TColumnPosition old = column->position_;
  if (old >= v.size() || position >= v.size()) return;
  TColumnIndex index = v[old];
  v.erase(v.begin() + old);
  v.insert(v.begin() + position, index);
  UpdatePositions();
}

void TVirtualTreeColumns::AdjustPosition(TColumnIndex column, int position) {
  auto& v = position_to_index_;
  // A position of -1 means the column is going. Removing column 0 from [2, 0, 1] leaves [2, 1],
  // and lowering the higher indexes makes it [1, 0].
  if (position == -1) {
    auto it = std::find(v.begin(), v.end(), column);
    if (it != v.end()) v.erase(it);
    for (TColumnIndex& i : v)
      if (i > column) --i;
    return;
  }
  TColumnIndex lo = std::min(column, position), hi = std::max(column, position);
  for (TColumnIndex& i : v) {
    if (i == column)
      i = position;
    else if (i >= lo && i < hi)
      i += column > position ? 1 : -1;
  }
}

// Derives position_ and left_ of every column from position_to_index_, which is the authority on
// the order. During an update it waits unless forced.
void TVirtualTreeColumns::UpdatePositions(bool force) {
  if (need_positions_fix_ || (!force && UpdateCount() > 0)) return;
  if (position_to_index_.size() != size_t(Count())) InitializePositionArray();
  int x = 0;
  for (size_t p = 0; p < position_to_index_.size(); ++p) {
    TVirtualTreeColumn* c = Items(position_to_index_[p]);
    c->position_ = TColumnPosition(p);
    c->left_ = x;
    // A hidden column gets a left edge but takes no room: widths 100, 50 (hidden) and 80 give left
    // edges 0, 100 and 100.
    if (c->Visible()) x += c->width_;
  }
}

// The reverse of UpdatePositions: the order is rebuilt from the position_ stored in each column.
// The flag has to be cleared before the last call, which would otherwise return without doing
// anything.
void TVirtualTreeColumns::FixPositions() {
  position_to_index_.assign(size_t(Count()), 0);
  for (int i = 0; i < Count(); ++i) {
    TColumnPosition p = Items(i)->position_;
    if (p < position_to_index_.size()) position_to_index_[p] = i;
  }
  need_positions_fix_ = false;
  UpdatePositions(true);
}

// Reaction to a change in the collection: no item means the list as a whole, so the scroll bar,
// header and client area are refreshed; for one item its header section is enough. While loading,
// the positions are merely marked for FixPositions.
void TVirtualTreeColumns::Update(TCollectionItem* item) {
  if (position_to_index_.size() != size_t(Count())) InitializePositionArray();
  TBaseVirtualTree* tree = Tree();
  bool loading = tree && tree->ComponentState().Contains(csLoading);
  if (loading)
    need_positions_fix_ = true;
  else
    UpdatePositions();
  // As soon as there are columns, one of them is the main column.
  if (Count() > 0 && header_->main_column_ < 0) header_->main_column_ = 0;
  if (!tree || loading || (header_->states_ & hsLoading)) return;
  if (header_->HasOption(hoAutoResize)) AdjustAutoSize(InvalidColumn);
  if (!item) {
    if (tree->HandleAllocated()) {
      tree->UpdateHorizontalScrollBar(false);
      header_->Invalidate(nullptr);
      tree->Invalidate();
    }
  } else {
    header_->Invalidate(static_cast<TVirtualTreeColumn*>(item));
  }
}

TColumnIndex TVirtualTreeColumns::GetColumnAndBounds(POINT p, int& left,
                                                     int& right,
                                                     bool relative) const {
  TBaseVirtualTree* tree = Tree();
  if (p.x < 0 || p.y < 0 || (tree && p.y > tree->Height()))
    return InvalidColumn;
  int x = 0, rtl = tree ? tree->RightToLeftColumnShift() : 0;
  // Left of the fixed width no scrolling is applied. The scrolling columns then start to the right
  // of the fixed ones, so a scrolled column lying under a fixed one is not hit.
  if (relative && tree && p.x >= GetVisibleFixedWidth())
    x = -tree->EffectiveOffsetX();
  for (TColumnIndex index : position_to_index_) {
    TVirtualTreeColumn* c = Items(index);
    if (!c->Visible()) continue;
    // Fixed columns never scroll.
    int start = (c->Fixed() ? c->left_ : c->left_ + x) + rtl;
    // The right edge is exclusive, so a point on the border between two columns belongs to the
    // right one.
    if (start + c->width_ > p.x && p.x >= start) {
      left = start;
      right = start + c->width_;
      return index;
    }
  }
  return InvalidColumn;
}

TColumnIndex TVirtualTreeColumns::ColumnFromPosition(POINT p,
                                                     bool relative) const {
  int left, right;
  return GetColumnAndBounds(p, left, right, relative);
}

void TVirtualTreeColumns::GetColumnBounds(TColumnIndex column, int& left,
                                          int& right) const {
  // Without a valid column the whole client width counts as one cell.
  if (!IsValidColumn(column)) {
    TBaseVirtualTree* tree = Tree();
    left = 0;
    right = tree ? tree->ClientWidth() : 0;
    return;
  }
  left = Items(column)->GetAbsoluteLeft();
  right = left + Items(column)->width_;
}

TColumnIndex TVirtualTreeColumns::GetFirstVisibleColumn() const {
  for (TColumnIndex i : position_to_index_)
    if (Items(i)->Visible()) return i;
  return InvalidColumn;
}

TColumnIndex TVirtualTreeColumns::GetLastVisibleColumn() const {
  for (auto it = position_to_index_.rbegin(); it != position_to_index_.rend();
       ++it)
    if (Items(*it)->Visible()) return *it;
  return InvalidColumn;
}

// Next in display order, not by index. InvalidColumn comes back at the end and for an invalid
// start.
TColumnIndex TVirtualTreeColumns::GetNextColumn(TColumnIndex column) const {
  if (!IsValidColumn(column)) return InvalidColumn;
  TColumnPosition p = Items(column)->position_ + 1;
  return p < position_to_index_.size() ? position_to_index_[p] : InvalidColumn;
}

TColumnIndex TVirtualTreeColumns::GetPreviousColumn(TColumnIndex column) const {
  if (!IsValidColumn(column)) return InvalidColumn;
  TColumnPosition p = Items(column)->position_;
  return p > 0 && p <= position_to_index_.size() ? position_to_index_[p - 1]
                                                 : InvalidColumn;
}

TColumnIndex TVirtualTreeColumns::GetNextVisibleColumn(
    TColumnIndex column) const {
  // Hidden columns are passed over. The loop ends at the last column because GetNextColumn then
  // returns a negative value.
  do column = GetNextColumn(column);
  while (column >= 0 && !Items(column)->Visible());
  return column < 0 ? InvalidColumn : column;
}

TColumnIndex TVirtualTreeColumns::GetPreviousVisibleColumn(
    TColumnIndex column) const {
  do column = GetPreviousColumn(column);
  while (column >= 0 && !Items(column)->Visible());
  return column < 0 ? InvalidColumn : column;
}

std::vector<TVirtualTreeColumn*> TVirtualTreeColumns::GetVisibleColumns()
    const {
  std::vector<TVirtualTreeColumn*> out;
  for (TColumnIndex i : position_to_index_)
    if (Items(i)->Visible()) out.push_back(Items(i));
  return out;
}

int TVirtualTreeColumns::GetVisibleFixedWidth() const {
  int w = 0;
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Visible() && Items(i)->Fixed()) w += Items(i)->width_;
  return w;
}

int TVirtualTreeColumns::TotalWidth() const {
  // The last visible column ends where the content ends, since left_ already sums the visible
  // widths before it.
  TColumnIndex last = GetLastVisibleColumn();
  if (last < 0) return 0;
  return Items(last)->left_ + Items(last)->width_;
}

TColumnIndex TVirtualTreeColumns::ColumnIndexAtPosition(
    TColumnPosition position) const {
  return position < position_to_index_.size() ? position_to_index_[position]
                                              : NoColumn;
}

// Gives the auto-size column what the other visible columns leave free. Without a valid
// auto_size_index_ the column with the highest index is used.
void TVirtualTreeColumns::AdjustAutoSize(TColumnIndex /*current_index*/,
                                         bool force) {
  if (Count() == 0) return;
  TBaseVirtualTree* tree = Tree();
  TColumnIndex index = IsValidColumn(header_->auto_size_index_)
                           ? header_->auto_size_index_
                           : Count() - 1;
  int available =
      tree ? (tree->HandleAllocated() ? tree->ClientWidth() : tree->Width())
           : 0;
  for (int i = 0; i < Count(); ++i)
    if (i != index && Items(i)->Visible()) available -= Items(i)->width_;
  TVirtualTreeColumn* c = Items(index);
  // With 500 available in all and others taking 300, the column gets 200, or 150 if that is its
  // maximum. The minimum is applied last and wins, even if the columns then exceed the client
  // width.
  int width = std::max(c->min_width_, std::min(c->max_width_, available));
  if (!force && width == c->width_) return;
  // Written directly because SetWidth does not change the auto-size column.
  c->width_ = width;
  UpdatePositions();
  if (tree) tree->DoColumnResize(index);
}

void TVirtualTreeColumns::AnimatedResize(TColumnIndex column, int new_width) {
  // The resize is shown as its end state: one repaint of the area right of
  // the column instead of 32 scrolled frames.
  if (!IsValidColumn(column)) return;
  Items(column)->SetWidth(new_width);
}

void TVirtualTreeColumns::ReorderColumns(bool right_to_left) {
  position_to_index_.resize(size_t(Count()));
  for (int i = 0; i < Count(); ++i)
    position_to_index_[size_t(i)] = right_to_left ? Count() - 1 - i : i;
  UpdatePositions(true);
}

// ------------------------------------------------------------------ header

TVTHeader::TVTHeader(TBaseVirtualTree* owner)
    : owner_(owner),
      columns_(std::make_unique<TVirtualTreeColumns>(
          this, TVirtualTreeColumn::StaticClass())) {
  // Any change to the font repaints the header, including one made by SetFont or SetParentFont.
  font_.OnChange = [this](TObject*) { Invalidate(nullptr); };
  images_link_.OnChange = [this](TObject*) {
    if (!owner_->ComponentState().Contains(csDestroying)) Invalidate(nullptr);
  };
}

TVTHeader::~TVTHeader() {
  // The handler refers to this header, so it is detached before the parts go. The image list is
  // told to forget images_link_ for the same reason: it may outlive the header.
  font_.OnChange = nullptr;
  if (images_) images_->UnRegisterChanges(&images_link_);
  columns_->clearing_ = true;
  // Freed here rather than with the members, while the rest of the header still exists for the
  // columns to refer to.
  columns_.reset();
}

TPersistent* TVTHeader::GetOwner() { return owner_; }

void TVTHeader::SetHeight(unsigned value) {
  if (value == height_) return;
  height_ = value;
  if (!owner_->ComponentState().Contains(csLoading)) RecalculateHeader();
}

void TVTHeader::SetFont(TFont* value) {
  font_.Assign(value);
  parent_font_ = false;
}

void TVTHeader::SetParentFont(bool value) {
  if (value == parent_font_) return;
  parent_font_ = value;
  // Assigned directly, as SetFont would reset parent_font_.
  if (value) font_.Assign(owner_->Font());
}

void TVTHeader::SetOptions(TVTHeaderOptions value) {
  TVTHeaderOptions toggled = options_ ^ value;
  options_ = value;
  if ((toggled & hoAutoResize) && columns_->Count() > 0) {
    // Runs when the option is switched off as well as on, and after options_ has been stored.
    columns_->AdjustAutoSize(InvalidColumn);
    if (owner_->HandleAllocated()) {
      owner_->UpdateHorizontalScrollBar(false);
      if (value & hoAutoResize) owner_->Invalidate();
    }
  }
  if (!owner_->ComponentState().Contains(csLoading) &&
      owner_->HandleAllocated()) {
    // Showing or hiding the header changes the size of the client area, so the frame has to be
    // calculated anew before the repaint.
    if (toggled & hoVisible) RecalculateHeader();
    Invalidate(nullptr);
    owner_->Invalidate();
  }
}

void TVTHeader::SetStyle(TVTHeaderStyle value) {
  if (value == style_) return;
  style_ = value;
  if (!owner_->ComponentState().Contains(csLoading)) Invalidate(nullptr);
}

void TVTHeader::SetBackground(TColor value) {
  if (value == background_) return;
  background_ = value;
  Invalidate(nullptr);
}

void TVTHeader::SetAutoSizeIndex(TColumnIndex value) {
  if (value == auto_size_index_) return;
  auto_size_index_ = value;
  if (HasOption(hoAutoResize)) columns_->AdjustAutoSize(InvalidColumn);
}

TColumnIndex TVTHeader::MainColumn() const {
  // main_column_ may hold a value before there are columns; callers see NoColumn until then.
  return columns_->Count() > 0 ? main_column_ : NoColumn;
}

void TVTHeader::SetMainColumn(TColumnIndex value) {
  // The columns may not be there yet while loading, so the value is taken without a range check.
  if (owner_->ComponentState().Contains(csLoading)) {
    main_column_ = value;
    return;
  }
  // Leaves before the clamp, whose upper bound would be -1 for an empty list.
  if (columns_->Count() == 0) return;
  value = std::clamp(value, 0, columns_->Count() - 1);
  if (value == main_column_) return;
  main_column_ = value;
  owner_->MainColumnChanged();
  // Without extended focus the focused column follows the main column.
  if (!owner_->HasOption(toExtendedFocus)) owner_->SetFocusedColumn(value);
  owner_->Invalidate();
}

void TVTHeader::SetImages(TCustomImageList* value) {
  if (value == images_) return;
  if (images_) images_->UnRegisterChanges(&images_link_);
  images_ = value;
  if (images_) images_->RegisterChanges(&images_link_);
  if (!owner_->ComponentState().Contains(csLoading)) Invalidate(nullptr);
}

void TVTHeader::SetSortColumn(TColumnIndex value) {
  if (owner_->ComponentState().Contains(csLoading)) {
    sort_column_ = value;
    return;
  }
  // NoColumn is a valid lower end here and means that no column is marked as sorted.
  value = std::clamp(value, NoColumn, columns_->Count() - 1);
  if (value == sort_column_) return;
  // The old column is repainted to lose its mark and, after the change, the new one to gain it.
  if (columns_->IsValidColumn(sort_column_))
    Invalidate(columns_->Items(sort_column_));
  sort_column_ = value;
  if (columns_->IsValidColumn(sort_column_))
    Invalidate(columns_->Items(sort_column_));
  owner_->HeaderSortChanged();
}

void TVTHeader::SetSortDirection(TSortDirection value) {
  if (value == sort_direction_) return;
  sort_direction_ = value;
  Invalidate(nullptr);
  owner_->HeaderSortChanged();
}

void TVTHeader::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TVTHeader*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  SetAutoSizeIndex(other->auto_size_index_);
  SetBackground(other->background_);
  // The columns come before the main and sort column, whose setters clamp to the number of columns
  // present.
  columns_->Assign(other->columns_.get());
  SetFont(&other->font_);
  SetHeight(other->height_);
  SetImages(other->images_);
  SetMainColumn(other->main_column_);
  SetOptions(other->options_);
  // Follows SetFont, which clears parent_font_. If the source uses its parent's font, this
  // replaces the copied font with that of the owning tree.
  SetParentFont(other->parent_font_);
  SetSortColumn(other->sort_column_);
  SetSortDirection(other->sort_direction_);
  SetStyle(other->style_);
}

RECT TVTHeader::HeaderRect() const { return owner_->HeaderRectInWindow(); }

bool TVTHeader::InHeader(POINT p) const {
  if (!HasOption(hoVisible)) return false;
  // Client coordinates: the header lies just above the client area.
  return p.y < 0 && p.y >= -int(height_) && p.x >= 0 &&
         p.x < owner_->ClientWidth();
}

void TVTHeader::RecalculateHeader() {
  if (!owner_->HandleAllocated()) return;
  // Size and position stay as they are; SWP_FRAMECHANGED makes Windows ask for the client area
  // again, which is when a new header height takes effect.
  SetWindowPos(owner_->Handle(), nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                   SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
}

void TVTHeader::Invalidate(TVirtualTreeColumn* column, bool expand_to_right) {
  if (!HasOption(hoVisible) || !owner_->HandleAllocated()) return;
  RECT header = HeaderRect();
  RECT r = header;
  if (column) {
    int left = column->GetAbsoluteLeft();
    r.left = header.left + left;
    r.right = expand_to_right ? header.right : r.left + column->width_;
  }
  // RedrawWindow takes client coordinates; the header lies above them.
  OffsetRect(&r, -header.left, -header.bottom);
  HRGN rgn = CreateRectRgnIndirect(&r);
  // RDW_FRAME is needed because the header is outside the client area. The region remains ours
  // after the call and has to be deleted.
  RedrawWindow(owner_->Handle(), nullptr, rgn,
               RDW_FRAME | RDW_INVALIDATE | RDW_NOERASE | RDW_NOCHILDREN);
  DeleteObject(rgn);
}

// Spreads a change of the client width evenly over the visible spring columns. The first call,
// with no earlier width to compare, just records the present one.
void TVTHeader::ResizeColumns() {
  int width = owner_->ClientWidth();
  if (HasOption(hoAutoSpring) && last_header_width_ > 0) {
    int delta = width - last_header_width_;
    int springs = 0;
    for (int i = 0; i < columns_->Count(); ++i) {
      TVirtualTreeColumn* c = columns_->Items(i);
      if (c->Visible() && (c->options_ & coAutoSpring)) ++springs;
    }
    if (delta != 0 && springs > 0) {
      float share = std::abs(delta) / float(springs);
      float remaining = float(std::abs(delta));
      for (int i = 0; i < columns_->Count() && remaining >= 0; ++i) {
        TVirtualTreeColumn* c = columns_->Items(i);
        if (!c->Visible() || !(c->options_ & coAutoSpring)) continue;
        // Widths are whole pixels, so the fraction is carried over. Growing by 5 with two springs
        // gives a share of 2.5: each column gets 2 and keeps 0.5, and the next growth by 5 gives
        // each 3.
        float rest = c->spring_rest_ + share;
        if (rest >= 1) {
          int step = int(std::trunc(rest));
          c->SetWidth(c->width_ + (delta > 0 ? step : -step));
        }
        c->spring_rest_ = rest - std::trunc(rest);
        remaining -= share;
      }
    }
  }
  // Recorded even when springs are off, so switching them on later does not apply an old
  // difference.
  last_header_width_ = width;
}

TShiftState TVTHeader::GetShiftState() const {
  TShiftState s;
  // GetKeyState sets the high bit of its signed result while a key is down, hence the test for a
  // negative value. VK_MENU is the Alt key.
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

}  // namespace qs
