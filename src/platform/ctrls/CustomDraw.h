// The staged custom drawing the header and the track bar offer their
// parent: NM_CUSTOMDRAW in WM_NOTIFY, first with CDDS_PREPAINT for the
// whole control and then, when the parent answered CDRF_NOTIFYITEMDRAW,
// with CDDS_ITEMPREPAINT for each part (dwItemSpec names it); an item
// answered CDRF_SKIPDEFAULT is left to the parent.
#pragma once

#include "platform/core/Records.h"
#include "platform/user/WinUser.h"

namespace qs {

inline constexpr UINT NM_CUSTOMDRAW = UINT(-12);

inline constexpr DWORD CDDS_PREPAINT = 0x00000001;
inline constexpr DWORD CDDS_POSTPAINT = 0x00000002;
inline constexpr DWORD CDDS_ITEM = 0x00010000;
inline constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
inline constexpr DWORD CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;

inline constexpr LRESULT CDRF_DODEFAULT = 0x00;
inline constexpr LRESULT CDRF_NEWFONT = 0x02;
inline constexpr LRESULT CDRF_SKIPDEFAULT = 0x04;
inline constexpr LRESULT CDRF_NOTIFYPOSTPAINT = 0x10;
inline constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x20;

inline constexpr UINT CDIS_SELECTED = 0x0001;
inline constexpr UINT CDIS_DISABLED = 0x0004;
inline constexpr UINT CDIS_FOCUS = 0x0010;
inline constexpr UINT CDIS_HOT = 0x0040;

struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage = 0;
  HDC hdc = nullptr;
  RECT rc{};
  DWORD_PTR dwItemSpec = 0;
  UINT uItemState = 0;
  LPARAM lItemlParam = 0;
};

namespace ctrls_internal {

// Sends one stage of NM_CUSTOMDRAW from `control` to its parent and returns
// the answer (0 when there is no parent).
LRESULT CustomDraw(HWND control, DWORD stage, HDC dc, const RECT& rc,
                   DWORD_PTR item = 0, UINT state = 0, LPARAM param = 0);

}  // namespace ctrls_internal
}  // namespace qs
