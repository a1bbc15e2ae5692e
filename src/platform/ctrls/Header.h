// The "SysHeader32" control: a row of column headings. Items carry a width,
// a text, a format (alignment, an image of the control's image list, a
// bitmap, the sort arrows, owner drawing), item data and a display order.
//
// With HDS_BUTTONS a heading is a button: a press shows it pushed and the
// release on it sends HDN_ITEMCLICK. A press on a divider (3 pixels either
// side of an item's right edge) tracks its width: HDN_BEGINTRACK (a non-zero
// answer vetoes), HDN_TRACK for each move (with HDS_FULLDRAG the width
// changes live, with HDN_ITEMCHANGING and HDN_ITEMCHANGED), and at the
// release HDN_ENDTRACK and the new width; a double click there sends
// HDN_DIVIDERDBLCLICK. HDM_SETITEM sends HDN_ITEMCHANGING (vetoable) and
// HDN_ITEMCHANGED. Notifications are the W forms for a Unicode parent and
// the A forms for an ANSI one, sent inside the input that causes them.
//
// Painting offers the parent NM_CUSTOMDRAW (whole control, then each item
// with dwItemSpec the item's index); HDF_OWNERDRAW items are drawn by the
// parent through WM_DRAWITEM (ODT_HEADER). HDM_LAYOUT gives the header's
// place at the top of a rectangle and takes its height off it.
#pragma once

#include "platform/core/Records.h"
#include "platform/gdi/WinGdi.h"
#include "platform/user/WinUser.h"

namespace qs {

inline constexpr DWORD HDS_HORZ = 0x0000;
inline constexpr DWORD HDS_BUTTONS = 0x0002;
inline constexpr DWORD HDS_HOTTRACK = 0x0004;
inline constexpr DWORD HDS_HIDDEN = 0x0008;
inline constexpr DWORD HDS_DRAGDROP = 0x0040;
inline constexpr DWORD HDS_FULLDRAG = 0x0080;

inline constexpr UINT HDM_GETITEMCOUNT = 0x1200;
inline constexpr UINT HDM_INSERTITEMA = 0x1201;
inline constexpr UINT HDM_DELETEITEM = 0x1202;
inline constexpr UINT HDM_GETITEMA = 0x1203;
inline constexpr UINT HDM_SETITEMA = 0x1204;
inline constexpr UINT HDM_LAYOUT = 0x1205;
inline constexpr UINT HDM_HITTEST = 0x1206;
inline constexpr UINT HDM_GETITEMRECT = 0x1207;
inline constexpr UINT HDM_SETIMAGELIST = 0x1208;
inline constexpr UINT HDM_GETIMAGELIST = 0x1209;
inline constexpr UINT HDM_INSERTITEMW = 0x120A;
inline constexpr UINT HDM_GETITEMW = 0x120B;
inline constexpr UINT HDM_SETITEMW = 0x120C;
inline constexpr UINT HDM_ORDERTOINDEX = 0x120F;
inline constexpr UINT HDM_GETORDERARRAY = 0x1211;
inline constexpr UINT HDM_SETORDERARRAY = 0x1212;

inline constexpr UINT HDI_WIDTH = 0x0001;
inline constexpr UINT HDI_HEIGHT = HDI_WIDTH;
inline constexpr UINT HDI_TEXT = 0x0002;
inline constexpr UINT HDI_FORMAT = 0x0004;
inline constexpr UINT HDI_LPARAM = 0x0008;
inline constexpr UINT HDI_BITMAP = 0x0010;
inline constexpr UINT HDI_IMAGE = 0x0020;
inline constexpr UINT HDI_ORDER = 0x0080;

inline constexpr int HDF_LEFT = 0x0000;
inline constexpr int HDF_RIGHT = 0x0001;
inline constexpr int HDF_CENTER = 0x0002;
inline constexpr int HDF_JUSTIFYMASK = 0x0003;
inline constexpr int HDF_SORTDOWN = 0x0200;
inline constexpr int HDF_SORTUP = 0x0400;
inline constexpr int HDF_IMAGE = 0x0800;
inline constexpr int HDF_BITMAP_ON_RIGHT = 0x1000;
inline constexpr int HDF_BITMAP = 0x2000;
inline constexpr int HDF_STRING = 0x4000;
inline constexpr int HDF_OWNERDRAW = 0x8000;

inline constexpr UINT HHT_NOWHERE = 0x0001;
inline constexpr UINT HHT_ONHEADER = 0x0002;
inline constexpr UINT HHT_ONDIVIDER = 0x0004;
inline constexpr UINT HHT_ONDIVOPEN = 0x0008;
inline constexpr UINT HHT_ABOVE = 0x0100;
inline constexpr UINT HHT_BELOW = 0x0200;
inline constexpr UINT HHT_TORIGHT = 0x0400;
inline constexpr UINT HHT_TOLEFT = 0x0800;

// The A forms; the W forms are 20 lower.
inline constexpr UINT HDN_ITEMCHANGINGA = UINT(-300);
inline constexpr UINT HDN_ITEMCHANGEDA = UINT(-301);
inline constexpr UINT HDN_ITEMCLICKA = UINT(-302);
inline constexpr UINT HDN_DIVIDERDBLCLICKA = UINT(-305);
inline constexpr UINT HDN_BEGINTRACKA = UINT(-306);
inline constexpr UINT HDN_ENDTRACKA = UINT(-307);
inline constexpr UINT HDN_TRACKA = UINT(-308);
inline constexpr UINT HDN_ITEMCHANGINGW = UINT(-320);
inline constexpr UINT HDN_ITEMCHANGEDW = UINT(-321);
inline constexpr UINT HDN_ITEMCLICKW = UINT(-322);
inline constexpr UINT HDN_DIVIDERDBLCLICKW = UINT(-325);
inline constexpr UINT HDN_BEGINTRACKW = UINT(-326);
inline constexpr UINT HDN_ENDTRACKW = UINT(-327);
inline constexpr UINT HDN_TRACKW = UINT(-328);

inline constexpr UINT ODT_HEADER = 100;

struct HDITEMW {
  UINT mask = 0;
  int cxy = 0;
  LPWSTR pszText = nullptr;
  HBITMAP hbm = nullptr;
  int cchTextMax = 0;
  int fmt = 0;
  LPARAM lParam = 0;
  int iImage = 0;
  int iOrder = 0;
};

struct HDITEMA {
  UINT mask = 0;
  int cxy = 0;
  LPSTR pszText = nullptr;
  HBITMAP hbm = nullptr;
  int cchTextMax = 0;
  int fmt = 0;
  LPARAM lParam = 0;
  int iImage = 0;
  int iOrder = 0;
};

struct HDLAYOUT {
  RECT* prc = nullptr;
  WINDOWPOS* pwpos = nullptr;
};

struct HDHITTESTINFO {
  POINT pt{};
  UINT flags = 0;
  int iItem = -1;
};

// In the notifications: pitem (HDITEMW or HDITEMA by the notification's
// form) carries the width (and for changes the fields changing).
struct NMHEADERW {
  NMHDR hdr;
  int iItem = -1;
  int iButton = 0;
  HDITEMW* pitem = nullptr;
};

namespace ctrls_internal {
void RegisterHeaderClass();
}  // namespace ctrls_internal

}  // namespace qs
