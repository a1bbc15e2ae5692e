// Quillstack's own skin, drawn in code: every bitmap of the skin and its
// INI description, deterministic to the byte. The look is flat and quiet:
// a blue caption with rounded top corners and thin borders (4 pixels on
// the sides and bottom, 4 + 19 at the top, the classic frame sizes), white
// glyphs on the caption buttons, light grey controls with a blue accent.
#pragma once

#include <vector>

#include "SkinPacker.h"

namespace qs::skinpack {

// The members of the skin: "skin.ini" first, then the bitmaps.
std::vector<SkinMember> QuillstackSkin();

}  // namespace qs::skinpack
