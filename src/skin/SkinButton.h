// TSkinButton: the skinner of push buttons (framework buttons and bare
// "button" windows of push-button type). It decides the visual state from
// the mouse and the keyboard itself, paints the button off screen from the
// skin's "Buttons" element and copies it to the window; without that
// element's bitmap the button keeps its own look.
#pragma once

#include <memory>

#include "platform/framework/Bitmap.h"
#include "skin/SkinControl.h"

namespace qs {

// The text colour of frame `frame` of the "Buttons" strip: the element's
// own colours when the skin gave them, ButtonShadow when disabled.
TColor SkinButtonTextColour(TSkinData* skin_data, int frame, bool enabled);

class TSkinButton : public TSkinControl {
  QS_CLASS(TSkinButton, TSkinControl)

 public:
  explicit TSkinButton(TComponent* owner);
  ~TSkinButton() override;

  void AttachControl(TFormSkinner* form_skinner, TSkinData* skin_data,
                     bool recolour, int kind) override;
  void AttachWindow(HWND hwnd, TSkinData* skin_data, TFormSkinner* form_skinner,
                    int kind) override;
  bool BeforeMessage(TMessage& m) override;
  void AfterMessage(TMessage& m) override;
  void PaintControl(HDC dc, const RECT& rect) override;
  bool KeepsOwnLook() const override;

  bool Hot() const { return state_ & kHot; }
  bool Pressed() const { return state_ & kPressed; }
  // The frame of the "Buttons" strip the next paint draws (1 normal,
  // 2 pressed, 3 disabled, 4 hot, 5 focused or default).
  int FrameIndex() const;

 protected:
  HFONT ButtonFont() const;
  bool Transparent() const;
  // `buffer` at w x h holding what lies under the button (the
  // parent's background when transparent, else the face) with frame
  // `frame` of the "Buttons" strip over it; its DC.
  HDC PaintFace(TBitmap& buffer, int w, int h, int frame);
  TColor TextColour(int frame, bool enabled) const {
    return SkinButtonTextColour(SkinData(), frame, enabled);
  }

 private:
  static constexpr int kHot = 1, kPressed = 2;

  void NoteClass();
  void PaintNow();
  void ClickIt();
  bool IsDefault() const;

  int state_ = 0;
  bool self_clicking_ = false;
  std::unique_ptr<TBitmap> buffer_ = std::make_unique<TBitmap>();
};

// The caption as shown: the first "||" becomes a line break.
std::u16string ButtonCaptionLines(std::u16string caption);

}  // namespace qs
