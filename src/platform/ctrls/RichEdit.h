// The "RichEdit" control class, plain text only: word wrap at the window's
// width, display-line queries, the EM_EX* selection calls, event masks,
// links (set with EM_SETCHARFORMAT or detected automatically: "http://",
// "https://", "mailto:" and "www." followed by URL characters) reported to
// the parent as EN_LINK in WM_NOTIFY before the control handles the mouse
// message over them. Line breaks are read back as CR LF whatever form they
// were set in; Enter inserts one. The engine is the "Edit" class's (Edit.h).
#pragma once

#include "platform/core/Records.h"
#include "platform/ctrls/Edit.h"

namespace qs {

inline constexpr char16_t kRichEditClass[] = u"RichEdit";

inline constexpr UINT EM_GETCHARFORMAT = 0x043A;
inline constexpr UINT EM_EXGETSEL = 0x0434;
inline constexpr UINT EM_EXLIMITTEXT = 0x0435;
inline constexpr UINT EM_EXLINEFROMCHAR = 0x0436;
inline constexpr UINT EM_EXSETSEL = 0x0437;
inline constexpr UINT EM_GETEVENTMASK = 0x043B;
inline constexpr UINT EM_GETSELTEXT = 0x043E;
inline constexpr UINT EM_SETCHARFORMAT = 0x0444;
inline constexpr UINT EM_SETEVENTMASK = 0x0445;
inline constexpr UINT EM_GETTEXTRANGE = 0x044B;
inline constexpr UINT EM_AUTOURLDETECT = 0x045B;
inline constexpr UINT EM_GETAUTOURLDETECT = 0x045C;

inline constexpr DWORD ENM_NONE = 0x00000000;
inline constexpr DWORD ENM_CHANGE = 0x00000001;
inline constexpr DWORD ENM_UPDATE = 0x00000002;
inline constexpr DWORD ENM_SELCHANGE = 0x00080000;
inline constexpr DWORD ENM_LINK = 0x04000000;

inline constexpr UINT EN_SELCHANGE = 0x0702;

// Character formats: only the link effect is kept (plain text).
inline constexpr DWORD CFM_LINK = 0x00000020;
inline constexpr DWORD CFE_LINK = 0x00000020;
inline constexpr WPARAM SCF_SELECTION = 0x0001;
inline constexpr WPARAM SCF_ALL = 0x0004;

struct CHARFORMATW {
  UINT cbSize = sizeof(CHARFORMATW);
  DWORD dwMask = 0;
  DWORD dwEffects = 0;
  LONG yHeight = 0;
  LONG yOffset = 0;
  COLORREF crTextColor = 0;
  BYTE bCharSet = 0;
  BYTE bPitchAndFamily = 0;
  char16_t szFaceName[32] = {};
};

struct SELCHANGE {
  NMHDR nmhdr;
  CHARRANGE chrg;
  WORD seltyp = 0;
};

struct TEXTRANGEW {
  CHARRANGE chrg;
  LPWSTR lpstrText = nullptr;
};

struct POINTL {
  LONG x = 0;
  LONG y = 0;
};

}  // namespace qs
