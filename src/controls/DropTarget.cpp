/*
 * Turns WM_DROPFILES messages of a chosen control into OnDropFiles events. Attach puts Hook in
 * front of the control's window procedure and registers its window; Detach undoes both, and
 * changes of target or of the enabled state run through that pair. Hook handles drops itself and
 * passes other messages to the saved procedure, then registers the window again if its handle has
 * changed.
 */
#include "controls/DropTarget.h"

#include <string>

#include "platform/user/DropFiles.h"

namespace qs {

// A null source or one of another type fails the cast and is left to the base class.
void TDropFilesInfo::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TDropFilesInfo*>(source)) {
    target_ = other->target_;
    drop_time_ = other->drop_time_;
    point_ = other->point_;
    files_.Assign(&other->files_);
    return;
  }
  TPersistent::Assign(source);
}

TDropFilesTarget::TDropFilesTarget(TComponent* owner) : TComponent(owner) {}

TDropFilesTarget::~TDropFilesTarget() {
  Detach();
  *alive_ = false;
}

void TDropFilesTarget::BeforeDestruction() {
  // Lets go of the control before destruction begins, so the destructor's Detach finds nothing
  // left to undo.
  SetTargetControl(nullptr);
  TComponent::BeforeDestruction();
}

void TDropFilesTarget::SetTargetControl(TWinControl* control) {
  if (control == target_) return;
  // Must run while target_ still names the old control, whose window procedure it puts back.
  Detach();
  if (target_) target_->RemoveFreeNotification(this);
  target_ = control;
  if (target_) target_->FreeNotification(this);
  Attach();
}

void TDropFilesTarget::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  Detach();
  enabled_ = enabled;
  Attach();
}

void TDropFilesTarget::Notification(TComponent* component,
                                    TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == target_) SetTargetControl(nullptr);
}

void TDropFilesTarget::Attach() {
  if (!target_ || !enabled_ || hooked_) return;
  if (ComponentState().Contains(csDestroying) ||
      ComponentState().Contains(csDesigning) ||
      target_->ComponentState().Contains(csDestroying) ||
      target_->ComponentState().Contains(csDesigning)) {
    return;
  }
  saved_proc_ = std::make_shared<const TWndMethod>(target_->WindowProc());
  // The lambda holds its own reference to the flag, so a call arriving after this component is
  // gone reads false and does not touch `this`.
  target_->SetWindowProc([this, alive = alive_](TMessage& m) {
    if (*alive) Hook(m);
  });
  hooked_ = true;
  target_->HandleNeeded();
  if (target_->HandleAllocated()) Register(target_->Handle());
}

void TDropFilesTarget::Detach() {
  if (registered_) {
    if (IsWindow(registered_)) DragAcceptFiles(registered_, FALSE);
    registered_ = nullptr;
  }
  if (hooked_) {
    hooked_ = false;
    if (target_) target_->SetWindowProc(*saved_proc_);
    saved_proc_ = nullptr;
  }
}

void TDropFilesTarget::Register(HWND handle) {
  registered_ = handle;
  if (handle) DragAcceptFiles(handle, TRUE);
}

void TDropFilesTarget::Hook(TMessage& m) {
  if (m.Msg == WM_DROPFILES) {
    auto drop = reinterpret_cast<HDROP>(m.WParam);
    m.Result = 0;
    // The event may free this component or the target: nothing of either is
    // touched once it returns, and the drop is let go in every case.
    try {
      if (OnDropFiles) DropFiles(drop);
    } catch (...) {
      DragFinish(drop);
      throw;
    }
    DragFinish(drop);
    return;
  }
  // Withdraws the registration while the window still exists, before the saved procedure handles
  // its destruction.
  if (m.Msg == WM_DESTROY && registered_ && IsWindow(registered_))
    DragAcceptFiles(registered_, FALSE);
  // Kept: the message may free the target, or this component, and either
  // takes the hook with it.
  std::shared_ptr<bool> alive = alive_;
  const std::shared_ptr<const TWndMethod> saved = saved_proc_;
  TWinControl* target = target_;
  if (saved) (*saved)(m);
  // The flag is read first because the other two are members, which are gone if the component was
  // freed.
  if (!*alive || !hooked_ || target_ != target) return;
  // A new window may get the old handle value; forgetting it makes the comparison below register
  // the window again.
  if (m.Msg == WM_CREATE || m.Msg == WM_NCCREATE) registered_ = nullptr;
  if (target_->HandleAllocated() &&
      !target_->ControlState().Contains(csDestroyingHandle) &&
      target_->Handle() != registered_ && m.Msg != WM_DESTROY &&
      m.Msg != WM_NCDESTROY) {
    Register(target_->Handle());
  }
}

void TDropFilesTarget::DropFiles(HDROP drop) {
  TDropFilesInfo info;
  info.SetDropTime(Now());
  info.SetTarget(target_);
  POINT pt{};
  DragQueryPoint(drop, &pt);
  info.SetPoint(pt);
  UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    UINT length = DragQueryFileA(drop, i, nullptr, 0);
    if (length == 0) continue;
    // The reported length leaves out the terminator: a name of 8 characters needs a buffer of 9,
    // and the resize then cuts it back to the 8 copied.
    std::string name(length + 1, '\0');
    UINT got = DragQueryFileA(drop, i, name.data(), length + 1);
    name.resize(got);
    if (!name.empty()) info.Files()->Add(name);
  }
  TDropFilesEvent event = OnDropFiles;  // the handler may free this component
  event(this, &info);
}

}  // namespace qs
