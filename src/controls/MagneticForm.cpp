/*
 * Makes a form's edges snap to the borders of its parent or of the desktop work area. Hook sits in
 * front of the form's window procedure, notes from WM_MOVING and WM_SIZING which kind of drag is
 * going on, and adjusts the proposed bounds in WM_WINDOWPOSCHANGING before they take effect.
 * SetForm installs and removes the hook, and TsgmMagneticForm calls it with the nearest form among
 * its owners.
 */
#include "controls/MagneticForm.h"

namespace qs {

TsgmCustomMagneticControl::TsgmCustomMagneticControl(TComponent* owner)
    : TComponent(owner) {}

TsgmCustomMagneticControl::~TsgmCustomMagneticControl() {
  Unhook();
  *alive_ = false;
}

void TsgmCustomMagneticControl::BeforeDestruction() {
  SetForm(nullptr);
  TComponent::BeforeDestruction();
}

// Unhook runs while form_ still names the old form. Setting null also switches off both kinds of
// snapping, so they must be turned on again after a later form is set.
void TsgmCustomMagneticControl::SetForm(TCustomForm* form) {
  if (form == form_) return;
  Unhook();
  if (form_) form_->RemoveFreeNotification(this);
  form_ = form;
  if (!form_) {
    active_moving_ = active_sizing_ = false;
    return;
  }
  form_->FreeNotification(this);
  was_min_max_ = MinimizedOrMaximized();
  saved_proc_ = std::make_shared<const TWndMethod>(form_->WindowProc());
  form_->SetWindowProc([this, alive = alive_](TMessage& m) {
    if (*alive) Hook(m);
  });
  hooked_ = true;
}

void TsgmCustomMagneticControl::Unhook() {
  if (!hooked_) return;
  // Restoring the procedure may happen inside a running Hook, which keeps its own reference to the
  // saved one and stops when it sees hooked_ false.
  hooked_ = false;
  if (form_) form_->SetWindowProc(*saved_proc_);
  saved_proc_ = nullptr;
}

void TsgmCustomMagneticControl::Notification(TComponent* component,
                                             TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == form_) SetForm(nullptr);
}

// The result is in the same coordinates as the form's position: client coordinates of the parent
// for a child form, screen coordinates of the primary monitor's work area otherwise.
RECT TsgmCustomMagneticControl::SnapArea() const {
  if (form_ && form_->Parent()) return form_->Parent()->ClientRect();
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

bool TsgmCustomMagneticControl::MinimizedOrMaximized() const {
  // Asks for the handle only once a window exists.
  if (!form_ || !form_->HandleAllocated()) return false;
  HWND h = const_cast<TCustomForm*>(form_)->Handle();
  return IsIconic(h) || IsZoomed(h);
}

void TsgmCustomMagneticControl::Hook(TMessage& m) {
  RECT area = SnapArea();
  std::shared_ptr<bool> alive = alive_;
  const std::shared_ptr<const TWndMethod> saved = saved_proc_;
  // The form handles the message first, so the snap works on the bounds it has settled on. That
  // call may also free this component, which is why the flag and the procedure are held in locals.
  if (saved) (*saved)(m);
  if (!*alive || !hooked_) return;
  switch (m.Msg) {
    case WM_SIZING:
      last_action_ = 0;
      return;
    case WM_MOVING:
      last_action_ = 1;
      return;
    case WM_WINDOWPOSCHANGED:
      // Remembered after each finished change, so that the next one can still tell which state the
      // window is leaving.
      was_min_max_ = MinimizedOrMaximized();
      return;
    case WM_WINDOWPOSCHANGING:
      break;
    default:
      return;
  }
  if (ComponentState().Contains(csDesigning) || last_action_ < 0) return;
  // Neither a minimised or maximised window nor the change into or out of
  // those states: the window system places those.
  if (was_min_max_ || MinimizedOrMaximized()) return;
  auto* pos = reinterpret_cast<WINDOWPOS*>(m.LParam);
  // With both flags set, neither place nor size changes, for instance when only the stacking order
  // does.
  if (!pos || (pos->flags & SWP_NOMOVE && pos->flags & SWP_NOSIZE)) return;
  // A change that keeps the place or the size carries no values for it: take
  // the window's own, so that the snap works on real numbers.
  WINDOWPOS snapped = *pos;
  RECT now = form_->BoundsRect();
  if (pos->flags & SWP_NOMOVE) {
    snapped.x = now.left;
    snapped.y = now.top;
  }
  if (pos->flags & SWP_NOSIZE) {
    snapped.cx = now.right - now.left;
    snapped.cy = now.bottom - now.top;
  }
  if (last_action_ == 1 && active_moving_)
    SnapMove(area, snapped);
  else if (last_action_ == 0 && active_sizing_)
    SnapSize(area, snapped);
  else
    return;
  // Writes back only the values the change really carries; those filled in from the window's own
  // bounds are dropped.
  if (!(pos->flags & SWP_NOMOVE)) {
    pos->x = snapped.x;
    pos->y = snapped.y;
  }
  if (!(pos->flags & SWP_NOSIZE)) {
    pos->cx = snapped.cx;
    pos->cy = snapped.cy;
  }
}

// Shifts the form without changing its size. With an area from 0 to 1920 and an indent of 10, x =
// 6 becomes 0 while x = 10 stays; a form 800 wide at 1115 ends at 1915, beyond 1910, and moves to
// 1120. Positions past a border are pulled back as well. Right and bottom are tested last and win
// when both sides apply.
void TsgmCustomMagneticControl::SnapMove(const RECT& area,
                                         WINDOWPOS& pos) const {
  if (moving_borders_.Contains(msLeft) && area.left + indent_ > pos.x)
    pos.x = area.left;
  if (moving_borders_.Contains(msTop) && area.top + indent_ > pos.y)
    pos.y = area.top;
  if (moving_borders_.Contains(msRight) &&
      pos.x + pos.cx > area.right - indent_)
    pos.x = area.right - pos.cx;
  if (moving_borders_.Contains(msBottom) &&
      pos.y + pos.cy > area.bottom - indent_)
    pos.y = area.bottom - pos.cy;
}

// Moves single edges while the opposite ones stay put, testing every enabled border whichever edge
// is dragged.
void TsgmCustomMagneticControl::SnapSize(const RECT& area,
                                         WINDOWPOS& pos) const {
  if (sizing_borders_.Contains(msLeft) && area.left + indent_ > pos.x) {
    // Needs the old pos.x, so it precedes the assignment: x = 6 and width 500 with the area at 0
    // give width 506, keeping the right edge at 506.
    pos.cx = pos.x + pos.cx - area.left;
    pos.x = area.left;
  }
  if (sizing_borders_.Contains(msTop) && area.top + indent_ > pos.y) {
    pos.cy = pos.y + pos.cy - area.top;
    pos.y = area.top;
  }
  if (sizing_borders_.Contains(msRight) &&
      pos.x + pos.cx > area.right - indent_)
    pos.cx = area.right - pos.x;
  if (sizing_borders_.Contains(msBottom) &&
      pos.y + pos.cy > area.bottom - indent_)
    pos.cy = area.bottom - pos.y;
}

TsgmMagneticForm::TsgmMagneticForm(TComponent* owner)
    : TsgmCustomMagneticControl(owner) {
  // The search starts with the owner itself; if no form is found, the component stays unattached.
  for (TComponent* c = owner; c; c = c->Owner()) {
    if (auto* form = dynamic_cast<TCustomForm*>(c)) {
      SetForm(form);
      break;
    }
  }
}

}  // namespace qs
