// Our own small dialogs of the shell: a modal "#32770" box of labelled
// lines and an OK button, used for an item's properties ("属性") and the
// about box.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/user/WinUser.h"

namespace qs {

struct InfoRow {
  std::u16string label;  // empty: the value spans the row
  std::u16string value;
  friend bool operator==(const InfoRow&, const InfoRow&) = default;
};

// Control ids of the box: the labels, the values (by row) and its OK button
// (IDOK), its icon static.
inline constexpr int kInfoLabelId = 100;
inline constexpr int kInfoValueId = 200;
inline constexpr int kInfoIconId = 20;

// Runs the box modally over `owner` (disabled meanwhile); IDOK when closed
// by OK, Enter or Escape, 0 when it ended unanswered.
int ShowInfoDialog(HWND owner, const std::u16string& caption, HICON icon,
                   const std::vector<InfoRow>& rows);

// The properties of a file-system item, as spelled (a link is described as
// itself): "位置", "修改时间", "所有者", "权限", "可用空间" (of the volume
// that holds it). Nothing when the item cannot be read.
std::optional<std::vector<InfoRow>> ItemPropertyRows(const std::string& path);

// A byte count as "1.5 GB (1,610,612,736 字节)".
std::u16string FormatByteSize(uint64_t bytes);

}  // namespace qs
