/*
 * Keeps two overlay bars lying over the window scroll bars of a window that sits inside a host
 * control. SetHost has to run before AttachWindow, which creates the overlays only if the host's
 * handle is the window's direct parent. After that, messages and paints place, redraw or hide the
 * overlays, and Notification clears the pointer to a bar or host that is removed.
 */
#include "skin/SkinScrollbarH.h"

#include "platform/gdi/WinGdi.h"
#include "skin/WScrollbar.h"

namespace qs {

TSkinScrollbarH::TSkinScrollbarH(TComponent* owner) : TSkinControl(owner) {}

TSkinScrollbarH::~TSkinScrollbarH() {
  FreeBars();
  if (host_) host_->RemoveFreeNotification(this);
}

void TSkinScrollbarH::BeforeDestruction() {
  FreeBars();
  TSkinControl::BeforeDestruction();
}

void TSkinScrollbarH::FreeBars() {
  // Each bar tells this skinner as it goes (and the pointer is cleared).
  delete h_;
  delete v_;
  h_ = v_ = nullptr;
}

void TSkinScrollbarH::Notification(TComponent* component,
                                   TOperation operation) {
  TSkinControl::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == h_) h_ = nullptr;
  if (component == v_) v_ = nullptr;
  if (component == host_) host_ = nullptr;
}

void TSkinScrollbarH::SetHost(TWinControl* host) {
  if (host_) host_->RemoveFreeNotification(this);
  host_ = host;
  if (host_) host_->FreeNotification(this);
}

void TSkinScrollbarH::AttachWindow(HWND hwnd, TSkinData* skin_data,
                                   TFormSkinner* form_skinner, int kind) {
  if (Attached()) return;
  TSkinControl::AttachWindow(hwnd, skin_data, form_skinner, kind);
  // Without a matching host the window stays attached but gets no overlays; PlaceBars, HideBars
  // and the scroll cases therefore test h_ and v_ for null.
  if (!Attached() || !host_ || !host_->HandleAllocated() ||
      host_->Handle() != GetParent(hwnd)) {
    return;
  }
  // The horizontal one first.
  h_ = new TWScrollbar(this, this, hwnd, 0);
  v_ = new TWScrollbar(this, this, hwnd, 1);
  for (TWScrollbar* bar : {h_, v_}) {
    bar->SetParent(host_);
    bar->HandleNeeded();
  }
  PlaceBars();
}

void TSkinScrollbarH::PlaceBars() {
  // IsWindowVisible is also false while a parent window is hidden, so hiding the host counts too.
  if (!IsWindowVisible(Window())) {
    HideBars();
    return;
  }
  if (h_) h_->Place();
  if (v_) v_->Place();
}

void TSkinScrollbarH::HideBars() {
  if (h_) h_->HideBar();
  if (v_) v_->HideBar();
}

void TSkinScrollbarH::RestoreColor() {
  TSkinControl::RestoreColor();
  if (State() == 6) {
    // The window went; the bars stay until this skinner goes, out of
    // sight.
    HideBars();
    return;
  }
  FreeBars();
}

void TSkinScrollbarH::AfterMessage(TMessage& m) {
  // A window that went out of sight takes its overlays along.
  if (!IsWindowVisible(Window())) HideBars();
  switch (m.Msg) {
    case WM_SIZE:
    // A window scroll bar that appears or vanishes changes the frame, so WM_NCPAINT places the
    // overlays again just as WM_SIZE does.
    case WM_NCPAINT:
      PlaceBars();
      Repaint();
      break;
    case WM_HSCROLL:
      if (h_) {
        // The low word of wParam is the scroll request, such as SB_LINERIGHT or SB_THUMBTRACK.
        h_->SetHotPart(LOWORD(m.WParam));
        h_->Redraw();
      }
      break;
    case WM_VSCROLL:
      if (v_) {
        v_->SetHotPart(LOWORD(m.WParam));
        v_->Redraw();
      }
      break;
    default:
      TSkinControl::AfterMessage(m);
      break;
  }
}

void TSkinScrollbarH::PaintControl(HDC, const RECT&) {
  for (TWScrollbar* bar : {h_, v_})
    if (bar && bar->Shown()) bar->Redraw();
  PaintCorner();
}

void TSkinScrollbarH::PaintCorner() { PaintBarCorner(h_, v_); }

}  // namespace qs
