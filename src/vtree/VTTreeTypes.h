// The tree's node record and the small types around it: node and tree
// states, option bits, enumerations of its events, its error class.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "platform/core/Records.h"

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

// Tree states; the numbers are the bit positions in TVirtualTreeStates.
enum TVirtualTreeState : int {
  tsCancelHintAnimation,
  tsChangePending,
  tsCheckPropagation,
  tsCollapsing,
  tsToggleFocusedSelection,
  tsClearPending,
  tsClipboardFlushing,
  tsCopyPending,
  tsCutPending,
  tsDrawSelPending,
  tsDrawSelecting,
  tsEditing,
  tsEditPending,
  tsExpanding,
  tsHint,
  tsInAnimation,
  tsIncrementalSearching,
  tsIncrementalSearchPending,
  tsIterating,
  tsKeyCheckPending,
  tsLeftButtonDown,
  tsLeftDblClick,
  tsMouseCheckPending,
  tsMiddleButtonDown,
  tsMiddleDblClick,
  tsNeedScale,
  tsNeedRootCountUpdate,
  tsOLEDragging,
  tsOLEDragPending,
  tsPainting,
  tsRightButtonDown,
  tsRightDblClick,
  tsPopupMenuShown,
  tsScrolling,
  tsScrollPending,
  tsSizing,
  tsStopValidation,
  tsStructureChangePending,
  tsSynchMode,
  tsThumbTracking,
  tsUpdateHiddenChildrenNeeded,
  tsUpdating,
  tsUseCache,
  tsUserDragObject,
  tsUseThemes,
  tsValidating,
  tsValidationNeeded,
  tsVCLDragging,
  tsVCLDragPending,
  tsWheelPanning,
  tsWheelScrolling,
  tsWindowCreating,
};
static_assert(tsNeedScale == 25 && tsUserDragObject == 43 &&
              tsWindowCreating == 51);

// A set of tree states.
class TVirtualTreeStates {
 public:
  constexpr TVirtualTreeStates() = default;
  constexpr TVirtualTreeStates(
      std::initializer_list<TVirtualTreeState> states) {
    for (TVirtualTreeState s : states) bits_ |= Bit(s);
  }
  static constexpr TVirtualTreeStates FromBits(uint64_t bits) {
    TVirtualTreeStates set;
    set.bits_ = bits;
    return set;
  }
  constexpr uint64_t Bits() const { return bits_; }
  constexpr bool Contains(TVirtualTreeState s) const {
    return (bits_ & Bit(s)) != 0;
  }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool operator==(const TVirtualTreeStates&) const = default;
  constexpr TVirtualTreeStates operator|(TVirtualTreeStates o) const {
    return FromBits(bits_ | o.bits_);
  }
  constexpr TVirtualTreeStates operator-(TVirtualTreeStates o) const {
    return FromBits(bits_ & ~o.bits_);
  }
  static constexpr uint64_t Bit(TVirtualTreeState s) {
    return uint64_t{1} << s;
  }

 private:
  uint64_t bits_ = 0;
};

enum TVTIncrementalSearch { isAll, isNone, isInitializedOnly, isVisibleOnly };
enum TVTSearchDirection { sdForward, sdBackward };
enum TVTSearchStart { ssAlwaysStartOver, ssLastHit, ssFocusedNode };
enum TVTHintMode { hmDefault, hmHint, hmHintAndDefault, hmTooltip };
enum THintAnimationType { hatNone, hatFade, hatSlide, hatSystemDefault };
enum TVTTooltipLineBreakStyle {
  hlbDefault,
  hlbForceSingleLine,
  hlbForceMultiLine
};

class TBaseVirtualTree;
struct TVirtualNode;

// What a tree hands its hint window: which node and cell the hint is about
// and its texts. The tree owns it; the window keeps a copy while shown.
struct TVTHintData {
  TBaseVirtualTree* Tree = nullptr;
  TVirtualNode* Node = nullptr;  // nil for a hint about no node
  int Column = -1;
  RECT HintRect{};
  std::u16string DefaultHint;  // given by the tree; may be empty
  std::u16string HintText;     // finally shown
  uint8_t BiDiMode = 0;
  uint8_t Alignment = 0;
  TVTTooltipLineBreakStyle LineBreakStyle = hlbDefault;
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
  usUpdate,
  usEnd,
  usEndSynch
};

using TVirtualNodeInitStates = uint8_t;
inline constexpr TVirtualNodeInitStates ivsDisabled = 1 << 0;
inline constexpr TVirtualNodeInitStates ivsExpanded = 1 << 1;
inline constexpr TVirtualNodeInitStates ivsHasChildren = 1 << 2;
inline constexpr TVirtualNodeInitStates ivsMultiline = 1 << 3;
inline constexpr TVirtualNodeInitStates ivsSelected = 1 << 4;

// The tree's options, one flat 64-bit set (paint, animation, auto,
// selection, misc and string options).
enum TVTOption : uint64_t {
  toReadOnly = 1ull << 0,
  toMultiSelect = 1ull << 1,
  toAutoSort = 1ull << 2,
  toVariableNodeHeight = 1ull << 3,
  toLevelSelectConstraint = 1ull << 4,
  toSiblingSelectConstraint = 1ull << 5,
  toAutoTristateTracking = 1ull << 6,
  toEditable = 1ull << 7,
  toGridExtensions = 1ull << 8,
  toHideFocusRect = 1ull << 9,
  toHideSelection = 1ull << 10,
  toHotTrack = 1ull << 11,
  toPopupMode = 1ull << 12,
  toShowBackground = 1ull << 13,
  toShowButtons = 1ull << 14,
  toShowDropmark = 1ull << 15,
  toShowHorzGridLines = 1ull << 16,
  toShowRoot = 1ull << 17,
  toShowTreeLines = 1ull << 18,
  toShowVertGridLines = 1ull << 19,
  toThemeAware = 1ull << 20,
  toUseBlendedImages = 1ull << 21,
  toGhostedIfUnfocused = 1ull << 22,
  toFullVertGridLines = 1ull << 23,
  toAlwaysHideSelection = 1ull << 24,
  toUseBlendedSelection = 1ull << 25,
  toStaticBackground = 1ull << 26,
  toAnimatedToggle = 1ull << 27,
  toAutoDropExpand = 1ull << 28,
  toAutoExpand = 1ull << 29,
  toAutoScroll = 1ull << 30,
  toAutoScrollOnExpand = 1ull << 31,
  toAutoSpanColumns = 1ull << 32,
  toAutoHideButtons = 1ull << 33,
  toAutoDeleteMovedNodes = 1ull << 34,
  toDisableAutoscrollOnFocus = 1ull << 35,
  toAutoChangeScale = 1ull << 36,
  toAutoFreeOnCollapse = 1ull << 37,
  toDisableAutoscrollOnEdit = 1ull << 38,
  toAutoBidiColumnOrdering = 1ull << 39,
  toDisableDrawSelection = 1ull << 40,
  toExtendedFocus = 1ull << 41,
  toFullRowSelect = 1ull << 42,
  toMiddleClickSelect = 1ull << 43,
  toRightClickSelect = 1ull << 44,
  toCenterScrollIntoView = 1ull << 45,
  toSimpleDrawSelection = 1ull << 46,
  toAcceptOLEDrop = 1ull << 47,
  toCheckSupport = 1ull << 48,
  toFullRepaintOnResize = 1ull << 49,
  toInitOnSave = 1ull << 50,
  toReportMode = 1ull << 51,
  toToggleOnDblClick = 1ull << 52,
  toWheelPanning = 1ull << 53,
  toFullRowDrag = 1ull << 54,
  toSaveCaptions = 1ull << 55,
  toShowStaticText = 1ull << 56,
  toAutoAcceptEditChange = 1ull << 57,
};
using TVTOptions = uint64_t;
inline constexpr TVTOptions kDefaultTreeOptions =
    toShowButtons | toShowDropmark | toShowRoot | toShowTreeLines |
    toThemeAware | toUseBlendedImages | toAutoDropExpand |
    toAutoScrollOnExpand | toAutoTristateTracking | toAutoDeleteMovedNodes |
    toAcceptOLEDrop | toFullRepaintOnResize | toInitOnSave |
    toToggleOnDblClick | toWheelPanning | toSaveCaptions |
    toAutoAcceptEditChange;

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
// Posted by a paint that found the widest shown row changed.
inline constexpr UINT kUpdateHorizontalBar = 0x8021;

// A rectangle in tree coordinates (client coordinates less the scroll
// offsets); y is 64-bit like the tree's heights.
struct TSelectionRect {
  int left = 0;
  long long top = 0;
  int right = 0;
  long long bottom = 0;
  // With left <= right and top <= bottom.
  TSelectionRect Normalized() const;
  bool operator==(const TSelectionRect&) const = default;
};
enum TVTDrawSelectionMode { smDottedRectangle, smBlendedRectangle };
// What DoSetOffsetXY updates besides the offsets.
using TScrollUpdateOptions = uint8_t;
inline constexpr TScrollUpdateOptions suoRepaintHeader = 1 << 0;
inline constexpr TScrollUpdateOptions suoRepaintScrollBars = 1 << 1;
inline constexpr TScrollUpdateOptions suoScrollClientArea = 1 << 2;
inline constexpr TScrollUpdateOptions suoUpdateNCArea = 1 << 3;
inline constexpr TScrollUpdateOptions suoAll = 0xF;
// Auto-scroll directions (bits of one byte).
inline constexpr uint8_t sdLeft = 1 << 0;
inline constexpr uint8_t sdUp = 1 << 1;
inline constexpr uint8_t sdRight = 1 << 2;
inline constexpr uint8_t sdDown = 1 << 3;

}  // namespace qs
