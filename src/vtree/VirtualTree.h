// The data-virtual tree: nodes are opaque records with an owner-declared data
// area; everything shown for a node is asked of the owner through events.
//
// Threads: every method runs on the user-interface thread. The one exception
// is DoValidateCache, which the shared worker (VTWorker.h) runs to build the
// position cache. It reads links, stored heights and state bits only and never
// calls owner code; every structural change stops it first
// (InterruptValidation), so links and heights are never written while it
// walks. Node states are atomic because non-structural bits (selection,
// initialisation) may change while it runs.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/core/Records.h"
#include "platform/framework/Bitmap.h"
#include "platform/framework/Controls.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Panel.h"
#include "platform/shell/Accessibility.h"
#include "vtree/VTBlend.h"
#include "vtree/VTDataObject.h"
#include "vtree/VTDragDrop.h"
#include "vtree/VTDragImage.h"
#include "vtree/VTElements.h"
#include "vtree/VTHeader.h"
#include "vtree/VTPresentation.h"
#include "vtree/VTScrollBarOptions.h"
#include "vtree/VTTreeTypes.h"
#include "vtree/VTTypes.h"

namespace qs {

class IVTEditLink;
class TStream;

class TBaseVirtualTree : public TCustomControl {
  QS_CLASS(TBaseVirtualTree, TCustomControl)

 public:
  // Visible nodes between two position-cache entries.
  static constexpr uint32_t kCacheThreshold = 2000;
  // How many rows below a node a top lookup looks for the anchor.
  static constexpr int kAnchorReach = 64;

  explicit TBaseVirtualTree(TComponent* owner);
  ~TBaseVirtualTree() override;

  // ------------------------------------------------------------ properties
  TVTOptions Options() const { return options_; }
  void SetOptions(TVTOptions value);
  bool HasOption(TVTOptions o) const { return (options_ & o) != 0; }
  int NodeDataSize() const { return node_data_size_; }
  void SetNodeDataSize(int value);
  unsigned DefaultNodeHeight() const { return default_node_height_; }
  void SetDefaultNodeHeight(unsigned value);
  uint32_t RootNodeCount() const { return root_->ChildCount; }
  // While loading, the nodes are made when loading ends.
  void SetRootNodeCount(uint32_t value);
  unsigned ChangeDelay() const { return change_delay_; }
  void SetChangeDelay(unsigned value) { change_delay_ = value; }
  uint32_t VisibleCount() const { return visible_count_; }
  uint64_t TotalHeight() const { return root_->TotalHeight; }
  PVirtualNode RootNode() const { return root_; }
  PVirtualNode FocusedNode() const { return focused_node_; }
  void SetFocusedNode(PVirtualNode node);
  int UpdateCount() const { return update_count_; }

  bool InState(TVirtualTreeState s) const {
    return (states_.load(std::memory_order_acquire) >> s) & 1;
  }
  TVirtualTreeStates TreeStates() const {
    return TVirtualTreeStates::FromBits(
        states_.load(std::memory_order_acquire));
  }
  // The one way the tree states change: fires OnStateChange when the call
  // changes something, then enters `enter` and leaves `leave`. Window
  // thread only; the worker's changes arrive through WM_CHANGESTATE.
  virtual void DoStateChange(const TVirtualTreeStates& enter,
                             const TVirtualTreeStates& leave = {});
  // The last assertion reported (empty when none); assertions report and
  // the operation returns without touching the tree.
  const std::string& LastAssertion() const { return last_assertion_; }

  // Reserves `size` bytes per node for a descendant class; answers the
  // offset of the area from the node record. Only before the first node.
  virtual int AllocateInternalDataArea(int size);
  // Inline: comparators call it twice per comparison.
  void* GetNodeData(PVirtualNode node) {
    if (!node || node == root_ || node_data_size_ < 1) return NoNodeData(node);
    return reinterpret_cast<char*>(node) + user_offset_;
  }
  void* InternalData(PVirtualNode node, int offset) {
    return reinterpret_cast<char*>(node) + offset;
  }

  // ------------------------------------------------------------ structure
  PVirtualNode AddChild(PVirtualNode parent, void* user_data = nullptr);
  void SetChildCount(PVirtualNode node, uint32_t count);
  void DeleteNode(PVirtualNode node, bool reindex = true);
  void DeleteChildren(PVirtualNode node, bool reset_has_children = false);
  void Clear();
  void DeleteSelectedNodes();
  void MoveTo(PVirtualNode source, PVirtualNode target, TVTNodeAttachMode mode,
              bool children_only);
  bool HasAsParent(PVirtualNode node, PVirtualNode potential_parent) const;
  unsigned GetNodeLevel(PVirtualNode node) const;
  PVirtualNode GetVisibleParent(PVirtualNode node);
  virtual void InitNode(PVirtualNode node);
  virtual void InitChildren(PVirtualNode node);
  // Makes `node` uninitialised again without children (nil: Clear), so the
  // owner is asked for it anew; OnResetNode fires first.
  virtual void ResetNode(PVirtualNode node);
  std::function<void(TBaseVirtualTree*, PVirtualNode)> OnResetNode;

  void BeginUpdate();
  void EndUpdate();

  // ------------------------------------------------------------ node state
  bool Expanded(PVirtualNode node) const;
  void SetExpanded(PVirtualNode node, bool value);
  void ToggleNode(PVirtualNode node);
  void FullExpand(PVirtualNode node = nullptr);
  void FullCollapse(PVirtualNode node = nullptr);
  bool IsVisible(PVirtualNode node) const;
  void SetIsVisible(PVirtualNode node, bool value);
  bool FullyVisible(PVirtualNode node) const;
  unsigned NodeHeight(PVirtualNode node) const;
  // Stored clamped to 1..65535.
  void SetNodeHeight(PVirtualNode node, long long value);
  void SetCheckState(PVirtualNode node, TCheckState value);

  // ------------------------------------------------------------ iteration
  PVirtualNode GetFirst() { return GetFirstChild(nullptr); }
  PVirtualNode GetFirstNoInit() const { return root_->FirstChild; }
  PVirtualNode GetFirstChild(PVirtualNode node);
  PVirtualNode GetFirstInitialized();
  PVirtualNode GetNextInitialized(PVirtualNode node);
  PVirtualNode GetLastChild(PVirtualNode node);
  PVirtualNode GetLastChildNoInit(PVirtualNode node) const;
  PVirtualNode GetLast(PVirtualNode node = nullptr);
  PVirtualNode GetLastNoInit(PVirtualNode node = nullptr) const;
  // The first (last) child of a shown, expanded node (nil: the top level)
  // that is visible.
  PVirtualNode GetFirstVisibleChild(PVirtualNode node);
  PVirtualNode GetFirstVisibleChildNoInit(PVirtualNode node) const;
  PVirtualNode GetLastVisibleChild(PVirtualNode node);
  PVirtualNode GetLastVisibleChildNoInit(PVirtualNode node) const;
  // The last shown node of the tree (nil) or of `node`'s subtree.
  PVirtualNode GetLastVisible(PVirtualNode node = nullptr);
  PVirtualNode GetLastVisibleNoInit(PVirtualNode node = nullptr) const;
  // The nearest sibling in that direction with vsVisible.
  PVirtualNode GetNextVisibleSibling(PVirtualNode node);
  PVirtualNode GetNextVisibleSiblingNoInit(PVirtualNode node);
  PVirtualNode GetPreviousVisibleSibling(PVirtualNode node);
  PVirtualNode GetPreviousVisibleSiblingNoInit(PVirtualNode node);
  PVirtualNode GetNext(PVirtualNode node);
  PVirtualNode GetNextNoInit(PVirtualNode node) const;
  PVirtualNode GetPrevious(PVirtualNode node);
  PVirtualNode GetPreviousNoInit(PVirtualNode node) const;
  PVirtualNode GetNextSibling(PVirtualNode node);
  PVirtualNode GetPreviousSibling(PVirtualNode node);
  PVirtualNode GetFirstVisible();
  PVirtualNode GetFirstVisibleNoInit() const;
  PVirtualNode GetNextVisible(PVirtualNode node);
  PVirtualNode GetNextVisibleNoInit(PVirtualNode node) const;
  PVirtualNode GetPreviousVisible(PVirtualNode node);
  PVirtualNode GetPreviousVisibleNoInit(PVirtualNode node) const;

  // The node at absolute (or, with `relative`, client) height `y`, and its
  // top in the same coordinates; nil below the last row.
  PVirtualNode GetNodeAt(int x, long long y, bool relative,
                         long long* node_top);
  PVirtualNode GetNodeAt(int x, long long y) {
    return GetNodeAt(x, y, true, nullptr);
  }
  // Absolute top of a fully visible node (its first row pixel).
  long long GetNodeTop(PVirtualNode node);
  long long OffsetY() const { return offset_y_; }

  // ------------------------------------------------------------ selection
  bool Selected(PVirtualNode node) const {
    return node && node->Has(vsSelected);
  }
  void SetSelected(PVirtualNode node, bool value);
  // Selection constraints: a disabled node is never selected; under
  // toLevelSelectConstraint only nodes of the selection level (fixed by the
  // first node merged or by a click) join, under toSiblingSelectConstraint
  // only siblings of the range anchor (the first node merged when there is
  // none). A tree without toMultiSelect keeps one selected node.
  virtual void AddToSelection(PVirtualNode node);
  // Adds the nodes in one step; `force_insert` takes them without the
  // tests (callers pass nodes that are not selected yet).
  virtual void AddToSelection(std::span<const PVirtualNode> nodes,
                              bool force_insert = false);
  virtual void RemoveFromSelection(PVirtualNode node);
  void ClearSelection();
  void SelectAll(bool visible_only);
  void InvertSelection(bool visible_only);
  // The range anchor becomes the focused node and the selection level is
  // free again.
  virtual void ResetAnchor();
  // Where `node` is (or would go) in the selection array, searched between
  // `low` and `high` (-1: the whole array); true when it is there.
  virtual bool FindNodeInSelection(PVirtualNode node, int& index, int low,
                                   int high);
  uint32_t SelectedCount() const {
    return static_cast<uint32_t>(selection_.size());
  }
  // In address order, as kept.
  std::span<const PVirtualNode> SelectionArray() const { return selection_; }
  PVirtualNode GetFirstSelected();
  PVirtualNode GetNextSelected(PVirtualNode node);
  std::vector<PVirtualNode> GetSortedSelection(bool resolve);

  // ------------------------------------------------------------ cache
  void InvalidateCache();
  void ValidateCache();
  void InterruptValidation();
  // Runs on the worker: builds the position cache from stored heights.
  // False when stopped. Not virtual: the worker must not look into the
  // object's dispatch table while a descendant's destructor may be running.
  bool DoValidateCache();
  size_t CacheEntryCount() const { return cache_.size(); }

  // ------------------------------------------------------------ events
  std::function<void(TBaseVirtualTree*, PVirtualNode)> OnChange;
  std::function<void(TBaseVirtualTree*, const TVirtualTreeStates& enter,
                     const TVirtualTreeStates& leave)>
      OnStateChange;
  std::function<void(TBaseVirtualTree*, PVirtualNode, TChangeReason)>
      OnStructureChange;
  std::function<void(TBaseVirtualTree*, TVTUpdateState)> OnUpdating;
  std::function<void(TBaseVirtualTree*, PVirtualNode, PVirtualNode,
                     TVirtualNodeInitStates&)>
      OnInitNode;
  std::function<void(TBaseVirtualTree*, PVirtualNode, uint32_t&)>
      OnInitChildren;
  std::function<void(TBaseVirtualTree*, PVirtualNode)> OnFreeNode;
  std::function<void(TBaseVirtualTree*, int&)> OnGetNodeDataSize;
  std::function<void(TBaseVirtualTree*, PVirtualNode, bool&)> OnExpanding;
  std::function<void(TBaseVirtualTree*, PVirtualNode, bool&)> OnCollapsing;
  std::function<void(TBaseVirtualTree*, PVirtualNode)> OnExpanded;
  std::function<void(TBaseVirtualTree*, PVirtualNode)> OnCollapsed;
  std::function<void(TBaseVirtualTree*, PVirtualNode, PVirtualNode, bool&)>
      OnNodeMoving;
  std::function<void(TBaseVirtualTree*, PVirtualNode)> OnNodeMoved;
  // Before a check state changes: the handler may refuse it or give
  // another state.
  std::function<void(TBaseVirtualTree*, PVirtualNode, TCheckState&, bool&)>
      OnChecking;
  std::function<void(TBaseVirtualTree*, PVirtualNode)> OnChecked;

  // ------------------------------------------------------------ sorting
  // (VTSort.cpp) A stable merge sort of the children of `node` (nil: the
  // root) by OnCompareNodes; any comparator gives a permutation.
  virtual void Sort(PVirtualNode node, TColumnIndex column,
                    TSortDirection direction, bool do_init = true);
  // Every level; InvalidColumn sorts nothing.
  void SortTree(TColumnIndex column, TSortDirection direction,
                bool do_init = true);
  std::function<void(TBaseVirtualTree*, PVirtualNode, PVirtualNode,
                     TColumnIndex, int&)>
      OnCompareNodes;

  // ------------------------------------------------------------ editing
  // (VTEdit.cpp) The editor comes from OnCreateEditor (or the descendant's
  // DoCreateEditor) and is driven through IVTEditLink (VTEdit.h).
  bool EditNode(PVirtualNode node, TColumnIndex column);
  bool EndEditNode();
  bool CancelEditNode();
  bool IsEditing() const { return InState(tsEditing); }
  PVirtualNode EditedNode() const { return edit_node_; }
  TColumnIndex EditColumn() const { return edit_column_; }
  const std::shared_ptr<IVTEditLink>& EditLink() const { return edit_link_; }
  unsigned EditDelay() const { return edit_delay_; }
  void SetEditDelay(unsigned value) { edit_delay_ = value; }
  // Starts the delayed edit of the focused node in `column` (tsEditPending
  // with the edit timer).
  void ScheduleEdit(TColumnIndex column);
  // Places the editor over the edited cell.
  virtual void UpdateEditBounds();
  // A column is going: an edit in it is cancelled, a later edit column
  // moves down by one. The header calls this before it shifts its columns.
  void ColumnDeleting(TColumnIndex index);
  std::function<void(TBaseVirtualTree*, PVirtualNode, TColumnIndex, bool&)>
      OnEditing;
  std::function<void(TBaseVirtualTree*, PVirtualNode, TColumnIndex)> OnEdited;
  std::function<void(TBaseVirtualTree*, TColumnIndex)> OnEditCancelled;
  std::function<void(TBaseVirtualTree*, PVirtualNode, TColumnIndex,
                     std::shared_ptr<IVTEditLink>&)>
      OnCreateEditor;
  // ------------------------------------------------------------ header
  // (VTHeader.cpp)
  TVTHeader* Header() const { return header_.get(); }
  TColumnIndex FocusedColumn() const { return focused_column_; }
  void SetFocusedColumn(TColumnIndex value);
  std::function<void(TVTHeader*, TColumnIndex, TMouseButton, TShiftState, int,
                     int)>
      OnHeaderClick;
  std::function<void(TVTHeader*, TColumnIndex, TMouseButton, TShiftState, int,
                     int)>
      OnHeaderDblClick;
  std::function<void(TVTHeader*, TColumnIndex)> OnColumnResize;
  std::function<void(TBaseVirtualTree*, TColumnIndex, TShiftState)>
      OnColumnClick;
  // Header mouse and painting (VTHeaderMouse.cpp, VTHeaderPaint.cpp).
  std::function<void(TVTHeader*, TMouseButton, TShiftState, int, int)>
      OnHeaderMouseDown;
  std::function<void(TVTHeader*, TMouseButton, TShiftState, int, int)>
      OnHeaderMouseUp;
  std::function<void(TVTHeader*, TShiftState, int, int)> OnHeaderMouseMove;
  std::function<void(TVTHeader*, TColumnIndex, bool&)> OnHeaderDragging;
  std::function<void(TVTHeader*, TColumnIndex, int)> OnHeaderDragged;
  std::function<void(TVTHeader*, TColumnIndex, POINT)> OnHeaderDraggedOut;
  std::function<void(TVTHeader*, TCanvas*, TVirtualTreeColumn*, const RECT&,
                     bool, bool, TVTDropMarkMode)>
      OnHeaderDraw;
  std::function<void(TVTHeader*, THeaderPaintInfo&, THeaderPaintElements&)>
      OnHeaderDrawQueryElements;
  std::function<void(TVTHeader*, THeaderPaintInfo&, THeaderPaintElements)>
      OnAdvancedHeaderDraw;
  std::function<void(TVTHeader*, HCURSOR&)> OnGetHeaderCursor;
  // The width the column needs for its widest shown cell (double-click on
  // a divider).
  int GetMaxColumnWidth(TColumnIndex column);

  // ------------------------------------------------------------ geometry
  // (VTGeometry.cpp)
  int Margin() const { return margin_; }
  void SetMargin(int value);
  int TextMargin() const { return text_margin_; }
  void SetTextMargin(int value);
  unsigned Indent() const { return indent_; }
  void SetIndent(unsigned value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TVTColors* Colors() { return &colors_; }
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* value);
  TCustomImageList* StateImages() const { return state_images_; }
  void SetStateImages(TCustomImageList* value);
  // The check image list that CheckImageKind selects (Node element painting).
  TCustomImageList* CheckImages() const;
  unsigned BottomSpace() const { return bottom_space_; }
  void SetBottomSpace(unsigned value);
  TVTLineMode LineMode() const { return line_mode_; }
  void SetLineMode(TVTLineMode value);
  TVTNodeAlignment NodeAlignment() const {
    return presentation_.node_alignment;
  }
  void SetNodeAlignment(TVTNodeAlignment value);
  // The cursor over the hot node with toHotTrack (crDefault: the control's).
  TCursor HotCursor() const { return presentation_.hot_cursor; }
  void SetHotCursor(TCursor value) { presentation_.hot_cursor = value; }
  // The name the tree gives accessibility tools.
  const std::string& AccessibleName() const {
    return presentation_.accessible_name;
  }
  void SetAccessibleName(std::string_view value) {
    presentation_.accessible_name = value;
  }

  // Client rectangle of a node's row or cell (text part only with
  // `text_only`); empty when the node is not shown.
  RECT GetDisplayRect(PVirtualNode node, TColumnIndex column, bool text_only,
                      bool unclipped = false);
  virtual RECT InvalidateNode(PVirtualNode node);
  void InvalidateToBottom(PVirtualNode node);
  void InvalidateColumn(TColumnIndex column);
  void RepaintNode(PVirtualNode node);
  bool ScrollIntoView(PVirtualNode node, bool center,
                      bool horizontally = false);
  virtual void GetHitTestInfoAt(int x, int y, bool relative, THitInfo& hit);

  // Right to left (VTRightToLeft.cpp). A tree that reads right to left
  // mirrors its rows, starts scrolled to the right end of its content and
  // right-aligns content narrower than the window.
  bool UseRightToLeftAlignment() const { return BiDiMode() == bdRightToLeft; }
  // How far the view is scrolled from the content's left end: -OffsetX, or
  // counted from the right end when the tree reads right to left; never
  // negative.
  int EffectiveOffsetX() const;
  // The room that right-aligns the columns in a right-to-left tree whose
  // columns are narrower than the window; 0 otherwise.
  int RightToLeftColumnShift();

  // ------------------------------------------------------------ scrolling
  // (VTScroll.cpp). Offsets are 0 or negative.
  int OffsetX() const { return offset_x_; }
  void SetOffsetX(int value);
  void SetOffsetY(long long value);
  // Both offsets at once, with every update (DoSetOffsetXY).
  bool SetOffsetXY(int x, long long y);
  int RangeX() const { return range_x_; }
  long long RangeY() const { return range_y_; }
  PVirtualNode TopNode();
  void SetTopNode(PVirtualNode node);
  TScrollBarOptions* ScrollBarOptions() { return &scroll_bar_options_; }
  void SetScrollBarOptions(TScrollBarOptions* value) {
    scroll_bar_options_.Assign(value);
  }
  virtual void UpdateScrollBars(bool do_repaint);
  void UpdateVerticalScrollBar(bool do_repaint);
  void UpdateHorizontalScrollBar(bool do_repaint);
  std::function<void(TBaseVirtualTree*, int, int)> OnScroll;
  // After the tree showed or hid a bar (SB_HORZ or SB_VERT).
  std::function<void(TBaseVirtualTree*, int bar, bool show)> OnShowScrollbar;

  // ------------------------------------------------------------ painting
  // (VTPaint.cpp)
  // Paints `window` of the virtual area (client coordinates plus scroll
  // offsets) at `target` of `canvas`.
  void PaintTree(TCanvas* canvas, const RECT& window, POINT target,
                 TVTInternalPaintOptions options);
  PVirtualNode HotNode() const { return hot_node_; }
  bool HasImage(PVirtualNode node, TVTImageKind kind, TColumnIndex column);
  std::function<void(TBaseVirtualTree*, TCanvas*)> OnBeforePaint;
  std::function<void(TBaseVirtualTree*, TCanvas*)> OnAfterPaint;
  std::function<void(TBaseVirtualTree*, TCanvas*, PVirtualNode, const RECT&,
                     bool&)>
      OnBeforeItemPaint;
  std::function<void(TBaseVirtualTree*, TCanvas*, PVirtualNode, const RECT&)>
      OnAfterItemPaint;
  std::function<void(TBaseVirtualTree*, TCanvas*, PVirtualNode, const RECT&,
                     TColor&, TItemEraseAction&)>
      OnBeforeItemErase;
  std::function<void(TBaseVirtualTree*, TCanvas*, PVirtualNode, const RECT&)>
      OnAfterItemErase;
  std::function<void(TBaseVirtualTree*, TCanvas*, PVirtualNode, TColumnIndex,
                     const RECT&)>
      OnBeforeCellPaint;
  std::function<void(TBaseVirtualTree*, TCanvas*, PVirtualNode, TColumnIndex,
                     const RECT&)>
      OnAfterCellPaint;
  std::function<void(TBaseVirtualTree*, TCanvas*, const RECT&, bool&)>
      OnPaintBackground;
  std::function<void(TBaseVirtualTree*, PVirtualNode, TVTImageKind,
                     TColumnIndex, bool&, int&)>
      OnGetImageIndex;
  // Asked instead of OnGetImageIndex when assigned: also names the list the
  // image comes from (nil: Images or StateImages).
  std::function<void(TBaseVirtualTree*, PVirtualNode, TVTImageKind,
                     TColumnIndex, bool&, int&, TCustomImageList*&)>
      OnGetImageIndexEx;
  std::function<void(TBaseVirtualTree*, TCanvas*, PVirtualNode, int&)>
      OnMeasureItem;

  // ------------------------------------------------------------ mouse
  // (VTMouse.cpp)
  std::function<void(TBaseVirtualTree*, PVirtualNode, PVirtualNode,
                     TColumnIndex, TColumnIndex, bool&)>
      OnFocusChanging;
  std::function<void(TBaseVirtualTree*, PVirtualNode, TColumnIndex)>
      OnFocusChanged;
  std::function<void(TBaseVirtualTree*, PVirtualNode, PVirtualNode)>
      OnHotChange;
  // The cursor over the client area; the handler may replace it.
  std::function<void(TBaseVirtualTree*, TCursor&)> OnGetCursor;
  std::function<void(TBaseVirtualTree*, PVirtualNode, TColumnIndex, bool&)>
      OnGetCellIsEmpty;
  std::function<void(TBaseVirtualTree*, TColumnIndex, TShiftState)>
      OnColumnDblClick;

  // Rectangle selection, mouse moves and auto scroll (VTRectSelection.cpp).
  unsigned AutoScrollDelay() const { return auto_scroll_delay_; }
  void SetAutoScrollDelay(unsigned value);
  unsigned AutoScrollInterval() const { return auto_scroll_interval_; }
  void SetAutoScrollInterval(unsigned value);
  TVTDrawSelectionMode DrawSelectionMode() const {
    return draw_selection_mode_;
  }
  void SetDrawSelectionMode(TVTDrawSelectionMode value);
  int SelectionBlendFactor() const { return selection_blend_factor_; }
  void SetSelectionBlendFactor(int value) {
    selection_blend_factor_ = std::clamp(value, 0, 255);
  }
  // Backgrounds and the selection's look (VTPaintSupport.cpp). The
  // background picture shows with toShowBackground; an empty one is none.
  TPicture* Background();
  void SetBackground(TPicture* value);
  int BackgroundOffsetX() const { return background_offset_x_; }
  void SetBackgroundOffsetX(int value);
  int BackgroundOffsetY() const { return background_offset_y_; }
  void SetBackgroundOffsetY(int value);
  unsigned SelectionCurveRadius() const { return selection_curve_radius_; }
  void SetSelectionCurveRadius(unsigned value);
  // The rubber band of a running rectangle selection (tree coordinates).
  const TSelectionRect& SelectionRect() const { return new_selection_rect_; }
  // Keyboard navigation and incremental search (VTKeyboard.cpp).
  TVTIncrementalSearch IncrementalSearch() const { return search_mode_; }
  // isNone also ends a running search.
  void SetIncrementalSearch(TVTIncrementalSearch value);
  TVTSearchDirection IncrementalSearchDirection() const {
    return search_direction_;
  }
  void SetIncrementalSearchDirection(TVTSearchDirection value) {
    search_direction_ = value;
  }
  TVTSearchStart IncrementalSearchStart() const { return search_start_; }
  void SetIncrementalSearchStart(TVTSearchStart value) {
    search_start_ = value;
  }
  unsigned IncrementalSearchTimeout() const { return search_timeout_; }
  void SetIncrementalSearchTimeout(unsigned value) { search_timeout_ = value; }
  // The text typed so far in the running search.
  const std::u16string& SearchText() const { return search_text_; }
  bool WantTabs() const { return want_tabs_; }
  void SetWantTabs(bool value) { want_tabs_ = value; }
  // One search step for a typed character (Backspace searches back).
  virtual void IncrementalSearch(char16_t key);
  // The check state a click or the space bar gives a box of `check_type`.
  virtual TCheckState DetermineNextCheckState(uint8_t check_type,
                                              TCheckState check_state);
  // Moves the focus to `node` and `column` in one step (asking
  // OnFocusChanging); the column stays as it was when refused.
  virtual void SetFocusedNodeAndColumn(PVirtualNode node, TColumnIndex column);
  // Flips the selection of the shown rows between two nodes relative to
  // the range anchor (keyboard range extension).
  virtual void ToggleSelection(PVirtualNode start_node, PVirtualNode end_node);
  // Whether a node matches the search text: 0 when it does.
  std::function<void(TBaseVirtualTree*, PVirtualNode, const std::u16string&,
                     int&)>
      OnIncrementalSearch;
  // Each key before the tree handles it; false skips the tree's handling.
  std::function<void(TBaseVirtualTree*, WORD&, TShiftState&, bool&)>
      OnKeyAction;
  std::function<void(TBaseVirtualTree*, PVirtualNode, TColumnIndex, int&)>
      OnGetHelpContext;

  // Hints, window messages and accessibility (VTMessages.cpp, VTHint.cpp).
  std::function<void(TBaseVirtualTree*, PVirtualNode, TColumnIndex, POINT,
                     bool&, TPopupMenu*&)>
      OnGetPopupMenu;
  TVTHintMode HintMode() const { return hint_mode_; }
  void SetHintMode(TVTHintMode value) { hint_mode_ = value; }
  THintAnimationType HintAnimation() const { return hint_animation_; }
  void SetHintAnimation(THintAnimationType value) { hint_animation_ = value; }
  // The effective animation (hatSystemDefault resolved from the system).
  virtual THintAnimationType DoGetAnimationType();
  virtual THintWindowClass GetHintWindowClass();
  // The hint and the cell tooltip of a node: the control's Hint in the
  // base tree.
  virtual std::u16string DoGetNodeHint(PVirtualNode node, TColumnIndex column,
                                       TVTTooltipLineBreakStyle& style);
  virtual std::u16string DoGetNodeTooltip(PVirtualNode node,
                                          TColumnIndex column,
                                          TVTTooltipLineBreakStyle& style);
  const TVTHintData& HintData() const { return hint_data_; }
  // A cell's text, font and text rectangle (for editors, hints and the
  // item queries); the base tree has no text.
  virtual void GetTextInfo(PVirtualNode node, TColumnIndex column, TFont* font,
                           RECT& r, std::u16string& text);
  // The accessible objects of the tree and of its focused item (nil until
  // a provider makes them; VTAccessibility.h).
  const ComPtr<IAccessible>& Accessible() const { return accessible_; }
  const ComPtr<IAccessible>& AccessibleItem() const { return accessible_item_; }

  // Clipboard, data objects and drag and drop (VTClipboard.cpp,
  // VTDragDrop.cpp).
  // The names of the formats the tree offers (an empty list: all its class
  // renders).
  TClipboardFormats* ClipboardFormats() const {
    return clipboard_formats_.get();
  }
  void SetClipboardFormats(const TStrings& value);
  TVTNodeAttachMode DefaultPasteMode() const { return default_paste_mode_; }
  void SetDefaultPasteMode(TVTNodeAttachMode v) { default_paste_mode_ = v; }
  TVTDragType DragType() const { return drag_type_; }
  void SetDragType(TVTDragType v) { drag_type_ = v; }
  int DragWidth() const { return drag_width_; }
  void SetDragWidth(int v) { drag_width_ = v; }
  int DragHeight() const { return drag_height_; }
  void SetDragHeight(int v) { drag_height_ = v; }
  TDragOperations DragOperations() const { return drag_operations_; }
  void SetDragOperations(TDragOperations v) { drag_operations_ = v; }
  unsigned AutoExpandDelay() const { return auto_expand_delay_; }
  void SetAutoExpandDelay(unsigned v) { auto_expand_delay_ = v; }
  TVTDragImageKind DragImageKind() const { return drag_image_kind_; }
  void SetDragImageKind(TVTDragImageKind v) { drag_image_kind_ = v; }
  PVirtualNode DropTargetNode() const { return drop_target_node_; }
  TDropMode LastDropMode() const { return last_drop_mode_; }
  // The nodes of the running drag (this tree its source).
  std::span<const PVirtualNode> DragSelection() const {
    return drag_selection_;
  }
  // This tree's number in the registry of live trees.
  uint64_t LiveTreeId() const { return live_tree_id_; }

  virtual void CopyToClipboard();
  virtual void CutToClipboard();
  // Clears every cut or copy mark and leaves the pending cut or copy.
  void CancelCutOrCopy();
  // Deletes the nodes of a pending cut.
  void FinishCutOrCopy();
  // The marked nodes in tree order; with `resolve` without those whose
  // ancestor is there.
  std::vector<PVirtualNode> GetSortedCutCopySet(bool resolve);
  PVirtualNode GetFirstCutCopy();
  PVirtualNode GetNextCutCopy(PVirtualNode node);
  virtual HRESULT RenderOLEData(const FORMATETC& format, STGMEDIUM& medium,
                                bool for_clipboard);
  virtual void GetNativeClipboardFormats(TFormatEtcArray& formats);
  // The live tree of this process a data object comes from, or null.
  virtual TBaseVirtualTree* GetTreeFromDataObject(IDataObject* data);
  // Inserts the clipboard's nodes at the focused node by DefaultPasteMode:
  // copies, or the nodes themselves when they were cut in this program.
  virtual void PasteFromClipboard();
  // Inserts the native node data of `data` at `target` (null: the top
  // level) by `mode`: copies read from the data or, `optimized`, the cut or
  // dragged nodes of `source` themselves, in their order. False, with
  // nothing inserted, when the data is absent or cannot be read whole.
  bool ProcessOLEData(TBaseVirtualTree* source, IDataObject* data,
                      PVirtualNode target, TVTNodeAttachMode mode,
                      bool optimized);

  // Starts a drag now or, pending, when the mouse moves far enough.
  void BeginDrag(bool immediate, int threshold = -1);
  IVTDragManager* DragManager();
  // Runs a whole OLE drag of the selection with this tree as source.
  virtual void DoDragging(POINT p);
  virtual void DragAndDrop(DWORD allowed_effects, IDataObject* data,
                           DWORD& drag_effect);
  // The drop target side, called by the drag manager (screen points).
  virtual HRESULT DragEnter(DWORD key_state, POINT pt, DWORD& effect);
  virtual HRESULT DragOver(TObject* source, DWORD key_state, TDragState state,
                           POINT pt, DWORD& effect);
  virtual void DragLeave();
  virtual HRESULT DragDrop(IDataObject* data, DWORD key_state, POINT pt,
                           DWORD& effect);
  virtual void DragFinished();
  virtual DWORD SuggestDropEffect(TObject* source, TShiftState shift, POINT pt,
                                  DWORD allowed_effects);
  // The threshold of a pending drag, in pixels.
  int DragThreshold() const { return drag_threshold_; }

  std::function<void(TBaseVirtualTree*, PVirtualNode, PVirtualNode, bool&)>
      OnNodeCopying;
  std::function<void(TBaseVirtualTree*, IDataObject*&)> OnCreateDataObject;
  std::function<void(TBaseVirtualTree*, IVTDragManager*&)> OnCreateDragManager;
  std::function<void(TBaseVirtualTree*, TFormatEtcArray&)>
      OnGetUserClipboardFormats;
  std::function<void(TBaseVirtualTree*, const FORMATETC&, STGMEDIUM&, bool,
                     HRESULT&)>
      OnRenderOLEData;
  std::function<void(TBaseVirtualTree*, PVirtualNode, TColumnIndex, bool&)>
      OnDragAllowed;
  std::function<void(TBaseVirtualTree*, TObject*, TShiftState, TDragState,
                     POINT, TDropMode, DWORD&, bool&)>
      OnDragOver;
  std::function<void(TBaseVirtualTree*, TObject*, IDataObject*,
                     const TFormatArray&, TShiftState, POINT, DWORD&,
                     TDropMode)>
      OnDragDrop;

  // The drag image (VTDragImage.cpp): the own translucent picture of the
  // dragged rows, shown while a drag of this tree crosses a tree.
  TVTDragImage* DragImage();
  // False when DragImageKind is diNoImage.
  virtual bool CanShowDragImage();
  // Paints the selected rows around `hot_spot` (client) into the drag
  // image.
  virtual void PrepareDragImage(POINT hot_spot, IDataObject* data);
  // Repaints `tree_rect` (client) of this tree's window while the drag
  // image of `tree` shows over it, the image kept on top and its saved
  // background kept equal to the window.
  virtual void UpdateWindowAndDragImage(TBaseVirtualTree* tree, RECT tree_rect,
                                        bool update_nc_area,
                                        bool reshow_drag_image);
  // Node element painting (VTElements.cpp): check images, node images with
  // overlays, buttons, tree lines and bands, the border.
  TCheckImageKind CheckImageKind() const { return check_image_kind_; }
  void SetCheckImageKind(TCheckImageKind value);
  TCustomImageList* CustomCheckImages() const { return custom_check_images_; }
  void SetCustomCheckImages(TCustomImageList* value);
  TVTButtonStyle ButtonStyle() const { return button_style_; }
  void SetButtonStyle(TVTButtonStyle value);
  TVTButtonFillMode ButtonFillMode() const { return button_fill_mode_; }
  void SetButtonFillMode(TVTButtonFillMode value);
  TVTLineStyle LineStyle() const { return line_style_; }
  void SetLineStyle(TVTLineStyle value);
  // lsCustomStyle: may point `bits` at eight 16-bit rows of an 8 x 8
  // pattern (bit 1 shows the tree's colour, bit 0 the line colour).
  std::function<void(TBaseVirtualTree*, const uint16_t*& bits)> OnGetLineStyle;
  // The shared look of a check image kind; nil for ckCustom.
  virtual TCustomImageList* GetCheckImageListFor(TCheckImageKind kind);
  // The check image of a node in the check image list; -1 for none.
  virtual int GetCheckImage(PVirtualNode node);
  // While the string tree paints or measures text: a change of the canvas
  // font is noted (FontChanged) before its own handler runs.
  void RedirectFontChange(TCanvas* canvas);
  void RestoreFontChange(TCanvas* canvas);
  bool FontChanged() const { return font_changed_; }
  void SetFontChanged(bool value) { font_changed_ = value; }

  // Expanding and collapsing with the toggle animation (VTToggle.cpp).
  // A non-zero duration turns toAnimatedToggle on, zero turns it off.
  unsigned AnimationDuration() const { return animation_duration_; }
  void SetAnimationDuration(unsigned value);
  // An animation step: (step number, pixels of this step); false stops.
  using TVTAnimationCallback = std::function<bool(int step, int step_size)>;
  // Spreads `steps` over `duration` ms (busy-waiting between steps) and
  // ends with a call of step 0, size 0. Not while another one runs.
  virtual void Animate(unsigned steps, unsigned duration,
                       const TVTAnimationCallback& callback);

  // Control life cycle, framework hooks and small services
  // (VTLifeCycle.cpp).
  void Loaded() override;
  // Copies the published settings of another tree (not on a read-only one).
  void Assign(TPersistent* source) override;
  bool CanFocus() const override;
  // bsSingle (the default) draws the client edge, or a plain border without
  // Ctl3D; bsNone none. A change recreates the window.
  TBorderStyle BorderStyle() const { return presentation_.border_style; }
  void SetBorderStyle(TBorderStyle value);
  // The window border's thickness, negated (the styles' frame).
  virtual SIZE GetBorderDimensions();
  RECT HeaderRect() {
    UpdateHeaderRect();
    return header_rect_;
  }

  // Tree streams (VTStream.cpp).
  // Writes the whole tree, or `node` with its subtree.
  virtual void SaveToStream(TStream& stream, PVirtualNode node = nullptr);
  // Replaces the tree by the nodes of `stream`; a stream that cannot be
  // read raises EVirtualTreeError, keeping the nodes read whole before.
  virtual void LoadFromStream(TStream& stream);
  virtual void LoadFromFile(const std::string& file_name);
  // Reads one node record of a stream of `version` into `node`, which is
  // already linked into the tree, with its subtree; the tree's counts,
  // heights and selection take the new nodes in. On an error the node is
  // deleted again and EVirtualTreeError raised.
  void AddFromStream(TStream& stream, int version, PVirtualNode node);
  // The owner's per-node data. A loading handler reads from a stream that
  // holds exactly the bytes its saving counterpart wrote.
  std::function<void(TBaseVirtualTree*, PVirtualNode, TStream&)> OnSaveNode;
  std::function<void(TBaseVirtualTree*, PVirtualNode, TStream&)> OnLoadNode;
  // After a node was copied into this tree; nil when a load is complete.
  std::function<void(TBaseVirtualTree*, PVirtualNode)> OnNodeCopied;

 protected:
  void Dispatch(TMessage& m) override;

  virtual int DoCompareNodes(PVirtualNode node1, PVirtualNode node2,
                             TColumnIndex column);
  virtual bool CanEdit(PVirtualNode node, TColumnIndex column);
  virtual void DoCreateEditor(PVirtualNode node, TColumnIndex column,
                              std::shared_ptr<IVTEditLink>& link);
  virtual void DoEdit();
  virtual bool DoEndEdit();
  virtual bool DoCancelEdit();
  // Ends the edit of a node that is going, whatever the editor answers.
  void AbandonEdit();
  // Paints the cell of `node` again once its edit is over.
  void RepaintEditedCell(PVirtualNode node);
  // Under toAutoSort, sorts the children of `node` by the header's sort
  // column (not for InvalidColumn).
  void AutoSortChildren(PVirtualNode node);

  // Reports a change of the selection or the focus for `node` (nil for
  // many): at once, after ChangeDelay, or when the update bracket closes.
  virtual void Change(PVirtualNode node);
  // Records a pending change (`structure`: of the structure, with
  // `reason`) to report later.
  virtual void QueuePendingChange(bool structure, PVirtualNode node,
                                  TChangeReason reason = crIgnore);

  // Dispatchers: descendants override these, not the events.
  virtual void DoChange(PVirtualNode node);
  virtual void DoUpdating(TVTUpdateState state);
  virtual void DoGetNodeDataSize(int& size);
  virtual bool DoNodeMoving(PVirtualNode node, PVirtualNode target);
  virtual void DoNodeMoved(PVirtualNode node);
  virtual bool DoEditing(PVirtualNode node, TColumnIndex column, bool allowed);
  virtual void DoHotChange(PVirtualNode old_node, PVirtualNode new_node);
  virtual void DoBeforePaint(TCanvas* canvas);
  virtual void DoAfterPaint(TCanvas* canvas);
  // True: the owner painted the row itself.
  virtual bool DoBeforeItemPaint(TCanvas* canvas, PVirtualNode node,
                                 const RECT& item_rect);
  virtual void DoAfterItemPaint(TCanvas* canvas, PVirtualNode node,
                                const RECT& item_rect);
  virtual void DoBeforeItemErase(TCanvas* canvas, PVirtualNode node,
                                 const RECT& item_rect, TColor& color,
                                 TItemEraseAction& erase_action);
  virtual void DoAfterItemErase(TCanvas* canvas, PVirtualNode node,
                                const RECT& item_rect);
  virtual void DoBeforeCellPaint(TCanvas* canvas, PVirtualNode node,
                                 TColumnIndex column, const RECT& cell_rect);
  virtual void DoAfterCellPaint(TCanvas* canvas, PVirtualNode node,
                                TColumnIndex column, const RECT& cell_rect);
  // True: the owner painted the area.
  virtual bool DoPaintBackground(TCanvas* canvas, const RECT& r);
  virtual void DoMeasureItem(TCanvas* canvas, PVirtualNode node, int& height);
  virtual void DoGetLineStyle(const uint16_t*& bits);
  virtual void DoColumnDblClick(TColumnIndex column, TShiftState shift);
  virtual void DoHeaderDblClick(TColumnIndex column, TMouseButton button,
                                TShiftState shift, int x, int y);
  virtual void DoHeaderMouseDown(TMouseButton button, TShiftState shift, int x,
                                 int y);
  virtual void DoHeaderMouseUp(TMouseButton button, TShiftState shift, int x,
                               int y);
  virtual void DoHeaderMouseMove(TShiftState shift, int x, int y);
  virtual bool DoHeaderDragging(TColumnIndex column);
  virtual void DoHeaderDragged(TColumnIndex column, int old_position);
  virtual void DoHeaderDraggedOut(TColumnIndex column, POINT drop_position);
  virtual void DoHeaderDraw(TCanvas* canvas, TVirtualTreeColumn* column,
                            const RECT& r, bool hover, bool pressed,
                            TVTDropMarkMode drop_mark);
  virtual void DoHeaderDrawQueryElements(THeaderPaintInfo& info,
                                         THeaderPaintElements& elements);
  virtual void DoAdvancedHeaderDraw(THeaderPaintInfo& info,
                                    THeaderPaintElements elements);
  virtual void DoGetHeaderCursor(HCURSOR& cursor);
  virtual void DoStructureChange(PVirtualNode node, TChangeReason reason);
  virtual void DoFreeNode(PVirtualNode node);
  virtual void DoInitNode(PVirtualNode parent, PVirtualNode node,
                          TVirtualNodeInitStates& states);
  virtual bool DoInitChildren(PVirtualNode node, uint32_t& count);
  virtual void DoResetNode(PVirtualNode node);

  // The cell's content (text in the string tree); nothing in the base.
  virtual void DoPaintNode(TVTPaintInfo& paint_info);
  // Width of a node's content in `column`, 0 in the base. A null canvas
  // means the tree's own.
  virtual int DoGetNodeWidth(PVirtualNode node, TColumnIndex column,
                             TCanvas* canvas = nullptr);
  virtual bool DoGetCellIsEmpty(PVirtualNode node, TColumnIndex column);
  // The owner's image of a node, -1 for none; `images` (when given) gets
  // the list OnGetImageIndexEx named, else stays as preset.
  virtual int DoGetImageIndex(PVirtualNode node, TVTImageKind kind,
                              TColumnIndex column, bool& ghosted,
                              TCustomImageList** images = nullptr);
  // The list a node's image of `kind` is drawn from, or nil when the node
  // shows none (painting, hit tests and widths agree on it).
  TCustomImageList* NodeImageList(PVirtualNode node, TVTImageKind kind,
                                  TColumnIndex column,
                                  TCustomImageList* default_images);
  // Fills image entry `which` of `info` for `kind`: its index, ghosting and
  // the list to draw from (the owner's, else `default_images`).
  virtual void GetImageIndex(TVTPaintInfo& info, TVTImageKind kind,
                             TVTImageInfoIndex which,
                             TCustomImageList* default_images);
  virtual void DoColumnResize(TColumnIndex column);
  virtual void DoHeaderClick(TColumnIndex column, TMouseButton button,
                             TShiftState shift, int x, int y);
  virtual void DoColumnClick(TColumnIndex column, TShiftState shift);
  virtual bool DoFocusChanging(PVirtualNode old_node, PVirtualNode new_node,
                               TColumnIndex old_column,
                               TColumnIndex new_column);
  virtual void DoFocusChanged(PVirtualNode node, TColumnIndex column);
  // The one way the offsets change: clamps them, scrolls the client area
  // (within `clip` when given) and updates the header and the bars as
  // `options` ask; false when nothing moved.
  virtual bool DoSetOffsetXY(int x, long long y, TScrollUpdateOptions options,
                             const RECT* clip);
  virtual void DoScroll(int delta_x, int delta_y);
  virtual void DoShowScrollbar(int bar, bool show);
  virtual void DoGetCursor(TCursor& cursor);
  // A column goes (its index) or all of them (NoColumn): fix every column
  // index kept outside the header. Descendants that keep one override it.
  virtual void DoColumnDeleted(TColumnIndex column);
  // The header's main column changed.
  virtual void MainColumnChanged();
  // A column changes its position (an edit in progress ends).
  virtual void ColumnMoving();
  // Sort column or direction changed: re-sorts under toAutoSort.
  void HeaderSortChanged();
  // Paints the tree with its header into the window's paint DC.
  void Paint() override;
  // Erases one row of the row bitmap: colour, background picture or a
  // full-row selection.
  virtual void PaintRowBackground(TVTPaintInfo& info, bool use_background,
                                  const RECT& r);
  // Repeats `picture` over `r` of `canvas`; `target` (x) and `target_y` are
  // the tree coordinates of the canvas' origin, so the tiles stay with the
  // content.
  void TileBackground(TBitmap* picture, TCanvas* canvas, const RECT& r,
                      POINT target, long long target_y);
  // The picture fixed in the window at the background offsets; `target` is
  // the client position of the canvas' origin.
  void DrawStaticBackground(TBitmap* picture, TCanvas* canvas, const RECT& r,
                            POINT target);
  virtual void PaintCellSelection(TVTPaintInfo& info, int max_x);
  // Mouse (VTMouse.cpp).
  virtual void HandleMouseDown(TMessage& m, const THitInfo& hit);
  virtual void HandleMouseUp(TMessage& m, const THitInfo& hit);
  virtual void HandleMouseDblClick(TMessage& m, const THitInfo& hit);
  virtual void DetermineHitPositionLTR(THitInfo& hit, int offset, int right,
                                       TAlignment alignment);
  virtual void DetermineHitPositionRTL(THitInfo& hit, int offset, int right,
                                       TAlignment alignment);
  // The room left of the content that right-aligns it in right-to-left
  // mode (the vertical bar's width counted in unless excluded).
  virtual int ComputeRightToLeftOffset(bool exclude_scroll_bar);
  // With `drag_pending` a Ctrl toggle waits for the release.
  void HandleClickSelection(PVirtualNode node, TShiftState shift,
                            bool drag_pending = false);
  // Selects the shown rows from `start` to `end` (either order).
  void SelectRange(PVirtualNode start, PVirtualNode end, bool add_only);
  virtual void UpdateHotTrack(int x, int y);
  // Rectangle selection and auto scroll (VTRectSelection.cpp).
  // The new rectangle's moving corner goes to client point (x, y); true
  // when the rectangle changed.
  virtual bool CalculateSelectionRect(int x, int y);
  // Applies the change from the old to the new rectangle to the selection;
  // true when the selection changed.
  virtual bool HandleDrawSelection(int x, int y);
  virtual uint8_t DetermineScrollDirections(int x, int y);
  virtual void DoAutoScroll(int x, int y);
  virtual void DoTimerScroll();
  virtual bool CanAutoScroll();

  // The single place where a node about to be freed is forgotten: every
  // remembered node reference of the tree is cleared here. Descendants that
  // keep node references override it and call the base.
  virtual void DoForgetNode(PVirtualNode node);

  // Expanding and collapsing (VTToggle.cpp).
  virtual bool DoExpanding(PVirtualNode node);
  virtual bool DoCollapsing(PVirtualNode node);
  virtual void DoExpanded(PVirtualNode node);
  virtual void DoCollapsed(PVirtualNode node);
  // The rows of R (client coordinates) slide down (ExpandMode) or up.
  struct TToggleAnimationData {
    bool ExpandMode = true;
    HDC DC = nullptr;
    HBRUSH Brush = nullptr;
    RECT R{};
  };
  // One step: moves R by `step_size`; step 0 fills the strip that opened.
  bool ToggleCallback(int step, int step_size,
                      const TToggleAnimationData& data);

  // Wheel panning with the middle button (VTPanning.cpp).
  virtual void AdjustPanningCursor(int x, int y);
  virtual void StartWheelPanning(POINT position);
  virtual void StopWheelPanning();

  // Control life cycle and framework hooks (VTLifeCycle.cpp).
  void Notification(TComponent* component, TOperation operation) override;
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  // Recomputes the header's area of the window (window coordinates).
  virtual void UpdateHeaderRect();

  // Node element painting (VTElements.cpp). Rectangles and positions are in
  // the coordinates of the cell's canvas.
  virtual void DrawCheckImage(TVTPaintInfo& info);
  virtual void DrawNodeImage(TVTPaintInfo& info, TVTImageInfoIndex which,
                             bool do_overlay);
  virtual void DrawNodeButton(TCanvas* canvas, PVirtualNode node, const RECT& r,
                              int button_x, int button_y, TBiDiMode bidi_mode);
  virtual void DrawTreeLines(TVTPaintInfo& info, int v_alignment,
                             int indent_size,
                             std::span<const uint8_t> line_image);
  virtual void DrawLinePiece(TVTPaintInfo& info, int x, int y, int h,
                             int v_align, uint8_t code, bool reverse);
  virtual void DrawDottedHLine(TVTPaintInfo& info, int left, int right,
                               int top);
  virtual void DrawDottedVLine(TVTPaintInfo& info, int top, int bottom,
                               int left);
  // Paints the ring of BorderWidth inside the bevel in BorderColor (the
  // whole window's DC).
  virtual void DrawBorder(HDC dc);
  // Rebuilds the button bitmaps and/or the line pattern brush.
  void PrepareBitmaps(bool need_buttons, bool need_lines);
  // One line code per level of the node's row: 0 nothing, 1-5 the pieces
  // of the tree lines (VTElements.h).
  void DetermineLineImages(PVirtualNode node, std::vector<uint8_t>& image);
  // The vertical centre of a row's button, lines and images, and the top of
  // its button, by NodeAlignment and the node's Align; a shown normal (else
  // state) image, given by its height (0: none), centres a proportional
  // alignment on the image.
  void GetNodeDecorationTop(int normal_image_height, int state_image_height,
                            PVirtualNode node, int& centre, int& button_top);

  // Reports a programmer error; the caller returns afterwards.
  void Assertion(const char* message);

  // Clipboard, data objects and drag and drop.
  virtual bool DoNodeCopying(PVirtualNode node, PVirtualNode target);
  virtual void DoCreateDataObject(IDataObject*& data);
  virtual void DoCreateDragManager(IVTDragManager*& manager);
  virtual void DoGetUserClipboardFormats(TFormatEtcArray& formats);
  virtual HRESULT DoRenderOLEData(const FORMATETC& format, STGMEDIUM& medium,
                                  bool for_clipboard);
  virtual bool DoDragAllowed(PVirtualNode node, TColumnIndex column);
  virtual bool DoDragOver(TObject* source, TShiftState shift, TDragState state,
                          POINT pt, TDropMode mode, DWORD& effect);
  virtual void DoDragDrop(TObject* source, IDataObject* data,
                          const TFormatArray& formats, TShiftState shift,
                          POINT pt, DWORD& effect, TDropMode mode);
  virtual void DoDragExpand();
  virtual void DoPaintDropMark(TCanvas* canvas, PVirtualNode node,
                               const RECT& r);
  void BeforeDestruction() override;

  // Check states (VTCheck.cpp).
  // Applies `value` with what follows from it (tri-state boxes, radio
  // siblings); false when re-entered or a parent refused its share.
  bool ChangeCheckState(PVirtualNode node, TCheckState value);
  // The state of `node`'s tri-state parent once `node` has `new_state`,
  // asked of the owner and applied.
  virtual bool CheckParentCheckState(PVirtualNode node, TCheckState new_state);
  virtual void SetCheckStateAndNotify(PVirtualNode node, TCheckState value);
  // False when the change is refused (always on a read-only tree).
  virtual bool DoChecking(PVirtualNode node, TCheckState& new_state);
  virtual void DoChecked(PVirtualNode node);
  // Nesting of the check changes being applied (tsCheckPropagation while
  // above 0), kept by a CheckScope around each change.
  class CheckScope;
  int check_propagation_ = 0;

  // Tree streams (VTStream.cpp).
  virtual void WriteNode(TStream& stream, PVirtualNode node);
  virtual void WriteChunks(TStream& stream, PVirtualNode node);
  // Writes the size of the chunk from `start_pos` to `end_pos` into its
  // header and leaves the stream at `end_pos`.
  virtual void FinishChunkHeader(TStream& stream, int64_t start_pos,
                                 int64_t end_pos);
  // Reads the node record at the stream's position, which must end by
  // `limit`.
  virtual void ReadNode(TStream& stream, int version, PVirtualNode node,
                        int64_t limit);
  // Reads the body of one chunk (`chunk_size` bytes at the position); false
  // for a chunk it does not know or nothing read.
  virtual bool ReadChunk(TStream& stream, int version, PVirtualNode node,
                         int chunk_type, int chunk_size);
  // Seeks past the node record at the stream's position.
  void SkipNode(TStream& stream);
  virtual void DoSaveNode(PVirtualNode node, TStream& stream);
  virtual bool DoLoadNode(PVirtualNode node, TStream& stream);
  virtual void DoNodeCopied(PVirtualNode node);
  // Refuses structural changes while it lives: descendants' walks that
  // fire owner events hold one.
  class WalkGuard {
   public:
    explicit WalkGuard(TBaseVirtualTree* tree);
    ~WalkGuard();
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;

   private:
    TBaseVirtualTree* tree_;
  };
  // Nesting of the node records being read or written, and the end of the
  // stream being read.
  int stream_depth_ = 0;
  int64_t stream_end_ = 0;

  // Keyboard navigation and incremental search (VTKeyboard.cpp).
  virtual bool DoKeyAction(WORD& key, TShiftState& shift);
  // 0 when `node` matches the search text: OnIncrementalSearch decides;
  // without it the base tree, having no text, matches nothing.
  virtual int DoIncrementalSearch(PVirtualNode node,
                                  const std::u16string& text);
  // Moves the focus to `node`, asking OnFocusChanging when `ask`; false
  // when refused.
  virtual bool DoFocusNode(PVirtualNode node, bool ask);
  // Opens the context menu for a node; answered by the message handling.
  virtual void DoPopupMenu(PVirtualNode node, TColumnIndex column,
                           POINT position);

  // Hints, window messages and accessibility (VTMessages.cpp, VTHint.cpp).
  // The context menu of a node (asking its parents too), or nil.
  virtual TPopupMenu* DoGetPopupMenu(PVirtualNode node, TColumnIndex column,
                                     POINT position);

 private:
  friend class TVTWorker;
  friend class TScrollBarOptions;
  // Refuses structural changes while an internal walk fires owner events.
  class StructureGuard {
   public:
    explicit StructureGuard(TBaseVirtualTree* tree) : tree_(tree) {
      ++tree_->structure_lock_;
    }
    ~StructureGuard() { --tree_->structure_lock_; }
    StructureGuard(const StructureGuard&) = delete;
    StructureGuard& operator=(const StructureGuard&) = delete;

   private:
    TBaseVirtualTree* tree_;
  };

  // While one is open, links made and broken leave the sibling indexes to
  // be renumbered once per parent when it closes, so that moving many nodes
  // costs no more than visiting each parent's children once.
  class DeferredReindex {
   public:
    explicit DeferredReindex(TBaseVirtualTree* tree);
    ~DeferredReindex();
    DeferredReindex(const DeferredReindex&) = delete;
    DeferredReindex& operator=(const DeferredReindex&) = delete;

   private:
    TBaseVirtualTree* tree_;
    std::vector<PVirtualNode> parents_;
    std::vector<PVirtualNode>* outer_;
  };
  // Renumbers the siblings from `from` on (all of `parent`'s children when
  // `from` is nil), or notes `parent` while a DeferredReindex is open.
  void Reindex(PVirtualNode parent, PVirtualNode from);

  PVirtualNode MakeNewNode();
  // GetNodeData's answer when there is no data (asserts for a node without
  // a data area).
  void* NoNodeData(PVirtualNode node);
  void FreeNodeBlock(PVirtualNode node);
  // False (after an assertion) while a walk that fires owner events runs.
  bool StructureChangeAllowed();
  void ConnectNode(PVirtualNode node, PVirtualNode destination,
                   TVTNodeAttachMode mode);
  void DisconnectNode(PVirtualNode node, bool keep_focus, bool reindex = true);
  void FreeSubtree(PVirtualNode node);
  void AdjustTotalCount(PVirtualNode node, long long delta);
  void AdjustTotalHeight(PVirtualNode node, long long delta);
  // Nodes shown below `node` when `node` itself is shown.
  uint32_t VisibleDescendants(PVirtualNode node) const;
  bool ChildrenShown(PVirtualNode node) const;
  void StructureChanged(PVirtualNode node, TChangeReason reason);
  void AfterStructureChange();
  void RecomputeHiddenChildren(PVirtualNode node);
  PVirtualNode FindInPositionCache(long long y, long long* top) const;
  void HandleChangeState(WPARAM enter, LPARAM leave);
  // `checked`: the caller kept only selectable, unselected nodes.
  // Marks the nodes that may join (all with `force_insert`) selected and
  // merges them into the array; compacts `nodes` to those and answers how
  // many. No repaint, no event.
  size_t MergeIntoSelection(std::span<PVirtualNode> nodes, bool force_insert);
  // AddToSelection of a list the caller gives away.
  void AddNodesToSelection(std::vector<PVirtualNode>&& nodes,
                           bool force_insert);
  // The level a constrained selection keeps to; -1 until fixed.
  int selection_level_ = -1;

  friend class TVirtualTreeColumns;
  friend class TVirtualTreeColumn;
  friend class TVTHeader;
  friend class TVTColors;

  // VTPaint.cpp / VTScroll.cpp / VTMouse.cpp helpers.
  // Window messages of painting, scrolling, the mouse and the header;
  // false when not handled.
  bool HandleViewMessage(TMessage& m);
  bool HandleScrollMessage(TMessage& m);
  bool HandleMouseMessage(TMessage& m);
  bool HandleHeaderMessage(TMessage& m);
  void PaintHeader(HDC dc);
  RECT HeaderRectInWindow() const;
  // The cell content rectangle's left offset in the main column.
  int MainColumnIndent(PVirtualNode node) const;
  int GetMaxRightExtent();
  void UpdateRanges();
  // The horizontal range: the columns' width, or the widest shown row.
  void UpdateRangeX();
  PVirtualNode MeasuredNode(PVirtualNode node);

  // Paint passes the absolute top of its window here (64-bit).
  static constexpr long long kNoPaintTop = INT64_MIN;
  void PaintTreeAt(TCanvas* canvas, RECT window, POINT target,
                   TVTInternalPaintOptions options, long long offset_y);
  long long paint_top_ = kNoPaintTop;
  std::unique_ptr<TBitmap> row_bitmap_;

  std::unique_ptr<TVTHeader> header_;
  TVTColors colors_{this};
  TColumnIndex focused_column_ = NoColumn;
  int margin_ = 4;
  int text_margin_ = 4;
  unsigned indent_ = 18;
  TAlignment alignment_ = taLeftJustify;
  TCustomImageList* images_ = nullptr;
  TCustomImageList* state_images_ = nullptr;
  // The list CheckImages() resolved last (Node element painting).
  mutable TCustomImageList* check_images_ = nullptr;
  unsigned bottom_space_ = 0;
  TVTLineMode line_mode_ = lmNormal;
  int offset_x_ = 0;
  int range_x_ = 0;
  long long range_y_ = 0;
  PVirtualNode hot_node_ = nullptr;
  TColumnIndex hot_column_ = NoColumn;
  // Scroll bars: the int range of the bars scales 64-bit heights.
  int v_scale_shift_ = 0;
  bool updating_bars_ = false;
  TScrollBarOptions scroll_bar_options_{this};
  TVTPresentation presentation_;
  // Shows or hides `bar` by the range it needs; reports a change.
  void ShowBar(int bar, bool needed, SCROLLINFO& info, bool do_repaint);
  POINT last_click_pos_{0, 0};
  PVirtualNode pending_check_node_ = nullptr;
  TCheckState pending_check_state_ = csUncheckedNormal;
  void FocusNodeAndColumn(PVirtualNode node, TColumnIndex column);

  // Rectangle selection, mouse moves and auto scroll.
  void StartDrawSelection(POINT client_point, TShiftState shift);
  bool CollectSelectedNodesLTR(TColumnIndex main_column, int node_left,
                               int node_right, TAlignment alignment,
                               const TSelectionRect& old_rect,
                               const TSelectionRect& new_rect);
  bool CollectSelectedNodesRTL(TColumnIndex main_column, int node_left,
                               int node_right, TAlignment alignment,
                               const TSelectionRect& old_rect,
                               const TSelectionRect& new_rect);
  // Both directions' worker: a right-to-left row's content ends at the
  // node area's right edge less the indentation and images.
  bool CollectSelectedNodes(bool rtl, TColumnIndex main_column, int node_left,
                            int node_right, TAlignment alignment,
                            const TSelectionRect& old_rect,
                            const TSelectionRect& new_rect);
  RECT SelectionRectToClient(const TSelectionRect& r);
  void InvalidateSelectionRects();
  void HandleMouseMove(TMessage& m);
  void EndDrawSelection();
  void StopAutoScroll();
  void HandleScrollTimer();
  // Draws the rubber band's part inside `row` of a row bitmap whose x
  // origin is `origin_x` (tree coordinates) and whose row starts at
  // `row_top`.
  void PaintSelectionRectangle(TCanvas* canvas, const RECT& row, int origin_x,
                               long long row_top);
  // The background picture, when there is a usable one.
  TBitmap* BackgroundBitmap() const;
  std::unique_ptr<TPicture> background_;
  int background_offset_x_ = 0;
  int background_offset_y_ = 0;
  unsigned selection_curve_radius_ = 0;
  // Where the row bitmap being painted lies: its origin in tree
  // coordinates (x, and the row's absolute top) and in the client area.
  int row_origin_x_ = 0;
  long long row_origin_y_ = 0;
  POINT row_client_origin_{0, 0};
  TSelectionRect new_selection_rect_;
  TSelectionRect old_selection_rect_;
  TShiftState draw_selection_shift_;
  uint8_t scroll_directions_ = 0;
  uint64_t auto_scroll_start_ = 0;
  unsigned auto_scroll_delay_ = 1000;
  unsigned auto_scroll_interval_ = 1;
  TVTDrawSelectionMode draw_selection_mode_ = smDottedRectangle;
  int selection_blend_factor_ = 128;

  // Header mouse and column resizing: nodes with vsMultiline, so that a
  // width step re-measures rows only when some row wraps its text.
  size_t multiline_count_ = 0;

  PVirtualNode root_ = nullptr;
  TVTOptions options_ = kDefaultTreeOptions;
  int node_data_size_ = -1;
  int internal_data_size_ = 0;
  size_t user_offset_ = sizeof(TVirtualNode);
  unsigned default_node_height_ = 18;
  unsigned change_delay_ = 0;
  uint32_t visible_count_ = 0;
  int update_count_ = 0;
  int structure_lock_ = 0;
  std::vector<PVirtualNode>* deferred_reindex_ = nullptr;
  long long offset_y_ = 0;
  std::atomic<uint64_t> states_{0};
  std::string last_assertion_;
  size_t node_count_ = 0;  // nodes allocated, the root not counted

  // Remembered node references; DoForgetNode clears them.
  PVirtualNode focused_node_ = nullptr;
  PVirtualNode range_anchor_ = nullptr;
  PVirtualNode last_change_node_ = nullptr;
  PVirtualNode last_structure_node_ = nullptr;
  TChangeReason last_structure_reason_ = crIgnore;

  std::vector<PVirtualNode> selection_;  // address order

  // The running edit: its link, node and column (VTEdit.cpp).
  std::shared_ptr<IVTEditLink> edit_link_;
  PVirtualNode edit_node_ = nullptr;
  TColumnIndex edit_column_ = NoColumn;
  unsigned edit_delay_ = 1000;
  // Set by SortTree: Sort adds the children it must descend into.
  std::vector<PVirtualNode>* sort_parents_ = nullptr;
  // The top-level nodes as the last sort of the root left them, for select
  // all to reach them without walking the list. Valid while the root holds
  // the same nodes: every node made, freed, linked or unlinked bumps
  // `membership_generation_`, and a sort leaves the set as it is.
  std::vector<PVirtualNode> top_nodes_;
  uint64_t top_nodes_generation_ = ~uint64_t{0};
  uint64_t membership_generation_ = 0;

  // Position cache: every kCacheThreshold-th visible node with its top.
  // Written by the worker while tsUseCache is off; read only while it is on.
  struct CacheEntry {
    PVirtualNode node;
    uint64_t top;
  };
  std::vector<CacheEntry> cache_;
  // Bumped by each cache build; the by-node copy follows it lazily.
  uint64_t cache_generation_ = 0;
  std::vector<CacheEntry> cache_by_node_;
  uint64_t cache_by_node_generation_ = ~uint64_t{0};
  // The node last looked up or hit through the cache, with its top, while
  // that cache holds: lookups near it (the rows of a page being measured,
  // a pointer moving over the rows) walk from it instead of from a cache
  // entry up to kCacheThreshold rows away.
  PVirtualNode anchor_node_ = nullptr;
  long long anchor_top_ = 0;
  uint64_t anchor_generation_ = ~uint64_t{0};

  // Geometry helpers (VTGeometry.cpp).
  // Builds the position cache here when it is stale and worth having.
  void EnsurePositionCache();
  const std::vector<CacheEntry>& CacheByNode();
  // Absolute top of a shown node, from the anchor or the nearest cache
  // entry above it.
  long long VisibleNodeTop(PVirtualNode node);
  // Whether the anchor belongs to the cache in use; only then may the
  // generation be read, as the worker writes it while the cache is off.
  bool AnchorHolds() const {
    return anchor_node_ && InState(tsUseCache) && !cache_.empty() &&
           anchor_generation_ == cache_generation_;
  }
  // While the cache is in use.
  void SetAnchor(PVirtualNode node, long long top) {
    anchor_node_ = node;
    anchor_top_ = top;
    anchor_generation_ = cache_generation_;
  }
  PVirtualNode NodeAtTop(long long y, long long* top);
  // Absolute y; initialises nothing.
  PVirtualNode GetNodeAtNoInit(long long y, long long* top);
  PVirtualNode GetNodeAtRaw(long long y, long long* top);
  bool IsMainColumn(TColumnIndex column) const;
  bool UsesCheckImages() const;
  // Margin, indentation and images before a cell's content.
  int ContentOffset(PVirtualNode node, TColumnIndex column);
  // Client x + ContentShiftX() = tree x for the columns that scroll: the
  // effective offset less the right-to-left shift.
  int ContentShiftX();
  // A step of OffsetX that moves the view `step` pixels towards the
  // content's left end (the other way round when right to left).
  int HorizontalStep(int step) const {
    return UseRightToLeftAlignment() ? -step : step;
  }
  // The reading direction of a cell: its column's, or the tree's.
  bool CellRightToLeft(TColumnIndex column) const;

  // Clipboard, data objects and drag and drop.
  friend class TVTDataObject;
  friend class TVTDragManager;
  void DataObjectMade(TVTDataObject* data) { data_objects_.push_back(data); }
  void DataObjectGone(TVTDataObject* data);
  // The clipboard messages; false for any other.
  bool HandleOleMessage(TMessage& m);
  // Flushes a clipboard object of this tree, detaches its data objects and
  // drag manager and forgets the tree in the live registry.
  void ReleaseOleObjects();
  // The global set-up of the first tree and this tree's own.
  void SetUpOle();
  // Marks the sorted selection for a cut or copy.
  void MarkCutCopyNodes();
  // Registers the window as a drop target while toAcceptOLEDrop is set.
  void UpdateDropTargetRegistration();
  // Revokes the drop target and lets the drag manager go.
  void ReleaseDragManager();
  // Reads node records from `stream` up to its end into new nodes at
  // `target` by `mode`, in their order; on any error the nodes this call
  // inserted go again and the error is raised.
  void InsertNodeRecords(TStream& stream, PVirtualNode target,
                         TVTNodeAttachMode mode, bool moving);
  // Moves the cut or dragged nodes of `source` to `target` (the optimized
  // paste and drop).
  void MoveCutOrDraggedNodes(TBaseVirtualTree* source, PVirtualNode target,
                             TVTNodeAttachMode mode);
  // The part of MoveTo whose target lies in another tree.
  void MoveToTree(PVirtualNode source, TBaseVirtualTree* tree,
                  PVirtualNode target, TVTNodeAttachMode mode,
                  bool children_only);
  // The live tree whose hidden root heads `node`'s chain, or null.
  static TBaseVirtualTree* TreeOfNode(PVirtualNode node);
  // The tree of a move's target, or null (reported) when the source is not
  // this tree's or the target no live tree's.
  TBaseVirtualTree* MoveTargetTree(PVirtualNode source, PVirtualNode target);
  // A node about to go leaves the drop target and the drag selection.
  void ForgetDragNode(PVirtualNode node);
  void RepaintDropTarget();
  // The drop mode at a client point and the node there (null: none).
  TDropMode DropModeAt(POINT client, PVirtualNode& node);
  // Scrolls while a drag hovers at an edge; true when it scrolled.
  bool DragScroll(POINT client);

  std::unique_ptr<TClipboardFormats> clipboard_formats_;
  TVTNodeAttachMode default_paste_mode_ = amAddChildLast;
  TVTDragType drag_type_ = dtOLE;
  int drag_width_ = 200;
  int drag_height_ = 350;
  TDragOperations drag_operations_ = doCopy | doMove;
  unsigned auto_expand_delay_ = 1000;
  TVTDragImageKind drag_image_kind_ = diComplete;
  int drag_threshold_ = 0;
  uint64_t live_tree_id_ = 0;
  std::vector<TVTDataObject*> data_objects_;
  IVTDragManager* drag_manager_ = nullptr;  // one reference
  bool drop_target_registered_ = false;
  std::vector<PVirtualNode> drag_selection_;
  PVirtualNode drop_target_node_ = nullptr;
  TDropMode last_drop_mode_ = dmNowhere;
  DWORD drag_scroll_start_ = 0;
  // Node element painting.
  TCheckImageKind check_image_kind_ = ckLightCheck;
  TCustomImageList* custom_check_images_ = nullptr;
  // The lists of the built-in kinds, made on first use.
  mutable std::array<std::unique_ptr<TCustomImageList>, kCheckImageKindCount>
      check_lists_;
  TVTButtonStyle button_style_ = bsRectangle;
  TVTButtonFillMode button_fill_mode_ = fmTreeColor;
  TVTLineStyle line_style_ = lsDotted;
  std::unique_ptr<TBitmap> expanded_button_;
  std::unique_ptr<TBitmap> collapsed_button_;
  std::array<TColor, 3> button_colors_{};
  // The button bitmap, made (again) when missing or its colours changed.
  TBitmap* ButtonBitmap(bool expanded);
  struct TGdiObjectDeleter {
    void operator()(HBRUSH brush) const;
  };
  std::unique_ptr<std::remove_pointer_t<HBRUSH>, TGdiObjectDeleter> line_brush_;
  bool font_changed_ = false;
  bool font_redirected_ = false;
  TNotifyEvent saved_font_change_;
  TCustomImageList* BuildCheckImageList(TCheckImageKind kind) const;

  // Wheel panning: the marker window, its picture and bound procedure, the
  // direction cursor.
  HWND panning_window_ = nullptr;
  std::unique_ptr<TBitmap> panning_image_;
  HCURSOR panning_cursor_ = nullptr;
  WNDPROC panning_proc_ = nullptr;
  bool CanScrollSideways() const;
  bool CanScrollVertically() const;
  // The marker's shape: the picture less its fuchsia pixels.
  HRGN CreatePanningRegion();
  LRESULT PanningWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  bool HandlePanningMessage(TMessage& m);

  // Life cycle: a RootNodeCount read while loading; the header's area.
  uint32_t pending_root_count_ = 0;
  RECT header_rect_{0, 0, 0, 0};
  void HandleLifeCycleMessage(TMessage& m);

  // Toggle animation.
  unsigned animation_duration_ = 200;
  void AnimateToggle(RECT r, bool expand, unsigned steps);

  // Keyboard navigation and incremental search (VTKeyboard.cpp).
  bool HandleKeyMessage(TMessage& m);
  void KeyDown(TMessage& m);
  void KeyUp(TMessage& m);
  // Navigation keys: Backspace, Tab, Page Up/Down, Home, End, arrows.
  void NavigationKey(WORD key, TShiftState shift);
  bool TabToCell(bool forward);
  void HomeEndKey(bool home, TShiftState shift);
  void ContextMenuKey();
  void SpaceKey();
  void AbandonKeyCheck();
  void StopIncrementalSearch();
  // The next candidate of the search walk in `mode` and `direction`.
  PVirtualNode SearchStep(PVirtualNode node, bool forward);
  // Whether `a` comes before `b` in the tree's order.
  bool NodeBefore(PVirtualNode a, PVirtualNode b) const;
  TVTIncrementalSearch search_mode_ = isNone;
  TVTSearchDirection search_direction_ = sdForward;
  TVTSearchStart search_start_ = ssFocusedNode;
  unsigned search_timeout_ = 1000;
  std::u16string search_text_;
  PVirtualNode last_search_hit_ = nullptr;
  bool want_tabs_ = false;

  // Hints, window messages and accessibility (VTHint.cpp, VTMessages.cpp,
  // VTAccessibility.cpp).
  // CM_HINTSHOW: 0 shows the hint described in `info`.
  LRESULT HintShow(THintInfo& info);
  void HintShowPause(int* pause);
  // The messages of the table that no other unit answers; false when the
  // message goes on.
  bool HandleTreeMessage(TMessage& m);
  bool HandleGetObject(TMessage& m);
  // The system tree-view item queries. Items are handed out as numbers the
  // tree maps to its nodes, never as addresses, so a handle from outside
  // can only name a live node of this tree.
  HTREEITEM ItemHandle(PVirtualNode node);
  void ForgetItemHandle(PVirtualNode node);
  PVirtualNode ItemNode(HTREEITEM item) const;
  LRESULT GetItemQuery(TVITEMA* item);
  LRESULT GetItemRectQuery(WPARAM text_only, RECT* rect);
  LRESULT GetNextItemQuery(WPARAM code, HTREEITEM item);
  ComPtr<IAccessible> accessible_;
  ComPtr<IAccessible> accessible_item_;
  std::unordered_map<PVirtualNode, uintptr_t> item_handles_;
  std::unordered_map<uintptr_t, PVirtualNode> handle_items_;
  uintptr_t next_item_handle_ = 1;
  // A node that goes must not stay in a shown hint.
  void ForgetHintNode(PVirtualNode node);
  TVTHintMode hint_mode_ = hmDefault;
  THintAnimationType hint_animation_ = hatSystemDefault;
  TVTHintData hint_data_;
  RECT last_hint_rect_{};

  // The drag image and starting a drag with the mouse.
  // The drag image showing over this tree's window now (its own during its
  // drag, the source tree's while a drag hovers, the header's), or null.
  TVTDragImage* DragImageOverWindow();
  // After a paint of `client_rect` (with `frame` of the whole window): the
  // image takes the repainted pixels under it.
  void RecaptureDragImage(const RECT& client_rect, bool frame);
  // The drag image of a drag from `source` over this tree: the source's
  // own, or null when there is none to draw.
  TVTDragImage* SourceDragImage(TBaseVirtualTree* source);
  std::unique_ptr<TVTDragImage> drag_image_;
};

}  // namespace qs
