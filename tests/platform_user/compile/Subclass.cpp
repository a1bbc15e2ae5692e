// Compiled, not run, by the platform_user_subclass_* tests: subclassing
// through the pointer-sized window longs compiles; through the 32-bit ones
// (QS_THROUGH_32_BIT_LONGS) it must not.
#include "platform/user/WinUser.h"

namespace qs {

LRESULT Subclass(HWND hwnd, WNDPROC proc) {
#ifdef QS_THROUGH_32_BIT_LONGS
  return SetWindowLongW(hwnd, GWL_WNDPROC, LONG(LONG_PTR(proc)));
#else
  return SetWindowLongPtrW(hwnd, GWLP_WNDPROC, LONG_PTR(proc));
#endif
}

}  // namespace qs
