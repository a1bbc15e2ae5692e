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

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/framework/Controls.h"
#include "platform/framework/Panel.h"

namespace qs {

// Node state bits.
inline constexpr uint16_t vsInitialized = 1 << 0;
inline constexpr uint16_t vsChecking = 1 << 1;
inline constexpr uint16_t vsCutOrCopy = 1 << 2;
inline constexpr uint16_t vsDisabled = 1 << 3;
inline constexpr uint16_t vsDeleting = 1 << 4;
inline constexpr uint16_t vsExpanded = 1 << 5;
inline constexpr uint16_t vsHasChildren = 1 << 6;
inline constexpr uint16_t vsVisible = 1 << 7;
inline constexpr uint16_t vsSelected = 1 << 8;
inline constexpr uint16_t vsInitialUserData = 1 << 9;
inline constexpr uint16_t vsAllChildrenHidden = 1 << 10;
inline constexpr uint16_t vsClearing = 1 << 11;
inline constexpr uint16_t vsMultiline = 1 << 12;
inline constexpr uint16_t vsHeightMeasured = 1 << 13;
inline constexpr uint16_t vsToggling = 1 << 14;

// Column numbers: NoColumn stands for no columns or the whole row,
// InvalidColumn for no valid column.
using TColumnIndex = int32_t;
inline constexpr TColumnIndex NoColumn = -1;
inline constexpr TColumnIndex InvalidColumn = -2;

enum TSortDirection : uint8_t { sdAscending, sdDescending };

class IVTEditLink;

enum TCheckState : uint8_t {
  csUncheckedNormal,
  csUncheckedPressed,
  csCheckedNormal,
  csCheckedPressed,
  csMixedNormal,
  csMixedPressed
};

// The node record. The internal data area of descendant classes follows it,
// then the owner's data; both start on an alignof(std::max_align_t)
// boundary, so the owner may keep any object there.
struct alignas(std::max_align_t) TVirtualNode {
  uint32_t Index = 0;
  uint32_t ChildCount = 0;
  uint16_t NodeHeight = 0;
  std::atomic<uint16_t> States{0};
  uint8_t Align = 50;
  uint8_t CheckState = csUncheckedNormal;
  uint8_t CheckType = 0;
  uint32_t TotalCount = 1;
  // 64 bits: a million rows of 65535 px pass 2^32.
  uint64_t TotalHeight = 0;
  TVirtualNode* Parent = nullptr;
  TVirtualNode* PrevSibling = nullptr;
  TVirtualNode* NextSibling = nullptr;
  TVirtualNode* FirstChild = nullptr;
  TVirtualNode* LastChild = nullptr;

  bool Has(uint16_t bits) const {
    return (States.load(std::memory_order_relaxed) & bits) != 0;
  }
  void Set(uint16_t bits) { States.fetch_or(bits, std::memory_order_relaxed); }
  void Clear(uint16_t bits) {
    States.fetch_and(static_cast<uint16_t>(~bits), std::memory_order_relaxed);
  }
};
using PVirtualNode = TVirtualNode*;

// Tree states (bit numbers in a 64-bit atomic set).
enum TVirtualTreeState : int {
  tsChangePending,
  tsClearPending,
  tsCopyPending,
  tsCutPending,
  tsEditing,
  tsEditPending,
  tsExpanding,
  tsCollapsing,
  tsIterating,
  tsStructureChangePending,
  tsUpdateHiddenChildrenNeeded,
  tsUpdating,
  tsStopValidation,
  tsUseCache,
  tsValidating,
  tsValidationNeeded,
  tsPainting,
};

enum TVTNodeAttachMode {
  amNoWhere,
  amInsertBefore,
  amInsertAfter,
  amAddChildFirst,
  amAddChildLast
};
enum TChangeReason {
  crIgnore,
  crAccumulated,
  crChildAdded,
  crChildDeleted,
  crNodeAdded,
  crNodeCopied,
  crNodeMoved
};
enum TVTUpdateState {
  usBegin,
  usBeginSynch,
  usSynch,
  usEnd,
  usEndSynch,
  usUpdate
};

using TVirtualNodeInitStates = uint8_t;
inline constexpr TVirtualNodeInitStates ivsDisabled = 1 << 0;
inline constexpr TVirtualNodeInitStates ivsExpanded = 1 << 1;
inline constexpr TVirtualNodeInitStates ivsHasChildren = 1 << 2;
inline constexpr TVirtualNodeInitStates ivsMultiline = 1 << 3;
inline constexpr TVirtualNodeInitStates ivsSelected = 1 << 4;

// Options the model reads (bits of one set).
enum TVTOption : uint32_t {
  toReadOnly = 1u << 0,
  toMultiSelect = 1u << 1,
  toAutoSort = 1u << 2,
  toVariableNodeHeight = 1u << 3,
  toLevelSelectConstraint = 1u << 4,
  toSiblingSelectConstraint = 1u << 5,
  toAutoTristate = 1u << 6,
  toEditable = 1u << 7,
  toGridExtensions = 1u << 8,
};

class EVirtualTreeError : public std::runtime_error {
 public:
  EVirtualTreeError(const std::string& message, int help_context)
      : std::runtime_error(message), help_context_(help_context) {}
  int HelpContext() const { return help_context_; }

 private:
  int help_context_;
};

// The private message by which the worker asks the tree to change its
// validation states: WParam states to enter, LParam states to leave; bit 0
// stop, bit 1 use cache, bit 2 validating, bit 3 validation needed.
inline constexpr UINT WM_CHANGESTATE = 0x8020;

class TBaseVirtualTree : public TCustomControl {
  QS_CLASS(TBaseVirtualTree, TCustomControl)

 public:
  // Visible nodes between two position-cache entries.
  static constexpr uint32_t kCacheThreshold = 2000;

  explicit TBaseVirtualTree(TComponent* owner);
  ~TBaseVirtualTree() override;

  // ------------------------------------------------------------ properties
  uint32_t Options() const { return options_; }
  void SetOptions(uint32_t value) { options_ = value; }
  bool HasOption(uint32_t o) const { return (options_ & o) != 0; }
  int NodeDataSize() const { return node_data_size_; }
  void SetNodeDataSize(int value);
  unsigned DefaultNodeHeight() const { return default_node_height_; }
  void SetDefaultNodeHeight(unsigned value);
  uint32_t RootNodeCount() const { return root_->ChildCount; }
  void SetRootNodeCount(uint32_t value) { SetChildCount(nullptr, value); }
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
  void DoStateChange(std::initializer_list<TVirtualTreeState> enter,
                     std::initializer_list<TVirtualTreeState> leave = {});
  // The last assertion reported (empty when none); assertions report and
  // the operation returns without touching the tree.
  const std::string& LastAssertion() const { return last_assertion_; }

  // Reserves `size` bytes per node for a descendant class; answers the
  // offset of the area from the node record. Only before the first node.
  int AllocateInternalDataArea(int size);
  void* GetNodeData(PVirtualNode node);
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
  PVirtualNode GetLastChild(PVirtualNode node);
  PVirtualNode GetLast(PVirtualNode node = nullptr);
  PVirtualNode GetLastNoInit(PVirtualNode node = nullptr) const;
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
  PVirtualNode GetLastVisibleNoInit() const;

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
  void AddToSelection(PVirtualNode node);
  void AddToSelection(std::span<const PVirtualNode> nodes);
  void RemoveFromSelection(PVirtualNode node);
  void ClearSelection();
  void SelectAll(bool visible_only);
  void InvertSelection(bool visible_only);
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
  // False when stopped.
  bool DoValidateCache();
  size_t CacheEntryCount() const { return cache_.size(); }

  // ------------------------------------------------------------ events
  std::function<void(TBaseVirtualTree*, PVirtualNode)> OnChange;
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
  std::function<void(TBaseVirtualTree*, PVirtualNode, bool&)> OnChecking;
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

 protected:
  void Dispatch(TMessage& m) override;

  virtual int DoCompare(PVirtualNode node1, PVirtualNode node2,
                        TColumnIndex column);
  virtual bool CanEdit(PVirtualNode node, TColumnIndex column);
  virtual void DoCreateEditor(PVirtualNode node, TColumnIndex column,
                              std::shared_ptr<IVTEditLink>& link);
  virtual void DoEdit();
  virtual bool DoEndEdit();
  virtual bool DoCancelEdit();
  // Ends the edit of a node that is going, whatever the editor answers.
  void AbandonEdit();

  // Dispatchers: descendants override these, not the events.
  virtual void DoChange(PVirtualNode node);
  virtual void DoStructureChange(PVirtualNode node, TChangeReason reason);
  virtual void DoFreeNode(PVirtualNode node);
  virtual void DoInitNode(PVirtualNode parent, PVirtualNode node,
                          TVirtualNodeInitStates& states);
  virtual bool DoInitChildren(PVirtualNode node, uint32_t& count);

  // The single place where a node about to be freed is forgotten: every
  // remembered node reference of the tree is cleared here. Descendants that
  // keep node references override it and call the base.
  virtual void DoForgetNode(PVirtualNode node);

  // Reports a programmer error; the caller returns afterwards.
  void Assertion(const char* message);

 private:
  friend class TVTWorker;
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

  PVirtualNode MakeNewNode();
  void FreeNodeBlock(PVirtualNode node);
  // False (after an assertion) while a walk that fires owner events runs.
  bool StructureChangeAllowed();
  void ConnectNode(PVirtualNode node, PVirtualNode destination,
                   TVTNodeAttachMode mode);
  void DisconnectNode(PVirtualNode node, bool keep_focus);
  void FreeSubtree(PVirtualNode node);
  void AdjustTotalCount(PVirtualNode node, long long delta);
  void AdjustTotalHeight(PVirtualNode node, long long delta);
  // Nodes shown below `node` when `node` itself is shown.
  uint32_t VisibleDescendants(PVirtualNode node) const;
  bool ChildrenShown(PVirtualNode node) const;
  void StructureChanged(PVirtualNode node, TChangeReason reason);
  void Changed(PVirtualNode node);
  void AfterStructureChange();
  void RecomputeHiddenChildren(PVirtualNode node);
  PVirtualNode FindInPositionCache(long long y, long long* top) const;
  void HandleChangeState(WPARAM enter, LPARAM leave);
  void SelectNodes(std::vector<PVirtualNode> nodes);
  bool CanSelect(PVirtualNode node) const;

  PVirtualNode root_ = nullptr;
  uint32_t options_ = 0;
  int node_data_size_ = -1;
  int internal_data_size_ = 0;
  size_t user_offset_ = sizeof(TVirtualNode);
  unsigned default_node_height_ = 18;
  unsigned change_delay_ = 0;
  uint32_t visible_count_ = 0;
  int update_count_ = 0;
  int structure_lock_ = 0;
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

  // Position cache: every kCacheThreshold-th visible node with its top.
  // Written by the worker while tsUseCache is off; read only while it is on.
  struct CacheEntry {
    PVirtualNode node;
    uint64_t top;
  };
  std::vector<CacheEntry> cache_;
};

}  // namespace qs
