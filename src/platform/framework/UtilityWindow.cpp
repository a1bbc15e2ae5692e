/*
 * Gives a plain window a std::function as its window procedure. The window is created with
 * DefWindowProcW and switched over afterwards, so messages sent during creation never reach the
 * method. DeallocateHWnd undoes the steps in reverse.
 */
#include "platform/framework/UtilityWindow.h"

#include "platform/user/WinUser.h"

namespace qs {

HWND AllocateHWnd(std::function<void(TMessage&)> method) {
  static constexpr char16_t kClass[] = u"TPUtilWindow";
  WNDCLASSW wc;
  if (!GetClassInfoW(nullptr, kClass, &wc)) {
    wc = WNDCLASSW{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
  }
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, kClass, u"", WS_POPUP, 0, 0,
                                0, 0, nullptr, nullptr, nullptr, nullptr);
  if (!window) return nullptr;
  WNDPROC proc = AllocateWindowProc(
      [method = std::move(method)](HWND, UINT msg, WPARAM wp, LPARAM lp) {
        TMessage m;
        m.Msg = msg;
        m.WParam = wp;
        m.LParam = lp;
        method(m);
        return m.Result;
      });
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  return window;
}

void DeallocateHWnd(HWND window) {
  if (!IsWindow(window)) return;
  // The procedure is read back from the window, so whoever replaces it in the meantime must
  // restore it before this call.
  auto proc =
      reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
  // Back to the class procedure first, so destruction messages reach no
  // method whose owner is going.
  SetWindowLongPtrW(window, GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(&DefWindowProcW));
  DestroyWindow(window);
  // Freed last, when the window that could call it is gone.
  FreeWindowProc(proc);
}

}  // namespace qs
