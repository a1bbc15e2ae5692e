// Records the tree hands to its painting steps, its hit test and its
// owner: per-cell paint information, hit information, the colour set.
#pragma once

#include <array>
#include <cstdint>

#include "platform/framework/Canvas.h"
#include "platform/framework/Controls.h"
#include "platform/framework/Graphics.h"
#include "platform/framework/ImageList.h"
#include "platform/framework/Panel.h"
#include "vtree/VTHeader.h"

namespace qs {

struct TVirtualNode;

enum TVTImageKind { ikNormal, ikSelected, ikState, ikOverlay };
enum TItemEraseAction { eaColor, eaDefault, eaNone };
enum TVTLineMode { lmNormal, lmBands };

// Paint options of one PaintTree call.
using TVTInternalPaintOptions = uint8_t;
inline constexpr TVTInternalPaintOptions poBackground = 1 << 0;
inline constexpr TVTInternalPaintOptions poColumnColor = 1 << 1;
inline constexpr TVTInternalPaintOptions poDrawFocusRect = 1 << 2;
inline constexpr TVTInternalPaintOptions poDrawSelection = 1 << 3;
inline constexpr TVTInternalPaintOptions poDrawDropMark = 1 << 4;
inline constexpr TVTInternalPaintOptions poGridLines = 1 << 5;
inline constexpr TVTInternalPaintOptions poMainOnly = 1 << 6;
inline constexpr TVTInternalPaintOptions poSelectedOnly = 1 << 7;

// Where an image of a cell goes. Index -1: none.
struct TVTImageInfo {
  int Index = -1;
  int XPos = 0;
  int YPos = 0;
  bool Ghosted = false;
  TCustomImageList* Images = nullptr;
};
enum TVTImageInfoIndex { iiNormal, iiState, iiCheck, iiOverlay };

// What a cell's painter gets. Rectangles are in the coordinates of
// Canvas, which is the row bitmap: x as in the tree's virtual area less the
// painted window's left, y from the row's top.
struct TVTPaintInfo {
  TCanvas* Canvas = nullptr;
  TVTInternalPaintOptions PaintOptions = 0;
  TVirtualNode* Node = nullptr;
  TColumnIndex Column = NoColumn;
  TColumnPosition Position = 0;
  RECT CellRect{};
  RECT ContentRect{};
  int NodeWidth = 0;
  TAlignment Alignment = taLeftJustify;
  TBiDiMode BidiMode = bdLeftToRight;
  POINT BrushOrigin{};
  std::array<TVTImageInfo, 4> ImageInfo{};
};

// Hit positions (a set of bits).
using THitPositions = uint32_t;
inline constexpr THitPositions hpAbove = 1 << 0;
inline constexpr THitPositions hpBelow = 1 << 1;
inline constexpr THitPositions hpNowhere = 1 << 2;
inline constexpr THitPositions hpOnNode = 1 << 3;
inline constexpr THitPositions hpOnButton = 1 << 4;
inline constexpr THitPositions hpOnCheckBox = 1 << 5;
inline constexpr THitPositions hpOnIndent = 1 << 6;
inline constexpr THitPositions hpOnLabel = 1 << 7;
inline constexpr THitPositions hpOnItemLeft = 1 << 8;   // left of the caption
inline constexpr THitPositions hpOnItemRight = 1 << 9;  // right of it
inline constexpr THitPositions hpOnNormalImage = 1 << 10;
inline constexpr THitPositions hpOnStateImage = 1 << 11;
inline constexpr THitPositions hpToLeft = 1 << 12;
inline constexpr THitPositions hpToRight = 1 << 13;

struct THitInfo {
  TVirtualNode* HitNode = nullptr;
  THitPositions HitPositions = 0;
  TColumnIndex HitColumn = NoColumn;
};

// The tree's colours, by index.
enum TVTColorIndex {
  kDisabledColor,
  kDropMarkColor,
  kDropTargetColor,
  kFocusedSelectionColor,
  kGridLineColor,
  kTreeLineColor,
  kUnfocusedSelectionColor,
  kBorderColor,
  kHotColor,
  kFocusedSelectionBorderColor,
  kUnfocusedSelectionBorderColor,
  kDropTargetBorderColor,
  kSelectionRectangleBlendColor,
  kSelectionRectangleBorderColor,
  kHeaderHotColor,
  kColorCount
};

class TVTColors {
 public:
  TColor Get(TVTColorIndex i) const { return colors_[i]; }
  // Stores; the tree repaints.
  void Set(TVTColorIndex i, TColor value);
  TColor FocusedSelectionColor() const {
    return colors_[kFocusedSelectionColor];
  }
  TColor UnfocusedSelectionColor() const {
    return colors_[kUnfocusedSelectionColor];
  }
  TColor FocusedSelectionBorderColor() const {
    return colors_[kFocusedSelectionBorderColor];
  }
  TColor UnfocusedSelectionBorderColor() const {
    return colors_[kUnfocusedSelectionBorderColor];
  }
  TColor GridLineColor() const { return colors_[kGridLineColor]; }
  TColor TreeLineColor() const { return colors_[kTreeLineColor]; }
  TColor HotColor() const { return colors_[kHotColor]; }
  TColor DisabledColor() const { return colors_[kDisabledColor]; }
  TColor HeaderHotColor() const { return colors_[kHeaderHotColor]; }

 private:
  friend class TBaseVirtualTree;
  explicit TVTColors(class TBaseVirtualTree* owner) : owner_(owner) {}
  TBaseVirtualTree* owner_;
  std::array<TColor, kColorCount> colors_{
      clBtnShadow, clHighlight, clHighlight, clHighlight,  clBtnFace,
      clBtnShadow, clBtnFace,   clBtnFace,   clWindowText, clHighlight,
      clBtnFace,   clHighlight, clHighlight, clHighlight,  clBtnShadow};
};

}  // namespace qs
