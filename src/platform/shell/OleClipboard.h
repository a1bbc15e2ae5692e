// The clipboard as a data object.
//
// OleSetClipboard puts a data object on the window system's clipboard: its
// formats are offered at once and rendered from the object only when
// someone asks (this program, or another one through the display: text and
// HTML reach the X11 CLIPBOARD selection). The clipboard holds a reference
// to the object until it is replaced, emptied by anyone, taken by another
// program, flushed, or the last OleUninitialize comes; dropping that
// reference may run the object's destructor inside those calls.
//
// While the object is on the clipboard, OleGetClipboard gives that very
// object, so a paste in this process talks to its maker. Otherwise it gives
// an object that reads the clipboard's current data (HGLOBAL or IStream
// copies of each format).
//
// Call these on the user-interface thread.
#pragma once

#include <cstdint>

#include "platform/shell/DataObject.h"

namespace qs {

inline constexpr HRESULT CLIPBRD_E_CANT_OPEN = HRESULT(0x800401D0);
inline constexpr HRESULT CLIPBRD_E_CANT_EMPTY = HRESULT(0x800401D1);
inline constexpr HRESULT CLIPBRD_E_CANT_SET = HRESULT(0x800401D2);
inline constexpr HRESULT CLIPBRD_E_CANT_CLOSE = HRESULT(0x800401D4);

// Null empties the clipboard (when the program owns it, or nobody does). On
// failure nothing changed: the previous object is still on the clipboard.
HRESULT OleSetClipboard(IDataObject* data);
HRESULT OleGetClipboard(IDataObject** data);
// Renders every format of the object on the clipboard into the clipboard,
// then releases the object: the data stay, their maker may go. A format the
// object cannot render any more is dropped.
HRESULT OleFlushClipboard();
// S_OK when `data` is the object on the clipboard, else S_FALSE.
HRESULT OleIsCurrentClipboard(IDataObject* data);
// While the object on the clipboard is asked for every format because the
// clipboard is flushed: a number of that flush, new for each; else 0. An
// object that offers two formats of the same bytes may render them once
// within one flush.
uint64_t OleClipboardFlush();

}  // namespace qs
