// The date picker ("SysDateTimePick32") and its calendar ("SysMonthCal32").
// Nothing in the program creates them; they are kept thin but honest.
//
// The picker shows its date in the personality's short form ("2026-12-12"),
// or the time (DTS_TIMEFORMAT), in a field with a client edge and a drop
// button. Up and Down step the day (the second with DTS_TIMEFORMAT), each
// step telling the parent DTN_DATETIMECHANGE. A press on the button, F4 or
// Alt+Down drops the calendar, a top-level pop-up of class "SysMonthCal32"
// (DTN_DROPDOWN first; DTM_GETMONTHCAL gives it while dropped): a day
// chosen there sets the date (DTN_DATETIMECHANGE) and closes it; Escape, a
// press outside it or the focus leaving closes it too, with DTN_CLOSEUP.
// DTM_SETSYSTEMTIME says nothing.
//
// The calendar shows one month under its title ("2026年12月") with arrows to
// the neighbouring months and the weeks from Sunday; a click on a day sends
// MCN_SELCHANGE and MCN_SELECT to its parent or owner. Its colours are set
// with MCM_SETCOLOR (DTM_SETMCCOLOR on the picker).
#pragma once

#include "platform/core/Records.h"
#include "platform/user/WinUser.h"

namespace qs {

struct SYSTEMTIME {
  WORD wYear = 0;
  WORD wMonth = 0;
  WORD wDayOfWeek = 0;  // 0 = Sunday
  WORD wDay = 0;
  WORD wHour = 0;
  WORD wMinute = 0;
  WORD wSecond = 0;
  WORD wMilliseconds = 0;
};

inline constexpr DWORD DTS_UPDOWN = 0x0001;
inline constexpr DWORD DTS_SHOWNONE = 0x0002;
inline constexpr DWORD DTS_SHORTDATEFORMAT = 0x0000;
inline constexpr DWORD DTS_LONGDATEFORMAT = 0x0004;
inline constexpr DWORD DTS_TIMEFORMAT = 0x0009;
inline constexpr DWORD DTS_RIGHTALIGN = 0x0020;

inline constexpr UINT DTM_GETSYSTEMTIME = 0x1001;
inline constexpr UINT DTM_SETSYSTEMTIME = 0x1002;
inline constexpr UINT DTM_SETMCCOLOR = 0x1006;
inline constexpr UINT DTM_GETMCCOLOR = 0x1007;
inline constexpr UINT DTM_GETMONTHCAL = 0x1008;

inline constexpr LRESULT GDT_ERROR = -1;
inline constexpr LRESULT GDT_VALID = 0;
inline constexpr LRESULT GDT_NONE = 1;

inline constexpr UINT DTN_CLOSEUP = UINT(-753);
inline constexpr UINT DTN_DROPDOWN = UINT(-754);
inline constexpr UINT DTN_DATETIMECHANGE = UINT(-759);

inline constexpr UINT MCM_GETCURSEL = 0x1001;
inline constexpr UINT MCM_SETCURSEL = 0x1002;
inline constexpr UINT MCM_SETCOLOR = 0x100A;
inline constexpr UINT MCM_GETCOLOR = 0x100B;

inline constexpr WPARAM MCSC_BACKGROUND = 0;
inline constexpr WPARAM MCSC_TEXT = 1;
inline constexpr WPARAM MCSC_TITLEBK = 2;
inline constexpr WPARAM MCSC_TITLETEXT = 3;
inline constexpr WPARAM MCSC_MONTHBK = 4;
inline constexpr WPARAM MCSC_TRAILINGTEXT = 5;

inline constexpr UINT MCN_SELCHANGE = UINT(-749);
inline constexpr UINT MCN_SELECT = UINT(-746);

struct NMDATETIMECHANGE {
  NMHDR nmhdr;
  DWORD dwFlags = 0;  // GDT_VALID or GDT_NONE
  SYSTEMTIME st;
};

struct NMSELCHANGE {
  NMHDR nmhdr;
  SYSTEMTIME stSelStart;
  SYSTEMTIME stSelEnd;
};

namespace ctrls_internal {
void RegisterDateTimeClasses();
}  // namespace ctrls_internal

}  // namespace qs
