// TDropFilesTarget: makes one windowed control take files dropped from other
// programs and reports each drop with the dropped names. It hooks the
// control's WindowProc rather than needing a subclass, and keeps the control
// registered for drops when its window is made again.
#pragma once

#include <functional>
#include <memory>

#include "platform/framework/Component.h"
#include "platform/framework/Controls.h"
#include "platform/framework/Strings.h"
#include "platform/framework/SysUtils.h"

namespace qs {

// What one drop brought: valid only during the event (Assign copies it).
class TDropFilesInfo : public TPersistent {
  QS_CLASS(TDropFilesInfo, TPersistent)
 public:
  TDropFilesInfo() = default;
  void Assign(TPersistent* source) override;

  TWinControl* Target() const { return target_; }
  void SetTarget(TWinControl* target) { target_ = target; }
  TDateTime DropTime() const { return drop_time_; }
  void SetDropTime(TDateTime time) { drop_time_ = time; }
  // In the target's client coordinates.
  POINT Point() const { return point_; }
  void SetPoint(POINT pt) { point_ = pt; }
  // Full paths in the order of the drop.
  TStringList* Files() { return &files_; }

 private:
  TWinControl* target_ = nullptr;
  TDateTime drop_time_ = 0;
  POINT point_{};
  TStringList files_;
};

using TDropFilesEvent =
    std::function<void(TObject* sender, TDropFilesInfo* info)>;

class TDropFilesTarget : public TComponent {
  QS_CLASS(TDropFilesTarget, TComponent)
 public:
  explicit TDropFilesTarget(TComponent* owner);
  ~TDropFilesTarget() override;

  TWinControl* TargetControl() const { return target_; }
  void SetTargetControl(TWinControl* control);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  TDropFilesEvent OnDropFiles;

  void BeforeDestruction() override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void Attach();
  void Detach();
  void Hook(TMessage& m);
  void DropFiles(HDROP drop);
  // The window registered with the window system as taking drops.
  void Register(HWND handle);

  TWinControl* target_ = nullptr;
  bool enabled_ = true;
  HWND registered_ = nullptr;
  // Shared with hook calls on the stack, which then hold it without a copy
  // of the function.
  std::shared_ptr<const TWndMethod> saved_proc_;
  bool hooked_ = false;
  // Cleared when this component goes, for hook calls still on the stack.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qs
