// The kinds and styles of a row's decorations: check types and the check
// image sets, button and line styles, and the index table that maps a check
// type and state to an image of a check image list.
#pragma once

#include <cstdint>

namespace qs {

// A node's CheckType.
enum TCheckType : uint8_t {
  ctNone,
  ctTriStateCheckBox,
  ctCheckBox,
  ctRadioButton,
  ctButton
};

// The check image set a tree draws from (ckCustom: CustomCheckImages).
enum TCheckImageKind : uint8_t {
  ckLightCheck,
  ckDarkCheck,
  ckLightTick,
  ckDarkTick,
  ckFlat,
  ckXP,
  ckCustom,
  ckSystem,
  ckSystemFlat
};
inline constexpr int kCheckImageKindCount = 9;

enum TVTButtonStyle : uint8_t { bsRectangle, bsTriangle };
enum TVTButtonFillMode : uint8_t {
  fmTreeColor,
  fmWindowColor,
  fmShaded,
  fmTransparent
};
enum TVTLineStyle : uint8_t { lsCustomStyle, lsDotted, lsSolid };

// Tree-line piece codes: 0 nothing, 1 down-and-right corner, 2 vertical
// line, 3 vertical line with a branch, 4 branch only, 5 up-and-right corner;
// the band codes 6 band edge and 7 band edge with a bottom line.
inline constexpr uint8_t kLineNone = 0;
inline constexpr uint8_t kLineTopDownRight = 1;
inline constexpr uint8_t kLineTopDown = 2;
inline constexpr uint8_t kLineTopDownRightBranch = 3;
inline constexpr uint8_t kLineRight = 4;
inline constexpr uint8_t kLineTopRight = 5;
inline constexpr uint8_t kLineBand = 6;
inline constexpr uint8_t kLineBandBottom = 7;

// The image of a check image list for a check type and state (1-8 radio
// buttons, 9-16 check boxes, 17-20 mixed boxes, 21-24 push buttons); -1 for
// ctNone and for any type or state outside the table (values read from a
// stream or set by an owner are not trusted).
int CheckImageIndex(unsigned check_type, unsigned check_state, bool enabled,
                    bool hot);

}  // namespace qs
