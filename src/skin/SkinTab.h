// Tab skinners. TSkinTab paints a tab control's (or page control's) strip
// off screen from the skin's "Tabs" element and the page area from the
// pane image; tabs on the left or right are painted across and turned. The
// tab control's scroll arrows get a skinned up-down: the control makes
// them once and then shows and hides them, and a window of them made anew
// is looked up again at the next paint. TSkinTabSheet fills a page with
// the skin's face.
#pragma once

#include <memory>
#include <vector>

#include "platform/framework/Bitmap.h"
#include "skin/SkinControl.h"

namespace qs {

class TSkinUpDown;

class TSkinTab : public TSkinControl {
  QS_CLASS(TSkinTab, TSkinControl)

 public:
  explicit TSkinTab(TComponent* owner);
  ~TSkinTab() override;

  void AttachControl(TFormSkinner* form_skinner, TSkinData* skin_data,
                     bool recolour, int kind) override;
  void AttachWindow(HWND hwnd, TSkinData* skin_data, TFormSkinner* form_skinner,
                    int kind) override;
  bool BeforeMessage(TMessage& m) override;
  void PaintControl(HDC dc, const RECT& rect) override;
  void SkinChanged() override;
  bool KeepsOwnLook() const override { return false; }
  // The arrows' skinner goes first, while this skinner still hears of it.
  void BeforeDestruction() override;

  // 0 top, 1 bottom, 2 left, 3 right.
  int TabPosition() const;
  // The skinner of the tab control's arrows (null until found).
  TSkinUpDown* UpDown() const { return up_down_; }
  // Whether the tabs carry close boxes: a page control with tabs on top
  // whose tag asks for them.
  bool CloseBoxes() const { return close_boxes_; }
  // Tab i's close box in the control's window (empty when it has none).
  RECT CloseBox(int i) const;

  // The tag that asks for close boxes on a page control's tabs.
  static constexpr intptr_t kCloseBoxTag = 7777;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void BuildImages();
  void FindUpDown();
  void NoteCloseBoxes();
  // A press on a close box: true when one was hit.
  bool PressCloseBox(POINT window_point);

  std::unique_ptr<TBitmap> tab_image_ = std::make_unique<TBitmap>();
  std::unique_ptr<TBitmap> pane_image_ = std::make_unique<TBitmap>();
  std::unique_ptr<TBitmap> buffer_ = std::make_unique<TBitmap>();
  TSkinUpDown* up_down_ = nullptr;
  bool close_boxes_ = false;
  std::vector<RECT> close_rects_;
};

class TSkinTabSheet : public TSkinControl {
  QS_CLASS(TSkinTabSheet, TSkinControl)

 public:
  explicit TSkinTabSheet(TComponent* owner);
  bool BeforeMessage(TMessage& m) override;
  void PaintControl(HDC dc, const RECT& rect) override;
  bool KeepsOwnLook() const override { return false; }
};

}  // namespace qs
