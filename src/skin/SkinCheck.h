// Check box and radio button skinners: the box is a cell of the skin's
// check or radio strip (the "Buttons" element's CheckButton and
// RadioButton images), the caption is drawn beside it. Without the strip
// the control keeps its own look.
//
// The cell follows the control's state: unchecked 1, checked 2, each 2 more
// when disabled; a strip of 12 check cells (or 8 radio cells) lays the
// states out as unchecked, checked (and mixed) rows of four looks each.
#pragma once

#include "skin/SkinControl.h"

namespace qs {

class TBitmap;

// What the check box and radio button skinners share: the messages they
// answer and the painting of box and caption.
class TSkinChoiceButton : public TSkinControl {
  QS_CLASS(TSkinChoiceButton, TSkinControl)

 public:
  explicit TSkinChoiceButton(TComponent* owner);

  bool BeforeMessage(TMessage& m) override;
  void AfterMessage(TMessage& m) override;
  void PaintControl(HDC dc, const RECT& rect) override;
  bool KeepsOwnLook() const override;

  // The cell of the strip the next paint draws (from 1).
  virtual int CellIndex() const = 0;

 protected:
  // The strip and its cell count.
  virtual TBitmap* Strip() const = 0;
  virtual int Cells() const = 0;
  bool Disabled() const;
  bool Transparent() const;
};

class TSkinCheckBox : public TSkinChoiceButton {
  QS_CLASS(TSkinCheckBox, TSkinChoiceButton)

 public:
  explicit TSkinCheckBox(TComponent* owner);

  void AfterMessage(TMessage& m) override;
  int CellIndex() const override;

 protected:
  TBitmap* Strip() const override;
  int Cells() const override;

 private:
  int last_set_ = 0;  // wParam + 1 of the last BM_SETCHECK, 0 none
};

class TSkinRadioButton : public TSkinChoiceButton {
  QS_CLASS(TSkinRadioButton, TSkinChoiceButton)

 public:
  explicit TSkinRadioButton(TComponent* owner);

  int CellIndex() const override;

 protected:
  TBitmap* Strip() const override;
  int Cells() const override;
};

}  // namespace qs
