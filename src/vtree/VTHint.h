// The tree's own hint window: it sizes itself to the hint text or, for a
// cell tooltip, lies exactly over the cut-off cell text, and asks the tree
// for the text when the tree gave none.
#pragma once

#include <string>
#include <string_view>

#include "platform/framework/HintWindow.h"
#include "vtree/VirtualTree.h"

namespace qs {

class TVirtualTreeHintWindow : public THintWindow {
  QS_CLASS(TVirtualTreeHintWindow, THintWindow)
 public:
  explicit TVirtualTreeHintWindow(TComponent* owner);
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

  TVTHintData data_;
  bool has_data_ = false;
  int text_height_ = 0;
};

}  // namespace qs
