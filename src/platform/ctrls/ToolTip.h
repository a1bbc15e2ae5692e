// The "tooltips_class32" control: a small top-most pop-up that shows the
// text of the tool under the pointer. Tools are windows (TTF_IDISHWND) or
// rectangles of a window's client area; the owner relays their mouse
// messages with TTM_RELAYEVENT, or the tip subclasses the tool's window to
// hear them itself (TTF_SUBCLASS). After the pointer rests on a tool for the
// initial delay the tip appears below it (TTN_SHOW to the tool's window),
// and goes at a press, when the pointer leaves the tool, or after the
// auto-pop delay (TTN_POP). A tool whose text is LPSTR_TEXTCALLBACK is asked
// for it with TTN_GETDISPINFO each time it shows. Tracking tips (TTF_TRACK)
// show with TTM_TRACKACTIVATE at the place TTM_TRACKPOSITION gives.
// The tip never takes the activation or the mouse (HTTRANSPARENT).
#pragma once

#include "platform/core/Records.h"
#include "platform/user/WinUser.h"

namespace qs {

inline constexpr DWORD TTS_ALWAYSTIP = 0x01;
inline constexpr DWORD TTS_NOPREFIX = 0x02;

inline constexpr UINT TTF_IDISHWND = 0x0001;
inline constexpr UINT TTF_CENTERTIP = 0x0002;
inline constexpr UINT TTF_SUBCLASS = 0x0010;
inline constexpr UINT TTF_TRACK = 0x0020;
inline constexpr UINT TTF_ABSOLUTE = 0x0080;
inline constexpr UINT TTF_TRANSPARENT = 0x0100;

inline constexpr UINT TTM_ACTIVATE = WM_USER + 1;
inline constexpr UINT TTM_SETDELAYTIME = WM_USER + 3;
inline constexpr UINT TTM_ADDTOOLA = WM_USER + 4;
inline constexpr UINT TTM_DELTOOLA = WM_USER + 5;
inline constexpr UINT TTM_NEWTOOLRECTA = WM_USER + 6;
inline constexpr UINT TTM_RELAYEVENT = WM_USER + 7;
inline constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
inline constexpr UINT TTM_TRACKACTIVATE = WM_USER + 17;
inline constexpr UINT TTM_TRACKPOSITION = WM_USER + 18;
inline constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;
inline constexpr UINT TTM_POP = WM_USER + 28;
inline constexpr UINT TTM_UPDATE = WM_USER + 29;
inline constexpr UINT TTM_ADDTOOLW = WM_USER + 50;
inline constexpr UINT TTM_DELTOOLW = WM_USER + 51;
inline constexpr UINT TTM_NEWTOOLRECTW = WM_USER + 52;
inline constexpr UINT TTM_UPDATETIPTEXTW = WM_USER + 57;

inline constexpr WPARAM TTDT_AUTOMATIC = 0;
inline constexpr WPARAM TTDT_RESHOW = 1;
inline constexpr WPARAM TTDT_AUTOPOP = 2;
inline constexpr WPARAM TTDT_INITIAL = 3;

inline constexpr UINT TTN_GETDISPINFOA = UINT(-520);
inline constexpr UINT TTN_SHOW = UINT(-521);
inline constexpr UINT TTN_POP = UINT(-522);
inline constexpr UINT TTN_GETDISPINFOW = UINT(-530);

struct TOOLINFOW {
  UINT cbSize = sizeof(TOOLINFOW);
  UINT uFlags = 0;
  HWND hwnd = nullptr;
  UINT_PTR uId = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  LPWSTR lpszText = nullptr;
  LPARAM lParam = 0;
};

struct TOOLINFOA {
  UINT cbSize = sizeof(TOOLINFOA);
  UINT uFlags = 0;
  HWND hwnd = nullptr;
  UINT_PTR uId = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  LPSTR lpszText = nullptr;
  LPARAM lParam = 0;
};

struct NMTTDISPINFOW {
  NMHDR hdr;
  LPWSTR lpszText = nullptr;
  char16_t szText[80] = {};
  HINSTANCE hinst = nullptr;
  UINT uFlags = 0;
  LPARAM lParam = 0;
};

namespace ctrls_internal {
void RegisterToolTipClass();
}  // namespace ctrls_internal

}  // namespace qs
