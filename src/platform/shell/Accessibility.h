// Accessibility: no provider is registered in this program, so a window
// asked for an accessible object answers 0 (NotifyWinEvent is in user).
#pragma once

#include "platform/shell/Com.h"

namespace qs {

inline constexpr IID IID_IAccessible{
    0x618736E0,
    0x3C3D,
    0x11CF,
    {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The accessible object of a window; programs here only hold references.
class IAccessible : public IUnknown {
 protected:
  ~IAccessible() = default;
};

// 0 without an object; otherwise a positive cookie would be owed to a
// client that could come for it, and none exists here, so 0 always.
LRESULT LresultFromObject(REFIID riid, WPARAM wparam, IUnknown* object);

}  // namespace qs
