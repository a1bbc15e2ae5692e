// Files dropped on the program from other programs. The display backend
// finds the window that takes them and posts it WM_DROPFILES, whose wParam is
// an HDROP; the window reads the names and the point through DragQueryFile
// and DragQueryPoint and frees the drop with DragFinish.
//
// A drop lives until DragFinish; a finished (or made-up) HDROP is refused by
// every call, never read.
#pragma once

#include <span>
#include <string>

#include "platform/user/WinUser.h"

namespace qs {

// Sets or clears WS_EX_ACCEPTFILES: whether the window takes dropped files.
void DragAcceptFiles(HWND hwnd, BOOL accept);

// index 0xFFFFFFFF: the number of files. Else, with no buffer, the length of
// name `index` in characters without the terminator; with one, copies as
// much of the name as fits with a terminator and returns the characters
// copied. 0 for a bad drop or index. The A form gives UTF-8 (the ANSI code
// page), counted in bytes, and never cuts a character in two.
UINT DragQueryFileW(HDROP drop, UINT index, WCHAR* file, UINT size);
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size);
// Where the files were dropped, in the client coordinates of the window that
// got WM_DROPFILES; TRUE when that is inside its client area.
BOOL DragQueryPoint(HDROP drop, POINT* pt);
void DragFinish(HDROP drop);

// The window that takes files dropped at `pt` (screen coordinates): the
// window under the point when it accepts files, else its nearest ancestor
// that does; null when none does.
HWND DropFilesTarget(POINT pt);
// Posts WM_DROPFILES with `paths` (UTF-8, in drop order) to the window that
// takes files dropped at `pt`. False when no window takes them.
bool PostDropFiles(POINT pt, std::span<const std::string> paths);

}  // namespace qs
