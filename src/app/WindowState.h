// Where the main window remembers its place and layout in the settings file,
// and how a remembered place is made to fit the screen it opens on.
#pragma once

#include <optional>

#include "app/IniUnt.h"
#include "platform/core/WinTypes.h"

namespace qs {

inline constexpr int kDefaultWindowWidth = 800;
inline constexpr int kDefaultWindowHeight = 600;
inline constexpr int kMinTreeWidth = 30;
inline constexpr int kMinListHeight = 30;
inline constexpr int kMinCategoryWidth = 125;

// Folder tree width, book list height, category panel width.
struct TWindowLayout {
  int tree_width = 210;
  int list_height = 0;
  int category_width = kMinCategoryWidth;
  bool operator==(const TWindowLayout&) const = default;
};

struct TWindowStateSettings {
  RECT bounds{};  // the restored (normal) outer rectangle
  bool maximized = false;
  std::optional<TWindowLayout> layout;  // when "WindowLayout" had 3 pieces
};

// Reads "WindowLeft", "WindowTop" (default: `current`'s), "WindowWidth",
// "WindowHeight" (800 and 600; a stored size of 1 or less opens maximised
// over an 800 x 600 restore size) and "WindowLayout" ("%d,%d,%d"; a piece
// that is no number keeps `current_layout`'s size; the minimums 30, 30 and
// 125 hold).
TWindowStateSettings ReadWindowState(const TIniFilePlus& ini, RECT current,
                                     const TWindowLayout& current_layout);

// Writes the restored rectangle (width and height 0 when maximised) and the
// layout.
void WriteWindowState(TIniFilePlus& ini, RECT restored, bool maximized,
                      const TWindowLayout& layout);

// `r` moved (and, when larger, shrunk) to lie inside `work`.
RECT ClampToWorkArea(RECT r, RECT work);

// The layout sizes kept inside a client area of `client_width` x
// `client_height` (the status bar excluded), never below the minimums.
TWindowLayout ClampLayout(TWindowLayout layout, int client_width,
                          int client_height);

}  // namespace qs
