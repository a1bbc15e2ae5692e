// The clipboard: data of standard and registered formats as global memory
// handles, owned by a window, shared with other programs through the
// display backend.
//
// The program's clipboard lives here. While the program owns it, every
// format it set is kept in the process; other programs see its text
// (CF_UNICODETEXT or CF_TEXT) and its "HTML Format" as text and HTML,
// rendered when they ask. When another program owns it, its text and HTML
// come through as CF_UNICODETEXT, CF_TEXT and "HTML Format".
//
// CF_TEXT holds text in the ANSI code page (UTF-8), CF_UNICODETEXT UTF-16;
// each is made from the other when only one was set. A format set with a
// null handle is rendered when first asked for: its owner gets
// WM_RENDERFORMAT and sets the data then.
//
// The calls that read or change the clipboard's contents work on the
// thread that opened it; the clipboard is shared with other programs only
// from the user-interface thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/WinTypes.h"
#include "platform/user/WinUser.h"

namespace qs {

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_BITMAP = 2;
inline constexpr UINT CF_METAFILEPICT = 3;
inline constexpr UINT CF_SYLK = 4;
inline constexpr UINT CF_DIF = 5;
inline constexpr UINT CF_TIFF = 6;
inline constexpr UINT CF_OEMTEXT = 7;
inline constexpr UINT CF_DIB = 8;
inline constexpr UINT CF_PALETTE = 9;
inline constexpr UINT CF_PENDATA = 10;
inline constexpr UINT CF_RIFF = 11;
inline constexpr UINT CF_WAVE = 12;
inline constexpr UINT CF_UNICODETEXT = 13;
inline constexpr UINT CF_ENHMETAFILE = 14;
inline constexpr UINT CF_HDROP = 15;
inline constexpr UINT CF_LOCALE = 16;

inline constexpr UINT WM_RENDERFORMAT = 0x0305;
inline constexpr UINT WM_RENDERALLFORMATS = 0x0306;
inline constexpr UINT WM_DESTROYCLIPBOARD = 0x0307;

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Frees the data and makes the window that opened the clipboard its owner;
// the previous owner gets WM_DESTROYCLIPBOARD.
BOOL EmptyClipboard();
// The clipboard takes `data` (a global memory handle; null: rendered on
// request) and frees it when the data are replaced or emptied. Returns
// `data`, or null on failure.
HANDLE SetClipboardData(UINT format, HANDLE data);
// A handle the clipboard keeps owning; null when the format is not there.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
// The formats in the order they were set, then those made by conversion;
// 0 after the last.
UINT EnumClipboardFormats(UINT format);
int CountClipboardFormats();
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();

// Registered formats share the numbers of registered messages (0xC000 and
// up); one name, ignoring ASCII case, is one format throughout the process.
UINT RegisterClipboardFormatW(LPCWSTR name);
UINT RegisterClipboardFormatA(LPCSTR name);
// The registered name (as first spelt) copied into `buffer` with a NUL;
// the characters copied, 0 for standard or unknown formats.
int GetClipboardFormatNameW(UINT format, LPWSTR buffer, int size);
int GetClipboardFormatNameA(UINT format, LPSTR buffer, int size);

// For the window system: a window is being destroyed. When it owns the
// clipboard and formats still wait to be rendered, it gets
// WM_RENDERALLFORMATS first (before WM_DESTROY); the clipboard has no owner
// after it.
void ClipboardWindowDestroying(HWND hwnd);

// "HTML Format" data (a description header, then the document) and plain
// HTML documents as other programs exchange them, both UTF-8.
// The document the header points to (StartHTML to EndHTML, else the
// fragment); data without a header are taken as the document.
std::string HtmlFromClipboardFormat(std::string_view data);
// The header, then the document with its fragment marked: the body's
// content when there is a body, else the whole document, wrapped in one.
std::string HtmlToClipboardFormat(std::string_view html);

}  // namespace qs
