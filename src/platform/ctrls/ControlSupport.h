// Helpers the standard control classes share.
#pragma once

#include "platform/user/WinUser.h"

namespace qs::ctrls_internal {

// Registers a standard class once per Platform (a global class of the
// layer's own instance); does nothing when it exists.
void RegisterControlClass(const char16_t* name, UINT style, WNDPROC proc,
                          int wnd_extra);

// The brush a control paints its background with: the parent's answer to
// `ctl_color` (WM_CTLCOLORBTN, WM_CTLCOLORSTATIC ...), or the default
// handling's when the parent gives none. The DC gets the colours set with it.
HBRUSH ControlBrush(HWND control, HDC dc, UINT ctl_color);

// The window text.
std::u16string WindowText(HWND h);

// The window a control notifies, asks for colours and has its items drawn
// by: the parent it was created with, which for a window that is no child
// is its owner (GetParent answers nothing for an owned overlapped window).
HWND NotifyWindow(HWND control);

// Sends a notification code to the parent in WM_COMMAND.
void NotifyParent(HWND control, WORD code);

}  // namespace qs::ctrls_internal
