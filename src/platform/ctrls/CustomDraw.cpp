/*
 * Packs one drawing stage into an NMCUSTOMDRAW record, sends it to the window NotifyWindow finds
 * and hands the answer back.
 */
#include "platform/ctrls/CustomDraw.h"

#include "platform/ctrls/ControlSupport.h"

namespace qs::ctrls_internal {

LRESULT CustomDraw(HWND control, DWORD stage, HDC dc, const RECT& rc,
                   DWORD_PTR item, UINT state, LPARAM param) {
  HWND parent = NotifyWindow(control);
  if (!parent) return CDRF_DODEFAULT;
  NMCUSTOMDRAW cd;
  cd.hdr.hwndFrom = control;
  cd.hdr.idFrom = UINT_PTR(GetDlgCtrlID(control));
  cd.hdr.code = NM_CUSTOMDRAW;
  cd.dwDrawStage = stage;
  cd.hdc = dc;
  cd.rc = rc;
  cd.dwItemSpec = item;
  cd.uItemState = state;
  cd.lItemlParam = param;
  // SendMessageW returns after the parent has handled the message, so the record can live on this
  // stack.
  return SendMessageW(parent, WM_NOTIFY, cd.hdr.idFrom, LPARAM(&cd));
}

}  // namespace qs::ctrls_internal
