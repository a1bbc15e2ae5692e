// TNotifierPopUp: short notifications in small borderless windows that slide
// out of the screen corner beside the task bar, stay for a time-out and
// slide back. Several may be open at once, stacked from the corner. The
// windows ("TfrmNotifierPopUp") never take the focus.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controls/SimpleTimer.h"
#include "platform/framework/Bitmap.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Image.h"
#include "platform/framework/Label.h"
#include "platform/framework/Panel.h"

namespace qs {

enum TOrientation { mbHorizontal, mbVertical };
enum TNotifierPopupOption {
  npoAutoOpenURL,
  npoSystemFont,
  npoCascadePopups,
  npoAllowScroll,
  npoAllowHyperlink,
  npoCloseOnClick,
};
using TNotifierPopupOptions = TSet<TNotifierPopupOption>;
enum TNotifierImageDrawMethod { dmActualSize, dmTile, dmFit };

using TURLClickEvent =
    std::function<void(TObject* sender, const std::string& url)>;

// The task bar's side: 0 left, 1 top, 2 right, 3 bottom (never unknown: with
// no task bar the bottom).
int NotifierTaskBarEdge();

class TfrmNotifierPopUp;

class TNotifierPopUp : public TComponent {
  QS_CLASS(TNotifierPopUp, TComponent)
 public:
  explicit TNotifierPopUp(TComponent* owner);
  ~TNotifierPopUp() override;

  // Shows one window with the current properties; false, showing nothing,
  // when the stack has no room left on the screen.
  bool ShowPopUp();
  // Closes every window this component opened and lets them go.
  void ClosePopUps();

  const std::string& Text() const { return text_; }
  void SetText(std::string_view v) { text_ = v; }
  const std::string& Title() const { return title_; }
  void SetTitle(std::string_view v) { title_ = v; }
  const std::string& URL() const { return url_; }
  void SetURL(std::string_view v) { url_ = v; }
  TBitmap* IconBitmap() { return &icon_bitmap_; }
  void SetIconBitmap(TBitmap* v) { icon_bitmap_.Assign(v); }
  int IconLeft() const { return icon_left_; }
  void SetIconLeft(int v) { icon_left_ = v; }
  int IconTop() const { return icon_top_; }
  void SetIconTop(int v) { icon_top_ = v; }
  // Seconds a window stays fully shown.
  int TimeOut() const { return time_out_; }
  void SetTimeOut(int v) { time_out_ = v < 0 ? 0 : v; }
  int Width() const { return width_; }
  void SetWidth(int v) { width_ = v < 1 ? 1 : v; }
  int Height() const { return height_; }
  void SetHeight(int v) { height_ = v < 1 ? 1 : v; }
  TColor GradientColor1() const { return gradient_color1_; }
  void SetGradientColor1(TColor v) { gradient_color1_ = v; }
  TColor GradientColor2() const { return gradient_color2_; }
  void SetGradientColor2(TColor v) { gradient_color2_ = v; }
  TOrientation GradientOrientation() const { return gradient_orientation_; }
  void SetGradientOrientation(TOrientation v) { gradient_orientation_ = v; }
  // Pixels per 25 ms step of the slide, 1 to 50.
  int ScrollSpeed() const { return scroll_speed_; }
  void SetScrollSpeed(int v);
  TFont* Font() { return &font_; }
  void SetFont(TFont* v) { font_.Assign(v); }
  TFont* HoverFont() { return &hover_font_; }
  void SetHoverFont(TFont* v) { hover_font_.Assign(v); }
  TFont* TitleFont() { return &title_font_; }
  void SetTitleFont(TFont* v) { title_font_.Assign(v); }
  TNotifierPopupOptions Options() const { return options_; }
  // With npoSystemFont the three fonts take the system's message font name.
  void SetOptions(TNotifierPopupOptions v);
  TAlignment TextAlignment() const { return text_alignment_; }
  void SetTextAlignment(TAlignment v) { text_alignment_ = v; }
  TNotifierImageDrawMethod BackgroundDrawMethod() const { return draw_method_; }
  void SetBackgroundDrawMethod(TNotifierImageDrawMethod v) { draw_method_ = v; }
  TBitmap* BackgroundImage() { return &background_image_; }
  void SetBackgroundImage(TBitmap* v) { background_image_.Assign(v); }
  TCursor TextCursor() const { return text_cursor_; }
  void SetTextCursor(TCursor v) { text_cursor_ = v; }
  // Pixels between stacked windows.
  int PopupMarge() const { return popup_marge_; }
  void SetPopupMarge(int v) { popup_marge_ = v; }
  int PopupStartX() const { return popup_start_x_; }
  void SetPopupStartX(int v) { popup_start_x_ = v; }
  int PopupStartY() const { return popup_start_y_; }
  void SetPopupStartY(int v) { popup_start_y_ = v; }

  // Windows of the current stack not yet closed, the offset of the next one
  // from the corner, and the task-bar side the stack grows from.
  int OpenCount() const { return open_count_; }
  int StackOffset() const { return stack_offset_; }
  int LastEdge() const { return last_edge_; }
  // The windows shown and not yet closed, oldest first.
  const std::vector<TfrmNotifierPopUp*>& PopUps() const { return popups_; }

  TNotifyEvent OnClick;
  TURLClickEvent OnURLClick;

  void BeforeDestruction() override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TfrmNotifierPopUp;
  // A window of this component closes: it leaves the count and the list.
  void PopUpClosed(TfrmNotifierPopUp* popup);

  std::string text_ = "text";
  std::string title_ = "title";
  std::string url_ = "https://example.org/";
  TBitmap icon_bitmap_;
  int icon_left_ = 8, icon_top_ = 8;
  int time_out_ = 10;
  int width_ = 148, height_ = 121;
  TColor gradient_color1_ = TColor(0xFFCC99);
  TColor gradient_color2_ = TColor(0xFFFFFF);
  TOrientation gradient_orientation_ = mbVertical;
  int scroll_speed_ = 9;
  TFont font_, hover_font_, title_font_;
  TNotifierPopupOptions options_{npoAutoOpenURL, npoCascadePopups,
                                 npoAllowScroll, npoAllowHyperlink,
                                 npoCloseOnClick};
  TAlignment text_alignment_ = taLeftJustify;
  TNotifierImageDrawMethod draw_method_ = dmActualSize;
  TBitmap background_image_;
  TCursor text_cursor_ = crDefault;
  int popup_marge_ = 2;
  int popup_start_x_ = 16, popup_start_y_ = 2;

  int open_count_ = 0;
  int stack_offset_ = 0;
  int last_edge_ = -1;
  // Each stack (the windows shown since the count was last reset) has its
  // own number: a window of an older stack leaves the count alone.
  int stack_ = 0;
  std::vector<TfrmNotifierPopUp*> popups_;
};

// The label of a notification's text: tells when the mouse comes and goes.
class TNotifierTextLabel : public TLabel {
  QS_CLASS(TNotifierTextLabel, TLabel)
 public:
  explicit TNotifierTextLabel(TComponent* owner) : TLabel(owner) {}
  void Dispatch(TMessage& m) override;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
};

// One notification's window. Made and shown by TNotifierPopUp::ShowPopUp.
class TfrmNotifierPopUp : public TForm {
  QS_CLASS(TfrmNotifierPopUp, TForm)
 public:
  explicit TfrmNotifierPopUp(TComponent* owner);
  ~TfrmNotifierPopUp() override;

  // The component that opened the window, or null once it is gone.
  TNotifierPopUp* Notifier() const { return notifier_; }
  // The place the window slides out to.
  RECT FullRect() const { return full_; }
  int Edge() const { return edge_; }
  bool Scrolling() const { return scroll_->Running(); }
  bool ScrollingDown() const { return scroll_down_->Running(); }
  bool Waiting() const { return exit_->Running(); }

  TPanel* Panel() const { return panel_; }
  TImage* Background() const { return background_; }
  TImage* Icon() const { return icon_; }
  TLabel* TitleLabel() const { return title_label_; }
  TNotifierTextLabel* TextLabel() const { return text_label_; }

  // Closes the window: it is let go once the message being handled now is
  // done. Inside the text's click events it is only hidden.
  void ClosePopUp();

  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void DoClose(TCloseAction& action) override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TNotifierPopUp;
  // Takes the component's properties; `stack_offset` is this window's place
  // in the stack.
  void Setup(TNotifierPopUp& notifier, int stack);
  // Places the window by the task-bar side and starts it.
  void PopUp(int edge, int stack_offset);
  void PaintBackground(TNotifierPopUp& notifier);
  void LayoutText();
  void ScrollTick();
  void ScrollDownTick();
  void ExitTick();
  void TextClick();
  void ControlMouseUp(TMouseButton button);

  TNotifierPopUp* notifier_ = nullptr;
  int stack_ = 0;
  TPanel* panel_ = nullptr;
  TImage* background_ = nullptr;
  TImage* icon_ = nullptr;
  TLabel* title_label_ = nullptr;
  TNotifierTextLabel* text_label_ = nullptr;
  std::unique_ptr<TSimpleTimer> exit_, scroll_, scroll_down_;

  RECT work_{};
  RECT full_{};
  int edge_ = 3;
  int start_x_ = 0, start_y_ = 0, stack_offset_ = 0;
  int scroll_speed_ = 9;
  bool allow_scroll_ = false;
  bool allow_hyperlink_ = false;
  bool close_on_click_ = false;
  std::string url_;
  TFont font_, hover_font_;
  // Cleared while the text's click events run: a close asked for then only
  // hides the window.
  bool closing_ = true;
  bool closed_ = false;
};

}  // namespace qs
