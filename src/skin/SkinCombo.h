// TSkinComBox: the skinner of combo boxes. The control paints its field;
// the skinner paints the frame and the drop-down button over it from the
// skin's "SunkEdge", "ComboButton" and "ExtraImages" elements (or, for a
// "ComboButton" of style 1, a flat frame with the button's arrow cell),
// follows the button's hot and pressed looks, and gives the combo's list a
// skinned scroll bar.
//
// TComboxScrollBar: the skinner of a combo box's drop-down list. The list
// keeps its window scroll bars but never paints them; the skinner draws
// them (and the list's border) into the list's non-client area, and drags
// the vertical bar's thumb in a loop of its own while the list is dropped.
// That loop waits for messages, and ends on the button's release, on
// WM_CANCELMODE, when the list loses the mouse capture or is hidden, and
// on WM_QUIT, which it leaves in the queue.
#pragma once

#include <memory>

#include "platform/framework/Bitmap.h"
#include "skin/SkinControl.h"
#include "skin/SkinSubclass.h"

namespace qs {

class TComboxScrollBar;
class TDataSkinObject;

class TSkinComBox : public TSkinControl {
  QS_CLASS(TSkinComBox, TSkinControl)

 public:
  explicit TSkinComBox(TComponent* owner);
  ~TSkinComBox() override;

  void AttachControl(TFormSkinner* form_skinner, TSkinData* skin_data,
                     bool recolour, int kind) override;
  void AttachWindow(HWND hwnd, TSkinData* skin_data, TFormSkinner* form_skinner,
                    int kind) override;
  void AfterMessage(TMessage& m) override;
  void PaintControl(HDC dc, const RECT& rect) override;
  bool KeepsOwnLook() const override { return false; }
  // The list's skinner and the edit's procedure go first.
  void BeforeDestruction() override;

  bool DroppedDown() const { return dropped_; }
  bool Pressed() const { return pressed_; }
  bool Hot() const { return hot_; }
  // The skinner of the list (null for a combo without one).
  TSkinControl* ListSkinner() const { return list_skinner_; }
  // The drop button as the last paint laid it, in window coordinates.
  const RECT& ButtonRect() const { return button_rect_; }
  // The state the last paint drew: 1 normal, 2 pressed, 3 disabled, 4
  // focused or hot.
  int PaintedState() const { return painted_state_; }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void AttachParts();
  void ReleaseParts();
  LRESULT EditMessage(UINT msg, WPARAM wp, LPARAM lp);
  bool Focused() const;
  void PaintFlat(HDC dc, const RECT& rect, const TDataSkinObject& button);
  void TrackHot(LPARAM lp);

  TSkinControl* list_skinner_ = nullptr;
  TWindowSubclass edit_;
  bool dropped_ = false;
  bool pressed_ = false;
  bool hot_ = false;
  RECT button_rect_{};
  int painted_state_ = 0;
};

class TComboxScrollBar : public TSkinControl {
  QS_CLASS(TComboxScrollBar, TSkinControl)

 public:
  explicit TComboxScrollBar(TComponent* owner);
  ~TComboxScrollBar() override;

  bool BeforeMessage(TMessage& m) override;
  void PaintControl(HDC dc, const RECT& rect) override;
  bool KeepsOwnLook() const override { return false; }

  // True while the thumb drag runs.
  bool Dragging() const { return dragging_; }

 private:
  // The thumb drag, from a press at screen point `press` on a thumb that
  // started `thumb_top` pixels down the bar.
  void DragThumb(POINT press, int thumb_top, int thumb_length);
  void PaintBar(HDC dc, LONG which, const RECT& window);

  bool dragging_ = false;
  bool cancelled_ = false;
  int drag_thumb_start_ = 0;
  std::unique_ptr<TBitmap> buffer_ = std::make_unique<TBitmap>();
};

}  // namespace qs
