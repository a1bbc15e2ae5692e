/*
 * Builds shift-state sets for mouse and key messages from the message's own bits, and asks
 * GetKeyState for the keys those bits leave out.
 */
#include "platform/framework/ShiftState.h"

#include "platform/gdi/WinGdi.h"
#include "platform/user/WinUser.h"

namespace qs {

TShiftState KeysToShiftState(uint32_t keys) {
  TShiftState s;
  if (keys & MK_SHIFT) s.Include(ssShift);
  if (keys & MK_CONTROL) s.Include(ssCtrl);
  if (keys & MK_LBUTTON) s.Include(ssLeft);
  if (keys & MK_RBUTTON) s.Include(ssRight);
  if (keys & MK_MBUTTON) s.Include(ssMiddle);
  // The MK_ flags have no bit for Alt. A negative GetKeyState result means the key is down.
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

TShiftState KeyDataToShiftState(intptr_t key_data) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  // Bit 29 of a key message's LParam is set while Alt is held.
  if (key_data & 0x20000000) s.Include(ssAlt);
  return s;
}

}  // namespace qs
