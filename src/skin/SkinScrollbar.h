// TSkinScrollbar: the skinner of controls that scroll their own contents
// (trees, list boxes, memos and rich edits). The control keeps its window
// scroll bars; two overlay windows (TWScrollbar) cover them and follow the
// control's size, position, visibility and scrolling. The skinner also
// draws a flat border in the skin's colours around a control that has a
// border, and gives the control's fixed areas the skin's face colour.
#pragma once

#include "skin/SkinControl.h"

namespace qs {

class TWScrollbar;

class TSkinScrollbar : public TSkinControl {
  QS_CLASS(TSkinScrollbar, TSkinControl)

 public:
  explicit TSkinScrollbar(TComponent* owner);
  ~TSkinScrollbar() override;

  void AttachControl(TFormSkinner* form_skinner, TSkinData* skin_data,
                     bool recolour, int kind) override;
  void RestoreColor() override;
  void SkinChanged() override;
  bool BeforeMessage(TMessage& m) override;
  void AfterMessage(TMessage& m) override;
  void PaintControl(HDC dc, const RECT& rect) override;
  bool KeepsOwnLook() const override { return false; }
  // The bars go first, while this skinner still hears of them.
  void BeforeDestruction() override;

  TWScrollbar* HorzBar() const { return h_; }
  TWScrollbar* VertBar() const { return v_; }
  bool PaintsBorder() const { return border_; }
  // Places both overlays again over the control's bars.
  void PlaceBars();

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void HideBars();
  void PaintBorder();
  // Whether a WM_NCPAINT region reaches the border PaintBorder draws.
  bool BorderInRegion(HRGN region);
  void PaintCorner();
  void FreeBars();

  TWScrollbar* h_ = nullptr;
  TWScrollbar* v_ = nullptr;
  bool border_ = false;
  bool single_ = false;
  bool fixed_colour_saved_ = false;
  TColor old_fixed_colour_ = clNone;
};

}  // namespace qs
