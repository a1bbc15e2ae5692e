// The subclass chain: procedures put in front of a window's own by code
// that does not own the window, each known by its procedure and an
// identifier, and each able to leave whenever it likes, whatever was put in
// front of it or behind it since.
//
// The first subclass puts one procedure of the chain in place of the
// window's (through GWLP_WNDPROC, in the window's kind, so the window keeps
// its kind and its subclass procedures hear messages in that kind). A
// message goes to the newest subclass first; DefSubclassProc passes it to
// the next older one, and from the oldest to the procedure the chain
// replaced. A subclass added during a message hears the next message, not
// this one; one removed during a message is not called again, and the
// older ones it would have called still are. When the last one leaves, the
// chain gives the window its procedure back if nobody swapped it out since
// (otherwise the chain's procedure stays and passes everything on). The
// chain goes with the window after WM_NCDESTROY.
//
// The calls work for windows of the calling thread only.
#pragma once

#include "platform/user/WinUser.h"

namespace qs {

using SUBCLASSPROC = LRESULT (*)(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                                 UINT_PTR id, DWORD_PTR ref_data);

// Adds (procedure, id) in front of the window's chain, or gives an existing
// one new reference data.
BOOL SetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id,
                       DWORD_PTR ref_data);
// Whether (procedure, id) is in the chain, and its reference data.
BOOL GetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id,
                       DWORD_PTR* ref_data);
BOOL RemoveWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id);
// Inside a subclass procedure: the message to the next older subclass, or
// to the window's own procedure. Outside one it answers 0.
LRESULT DefSubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace qs
