// The tree's own hint window: it sizes itself to the hint text or, for a
// cell tooltip, lies exactly over the cut-off cell text, and asks the tree
// for the text when the tree gave none.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/framework/HintWindow.h"
#include "vtree/VirtualTree.h"

namespace qs {

class TVirtualTreeHintWindow : public THintWindow {
  QS_CLASS(TVirtualTreeHintWindow, THintWindow)
 public:
  explicit TVirtualTreeHintWindow(TComponent* owner);
  ~TVirtualTreeHintWindow() override;
  static THintWindow* Create(TComponent* owner) {
    return new TVirtualTreeHintWindow(owner);
  }

  // `data` is the tree's TVTHintData (nil: a plain hint of `hint`).
  RECT CalcHintRect(int max_width, std::string_view hint, void* data) override;
  void ActivateHintData(RECT rect, std::string_view hint, void* data) override;
  // Pointer moves over the frame and keys do not close a shown hint.
  bool IsHintMsg(const MSG& msg) const override;
  void Dispatch(TMessage& m) override;

  const TVTHintData& HintData() const { return data_; }
  // The tree of the shown hint is going (or its node): the hint forgets it.
  void TreeGone(TBaseVirtualTree* tree);

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;

 private:
  bool IsTooltip() const;
  bool MultiLine() const { return data_.LineBreakStyle == hlbForceMultiLine; }
  // The font the text is drawn and measured in.
  HFONT TextFont();
  // The hint's picture: frame, background and text, filling `r`.
  void PaintHint(HDC dc, RECT r);
  // One frame of the fade or slide animation on the window's `dc`.
  void PaintFrame(HDC dc, int step);
  // An animation step: false once the hint must go.
  bool AnimationStep(int step, int step_size);

  TVTHintData data_;
  bool has_data_ = false;
  int text_height_ = 0;
  // The fade and slide: the screen under the window, the painted hint and
  // the blend of the two; the animation running and its last step.
  TBitmap background_buffer_;
  TBitmap draw_buffer_;
  TBitmap target_;
  THintAnimationType animation_ = hatNone;
  int step_ = 0;
  // False once the window is freed (an animation step may outlive it).
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qs
