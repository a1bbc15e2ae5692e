// TsgmMagneticForm: makes a form snap to the edges of the screen's work area
// while the user moves or sizes it. A side that comes within Indent pixels
// of an edge, or passes it, is put onto the edge. The form's messages are
// hooked through its WindowProc.
#pragma once

#include <memory>

#include "platform/framework/Forms.h"

namespace qs {

enum TMagneticSide { msLeft, msTop, msRight, msBottom };
using TMagneticSides = TSet<TMagneticSide>;

class TsgmCustomMagneticControl : public TComponent {
  QS_CLASS(TsgmCustomMagneticControl, TComponent)
 public:
  explicit TsgmCustomMagneticControl(TComponent* owner);
  ~TsgmCustomMagneticControl() override;

  TCustomForm* Form() const { return form_; }
  void SetForm(TCustomForm* form);
  int Indent() const { return indent_; }
  void SetIndent(int indent) { indent_ = indent; }
  bool ActiveSizing() const { return active_sizing_; }
  // Set only while a form is hooked.
  void SetActiveSizing(bool v) { active_sizing_ = v && form_; }
  bool ActiveMoving() const { return active_moving_; }
  void SetActiveMoving(bool v) { active_moving_ = v && form_; }
  TMagneticSides MovingBorders() const { return moving_borders_; }
  void SetMovingBorders(TMagneticSides sides) { moving_borders_ = sides; }
  TMagneticSides SizingBorders() const { return sizing_borders_; }
  void SetSizingBorders(TMagneticSides sides) { sizing_borders_ = sides; }
  // -1 before the first move or size of the form, 0 sizing, 1 moving.
  int LastAction() const { return last_action_; }

  void BeforeDestruction() override;

  // The new place of a window moved to `pos` (x, y, cx, cy) inside `area`;
  // the size is kept.
  void SnapMove(const RECT& area, WINDOWPOS& pos) const;
  // The new place of a window sized to `pos`; the opposite sides stay.
  void SnapSize(const RECT& area, WINDOWPOS& pos) const;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void Hook(TMessage& m);
  void Unhook();
  // The area the form snaps to: the work area for a top-level form, the
  // client area of its parent otherwise.
  RECT SnapArea() const;
  bool MinimizedOrMaximized() const;

  TCustomForm* form_ = nullptr;
  int indent_ = 30;
  bool active_sizing_ = false;
  bool active_moving_ = false;
  TMagneticSides moving_borders_{msLeft, msTop, msRight, msBottom};
  TMagneticSides sizing_borders_{msLeft, msTop, msRight, msBottom};
  int last_action_ = -1;
  // Whether the form was minimised or maximised after its last placement:
  // the change out of those states is not snapped either.
  bool was_min_max_ = false;
  // Shared with hook calls on the stack, which then hold it without a copy
  // of the function.
  std::shared_ptr<const TWndMethod> saved_proc_;
  bool hooked_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class TsgmMagneticForm : public TsgmCustomMagneticControl {
  QS_CLASS(TsgmMagneticForm, TsgmCustomMagneticControl)
 public:
  // Hooks the first form found walking up from `owner`.
  explicit TsgmMagneticForm(TComponent* owner);
};

}  // namespace qs
