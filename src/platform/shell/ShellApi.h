// Shell services: opening folders and links in other programs, deleting to
// the trash, the about box and the task bar's place.
#pragma once

#include "platform/core/Records.h"

namespace qs {

inline constexpr UINT FO_DELETE = 3;
inline constexpr WORD FOF_SILENT = 0x4;
inline constexpr WORD FOF_NOCONFIRMATION = 0x10;
inline constexpr WORD FOF_ALLOWUNDO = 0x40;

// FO_DELETE with FOF_ALLOWUNDO moves the names (each ended by a zero, the
// list by another) to the trash: 0 when every one went, else an error code
// with the names that could not go left where they were. Deleting without
// the trash is refused (nothing is ever removed for good).
int SHFileOperationA(SHFILEOPSTRUCTA* operation);

inline constexpr int SE_ERR_FNF = 2;
inline constexpr int SE_ERR_ACCESSDENIED = 5;
inline constexpr int SE_ERR_NOASSOC = 31;

// The "open" verb on a folder or an http, https or mailto link, handed to
// xdg-open through the display backend: a value above 32 on success.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                        LPCSTR directory, int show);

// Our own about box, modal over `owner`: the caption "关于 " + `app`, the
// icon (the application icon when none), the name, `other` and an OK
// button. TRUE once it was shown.
int ShellAboutA(HWND owner, LPCSTR app, LPCSTR other, HICON icon);
int ShellAboutW(HWND owner, LPCWSTR app, LPCWSTR other, HICON icon);

inline constexpr DWORD ABM_GETTASKBARPOS = 5;
// ABM_GETTASKBARPOS: TRUE with the task bar's rectangle and edge.
UINT_PTR SHAppBarMessage(DWORD message, APPBARDATA* data);

}  // namespace qs
