// The "msctls_progress32" control: a bar filled in proportion to a position
// in a range (0 to 100 by default), in blocks of the highlight colour or, with
// PBS_SMOOTH, continuously; PBS_VERTICAL fills from the bottom. The position
// stays inside the range; PBM_STEPIT wraps to the start past the end.
#pragma once

#include "platform/user/WinUser.h"

namespace qs {

inline constexpr DWORD PBS_SMOOTH = 0x01;
inline constexpr DWORD PBS_VERTICAL = 0x04;

inline constexpr UINT PBM_SETRANGE = WM_USER + 1;
inline constexpr UINT PBM_SETPOS = WM_USER + 2;
inline constexpr UINT PBM_DELTAPOS = WM_USER + 3;
inline constexpr UINT PBM_SETSTEP = WM_USER + 4;
inline constexpr UINT PBM_STEPIT = WM_USER + 5;
inline constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
inline constexpr UINT PBM_GETRANGE = WM_USER + 7;
inline constexpr UINT PBM_GETPOS = WM_USER + 8;
inline constexpr UINT PBM_SETBARCOLOR = WM_USER + 9;
inline constexpr UINT PBM_SETBKCOLOR = 0x2001;  // CCM_SETBKCOLOR

struct PBRANGE {
  int iLow = 0;
  int iHigh = 0;
};

namespace ctrls_internal {
void RegisterProgressClass();
}  // namespace ctrls_internal

}  // namespace qs
