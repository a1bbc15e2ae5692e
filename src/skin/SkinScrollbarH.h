// TSkinScrollbarH: skinned scroll bars for a scrolling window without a
// framework control of its own (the list of a simple combo box). Two
// overlay windows (TWScrollbar) lie over its window scroll bars as children
// of the framework control that holds the window, and follow its size,
// scrolling and visibility. The skinner and its overlays are linked by free
// notification both ways, so either may go first.
#pragma once

#include "platform/framework/Controls.h"
#include "skin/SkinControl.h"

namespace qs {

class TWScrollbar;

class TSkinScrollbarH : public TSkinControl {
  QS_CLASS(TSkinScrollbarH, TSkinControl)

 public:
  explicit TSkinScrollbarH(TComponent* owner);
  ~TSkinScrollbarH() override;

  // The control whose window holds the scrolled window: the overlays'
  // parent (set before attaching).
  void SetHost(TWinControl* host);
  void AttachWindow(HWND hwnd, TSkinData* skin_data, TFormSkinner* form_skinner,
                    int kind) override;
  void AfterMessage(TMessage& m) override;
  void PaintControl(HDC dc, const RECT& rect) override;
  void RestoreColor() override;
  bool KeepsOwnLook() const override { return false; }
  // The overlays go first, while this skinner still hears of them.
  void BeforeDestruction() override;

  TWScrollbar* HorzBar() const { return h_; }
  TWScrollbar* VertBar() const { return v_; }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void PlaceBars();
  void HideBars();
  void FreeBars();
  void PaintCorner();

  TWinControl* host_ = nullptr;
  TWScrollbar* h_ = nullptr;
  TWScrollbar* v_ = nullptr;
};

}  // namespace qs
