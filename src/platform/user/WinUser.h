// The window system of the platform layer: constants, records and calls with
// their documented names and values. Every call works on the current
// `Platform` (see Platform.h), which owns the window tables, the message
// queues and the display backend.
//
// Unicode and ANSI: a class registered with a W call makes Unicode windows,
// one registered with an A call ANSI windows. The ANSI code page is UTF-8, so
// the A calls take and give UTF-8 text; text-carrying messages (WM_SETTEXT,
// WM_GETTEXT, WM_GETTEXTLENGTH, WM_NCCREATE, WM_CREATE, those of the
// controls in TextMessages.h) are converted when a call crosses kinds, with
// lengths in the caller's units. WM_CHAR carries a UTF-16 unit to Unicode
// procedures and a UTF-8 byte to ANSI ones (a character as several
// messages).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/Sync.h"
#include "platform/core/WinTypes.h"
#include "platform/gdi/WinGdi.h"

namespace qs {

using LPSTR = char*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using HOOKPROC = LRESULT (*)(int, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
using HDWP = void*;

// The bound form of a window procedure (an object's member, a lambda). See
// AllocateWindowProc.
using BoundWndProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// ---------------------------------------------------------------- messages
inline constexpr UINT WM_NULL = 0x0000;
// Arrives after WM_NCCREATE and while CreateWindowEx is still running, so the creator has no
// handle yet. Its lParam is a CREATESTRUCT of the procedure's kind, and an answer of -1 abandons
// the window.
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETREDRAW = 0x000B;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
// The count excludes the terminating null and is in the asker's units: for the text "é" a Unicode
// caller gets 1 and an ANSI caller 2, since UTF-8 needs two bytes there. A buffer needs one unit
// more.
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
// Keeps coming back while the window has an update region. BeginPaint clears that region, so a
// handler that neither calls it nor validates makes the message loop spin.
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETTINGCHANGE = 0x001A;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_FONTCHANGE = 0x001D;
inline constexpr UINT WM_CANCELMODE = 0x001F;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_MOUSEACTIVATE = 0x0021;
inline constexpr UINT WM_CHILDACTIVATE = 0x0022;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_GETOBJECT = 0x003D;
// The lParam is a WINDOWPOS the procedure may still edit, and what it leaves there is what gets
// applied. WM_WINDOWPOSCHANGED reports the result, when changes no longer matter.
inline constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_STYLECHANGING = 0x007C;
inline constexpr UINT WM_STYLECHANGED = 0x007D;
inline constexpr UINT WM_GETICON = 0x007F;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_NCCREATE = 0x0081;
// The last message a window gets, after WM_DESTROY and after its children are gone. State hung on
// the window should be released here and not earlier, because messages still arrive in between.
inline constexpr UINT WM_NCDESTROY = 0x0082;
// The lParam has two forms: with a nonzero wParam it points to NCCALCSIZE_PARAMS, otherwise to a
// single RECT. In both the first rectangle goes in as the window and comes out as the client area.
inline constexpr UINT WM_NCCALCSIZE = 0x0083;
// The point in lParam is in screen coordinates and can be negative on a monitor left of or above
// the primary one, so each half must be taken out as a signed 16-bit value. The answer is one of
// the HT codes below.
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCPAINT = 0x0085;
inline constexpr UINT WM_NCACTIVATE = 0x0086;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_NCLBUTTONUP = 0x00A2;
inline constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr UINT WM_NCRBUTTONUP = 0x00A5;
inline constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;
inline constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
inline constexpr UINT WM_NCMBUTTONUP = 0x00A8;
inline constexpr UINT WM_NCMBUTTONDBLCLK = 0x00A9;
// WM_KEYFIRST and WM_KEYLAST bound the range 0x0100 to 0x0109 for the first and last arguments of
// GetMessage and PeekMessage. WM_KEYFIRST equals WM_KEYDOWN, so the two cannot both be case labels
// of one switch.
inline constexpr UINT WM_KEYFIRST = 0x0100;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
// One typed character can take several messages. "é" reaches a Unicode procedure as 0x00E9 and an
// ANSI one as 0xC3 then 0xA9; a character beyond U+FFFF takes two units or four bytes. A handler
// must gather the pieces before it treats them as text.
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_DEADCHAR = 0x0103;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_KEYLAST = 0x0109;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_INITMENU = 0x0116;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_MENUSELECT = 0x011F;
inline constexpr UINT WM_MENUCHAR = 0x0120;
inline constexpr UINT WM_ENTERIDLE = 0x0121;
// The seven colour requests run without a gap from 0x0132 to 0x0138, so a range test catches them.
// The wParam is the control's device context, and the answer is a brush handle that stays the
// property of whoever made it.
inline constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
inline constexpr UINT WM_CTLCOLOREDIT = 0x0133;
inline constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
inline constexpr UINT WM_CTLCOLORBTN = 0x0135;
inline constexpr UINT WM_CTLCOLORDLG = 0x0136;
inline constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
// Unlike the button messages, this one gives the pointer in screen coordinates. The high word of
// wParam is a signed distance in which one notch is WHEEL_DELTA.
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
// Ends the client mouse range 0x0200 to 0x020A. The WM_NC mouse messages lie apart, from 0x00A0 to
// 0x00A9, so a filter on this range does not see moves and clicks on the frame.
inline constexpr UINT WM_MOUSELAST = 0x020A;
inline constexpr UINT WM_PARENTNOTIFY = 0x0210;
inline constexpr UINT WM_ENTERMENULOOP = 0x0211;
inline constexpr UINT WM_EXITMENULOOP = 0x0212;
inline constexpr UINT WM_SIZING = 0x0214;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_MOVING = 0x0216;
inline constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
inline constexpr UINT WM_EXITSIZEMOVE = 0x0232;
inline constexpr UINT WM_DROPFILES = 0x0233;
inline constexpr UINT WM_MOUSEHOVER = 0x02A1;
inline constexpr UINT WM_NCMOUSELEAVE = 0x02A2;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
inline constexpr UINT WM_CUT = 0x0300;
inline constexpr UINT WM_COPY = 0x0301;
inline constexpr UINT WM_PASTE = 0x0302;
inline constexpr UINT WM_CLEAR = 0x0303;
inline constexpr UINT WM_UNDO = 0x0304;
inline constexpr UINT WM_PRINT = 0x0317;
inline constexpr UINT WM_PRINTCLIENT = 0x0318;
inline constexpr UINT WM_THEMECHANGED = 0x031A;
// Numbers from here up to 0x7FFF belong to the window class that defines them, so the same number
// can mean different things to two classes. Sending one to a window of an unknown class is
// therefore a mistake.
inline constexpr UINT WM_USER = 0x0400;
// The framework blocks below start at 0xB000, inside the application range. An offset from WM_APP
// must stay under 0x3000 to keep clear of them, as 0x8000 + 0x3000 = 0xB000.
inline constexpr UINT WM_APP = 0x8000;

// Framework message blocks (component messages and reflected notifications).
inline constexpr UINT CM_BASE = 0xB000;
// Lies 0x0C00 above CM_BASE, which bounds the component messages. Offsets up to 0x3FF end at
// 0xBFFF; 0xBC00 + 0x400 would be 0xC000, where the numbers handed out by RegisterWindowMessage
// begin.
inline constexpr UINT CN_BASE = 0xBC00;

// ---------------------------------------------------------------- styles
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
// WS_OVERLAPPED is zero and cannot be tested with a bit mask. A window is overlapped when neither
// this bit nor WS_CHILD is set.
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
// Two bits, WS_BORDER and WS_DLGFRAME together. A nonzero result of style & WS_CAPTION may mean
// just a border; to find a title bar compare the masked value with WS_CAPTION itself.
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP. The meaning depends on the
// window: on a child control 0x00020000 starts a group, on a framed top-level window it adds the
// minimize button.
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// The sum of WS_CAPTION (0x00C00000), WS_SYSMENU (0x00080000), WS_THICKFRAME (0x00040000) and the
// two box bits (0x00030000).
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
// WS_POPUP, WS_BORDER and WS_SYSMENU. It lacks WS_DLGFRAME, so the test for a full WS_CAPTION
// fails and the system menu stays out of sight until that bit is added.
inline constexpr DWORD WS_POPUPWINDOW = 0x80880000;

inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
// Reports the state of a window. To change it on an existing window, call SetWindowPos with
// HWND_TOPMOST or HWND_NOTOPMOST, because writing the bit through the window longs does not move
// the window in the Z order.
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
inline constexpr DWORD WS_EX_MDICHILD = 0x00000040;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;
inline constexpr DWORD WS_EX_RIGHT = 0x00001000;
inline constexpr DWORD WS_EX_RTLREADING = 0x00002000;
inline constexpr DWORD WS_EX_LEFTSCROLLBAR = 0x00004000;
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
inline constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
inline constexpr DWORD WS_EX_LAYERED = 0x00080000;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

// Last errors of the window calls.
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
inline constexpr DWORD ERROR_INVALID_INDEX = 1413;
inline constexpr DWORD ERROR_POPUP_ALREADY_ACTIVE = 1446;

inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
// Without this class style a quick second press comes as another WM_LBUTTONDOWN. With it the
// second press becomes WM_LBUTTONDBLCLK instead, so code that counts presses must handle both.
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_OWNDC = 0x0020;
inline constexpr UINT CS_CLASSDC = 0x0040;
inline constexpr UINT CS_PARENTDC = 0x0080;
inline constexpr UINT CS_NOCLOSE = 0x0200;
inline constexpr UINT CS_SAVEBITS = 0x0800;
inline constexpr UINT CS_GLOBALCLASS = 0x4000;
inline constexpr UINT CS_DROPSHADOW = 0x00020000;

// The smallest int, -2147483648, used as a marker and not as a coordinate. Compare with it before
// any arithmetic, since negating it or subtracting from it overflows.
inline constexpr int CW_USEDEFAULT = int(0x80000000);

// ---------------------------------------------------------------- window data
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;
// No GWL_WNDPROC: a procedure does not fit the 32-bit window longs, and
// code that subclassed through them would silently not subclass. Procedures
// go through SetWindowLongPtrA/W(GWLP_WNDPROC).
inline constexpr int GWLP_WNDPROC = -4;
// Negative indexes name the system's own slots. Indexes from zero up are byte offsets into the
// cbWndExtra bytes of the window's class, so an offset plus the size of the value must stay within
// that number.
inline constexpr int GWLP_HINSTANCE = -6;
// The same slot as GWLP_HINSTANCE. The 32-bit GetWindowLong forms return a LONG, so in a 64-bit
// process a pointer-sized value has to be read with the LongPtr forms whichever name is used.
inline constexpr int GWL_HINSTANCE = -6;
// For a top-level window this slot sets the owner, not the parent. A child window is moved to
// another parent with SetParent.
inline constexpr int GWLP_HWNDPARENT = -8;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
// Holds one value for the whole window, so two pieces of code that both want it overwrite each
// other. Code that attaches to a window it did not create does better with SetProp under a name of
// its own.
inline constexpr int GWL_USERDATA = -21;

inline constexpr int GCLP_MENUNAME = -8;
inline constexpr int GCLP_HBRBACKGROUND = -10;
inline constexpr int GCLP_HCURSOR = -12;
inline constexpr int GCLP_HICON = -14;
inline constexpr int GCLP_HMODULE = -16;
inline constexpr int GCL_CBWNDEXTRA = -18;
inline constexpr int GCL_CBCLSEXTRA = -20;
inline constexpr int GCLP_WNDPROC = -24;
inline constexpr int GCL_STYLE = -26;
// Read with the class calls. The atom can take the place of a class name through MAKEINTATOM,
// which spares a string comparison.
inline constexpr int GCW_ATOM = -32;
inline constexpr int GCLP_HICONSM = -34;

inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;
inline constexpr UINT GW_ENABLEDPOPUP = 6;

// Gives the true parent and leaves owners out, whereas GetParent answers with the owner for an
// owned popup. GA_ROOT climbs parents alone, and GA_ROOTOWNER climbs both parents and owners.
inline constexpr UINT GA_PARENT = 1;
inline constexpr UINT GA_ROOT = 2;
inline constexpr UINT GA_ROOTOWNER = 3;

inline constexpr UINT CWP_ALL = 0x0000;
inline constexpr UINT CWP_SKIPINVISIBLE = 0x0001;
inline constexpr UINT CWP_SKIPDISABLED = 0x0002;
inline constexpr UINT CWP_SKIPTRANSPARENT = 0x0004;

// ---------------------------------------------------------------- placement
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
// Equal to SW_SHOWNORMAL, and SW_MAXIMIZE equals SW_SHOWMAXIMIZED, so a switch over show commands
// can name just one of each pair.
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

// The SWP_NO flags switch parts of SetWindowPos off. With flags of 0 the call moves, sizes,
// reorders and activates at once, so a plain move needs SWP_NOSIZE, SWP_NOZORDER and
// SWP_NOACTIVATE, together 0x0015.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
// Makes the window recompute its frame through WM_NCCALCSIZE even when its size stays the same. It
// is needed after a change of the frame bits in GWL_STYLE or GWL_EXSTYLE, which otherwise leaves
// the old client area in force.
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_DRAWFRAME = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOCOPYBITS = 0x0100;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline constexpr UINT SWP_NOREPOSITION = 0x0200;
inline constexpr UINT SWP_NOSENDCHANGING = 0x0400;
// Set by the window system in the WINDOWPOS of WM_WINDOWPOSCHANGED when the
// client area kept its size or place; DefWindowProc then skips WM_SIZE or
// WM_MOVE.
inline constexpr UINT SWP_NOCLIENTSIZE = 0x0800;
inline constexpr UINT SWP_NOCLIENTMOVE = 0x1000;
inline constexpr UINT SWP_DEFERERASE = 0x2000;
inline constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000;

// Null as the insert-after window means the top of the Z order, not "leave it as it is". Callers
// that do not want to reorder must pass SWP_NOZORDER.
inline const HWND HWND_TOP = nullptr;
// A cast from an integer to a pointer is no constant expression, so these markers are inline const
// and not constexpr. They cannot serve as case labels or template arguments and are compared with
// ==.
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
inline const HWND HWND_MESSAGE = reinterpret_cast<HWND>(-3);
inline const HWND HWND_BROADCAST = reinterpret_cast<HWND>(0xFFFF);

inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

inline constexpr UINT WVR_ALIGNTOP = 0x0010;
inline constexpr UINT WVR_ALIGNLEFT = 0x0020;
inline constexpr UINT WVR_HREDRAW = 0x0100;
inline constexpr UINT WVR_VREDRAW = 0x0200;
// Both redraw bits, 0x0100 | 0x0200. Since it is a mask, a test for either direction must use
// WVR_HREDRAW or WVR_VREDRAW.
inline constexpr UINT WVR_REDRAW = 0x0300;
inline constexpr UINT WVR_VALIDRECTS = 0x0400;

// The edges have the same order as the sizing hit codes: each WMSZ value is its HT code minus 9,
// as with HTLEFT 10 and WMSZ_LEFT 1, or HTBOTTOMRIGHT 17 and WMSZ_BOTTOMRIGHT 8. Code that
// converts by subtraction depends on both lists keeping their values.
inline constexpr UINT WMSZ_LEFT = 1;
inline constexpr UINT WMSZ_RIGHT = 2;
inline constexpr UINT WMSZ_TOP = 3;
inline constexpr UINT WMSZ_TOPLEFT = 4;
inline constexpr UINT WMSZ_TOPRIGHT = 5;
inline constexpr UINT WMSZ_BOTTOM = 6;
inline constexpr UINT WMSZ_BOTTOMLEFT = 7;
inline constexpr UINT WMSZ_BOTTOMRIGHT = 8;

// ---------------------------------------------------------------- activation
inline constexpr WPARAM WA_INACTIVE = 0;
inline constexpr WPARAM WA_ACTIVE = 1;
inline constexpr WPARAM WA_CLICKACTIVE = 2;

inline constexpr LRESULT MA_ACTIVATE = 1;
inline constexpr LRESULT MA_ACTIVATEANDEAT = 2;
inline constexpr LRESULT MA_NOACTIVATE = 3;
inline constexpr LRESULT MA_NOACTIVATEANDEAT = 4;

// ---------------------------------------------------------------- hit testing
inline constexpr LRESULT HTERROR = -2;
// Passes the hit on to the window below, but just among windows of the same thread. It differs
// from HTNOWHERE, which ends the search with no part hit.
inline constexpr LRESULT HTTRANSPARENT = -1;
inline constexpr LRESULT HTNOWHERE = 0;
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr LRESULT HTCAPTION = 2;
inline constexpr LRESULT HTSYSMENU = 3;
inline constexpr LRESULT HTGROWBOX = 4;
inline constexpr LRESULT HTSIZE = 4;
inline constexpr LRESULT HTMENU = 5;
inline constexpr LRESULT HTHSCROLL = 6;
inline constexpr LRESULT HTVSCROLL = 7;
inline constexpr LRESULT HTMINBUTTON = 8;
inline constexpr LRESULT HTREDUCE = 8;
inline constexpr LRESULT HTMAXBUTTON = 9;
inline constexpr LRESULT HTZOOM = 9;
// The codes from HTLEFT (10) to HTBOTTOMRIGHT (17) are contiguous, so one range check finds the
// sizing edges. HTBORDER (18) lies just outside: it marks a border that cannot be dragged.
inline constexpr LRESULT HTLEFT = 10;
inline constexpr LRESULT HTRIGHT = 11;
inline constexpr LRESULT HTTOP = 12;
inline constexpr LRESULT HTTOPLEFT = 13;
inline constexpr LRESULT HTTOPRIGHT = 14;
inline constexpr LRESULT HTBOTTOM = 15;
inline constexpr LRESULT HTBOTTOMLEFT = 16;
inline constexpr LRESULT HTBOTTOMRIGHT = 17;
inline constexpr LRESULT HTBORDER = 18;
inline constexpr LRESULT HTCLOSE = 20;
inline constexpr LRESULT HTHELP = 21;

// ---------------------------------------------------------------- system
// commands
inline constexpr WPARAM SC_SIZE = 0xF000;
// The low four bits of a WM_SYSCOMMAND wParam are used by the system, so mask them before
// comparing: 0xF012 & 0xFFF0 gives 0xF010, SC_MOVE. With SC_SIZE those bits can hold the WMSZ
// edge, as in 0xF002 for the right one.
inline constexpr WPARAM SC_MOVE = 0xF010;
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_MAXIMIZE = 0xF030;
inline constexpr WPARAM SC_NEXTWINDOW = 0xF040;
inline constexpr WPARAM SC_PREVWINDOW = 0xF050;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_VSCROLL = 0xF070;
inline constexpr WPARAM SC_HSCROLL = 0xF080;
inline constexpr WPARAM SC_MOUSEMENU = 0xF090;
inline constexpr WPARAM SC_KEYMENU = 0xF100;
inline constexpr WPARAM SC_RESTORE = 0xF120;

// ---------------------------------------------------------------- input
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;
// One wheel notch. Fine wheels report less, so handlers add up the distances and act on whole
// multiples: three steps of 40 make one notch, and the remainder must be kept for the next
// message.
inline constexpr int WHEEL_DELTA = 120;
// A marker that the wheel scrolls by pages. It can come back from SPI_GETWHEELSCROLLLINES, so
// check for it before multiplying the setting by a number of notches.
inline constexpr UINT WHEEL_PAGESCROLL = 0xFFFFFFFF;

inline constexpr DWORD TME_HOVER = 0x00000001;
inline constexpr DWORD TME_LEAVE = 0x00000002;
inline constexpr DWORD TME_NONCLIENT = 0x00000010;
inline constexpr DWORD TME_QUERY = 0x40000000;
inline constexpr DWORD TME_CANCEL = 0x80000000;
// Asks for the system's hover time and is the default of TRACKMOUSEEVENT below, so a caller that
// sets TME_HOVER need not look the time up.
inline constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;

inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_CANCEL = 0x03;
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_CLEAR = 0x0C;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
// The Alt key. With Alt held, key presses come as WM_SYSKEYDOWN and not as WM_KEYDOWN.
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_PAUSE = 0x13;
inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
// VK_PRIOR is Page Up and VK_NEXT is Page Down. The codes from here to VK_DOWN run from 0x21 to
// 0x28, so the navigation keys can be found by range.
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_SNAPSHOT = 0x2C;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_HELP = 0x2F;
inline constexpr int VK_LWIN = 0x5B;
inline constexpr int VK_RWIN = 0x5C;
inline constexpr int VK_APPS = 0x5D;
inline constexpr int VK_NUMPAD0 = 0x60;
// The other digits follow in order: keypad digit n is VK_NUMPAD0 + n, so 7 is 0x67. The digits of
// the main row and the letters use their ASCII codes, '0' to '9' and 'A' to 'Z', letters in upper
// case.
inline constexpr int VK_NUMPAD1 = 0x61;
inline constexpr int VK_MULTIPLY = 0x6A;
inline constexpr int VK_ADD = 0x6B;
inline constexpr int VK_SEPARATOR = 0x6C;
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_DECIMAL = 0x6E;
inline constexpr int VK_DIVIDE = 0x6F;
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F2 = 0x71;
inline constexpr int VK_F3 = 0x72;
inline constexpr int VK_F4 = 0x73;
inline constexpr int VK_F5 = 0x74;
// Function key n is VK_F1 + n - 1: F10 is 0x70 + 9 = 0x79, and F6 to F9 and F11 are reached the
// same way.
inline constexpr int VK_F10 = 0x79;
inline constexpr int VK_F12 = 0x7B;
inline constexpr int VK_NUMLOCK = 0x90;
inline constexpr int VK_SCROLL = 0x91;
// Key messages carry the side-neutral VK_SHIFT, VK_CONTROL or VK_MENU. These sided codes are for
// asking GetKeyState or GetAsyncKeyState which of the two keys is down.
inline constexpr int VK_LSHIFT = 0xA0;
inline constexpr int VK_RSHIFT = 0xA1;
inline constexpr int VK_LCONTROL = 0xA2;
inline constexpr int VK_RCONTROL = 0xA3;
inline constexpr int VK_LMENU = 0xA4;
inline constexpr int VK_RMENU = 0xA5;
inline constexpr int VK_OEM_1 = 0xBA;
// Names the key, not the character typed: on a US keyboard it gives '=' and needs Shift for '+'.
// The plus key of the keypad is VK_ADD.
inline constexpr int VK_OEM_PLUS = 0xBB;
inline constexpr int VK_OEM_COMMA = 0xBC;
inline constexpr int VK_OEM_MINUS = 0xBD;
inline constexpr int VK_OEM_PERIOD = 0xBE;
inline constexpr int VK_OEM_2 = 0xBF;
inline constexpr int VK_OEM_3 = 0xC0;
inline constexpr int VK_OEM_4 = 0xDB;
inline constexpr int VK_OEM_5 = 0xDC;
inline constexpr int VK_OEM_6 = 0xDD;
inline constexpr int VK_OEM_7 = 0xDE;
// A key event that carries a character of its own (typed text).
inline constexpr int VK_PACKET = 0xE7;

// ---------------------------------------------------------------- queues
inline constexpr UINT PM_NOREMOVE = 0x0000;
// PM_NOREMOVE is zero, so a check for removal tests this bit. The remove argument may hold other
// bits as well, which makes a comparison with == unreliable.
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;

inline constexpr UINT QS_KEY = 0x0001;
inline constexpr UINT QS_MOUSEMOVE = 0x0002;
inline constexpr UINT QS_MOUSEBUTTON = 0x0004;
inline constexpr UINT QS_POSTMESSAGE = 0x0008;
inline constexpr UINT QS_TIMER = 0x0010;
inline constexpr UINT QS_PAINT = 0x0020;
inline constexpr UINT QS_SENDMESSAGE = 0x0040;
// Covers more than the names above: QS_KEY to QS_SENDMESSAGE add up to 0x007F, while this mask is
// 0x04FF. An OR of the named flags is therefore no substitute for it.
inline constexpr UINT QS_ALLINPUT = 0x04FF;

// ---------------------------------------------------------------- hooks
inline constexpr int WH_MSGFILTER = -1;
// Hook types start at -1 with WH_MSGFILTER, so a table indexed by type needs an offset of one. The
// types here, -1 to 12, take 14 slots.
inline constexpr int WH_KEYBOARD = 2;
inline constexpr int WH_GETMESSAGE = 3;
inline constexpr int WH_CALLWNDPROC = 4;
inline constexpr int WH_CBT = 5;
inline constexpr int WH_MOUSE = 7;
inline constexpr int WH_CALLWNDPROCRET = 12;

inline constexpr int HC_ACTION = 0;
// The message was looked at with PeekMessage and left in the queue, so the same one will come to
// the hook again. Work that must happen once belongs under HC_ACTION.
inline constexpr int HC_NOREMOVE = 3;

inline constexpr int HCBT_MOVESIZE = 0;
inline constexpr int HCBT_MINMAX = 1;
inline constexpr int HCBT_QS = 2;
// Called before the window gets its first message, with a CBT_CREATEWND in lParam. A nonzero
// answer stops the creation.
inline constexpr int HCBT_CREATEWND = 3;
inline constexpr int HCBT_DESTROYWND = 4;
inline constexpr int HCBT_ACTIVATE = 5;
inline constexpr int HCBT_CLICKSKIPPED = 6;
inline constexpr int HCBT_KEYSKIPPED = 7;
inline constexpr int HCBT_SYSCOMMAND = 8;
inline constexpr int HCBT_SETFOCUS = 9;

inline constexpr int MSGF_DIALOGBOX = 0;
inline constexpr int MSGF_MENU = 2;
inline constexpr int MSGF_SCROLLBAR = 5;
inline constexpr int MSGF_NEXTWINDOW = 6;

// ---------------------------------------------------------------- painting
inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_INTERNALPAINT = 0x0002;
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_VALIDATE = 0x0008;
inline constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
inline constexpr UINT RDW_NOERASE = 0x0020;
inline constexpr UINT RDW_NOCHILDREN = 0x0040;
inline constexpr UINT RDW_ALLCHILDREN = 0x0080;
// Paints before the call returns, where RDW_INVALIDATE alone leaves the work to a later WM_PAINT.
// The window procedure therefore runs inside RedrawWindow, and the caller's state must be ready
// for that.
inline constexpr UINT RDW_UPDATENOW = 0x0100;
inline constexpr UINT RDW_ERASENOW = 0x0200;
inline constexpr UINT RDW_FRAME = 0x0400;
inline constexpr UINT RDW_NOFRAME = 0x0800;

// These flags belong to ScrollWindowEx and share just a prefix with the ShowWindow commands.
// SW_SCROLLCHILDREN and SW_SHOWNORMAL are both 1, and the compiler accepts one in place of the
// other.
inline constexpr UINT SW_SCROLLCHILDREN = 0x0001;
inline constexpr UINT SW_INVALIDATE = 0x0002;
inline constexpr UINT SW_ERASE = 0x0004;

inline constexpr DWORD DCX_WINDOW = 0x00000001;
inline constexpr DWORD DCX_CACHE = 0x00000002;
inline constexpr DWORD DCX_NORESETATTRS = 0x00000004;
inline constexpr DWORD DCX_CLIPCHILDREN = 0x00000008;
inline constexpr DWORD DCX_CLIPSIBLINGS = 0x00000010;
inline constexpr DWORD DCX_PARENTCLIP = 0x00000020;
inline constexpr DWORD DCX_EXCLUDERGN = 0x00000040;
inline constexpr DWORD DCX_INTERSECTRGN = 0x00000080;
inline constexpr DWORD DCX_EXCLUDEUPDATE = 0x00000100;
inline constexpr DWORD DCX_INTERSECTUPDATE = 0x00000200;
inline constexpr DWORD DCX_LOCKWINDOWUPDATE = 0x00000400;
inline constexpr DWORD DCX_USESTYLE = 0x00010000;
inline constexpr DWORD DCX_VALIDATE = 0x00200000;

// Typed as LPARAM because these flags travel in the lParam of WM_PRINT and WM_PRINTCLIENT; the
// wParam holds the device context to draw on.
inline constexpr LPARAM PRF_CHECKVISIBLE = 0x0001;
inline constexpr LPARAM PRF_NONCLIENT = 0x0002;
inline constexpr LPARAM PRF_CLIENT = 0x0004;
inline constexpr LPARAM PRF_ERASEBKGND = 0x0008;
inline constexpr LPARAM PRF_CHILDREN = 0x0010;
inline constexpr LPARAM PRF_OWNED = 0x0020;

// ---------------------------------------------------------------- scroll bars
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr int SB_CTL = 2;
// Names two bars at once and suits calls such as ShowScrollBar and EnableScrollBar. The calls that
// read or set a position work on a single bar and need SB_HORZ, SB_VERT or SB_CTL.
inline constexpr int SB_BOTH = 3;

inline constexpr WORD SB_LINEUP = 0;
inline constexpr WORD SB_LINELEFT = 0;
inline constexpr WORD SB_LINEDOWN = 1;
inline constexpr WORD SB_LINERIGHT = 1;
inline constexpr WORD SB_PAGEUP = 2;
inline constexpr WORD SB_PAGELEFT = 2;
inline constexpr WORD SB_PAGEDOWN = 3;
inline constexpr WORD SB_PAGERIGHT = 3;
// The position comes in the high word of wParam and has 16 bits: 70000 arrives as 4464. For long
// ranges read it with GetScrollInfo instead, using SIF_TRACKPOS during a drag.
inline constexpr WORD SB_THUMBPOSITION = 4;
inline constexpr WORD SB_THUMBTRACK = 5;
inline constexpr WORD SB_TOP = 6;
inline constexpr WORD SB_LEFT = 6;
inline constexpr WORD SB_BOTTOM = 7;
inline constexpr WORD SB_RIGHT = 7;
inline constexpr WORD SB_ENDSCROLL = 8;

inline constexpr UINT SIF_RANGE = 0x0001;
inline constexpr UINT SIF_PAGE = 0x0002;
inline constexpr UINT SIF_POS = 0x0004;
inline constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
inline constexpr UINT SIF_TRACKPOS = 0x0010;
// 0x0001 + 0x0002 + 0x0004 + 0x0010. SIF_DISABLENOSCROLL is left out, since it asks for a way of
// showing the bar and selects no field.
inline constexpr UINT SIF_ALL = 0x0017;

inline constexpr UINT ESB_ENABLE_BOTH = 0x0000;
inline constexpr UINT ESB_DISABLE_LTUP = 0x0001;
inline constexpr UINT ESB_DISABLE_RTDN = 0x0002;
inline constexpr UINT ESB_DISABLE_BOTH = 0x0003;

inline constexpr LONG OBJID_WINDOW = 0;
// The system's object ids are negative. In the lParam of WM_GETOBJECT the id must be narrowed to
// 32 bits before comparing, because -4 may arrive as 0xFFFFFFFC without its sign extended.
inline constexpr LONG OBJID_SYSMENU = -1;
inline constexpr LONG OBJID_TITLEBAR = -2;
inline constexpr LONG OBJID_MENU = -3;
inline constexpr LONG OBJID_CLIENT = -4;
inline constexpr LONG OBJID_VSCROLL = -5;
inline constexpr LONG OBJID_HSCROLL = -6;
inline constexpr LONG OBJID_SIZEGRIP = -7;
inline constexpr LONG OBJID_CARET = -8;
inline constexpr LONG CHILDID_SELF = 0;

inline constexpr DWORD STATE_SYSTEM_UNAVAILABLE = 0x00000001;
inline constexpr DWORD STATE_SYSTEM_PRESSED = 0x00000008;
inline constexpr DWORD STATE_SYSTEM_INVISIBLE = 0x00008000;
inline constexpr DWORD STATE_SYSTEM_OFFSCREEN = 0x00010000;

inline constexpr DWORD EVENT_OBJECT_FOCUS = 0x8005;
inline constexpr DWORD EVENT_OBJECT_SELECTION = 0x8006;
inline constexpr DWORD EVENT_OBJECT_STATECHANGE = 0x800A;
inline constexpr DWORD EVENT_OBJECT_LOCATIONCHANGE = 0x800B;
inline constexpr DWORD EVENT_OBJECT_NAMECHANGE = 0x800C;
inline constexpr DWORD EVENT_OBJECT_VALUECHANGE = 0x800E;

// ---------------------------------------------------------------- system
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
// Another name for SM_CXDLGFRAME. SM_CXFRAME and SM_CXSIZEFRAME pair up in the same way, so the
// fixed and the sizable frame each have two names for one index.
inline constexpr int SM_CXFIXEDFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CYFIXEDFRAME = 8;
inline constexpr int SM_CYVTHUMB = 9;
inline constexpr int SM_CXHTHUMB = 10;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXCURSOR = 13;
inline constexpr int SM_CYCURSOR = 14;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CXFULLSCREEN = 16;
inline constexpr int SM_CYFULLSCREEN = 17;
inline constexpr int SM_MOUSEPRESENT = 19;
inline constexpr int SM_CYVSCROLL = 20;
inline constexpr int SM_CXHSCROLL = 21;
inline constexpr int SM_SWAPBUTTON = 23;
inline constexpr int SM_CXMIN = 28;
inline constexpr int SM_CYMIN = 29;
inline constexpr int SM_CXSIZE = 30;
inline constexpr int SM_CYSIZE = 31;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CXSIZEFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CYSIZEFRAME = 33;
inline constexpr int SM_CXMINTRACK = 34;
inline constexpr int SM_CYMINTRACK = 35;
inline constexpr int SM_CXDOUBLECLK = 36;
inline constexpr int SM_CYDOUBLECLK = 37;
inline constexpr int SM_CXICONSPACING = 38;
inline constexpr int SM_CYICONSPACING = 39;
inline constexpr int SM_MENUDROPALIGNMENT = 40;
inline constexpr int SM_DBCSENABLED = 42;
inline constexpr int SM_CMOUSEBUTTONS = 43;
inline constexpr int SM_CXEDGE = 45;
inline constexpr int SM_CYEDGE = 46;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
inline constexpr int SM_CYSMCAPTION = 51;
inline constexpr int SM_CXSMSIZE = 52;
inline constexpr int SM_CYSMSIZE = 53;
inline constexpr int SM_CXMENUSIZE = 54;
inline constexpr int SM_CYMENUSIZE = 55;
inline constexpr int SM_CXMINIMIZED = 57;
inline constexpr int SM_CYMINIMIZED = 58;
inline constexpr int SM_CXMAXTRACK = 59;
inline constexpr int SM_CYMAXTRACK = 60;
inline constexpr int SM_CXMAXIMIZED = 61;
inline constexpr int SM_CYMAXIMIZED = 62;
inline constexpr int SM_CXDRAG = 68;
inline constexpr int SM_CYDRAG = 69;
inline constexpr int SM_CXMENUCHECK = 71;
inline constexpr int SM_CYMENUCHECK = 72;
inline constexpr int SM_MOUSEWHEELPRESENT = 75;
// The origin of the virtual screen is negative when a monitor lies left of or above the primary
// one. Its right edge is this value plus SM_CXVIRTUALSCREEN, not the width alone.
inline constexpr int SM_XVIRTUALSCREEN = 76;
inline constexpr int SM_YVIRTUALSCREEN = 77;
inline constexpr int SM_CXVIRTUALSCREEN = 78;
inline constexpr int SM_CYVIRTUALSCREEN = 79;
inline constexpr int SM_CMONITORS = 80;
inline constexpr int SM_SAMEDISPLAYFORMAT = 81;

inline constexpr UINT SPI_GETKEYBOARDSPEED = 0x000A;
inline constexpr UINT SPI_GETKEYBOARDDELAY = 0x0016;
inline constexpr UINT SPI_GETICONTITLELOGFONT = 0x001F;
inline constexpr UINT SPI_GETDRAGFULLWINDOWS = 0x0026;
// The data argument must point to the NONCLIENTMETRICS record of the same kind as the call, W or
// A, with cbSize set. The two differ in size because of their fonts.
inline constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;
inline constexpr UINT SPI_SETNONCLIENTMETRICS = 0x002A;
inline constexpr UINT SPI_GETWORKAREA = 0x0030;
inline constexpr UINT SPI_GETSHOWSOUNDS = 0x0038;
inline constexpr UINT SPI_GETMOUSEHOVERWIDTH = 0x0062;
inline constexpr UINT SPI_GETMOUSEHOVERHEIGHT = 0x0064;
inline constexpr UINT SPI_GETMOUSEHOVERTIME = 0x0066;
inline constexpr UINT SPI_GETWHEELSCROLLLINES = 0x0068;
inline constexpr UINT SPI_GETWHEELSCROLLCHARS = 0x006C;
inline constexpr UINT SPI_GETMENUANIMATION = 0x1002;
inline constexpr UINT SPI_GETCOMBOBOXANIMATION = 0x1004;
inline constexpr UINT SPI_GETLISTBOXSMOOTHSCROLLING = 0x1006;
inline constexpr UINT SPI_GETGRADIENTCAPTIONS = 0x1008;
inline constexpr UINT SPI_GETKEYBOARDCUES = 0x100A;
inline constexpr UINT SPI_GETHOTTRACKING = 0x100E;
inline constexpr UINT SPI_GETMENUFADE = 0x1012;
inline constexpr UINT SPI_GETSELECTIONFADE = 0x1014;
inline constexpr UINT SPI_GETTOOLTIPANIMATION = 0x1016;
inline constexpr UINT SPI_GETTOOLTIPFADE = 0x1018;
inline constexpr UINT SPI_GETFLATMENU = 0x1022;
inline constexpr UINT SPI_GETUIEFFECTS = 0x103E;

inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// ---------------------------------------------------------------- records
struct MSG {
  // Null for a message posted to a thread and not to a window. DispatchMessage has no procedure to
  // call for it, so the loop must handle such a message itself.
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
  // Private to the window system: links a key message to the text it types.
  DWORD lPrivate = 0;
};

struct WNDCLASSW {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  // Extra bytes for each window, read and written through the window longs at offsets from zero.
  // They start as zeros, so a pointer kept there is null until the window's own code sets it.
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  // May be a brush or a system colour index plus one cast to HBRUSH. The one is added so that
  // colour 0 does not look like null, which means that the class does not erase its background.
  HBRUSH hbrBackground = nullptr;
  LPCWSTR lpszMenuName = nullptr;
  LPCWSTR lpszClassName = nullptr;
};
struct WNDCLASSA {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  LPCSTR lpszMenuName = nullptr;
  LPCSTR lpszClassName = nullptr;
};

// The Ex forms add the record's size (which must be set as here) and a
// small icon.
struct WNDCLASSEXW {
  // A default member initializer sees the finished class, so sizeof covers the whole record, later
  // fields included. Clearing the record with memset wipes the value, and it must then be set
  // again.
  UINT cbSize = sizeof(WNDCLASSEXW);
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  LPCWSTR lpszMenuName = nullptr;
  LPCWSTR lpszClassName = nullptr;
  HICON hIconSm = nullptr;
};
struct WNDCLASSEXA {
  UINT cbSize = sizeof(WNDCLASSEXA);
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  LPCSTR lpszMenuName = nullptr;
  LPCSTR lpszClassName = nullptr;
  HICON hIconSm = nullptr;
};

struct CREATESTRUCTW {
  // The param argument of CreateWindowEx, passed through untouched. It is the usual way to hand an
  // object to the procedure, which can store it with GWLP_USERDATA at WM_NCCREATE, before
  // WM_CREATE arrives.
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  HMENU hMenu = nullptr;
  HWND hwndParent = nullptr;
  // Height comes before width and y before x, the reverse of the CreateWindowEx arguments. Filling
  // the record by position in the order of those arguments swaps them without a compile error.
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  // Signed here, while the WS constants are DWORD. A popup's style is negative as a LONG, so
  // convert it to DWORD before shifting or comparing.
  LONG style = 0;
  LPCWSTR lpszName = nullptr;
  LPCWSTR lpszClass = nullptr;
  DWORD dwExStyle = 0;
};
struct CREATESTRUCTA {
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  HMENU hMenu = nullptr;
  HWND hwndParent = nullptr;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  LONG style = 0;
  LPCSTR lpszName = nullptr;
  LPCSTR lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

struct WINDOWPOS {
  HWND hwnd = nullptr;
  HWND hwndInsertAfter = nullptr;
  int x = 0;
  int y = 0;
  // The size of the whole window, frame included, not of the client area. With SWP_NOSIZE in flags
  // the size has no meaning, and the same holds for x and y with SWP_NOMOVE.
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
};

struct NCCALCSIZE_PARAMS {
  // On entry the new window, the old window and the old client rectangle, in that order. On return
  // the first must hold the new client area; the other two count just when the answer includes
  // WVR_VALIDRECTS.
  RECT rgrc[3];
  WINDOWPOS* lppos = nullptr;
};

struct MINMAXINFO {
  POINT ptReserved;
  // ptMaxSize and ptMaxPosition describe the maximized window, while the two track sizes limit
  // what dragging can reach. Raising the minimum track size is how a window refuses to become too
  // small.
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

struct WINDOWPLACEMENT {
  UINT length = sizeof(WINDOWPLACEMENT);
  UINT flags = 0;
  UINT showCmd = 0;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  // Nonzero when the background still has to be erased, as happens when WM_ERASEBKGND was answered
  // with 0. The paint code must then fill rcPaint itself.
  BOOL fErase = FALSE;
  RECT rcPaint;
  BOOL fRestore = FALSE;
  BOOL fIncUpdate = FALSE;
  BYTE rgbReserved[32] = {};
};

struct SCROLLINFO {
  UINT cbSize = sizeof(SCROLLINFO);
  // Chooses the fields a call reads or fills, and fields outside the mask are left alone. With the
  // default of 0 nothing is transferred.
  UINT fMask = 0;
  int nMin = 0;
  int nMax = 0;
  // Unsigned, unlike its neighbours, so nMax - nPage is computed without a sign and wraps when the
  // page is larger. Convert it first. The highest position is nMax - nPage + 1: a range of 0 to 99
  // with a page of 10 stops at 90.
  UINT nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};

struct SCROLLBARINFO {
  DWORD cbSize = sizeof(SCROLLBARINFO);
  RECT rcScrollBar;
  int dxyLineButton = 0;
  int xyThumbTop = 0;
  int xyThumbBottom = 0;
  int reserved = 0;
  // One state word each for the bar, its first arrow, the area before the thumb, the thumb, the
  // area after it and the last arrow, made of the STATE_SYSTEM bits.
  DWORD rgstate[6] = {};
};

struct TRACKMOUSEEVENT {
  DWORD cbSize = sizeof(TRACKMOUSEEVENT);
  // A request is used up when its WM_MOUSEHOVER or WM_MOUSELEAVE is delivered. Code that wants the
  // next one must call TrackMouseEvent again, commonly on the following WM_MOUSEMOVE.
  DWORD dwFlags = 0;
  HWND hwndTrack = nullptr;
  DWORD dwHoverTime = HOVER_DEFAULT;
};

struct CBT_CREATEWNDW {
  // Points to the live creation record, so a hook may change the position or size before the
  // window is made.
  CREATESTRUCTW* lpcs = nullptr;
  HWND hwndInsertAfter = nullptr;
};
struct CBT_CREATEWNDA {
  CREATESTRUCTA* lpcs = nullptr;
  HWND hwndInsertAfter = nullptr;
};
struct CBTACTIVATESTRUCT {
  BOOL fMouse = FALSE;
  HWND hWndActive = nullptr;
};
struct CWPSTRUCT {
  // The fields run opposite to those of MSG: lParam comes first and hwnd last. A cast between the
  // two records would mix them up, so copy them by name.
  LPARAM lParam = 0;
  WPARAM wParam = 0;
  UINT message = 0;
  HWND hwnd = nullptr;
};
// WH_CALLWNDPROCRET: the message after the procedure answered it.
struct CWPRETSTRUCT {
  LRESULT lResult = 0;
  LPARAM lParam = 0;
  WPARAM wParam = 0;
  UINT message = 0;
  HWND hwnd = nullptr;
};
struct MOUSEHOOKSTRUCT {
  POINT pt;
  HWND hwnd = nullptr;
  UINT wHitTestCode = 0;
  ULONG_PTR dwExtraInfo = 0;
};

// Owner drawing (menus and controls).
inline constexpr UINT ODT_MENU = 1;
inline constexpr UINT ODT_LISTBOX = 2;
inline constexpr UINT ODT_COMBOBOX = 3;
inline constexpr UINT ODT_BUTTON = 4;
inline constexpr UINT ODT_STATIC = 5;
inline constexpr UINT ODA_DRAWENTIRE = 0x0001;
inline constexpr UINT ODA_SELECT = 0x0002;
inline constexpr UINT ODA_FOCUS = 0x0004;
inline constexpr UINT ODS_SELECTED = 0x0001;
inline constexpr UINT ODS_GRAYED = 0x0002;
inline constexpr UINT ODS_DISABLED = 0x0004;
inline constexpr UINT ODS_CHECKED = 0x0008;
inline constexpr UINT ODS_FOCUS = 0x0010;
inline constexpr UINT ODS_DEFAULT = 0x0020;
inline constexpr UINT ODS_HOTLIGHT = 0x0040;
inline constexpr UINT ODS_INACTIVE = 0x0080;
inline constexpr UINT ODS_NOACCEL = 0x0100;
inline constexpr UINT ODS_NOFOCUSRECT = 0x0200;

struct DRAWITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  // For an empty list box or combo box that shows its focus this is -1, which as a UINT is
  // 0xFFFFFFFF. Check for it before using the value as an index.
  UINT itemID = 0;
  UINT itemAction = 0;
  UINT itemState = 0;
  HWND hwndItem = nullptr;  // for menus: the HMENU
  HDC hDC = nullptr;
  RECT rcItem;
  ULONG_PTR itemData = 0;
};
struct MEASUREITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  // The handler of WM_MEASUREITEM fills in this field and itemHeight; the others tell it which
  // item is meant.
  UINT itemWidth = 0;
  UINT itemHeight = 0;
  ULONG_PTR itemData = 0;
};

struct NONCLIENTMETRICSW {
  UINT cbSize = sizeof(NONCLIENTMETRICSW);
  int iBorderWidth = 0;
  int iScrollWidth = 0;
  int iScrollHeight = 0;
  int iCaptionWidth = 0;
  int iCaptionHeight = 0;
  LOGFONTW lfCaptionFont;
  int iSmCaptionWidth = 0;
  int iSmCaptionHeight = 0;
  LOGFONTW lfSmCaptionFont;
  int iMenuWidth = 0;
  int iMenuHeight = 0;
  LOGFONTW lfMenuFont;
  LOGFONTW lfStatusFont;
  LOGFONTW lfMessageFont;
};
struct NONCLIENTMETRICSA {
  UINT cbSize = sizeof(NONCLIENTMETRICSA);
  int iBorderWidth = 0;
  int iScrollWidth = 0;
  int iScrollHeight = 0;
  int iCaptionWidth = 0;
  int iCaptionHeight = 0;
  LOGFONTA lfCaptionFont;
  int iSmCaptionWidth = 0;
  int iSmCaptionHeight = 0;
  LOGFONTA lfSmCaptionFont;
  int iMenuWidth = 0;
  int iMenuHeight = 0;
  LOGFONTA lfMenuFont;
  LOGFONTA lfStatusFont;
  LOGFONTA lfMessageFont;
};
// Ten 4-byte fields make 40 bytes, and five LOGFONTA of 60 bytes add 300. Callers pass the size in
// cbSize, so a changed field or padding has to stop the build here.
static_assert(sizeof(NONCLIENTMETRICSA) == 340);
// The same 40 bytes plus five LOGFONTW of 92. The 160 bytes between the two records come from the
// 32-unit face names, which need 32 bytes more in each font.
static_assert(sizeof(NONCLIENTMETRICSW) == 500);

struct OSVERSIONINFOW {
  // Five DWORDs and 128 UTF-16 units give 20 + 256 = 276 bytes; the A record has 20 + 128 = 148.
  // The size tells the callee which record it was given.
  DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  DWORD dwMajorVersion = 0;
  DWORD dwMinorVersion = 0;
  DWORD dwBuildNumber = 0;
  DWORD dwPlatformId = 0;
  char16_t szCSDVersion[128] = {};
};
struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  DWORD dwMajorVersion = 0;
  DWORD dwMinorVersion = 0;
  DWORD dwBuildNumber = 0;
  DWORD dwPlatformId = 0;
  char szCSDVersion[128] = {};
};

// ---------------------------------------------------------------- rectangles
BOOL SetRect(RECT* r, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* r);
BOOL CopyRect(RECT* dst, const RECT* src);
// Moves each side outwards, so dx of 2 makes the rectangle 4 wider. Negative amounts shrink it,
// and shrinking by more than half its size leaves the sides crossed.
BOOL InflateRect(RECT* r, int dx, int dy);
BOOL OffsetRect(RECT* r, int dx, int dy);
BOOL IsRectEmpty(const RECT* r);
// The left and top edges are inside, the right and bottom ones outside: for a rectangle from 0,0
// to 10,10 the point 9,9 is in and 10,10 is not. Adjoining rectangles thus never both claim a
// point.
BOOL PtInRect(const RECT* r, POINT pt);
BOOL EqualRect(const RECT* a, const RECT* b);
// Returns FALSE and empties dst when the rectangles do not overlap. Sharing an edge is no overlap,
// because right and bottom are exclusive.
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b);
// Cuts b out of a just where the rest is still a rectangle, that is when b covers a fully in one
// direction. If b takes a corner or the middle, dst is the whole of a.
BOOL SubtractRect(RECT* dst, const RECT* a, const RECT* b);

// ---------------------------------------------------------------- classes
ATOM RegisterClassW(const WNDCLASSW* wc);
ATOM RegisterClassA(const WNDCLASSA* wc);
// Fails while windows of the class exist, with ERROR_CLASS_HAS_WINDOWS, so destroy them first. A
// bound procedure used by the class can be freed after this has succeeded.
BOOL UnregisterClassW(LPCWSTR name, HINSTANCE instance);
BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance);
BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR name, WNDCLASSW* out);
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR name, WNDCLASSA* out);
int GetClassNameW(HWND hwnd, LPWSTR buffer, int count);
int GetClassNameA(HWND hwnd, LPSTR buffer, int count);
ULONG_PTR GetClassLongPtrW(HWND hwnd, int index);
ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value);
// The class procedure as an ANSI caller sees and sets it; the rest as the W
// forms.
ULONG_PTR GetClassLongPtrA(HWND hwnd, int index);
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value);
ATOM RegisterClassExW(const WNDCLASSEXW* wc);
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
// The class's atom (0: no such class); `out->cbSize` must be set.
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR name, WNDCLASSEXW* out);
BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR name, WNDCLASSEXA* out);

// Window procedures of either kind may be bound objects: the returned value
// stands for `proc` in RegisterClass, SetWindowLongPtr and CallWindowProc
// (never call it directly). FreeWindowProc releases it once no window or
// class uses it.
WNDPROC AllocateWindowProc(BoundWndProc proc, bool unicode = true);
// Put the earlier procedure back with SetWindowLongPtr, or destroy the window, before calling
// this. A window that still holds the value would be left with a procedure that is no longer
// there.
void FreeWindowProc(WNDPROC proc);

// ---------------------------------------------------------------- windows
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name,
                     DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU menu, HINSTANCE instance, void* param);
// The procedure runs before this returns, so code reached from WM_NCCREATE or WM_CREATE must use
// the HWND it is given and not a variable that receives the result. For a child window the menu
// argument carries the control id.
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name,
                     DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
// The result tells whether the window was disabled before, not whether the call worked. Code that
// disables a window for a time can keep it to know what to restore.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowUnicode(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
HWND GetParent(HWND hwnd);
// Leaves the style alone, so WS_CHILD and WS_POPUP have to be changed separately when a window
// turns from top-level into a child or back.
HWND SetParent(HWND hwnd, HWND new_parent);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetTopWindow(HWND hwnd);
HWND GetDesktopWindow();
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
// Returns the old value, which may rightly be 0. To tell that from a failure, clear the last error
// before the call and read it afterwards.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
// For GWLP_WNDPROC the form also sets the kind: a procedure installed here gets ANSI text and
// characters, one set with the W form gets Unicode. Use the form that matches the procedure.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
LONG GetWindowLongW(HWND hwnd, int index);
LONG GetWindowLongA(HWND hwnd, int index);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);
LONG SetWindowLongA(HWND hwnd, int index, LONG value);
int GetDlgCtrlID(HWND hwnd);
HWND GetDlgItem(HWND parent, int id);
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int count);
// The count includes the terminating null, so a buffer of GetWindowTextLengthA plus one holds the
// text. It is a count of bytes, and one character can take up to four.
int GetWindowTextA(HWND hwnd, LPSTR buffer, int count);
int GetWindowTextLengthW(HWND hwnd);
int GetWindowTextLengthA(HWND hwnd);
// Properties: `name` may be an atom (MAKEINTATOM).
BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data);
BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data);
HANDLE GetPropW(HWND hwnd, LPCWSTR name);
HANDLE GetPropA(HWND hwnd, LPCSTR name);
// Gives the stored value back and forgets it; what it refers to is not released. Remove properties
// before the window is gone, at the latest in WM_NCDESTROY.
HANDLE RemovePropW(HWND hwnd, LPCWSTR name);
HANDLE RemovePropA(HWND hwnd, LPCSTR name);
// Packs an atom into a pointer that must not be read as text: atom 0xC001 becomes address 0xC001.
// Calls that accept atoms know them by the zero bits above the low 16. The A forms need a cast of
// the result to LPCSTR.
inline LPCWSTR MAKEINTATOM(ATOM atom) {
  return reinterpret_cast<LPCWSTR>(uintptr_t(atom));
}
// Visits grandchildren too, not just direct children, and stops when the callback returns FALSE.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM param);
BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC proc, LPARAM param);
HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name);
HWND FindWindowA(LPCSTR class_name, LPCSTR window_name);
HWND FindWindowExW(HWND parent, HWND after, LPCWSTR class_name,
                   LPCWSTR window_name);
HWND WindowFromPoint(POINT pt);
// Takes client coordinates of the parent and looks at direct children, hidden and disabled ones
// included. The parent itself is the answer when no child is hit, and null when the point is
// outside it.
HWND ChildWindowFromPoint(HWND parent, POINT pt);
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags);

// ---------------------------------------------------------------- geometry
BOOL GetWindowRect(HWND hwnd, RECT* r);
BOOL GetClientRect(HWND hwnd, RECT* r);
BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL ScreenToClient(HWND hwnd, POINT* pt);
// A null window stands for the screen. A RECT can be converted as two points with a count of 2,
// which shifts both corners by the same amount when neither window is mirrored.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy,
                  UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// Returns whether the window was visible before. A result of FALSE is normal for the first show
// and is no error.
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL BringWindowToTop(HWND hwnd);
HDWP BeginDeferWindowPos(int count);
// Use the returned handle for the next call, since the list may have moved when it grew. After a
// null result the batch is lost, and EndDeferWindowPos must not be called.
HDWP DeferWindowPos(HDWP info, HWND hwnd, HWND insert_after, int x, int y,
                    int cx, int cy, UINT flags);
BOOL EndDeferWindowPos(HDWP info);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp);
BOOL AdjustWindowRect(RECT* r, DWORD style, BOOL menu);
// Turns a wanted client rectangle into the window rectangle around it, usually giving a negative
// left and top. It allows for a single menu row and not for scroll bars, which need their SM
// widths added.
BOOL AdjustWindowRectEx(RECT* r, DWORD style, BOOL menu, DWORD ex_style);
// The window takes the region over (window coordinates): the caller's handle
// is spent, and deleting it afterwards fails harmlessly.
int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw);
int GetWindowRgn(HWND hwnd, HRGN rgn);

// ---------------------------------------------------------------- messages
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Returns before the message is handled, so a pointer in wp or lp must stay valid until then. Data
// on the caller's stack has to go with SendMessage.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
BOOL PostThreadMessageW(DWORD thread_id, UINT msg, WPARAM wp, LPARAM lp);
// Lets the current handler finish: the loop ends later, when GetMessage takes out WM_QUIT and
// returns 0. The exit code is in that message's wParam.
void PostQuitMessage(int exit_code);
// Has three results in spite of BOOL: 0 for WM_QUIT, -1 for an error and another nonzero value for
// a message. A loop should test for a value above 0, or an error such as a bad window handle keeps
// it turning.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT first, UINT last);
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT first, UINT last);
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
// Queues the WM_CHAR for a key message, so it must run before DispatchMessage. Pass the MSG as it
// was received: its lPrivate links the key to the text, and a copy built by hand starts with 0
// there.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
BOOL WaitMessage();
DWORD GetQueueStatus(UINT flags);
// The two halves are signed 16-bit screen coordinates. Taking them as unsigned turns -10 into
// 65526 on a monitor left of the primary one.
DWORD GetMessagePos();
LONG GetMessageTime();
BOOL InSendMessage();
// The way to reach a procedure returned by SetWindowLongPtr. The value can stand for a bound
// object or a procedure of the other kind and need not be a callable address.
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp,
                        LPARAM lp);
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp,
                        LPARAM lp);
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// The same name gives the same number, from 0xC000 to 0xFFFF, or 0 on failure. As the number is
// known just at run time, compare it with if; it cannot be a case label.
UINT RegisterWindowMessageW(LPCWSTR name);
UINT RegisterWindowMessageA(LPCSTR name);
ATOM GlobalAddAtomW(LPCWSTR name);
ATOM GlobalAddAtomA(LPCSTR name);
ATOM GlobalFindAtomW(LPCWSTR name);
UINT GlobalGetAtomNameW(ATOM atom, LPWSTR buffer, int size);
ATOM GlobalDeleteAtom(ATOM atom);
// Waits until `done()` holds, serving messages sent to this thread from other
// threads meanwhile (a join or event wait on the user-interface thread that
// cannot deadlock against a worker's SendMessage). Returns when done.
void WaitServingSentMessages(const std::function<bool()>& done);
// Waits on kernel objects as WaitForMultipleObjects does, serving messages
// sent to this thread meanwhile; also ends, with WAIT_OBJECT_0 + count, when
// a message of a `wake_mask` kind is queued (QS_SENDMESSAGE: once one was
// served). Nothing is taken from the queue.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles,
                                BOOL wait_all, DWORD milliseconds,
                                DWORD wake_mask);

// ---------------------------------------------------------------- hooks
HHOOK SetWindowsHookExW(int type, HOOKPROC proc, HINSTANCE module,
                        DWORD thread_id);
HHOOK SetWindowsHookExA(int type, HOOKPROC proc, HINSTANCE module,
                        DWORD thread_id);
BOOL UnhookWindowsHookEx(HHOOK hook);
// A hook that does not pass the call on hides it from the hooks installed before it. For a
// negative code a hook must do nothing but call this and return its result.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wp, LPARAM lp);
// Runs the WH_MSGFILTER hooks for a message a modal loop took (true: consumed).
BOOL CallMsgFilterW(MSG* msg, int code);

// ---------------------------------------------------------------- time
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
// A WM_TIMER already in the queue is not taken out, so the handler can still run once after this
// call and should check that the timer is wanted.
BOOL KillTimer(HWND hwnd, UINT_PTR id);
// Wraps to 0 after about 49.7 days. Subtract as DWORD and compare the difference: from 0xFFFFFFF0
// to 0x00000010 gives 0x20, or 32 ms, while comparing the two times directly goes wrong there.
DWORD GetTickCount();
uint64_t GetTickCount64();
DWORD timeGetTime();
UINT timeBeginPeriod(UINT period);
UINT timeEndPeriod(UINT period);
// Serves no messages while it waits. On a thread with windows, senders from other threads stay
// blocked for the whole time; WaitServingSentMessages avoids that.
void Sleep(DWORD ms);

// ---------------------------------------------------------------- input
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
BOOL GetCursorPos(POINT* pt);
BOOL SetCursorPos(int x, int y);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Changes a counter and shows the cursor while it is 0 or more. Each hide needs its own show, as
// two hides and one show leave the cursor hidden.
int ShowCursor(BOOL show);
// The sign bit means that the key is down, so test for a value below 0; the lowest bit is the
// toggle state of keys such as Caps Lock. The state is that of the message being handled, whereas
// GetAsyncKeyState tells the present one.
int16_t GetKeyState(int vk);
int16_t GetAsyncKeyState(int vk);
BOOL GetKeyboardState(BYTE* state);
BOOL SetKeyboardState(const BYTE* state);
// The character a key types with the given key state on the personality's
// keyboard (the US layout; Num Lock on): 1 and the character in out[0], or
// 0 for a key that types nothing. Shift and Caps Lock choose the case,
// Ctrl with a letter gives its control character.
int ToAscii(UINT vk, UINT scan_code, const BYTE* key_state, WORD* out,
            UINT flags);
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme);
UINT GetDoubleClickTime();
BOOL MessageBeep(UINT type);
void NotifyWinEvent(DWORD event, HWND hwnd, LONG object_id, LONG child_id);

// ---------------------------------------------------------------- painting
BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL erase);
BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* r);
BOOL ValidateRgn(HWND hwnd, HRGN rgn);
BOOL RedrawWindow(HWND hwnd, const RECT* r, HRGN rgn, UINT flags);
// Sends WM_PAINT straight to the procedure when there is something to update, bypassing the queue,
// and does nothing otherwise.
BOOL UpdateWindow(HWND hwnd);
// Ask before BeginPaint, which clears the update region and leaves an empty rectangle here.
BOOL GetUpdateRect(HWND hwnd, RECT* r, BOOL erase);
int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
// Needs the same record that BeginPaint filled and must follow it on each path out of the handler,
// even when nothing was drawn. It also brings back a caret that BeginPaint hid.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd);
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
HDC GetWindowDC(HWND hwnd);
// Pairs with GetDC, GetDCEx and GetWindowDC. A context from BeginPaint is given back by EndPaint
// instead, and one from CreateCompatibleDC is deleted, not released.
int ReleaseDC(HWND hwnd, HDC dc);
HWND WindowFromDC(HDC dc);
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll,
                  const RECT* clip);
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll,
                   const RECT* clip, HRGN update_rgn, RECT* update_rect,
                   UINT flags);
BOOL LockWindowUpdate(HWND hwnd);

// ---------------------------------------------------------------- scroll bars
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* si, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* si);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);
BOOL GetScrollBarInfo(HWND hwnd, LONG object_id, SCROLLBARINFO* info);

// ---------------------------------------------------------------- carets
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
// A thread's queue has a single caret, so a control creates it on WM_SETFOCUS and destroys it on
// WM_KILLFOCUS. Keeping it longer would take it away from the next control.
BOOL DestroyCaret();
BOOL ShowCaret(HWND hwnd);
// Hiding adds up: after two calls two ShowCaret calls are needed. A new caret starts hidden and
// needs one.
BOOL HideCaret(HWND hwnd);
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* pt);
UINT GetCaretBlinkTime();

// ---------------------------------------------------------------- system
int GetSystemMetrics(int index);
// The colour is laid out as 0x00BBGGRR, with red in the lowest byte, so pure red is 0x000000FF.
// The value 0 is also black and so cannot serve to detect an unknown index.
DWORD GetSysColor(int index);
BOOL SystemParametersInfoW(UINT action, UINT param, void* data, UINT winini);
BOOL SystemParametersInfoA(UINT action, UINT param, void* data, UINT winini);
DWORD GetVersion();
BOOL GetVersionExW(OSVERSIONINFOW* info);
BOOL GetVersionExA(OSVERSIONINFOA* info);
BOOL IsThemeActive();

}  // namespace qs

// Menus are part of the window system's interface.
#include "platform/user/Menu.h"  // IWYU pragma: export
