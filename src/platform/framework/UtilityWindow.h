// Hidden top-level windows whose messages go to a function: for objects that
// need a window of their own without being controls (shared timers, device
// change broadcasts).
#pragma once

#include <functional>

#include "platform/core/WinTypes.h"
#include "platform/framework/Messages.h"

namespace qs {

// Makes a window of class "TPUtilWindow", top-level, never shown, that hands
// every message to `method`. The method answers in Result; what it leaves
// alone it passes to DefWindowProcW itself, as a window procedure would.
HWND AllocateHWnd(std::function<void(TMessage&)> method);
// Destroys a window made by AllocateHWnd and releases its procedure.
void DeallocateHWnd(HWND window);

}  // namespace qs
