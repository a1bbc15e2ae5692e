/*
 * Carries the main window's rectangle and pane sizes to and from the settings section, and fits
 * them to the space at hand. Reading enforces the smallest pane sizes but no upper limits, because
 * the screen and client area are not known there. ClampToWorkArea and ClampLayout apply those
 * limits as separate steps on plain values, without touching the settings.
 */
#include "app/WindowState.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ebook/Utils.h"
#include "platform/framework/SysUtils.h"

namespace qs {
namespace {

constexpr std::string_view S = kSettingsSection;

// The number is parsed as 64 bits and range-checked before narrowing. Otherwise 4294967296 would
// turn into 0 instead of keeping the current size.
int PieceOr(const std::string& piece, int current) {
  int64_t v = 0;
  if (!TryStrToInt(piece, v) || v < INT32_MIN || v > INT32_MAX) return current;
  return int(v);
}

// Room left for the panes beside (or below) a sized one: a splitter and a
// strip of the neighbour.
constexpr int kNeighbourRoom = 40;

}  // namespace

TWindowStateSettings ReadWindowState(const TIniFilePlus& ini, RECT current,
                                     const TWindowLayout& current_layout) {
  TWindowStateSettings s;
  const int left = ini.ReadInteger(S, "WindowLeft", current.left);
  const int top = ini.ReadInteger(S, "WindowTop", current.top);
  const int w = ini.ReadInteger(S, "WindowWidth", kDefaultWindowWidth);
  const int h = ini.ReadInteger(S, "WindowHeight", kDefaultWindowHeight);
  // Each dimension falls back on its own, but either one being 1 or less means maximised. A stored
  // 0 x 700 gives a maximised window with an 800 x 700 restore size.
  const int width = w > 1 ? w : kDefaultWindowWidth;
  const int height = h > 1 ? h : kDefaultWindowHeight;
  s.maximized = w <= 1 || h <= 1;
  s.bounds = {left, top, left + width, top + height};
  const std::string text = ini.ReadString(S, "WindowLayout", "");
  if (!text.empty()) {
    std::vector<std::string> pieces;
    SplitList(",", text, pieces);
    // Any other number of pieces leaves the layout unset, so the caller can tell "nothing usable
    // stored" from a real layout.
    if (pieces.size() == 3) {
      TWindowLayout l;
      l.tree_width = std::max(PieceOr(pieces[0], current_layout.tree_width),
                              kMinTreeWidth);
      l.list_height = std::max(PieceOr(pieces[1], current_layout.list_height),
                               kMinListHeight);
      l.category_width = std::max(
          PieceOr(pieces[2], current_layout.category_width), kMinCategoryWidth);
      s.layout = l;
    }
  }
  return s;
}

// The zero sizes are the maximised mark that ReadWindowState looks for, so the two must change
// together. The position is still written, but the restore size is given up.
void WriteWindowState(TIniFilePlus& ini, RECT restored, bool maximized,
                      const TWindowLayout& layout) {
  ini.WriteInteger(S, "WindowLeft", restored.left);
  ini.WriteInteger(S, "WindowTop", restored.top);
  ini.WriteInteger(S, "WindowWidth",
                   maximized ? 0 : restored.right - restored.left);
  ini.WriteInteger(S, "WindowHeight",
                   maximized ? 0 : restored.bottom - restored.top);
  ini.WriteString(S, "WindowLayout",
                  Format("%d,%d,%d", {layout.tree_width, layout.list_height,
                                      layout.category_width}));
}

// The size is cut first, which keeps the upper bound of each clamp from falling below its lower
// one. In a 1920 x 1080 area at 0,0, a rectangle 800 wide with left 1800 moves to left 1120 and
// keeps its width.
RECT ClampToWorkArea(RECT r, RECT work) {
  const int width = std::min(r.right - r.left, work.right - work.left);
  const int height = std::min(r.bottom - r.top, work.bottom - work.top);
  const int left = std::clamp(r.left, work.left, work.right - width);
  const int top = std::clamp(r.top, work.top, work.bottom - height);
  return {left, top, left + width, top + height};
}

TWindowLayout ClampLayout(TWindowLayout l, int client_width,
                          int client_height) {
  // The minimum is applied last and so wins when the client area is too small and most drops below
  // least. std::clamp does not allow bounds in that order.
  auto fit = [](int v, int least, int most) {
    return std::max(least, std::min(v, most));
  };
  l.tree_width = fit(l.tree_width, kMinTreeWidth,
                     client_width - kNeighbourRoom - kMinCategoryWidth);
  l.list_height =
      fit(l.list_height, kMinListHeight, client_height - kNeighbourRoom);
  // Uses the tree width fitted above, so the order matters. In a client 800 wide, a tree of 700 is
  // cut to 635, which leaves the category panel exactly its minimum of 125.
  l.category_width = fit(l.category_width, kMinCategoryWidth,
                         client_width - l.tree_width - kNeighbourRoom);
  return l;
}

}  // namespace qs
