// The shell's context menu of items: shown at a screen point, tracked by a
// hidden helper window that passes the menu's messages to the menu object
// and shows each command's help line as the application's hint, and the
// chosen command run. Without the menu the "properties" verb runs at once.
#pragma once

#include "platform/shell/ShellFolder.h"

namespace qs {

// `items` are relative to `folder`. True when a command was invoked
// (`command_ran` says the same); a folder that gives no menu object, or a
// menu that adds nothing, shows nothing.
bool ShowItemContextMenu(IShellFolder* folder, LPCITEMIDLIST* items, int count,
                         bool& command_ran, POINT point, bool show_menu,
                         HWND owner);

}  // namespace qs
