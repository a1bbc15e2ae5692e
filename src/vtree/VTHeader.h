// The tree's header and its columns: the cell grid of the tree.
//
// Columns are kept in index order (the collection); PositionToIndex maps a
// display position to an index. Invariants after every structural change:
// PositionToIndex is a permutation of 0..Count-1, each column's Position is
// its place in it, each column's Left is the sum of the widths of the
// visible columns at smaller positions, Width lies in MinWidth..MaxWidth and
// MainColumn lies in 0..Count-1 whenever there are columns.
//
// Every index kept outside the collection (the tree's focused and edit
// column, hover, down, track, click, drag and drop indexes, the auto-size,
// main and sort column) is fixed when a column goes, by one rule: an index
// above the dying one moves down by one, the dying one itself becomes -1
// (MainColumn: 0 while columns remain).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/Bitmap.h"
#include "platform/framework/Collections.h"
#include "platform/framework/Controls.h"
#include "platform/framework/Graphics.h"
#include "platform/framework/ImageList.h"
#include "platform/framework/Panel.h"
#include "vtree/VTDragImage.h"

namespace qs {

class TBaseVirtualTree;
class TStream;
class TVTHeader;
class TVirtualTreeColumns;

// Column numbers: NoColumn stands for no columns or the whole row,
// InvalidColumn for no valid column.
using TColumnIndex = int32_t;
inline constexpr TColumnIndex NoColumn = -1;
inline constexpr TColumnIndex InvalidColumn = -2;
using TColumnPosition = uint32_t;

using TVTColumnOptions = uint16_t;
inline constexpr TVTColumnOptions coAllowClick = 1 << 0;
inline constexpr TVTColumnOptions coDraggable = 1 << 1;
inline constexpr TVTColumnOptions coEnabled = 1 << 2;
inline constexpr TVTColumnOptions coParentBidiMode = 1 << 3;
inline constexpr TVTColumnOptions coParentColor = 1 << 4;
inline constexpr TVTColumnOptions coResizable = 1 << 5;
inline constexpr TVTColumnOptions coShowDropMark = 1 << 6;
inline constexpr TVTColumnOptions coVisible = 1 << 7;
inline constexpr TVTColumnOptions coAutoSpring = 1 << 8;
inline constexpr TVTColumnOptions coFixed = 1 << 9;
inline constexpr TVTColumnOptions kDefaultColumnOptions = 0xFF;

enum TVirtualTreeColumnStyle { vsText, vsOwnerDraw };
using TVTHeaderColumnLayout = TButtonLayout;
enum TSortDirection : uint8_t { sdAscending, sdDescending };
enum TVTHeaderStyle { hsThickButtons, hsFlatButtons, hsPlates, hsXPStyle };

using TVTHeaderOptions = uint16_t;
inline constexpr TVTHeaderOptions hoAutoResize = 1 << 0;
inline constexpr TVTHeaderOptions hoColumnResize = 1 << 1;
inline constexpr TVTHeaderOptions hoDblClickResize = 1 << 2;
inline constexpr TVTHeaderOptions hoDrag = 1 << 3;
inline constexpr TVTHeaderOptions hoHotTrack = 1 << 4;
inline constexpr TVTHeaderOptions hoOwnerDraw = 1 << 5;
inline constexpr TVTHeaderOptions hoRestrictDrag = 1 << 6;
inline constexpr TVTHeaderOptions hoShowHint = 1 << 7;
inline constexpr TVTHeaderOptions hoShowImages = 1 << 8;
inline constexpr TVTHeaderOptions hoShowSortGlyphs = 1 << 9;
inline constexpr TVTHeaderOptions hoVisible = 1 << 10;
inline constexpr TVTHeaderOptions hoAutoSpring = 1 << 11;

// Side of the sort glyph (our own artwork, drawn by the header).
inline constexpr int kSortGlyphSize = 9;

// Where a dragged column would land next to the drop target.
enum TVTDropMarkMode { dmmNone, dmmLeft, dmmRight };

// Elements of a header button that the application paints itself
// (OnAdvancedHeaderDraw) instead of the header.
using THeaderPaintElements = uint8_t;
inline constexpr THeaderPaintElements hpeBackground = 1 << 0;
inline constexpr THeaderPaintElements hpeDropMark = 1 << 1;
inline constexpr THeaderPaintElements hpeHeaderGlyph = 1 << 2;
inline constexpr THeaderPaintElements hpeSortGlyph = 1 << 3;
inline constexpr THeaderPaintElements hpeText = 1 << 4;

class TVirtualTreeColumn;

// What the header tells the application about one button (Column nil: the
// background right of the last button).
struct THeaderPaintInfo {
  TCanvas* TargetCanvas = nullptr;
  RECT PaintRectangle{};
  TVirtualTreeColumn* Column = nullptr;
  bool IsHoverIndex = false;
  bool IsDownIndex = false;
  bool IsEnabled = true;
  bool ShowHeaderGlyph = false;
  bool ShowSortGlyph = false;
  bool ShowRightBorder = true;
  TVTDropMarkMode DropMark = dmmNone;
  RECT TextRectangle{};
  POINT GlyphPos{};
  POINT SortGlyphPos{};
  UINT DrawFormat = 0;
};

// Header states (bits of one byte).
inline constexpr uint8_t hsDragging = 1 << 1;
inline constexpr uint8_t hsDragPending = 1 << 2;
inline constexpr uint8_t hsLoading = 1 << 3;
inline constexpr uint8_t hsColumnTracking = 1 << 4;
inline constexpr uint8_t hsColumnTrackPending = 1 << 5;

class TVirtualTreeColumn : public TCollectionItem {
  QS_CLASS(TVirtualTreeColumn, TCollectionItem)

 public:
  explicit TVirtualTreeColumn(TCollection* collection);
  ~TVirtualTreeColumn() override;

  const std::u16string& Text() const { return text_; }
  void SetText(std::u16string_view value);
  const std::u16string& Hint() const { return hint_; }
  void SetHint(std::u16string_view value);
  int Left() const { return left_; }
  int Width() const { return width_; }
  void SetWidth(int value);
  TColumnPosition Position() const { return position_; }
  void SetPosition(TColumnPosition value);
  int MinWidth() const { return min_width_; }
  void SetMinWidth(int value);
  int MaxWidth() const { return max_width_; }
  void SetMaxWidth(int value);
  TVirtualTreeColumnStyle Style() const { return style_; }
  void SetStyle(TVirtualTreeColumnStyle value);
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int value);
  TBiDiMode BiDiMode() const { return bidi_mode_; }
  void SetBiDiMode(TBiDiMode value);
  TVTHeaderColumnLayout Layout() const { return layout_; }
  void SetLayout(TVTHeaderColumnLayout value);
  int Margin() const { return margin_; }
  void SetMargin(int value);
  int Spacing() const { return spacing_; }
  void SetSpacing(int value);
  TVTColumnOptions Options() const { return options_; }
  void SetOptions(TVTColumnOptions value);
  int Tag() const { return tag_; }
  void SetTag(int value) { tag_ = value; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  int LastWidth() const { return last_width_; }

  bool Visible() const { return (options_ & coVisible) != 0; }
  bool Fixed() const { return (options_ & coFixed) != 0; }
  bool UseRightToLeftReading() const { return bidi_mode_ != bdLeftToRight; }
  TVirtualTreeColumns* Owner() const;
  // The column's header button in the tree's header rectangle (unscrolled).
  RECT GetRect() const;
  // Left edge in client coordinates: fixed visible columns do not scroll.
  int GetAbsoluteLeft() const;
  void RestoreLastWidth();
  void ParentBiDiModeChanged();
  void ParentColorChanged();

  std::string GetDisplayName() override;
  void Assign(TPersistent* source) override;
  bool Equals(const TVirtualTreeColumn& other) const;

  // Places glyph, sort glyph and text inside a header button of `client`.
  void ComputeHeaderLayout(HDC dc, const RECT& client, bool use_header_glyph,
                           bool use_sort_glyph, POINT& glyph_pos,
                           POINT& sort_glyph_pos, RECT& text_bounds);

 private:
  friend class TVirtualTreeColumns;
  friend class TVTHeader;
  friend class TBaseVirtualTree;
  TBaseVirtualTree* Tree() const;

  std::u16string text_;
  std::u16string hint_;
  int left_ = 0;
  int width_ = 50;
  TColumnPosition position_ = 0;
  int min_width_ = 10;
  int max_width_ = 10000;
  TVirtualTreeColumnStyle style_ = vsText;
  int image_index_ = -1;
  TBiDiMode bidi_mode_ = bdLeftToRight;
  TVTHeaderColumnLayout layout_ = blGlyphLeft;
  int margin_ = 4;
  int spacing_ = 4;
  TVTColumnOptions options_ = kDefaultColumnOptions;
  int tag_ = 0;
  TAlignment alignment_ = taLeftJustify;
  int last_width_ = 50;
  TColor color_ = clWindow;
  float spring_rest_ = 0;
};

class TVirtualTreeColumns : public TCollection {
  QS_CLASS(TVirtualTreeColumns, TCollection)

 public:
  TVirtualTreeColumns(TVTHeader* header, TClass item_class);
  ~TVirtualTreeColumns() override;

  TVirtualTreeColumn* Items(int index) const {
    return static_cast<TVirtualTreeColumn*>(TCollection::Items(index));
  }
  TVirtualTreeColumn* operator[](int index) const { return Items(index); }
  TVirtualTreeColumn* Add() {
    return static_cast<TVirtualTreeColumn*>(TCollection::Add());
  }
  void Clear();
  void Assign(TPersistent* source) override;
  TPersistent* GetOwner() override;
  TVTHeader* Header() const { return header_; }

  // The column under client point `p` (Relative: scrolled columns move by
  // the tree's horizontal offset); InvalidColumn outside.
  TColumnIndex ColumnFromPosition(POINT p, bool relative = true) const;
  TColumnIndex GetColumnAndBounds(POINT p, int& left, int& right,
                                  bool relative = true) const;
  // Client-coordinate bounds; NoColumn or an invalid index give the whole
  // client width.
  void GetColumnBounds(TColumnIndex column, int& left, int& right) const;
  TColumnIndex GetFirstVisibleColumn() const;
  TColumnIndex GetLastVisibleColumn() const;
  TColumnIndex GetNextColumn(TColumnIndex column) const;
  TColumnIndex GetPreviousColumn(TColumnIndex column) const;
  TColumnIndex GetNextVisibleColumn(TColumnIndex column) const;
  TColumnIndex GetPreviousVisibleColumn(TColumnIndex column) const;
  std::vector<TVirtualTreeColumn*> GetVisibleColumns() const;
  int GetVisibleFixedWidth() const;
  bool IsValidColumn(TColumnIndex column) const {
    return column >= 0 && column < Count();
  }
  int TotalWidth() const;
  TColumnIndex ColumnIndexAtPosition(TColumnPosition position) const;
  std::span<const TColumnIndex> PositionToIndex() const {
    return position_to_index_;
  }

  void AdjustAutoSize(TColumnIndex current_index, bool force = false);
  void AnimatedResize(TColumnIndex column, int new_width);
  void ReorderColumns(bool right_to_left);
  void FixPositions();
  void UpdatePositions(bool force = false);

  // Indexes of the current mouse gesture (Part of header interaction).
  TColumnIndex HoverIndex() const { return hover_index_; }
  TColumnIndex DownIndex() const { return down_index_; }
  TColumnIndex TrackIndex() const { return track_index_; }
  TColumnIndex ClickIndex() const { return click_index_; }
  TColumnIndex DragIndex() const { return drag_index_; }
  TColumnIndex DropTarget() const { return drop_target_; }
  bool Clearing() const { return clearing_; }

  // Paints the header buttons into `dc` inside `r` (header coordinates).
  void PaintHeader(HDC dc, const RECT& r, int horz_offset);

 protected:
  void Update(TCollectionItem* item) override;

 private:
  friend class TVirtualTreeColumn;
  friend class TVTHeader;
  friend class TBaseVirtualTree;
  TBaseVirtualTree* Tree() const;
  void InitializePositionArray();
  void MoveToPosition(TVirtualTreeColumn* column, TColumnPosition position);
  void AdjustPosition(TColumnIndex column, int position);
  void ColumnDying(TColumnIndex index);

  TVTHeader* header_;
  TColumnIndex hover_index_ = NoColumn;
  TColumnIndex down_index_ = NoColumn;
  TColumnIndex track_index_ = NoColumn;
  TColumnIndex click_index_ = NoColumn;
  TColumnIndex drag_index_ = NoColumn;
  TColumnIndex drop_target_ = NoColumn;
  bool drop_before_ = false;
  bool need_positions_fix_ = false;
  bool clearing_ = false;
  std::vector<TColumnIndex> position_to_index_;
};

class TVTHeader : public TPersistent {
  QS_CLASS(TVTHeader, TPersistent)

 public:
  explicit TVTHeader(TBaseVirtualTree* owner);
  ~TVTHeader() override;

  TBaseVirtualTree* Treeview() const { return owner_; }
  TVirtualTreeColumns* Columns() const { return columns_.get(); }
  unsigned Height() const { return height_; }
  void SetHeight(unsigned value);
  TFont* Font() { return &font_; }
  void SetFont(TFont* value);
  bool ParentFont() const { return parent_font_; }
  void SetParentFont(bool value);
  TVTHeaderOptions Options() const { return options_; }
  void SetOptions(TVTHeaderOptions value);
  bool HasOption(TVTHeaderOptions o) const { return (options_ & o) != 0; }
  uint8_t States() const { return states_; }
  TVTHeaderStyle Style() const { return style_; }
  void SetStyle(TVTHeaderStyle value);
  TColor Background() const { return background_; }
  void SetBackground(TColor value);
  TColumnIndex AutoSizeIndex() const { return auto_size_index_; }
  void SetAutoSizeIndex(TColumnIndex value);
  TColumnIndex MainColumn() const;
  void SetMainColumn(TColumnIndex value);
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* value);
  TColumnIndex SortColumn() const { return sort_column_; }
  void SetSortColumn(TColumnIndex value);
  TSortDirection SortDirection() const { return sort_direction_; }
  void SetSortDirection(TSortDirection value);

  void Assign(TPersistent* source) override;
  TPersistent* GetOwner() override;
  // The header band in window coordinates of the tree (above the client
  // area, inside the border).
  RECT HeaderRect() const;
  // Whether client point `p` lies in the header.
  bool InHeader(POINT p) const;
  void RecalculateHeader();
  // Redraws a column's button (all buttons for nullptr), with
  // `expand_to_right` also everything right of it.
  void Invalidate(TVirtualTreeColumn* column, bool expand_to_right = false);
  // Springs: share a change of the header width among coAutoSpring columns.
  void ResizeColumns();
  TShiftState GetShiftState() const;

  // Mouse interaction (VTHeaderMouse.cpp): the header's share of the tree's
  // window messages, run before the tree's own handling; true when handled.
  bool HandleMessage(TMessage& m);
  // The column whose right edge lies under client point `p` (a few pixels
  // either side), when it may be resized; sets TrackIndex.
  bool DetermineSplitterIndex(POINT p);
  // The column of a width drag ends its drag image.
  bool Dragging() const { return (states_ & hsDragging) != 0; }
  // The image of a dragged column button.
  TVTDragImage* DragImage();

  // The header's own stream (VTHeaderStream.cpp): a stream that cannot be
  // read whole raises EVirtualTreeError and leaves the header as it was.
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream);

 private:
  void HandleClick(POINT p, TMouseButton button, bool force, bool double_click);
  void PrepareDrag(POINT p, POINT start);
  void DragTo(POINT p);
  void EndDrag();
  // Ends a width drag or a column drag (Escape, focus loss).
  bool CancelTracking();
  POINT drag_start_{0, 0};   // screen
  POINT track_point_{0, 0};  // client
  int track_start_ = 0;      // client x of the edge that stays
  // The dragged button's translucent picture (made on first use).
  std::unique_ptr<TVTDragImage> drag_image_;

  friend class TVirtualTreeColumns;
  friend class TVirtualTreeColumn;
  friend class TBaseVirtualTree;

  TBaseVirtualTree* owner_;
  std::unique_ptr<TVirtualTreeColumns> columns_;
  unsigned height_ = 17;
  TFont font_;
  bool parent_font_ = false;
  TVTHeaderOptions options_ = hoColumnResize | hoDrag;
  uint8_t states_ = 0;
  TVTHeaderStyle style_ = hsThickButtons;
  TColor background_ = clBtnFace;
  TColumnIndex auto_size_index_ = 0;
  TColumnIndex main_column_ = NoColumn;
  TCustomImageList* images_ = nullptr;
  TChangeLink images_link_;
  TColumnIndex sort_column_ = NoColumn;
  TSortDirection sort_direction_ = sdAscending;
  int last_header_width_ = 0;
};

}  // namespace qs
