// Modules: the program's instance, the layer's own, and the layer's
// optional entry points looked up by name.
#pragma once

#include <string_view>

#include "platform/core/WinBase.h"

namespace qs {

// The instance of the program's own windows, and the one of the windows the
// layer makes for itself (menus, message boxes, control children): the
// module handles of the executable and of the layer's modules.
HINSTANCE ProgramInstance();
HINSTANCE LayerInstance();

// Null or the executable's name: the program's instance. The names of the
// layer's modules ("user32.dll", "kernel32.dll", "gdi32.dll", "comctl32.dll",
// "shell32.dll", "ole32.dll"; ASCII case ignored, ".dll" optional): the
// layer's instance. Any other name: null with ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleA(LPCSTR name);
HMODULE GetModuleHandleW(LPCWSTR name);

using FARPROC = void (*)();
// An entry point of the layer that a layer above core registered; null with
// ERROR_PROC_NOT_FOUND for any other name or module.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Makes `proc` the layer's entry point `name` (names are exact).
void RegisterProcAddress(std::string_view name, FARPROC proc);

}  // namespace qs
