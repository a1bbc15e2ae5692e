// Settings of a tree's look that are kept and read where they apply: the
// cursor over a hot node, where a row's button, lines and images sit, the
// window's frame and the name the tree gives accessibility tools.
#pragma once

#include <string>

#include "platform/framework/Controls.h"
#include "platform/framework/Forms.h"

namespace qs {

// How a node's Align (0-255) places its decorations in the row: pixels from
// the bottom or the top, or a percentage of the free height.
enum TVTNodeAlignment { naFromBottom, naFromTop, naProportional };

struct TVTPresentation {
  TCursor hot_cursor = crDefault;
  TVTNodeAlignment node_alignment = naProportional;
  TBorderStyle border_style = bsSingle;
  std::string accessible_name;
};

}  // namespace qs
