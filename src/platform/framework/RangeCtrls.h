// Wrappers of the controls over a range of positions: TScrollBar
// ("ScrollBar"), TUpDown ("msctls_updown32"), TProgressBar
// ("msctls_progress32") and TTrackBar ("msctls_trackbar32").
//
// A scroll bar's or track bar's moves come back reflected (CN_HSCROLL,
// CN_VSCROLL) and run OnScroll and OnChange inside the press or key that
// made them; an up-down's step asks OnChanging first (UDN_DELTAPOS) and
// tells OnClick with the direction after it. A track bar's NM_CUSTOMDRAW is
// left to whoever hooks its WindowProc (the default draws every part).
// Ranges and positions set before the window exists are given to it when it
// is made.
#pragma once

#include <functional>
#include <string_view>

#include "platform/ctrls/Progress.h"
#include "platform/ctrls/ScrollBar.h"
#include "platform/ctrls/TrackBar.h"
#include "platform/ctrls/UpDown.h"
#include "platform/framework/Controls.h"

namespace qs {

// Keep the names array below in the same order as the enumerators: its entry 1 has to be the name
// of value 1, sbVertical.
enum TScrollBarKind { sbHorizontal, sbVertical };
inline constexpr std::string_view kScrollBarKindNames[] = {"sbHorizontal",
                                                           "sbVertical"};
// The values run from 0 to 8 in the order of the Win32 SB_ codes (SB_LINEUP is 0, SB_THUMBTRACK 5,
// SB_ENDSCROLL 8). An item put in the middle would shift the later ones away from those codes.
enum TScrollCode {
  scLineUp,
  scLineDown,
  scPageUp,
  scPageDown,
  scPosition,
  scTrack,
  scTop,
  scBottom,
  scEndScroll
};
using TScrollEvent =
    std::function<void(TObject* sender, TScrollCode code, int& scroll_pos)>;

// Position and range are one group of values here: the setters for Min, Max and Position all go
// through SetParams, each changing one value and passing the other two as they stand. A change to
// how the three are checked against each other therefore belongs in SetParams.
class TScrollBar : public TWinControl {
  QS_CLASS(TScrollBar, TWinControl)
 public:
  explicit TScrollBar(TComponent* owner);
  TScrollBarKind Kind() const { return kind_; }
  void SetKind(TScrollBarKind v);
  int Min() const { return min_; }
  // With a range of 0 to 100 and the position at 30, SetMin(10) becomes SetParams(30, 10, 100).
  void SetMin(int v) { SetParams(position_, v, max_); }
  int Max() const { return max_; }
  void SetMax(int v) { SetParams(position_, min_, v); }
  int Position() const { return position_; }
  void SetPosition(int v) { SetParams(v, min_, max_); }
  int PageSize() const { return page_size_; }
  void SetPageSize(int v);
  int SmallChange() const { return small_change_; }
  // Only stored, with nothing sent to the window: the native scroll bar has no setting for a line
  // step, so the amount has to be applied where a scroll code is turned into a new position.
  void SetSmallChange(int v) { small_change_ = v; }
  int LargeChange() const { return large_change_; }
  // Also just stored, and independent of PageSize: changing one leaves the other as it was.
  void SetLargeChange(int v) { large_change_ = v; }
  void SetParams(int position, int min, int max);

  TNotifyEvent OnChange;
  // The handler gets the proposed position by reference, so it can put another value in its place.
  TScrollEvent OnScroll;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  virtual void Change();
  virtual void Scroll(TScrollCode code, int& pos);

 private:
  static void PublishProperties(TPublished<TScrollBar>& p);
  // Takes no arguments and so works from the fields; a value has to be stored before the call to
  // be part of what is sent.
  void SendInfo();
  TScrollBarKind kind_ = sbHorizontal;
  int min_ = 0, max_ = 100, position_ = 0, page_size_ = 0;
  int small_change_ = 1, large_change_ = 1;
};

enum TUDOrientation { udHorizontal, udVertical };
inline constexpr std::string_view kUDOrientationNames[] = {"udHorizontal",
                                                           "udVertical"};
// Has no names array, unlike the orientation above it.
enum TUDAlignButton { udLeft, udRight };
enum TUDBtnType { btNext, btPrev };
using TUDChangingEvent =
    std::function<void(TObject* sender, bool& allow_change)>;
using TUDClickEvent = std::function<void(TObject* sender, TUDBtnType button)>;

// The step goes through two virtual methods: CanChange may refuse it and Click hears of it
// afterwards. A subclass can override either one without touching the message handling in
// Dispatch.
class TUpDown : public TWinControl {
  QS_CLASS(TUpDown, TWinControl)
 public:
  explicit TUpDown(TComponent* owner);
  int Min() const { return min_; }
  void SetMin(int v);
  int Max() const { return max_; }
  void SetMax(int v);
  // Not const, unlike Min and Max, so code that holds a const reference to the control cannot ask
  // for the position.
  int Position();
  void SetPosition(int v);
  int Increment() const { return increment_; }
  void SetIncrement(int v);
  TUDOrientation Orientation() const { return orientation_; }
  void SetOrientation(TUDOrientation v);
  bool Wrap() const { return wrap_; }
  void SetWrap(bool v);
  bool ArrowKeys() const { return arrow_keys_; }
  void SetArrowKeys(bool v);
  // The control whose text shows the position.
  TWinControl* Associate() const { return associate_; }
  void SetAssociate(TWinControl* control);
  TUDAlignButton AlignButton() const { return align_button_; }
  void SetAlignButton(TUDAlignButton v);

  // A handler refuses the step by setting allow_change to false.
  TUDChangingEvent OnChanging;
  TUDClickEvent OnClick;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Notification(TComponent* component, TOperation operation) override;
  virtual bool CanChange();
  virtual void Click(TUDBtnType button);

 private:
  static void PublishProperties(TPublished<TUpDown>& p);
  int min_ = 0, max_ = 100, position_ = 0, increment_ = 1;
  TUDOrientation orientation_ = udVertical;
  bool wrap_ = false;
  bool arrow_keys_ = true;
  // A borrowed pointer: the associate is a control of its own, and this class declares no
  // destructor that would free it. It must not be used once that control is gone.
  TWinControl* associate_ = nullptr;
  TUDAlignButton align_button_ = udRight;
  // A field rather than a local of Dispatch, since the announcement and the move that follows it
  // arrive as separate messages, each in its own call.
  int pending_delta_ = 0;  // the step UDN_DELTAPOS announced
};

enum TProgressBarOrientation { pbHorizontal, pbVertical };
inline constexpr std::string_view kProgressBarOrientationNames[] = {
    "pbHorizontal", "pbVertical"};

// Shows a position without taking input, so unlike its neighbours it declares no events and no
// Dispatch override. The position moves by SetPosition, by StepIt or by StepBy, whose caller gives
// the amount.
class TProgressBar : public TWinControl {
  QS_CLASS(TProgressBar, TWinControl)
 public:
  explicit TProgressBar(TComponent* owner);
  int Min() const { return min_; }
  void SetMin(int v);
  int Max() const { return max_; }
  void SetMax(int v);
  int Position();
  void SetPosition(int v);
  int Step() const { return step_; }
  void SetStep(int v);
  bool Smooth() const { return smooth_; }
  void SetSmooth(bool v);
  TProgressBarOrientation Orientation() const { return orientation_; }
  void SetOrientation(TProgressBarOrientation v);
  void StepIt();
  void StepBy(int delta);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;

 private:
  static void PublishProperties(TPublished<TProgressBar>& p);
  // With these defaults a step of 10 divides the range of 0 to 100 into ten steps.
  int min_ = 0, max_ = 100, position_ = 0, step_ = 10;
  bool smooth_ = false;
  TProgressBarOrientation orientation_ = pbHorizontal;
};

enum TTrackBarOrientation { trHorizontal, trVertical };
inline constexpr std::string_view kTrackBarOrientationNames[] = {"trHorizontal",
                                                                 "trVertical"};
// Tells which side of the bar the ticks are on, while TTickStyle below tells whether there are
// ticks and who places them. Both names arrays follow the order of their enumerators.
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };
inline constexpr std::string_view kTickMarkNames[] = {"tmBottomRight",
                                                      "tmTopLeft", "tmBoth"};
enum TTickStyle { tsNone, tsAuto, tsManual };
inline constexpr std::string_view kTickStyleNames[] = {"tsNone", "tsAuto",
                                                       "tsManual"};

// Holds two ranges: Min to Max bounds the position, and SelStart to SelEnd marks a stretch within
// it. LineSize and PageSize are the steps of small and large moves, and Frequency is the spacing
// of the ticks.
class TTrackBar : public TWinControl {
  QS_CLASS(TTrackBar, TWinControl)
 public:
  explicit TTrackBar(TComponent* owner);
  int Min() const { return min_; }
  void SetMin(int v);
  int Max() const { return max_; }
  void SetMax(int v);
  int Position();
  void SetPosition(int v);
  int Frequency() const { return frequency_; }
  void SetFrequency(int v);
  int LineSize() const { return line_size_; }
  void SetLineSize(int v);
  int PageSize() const { return page_size_; }
  void SetPageSize(int v);
  TTrackBarOrientation Orientation() const { return orientation_; }
  void SetOrientation(TTrackBarOrientation v);
  TTickMark TickMarks() const { return tick_marks_; }
  void SetTickMarks(TTickMark v);
  TTickStyle TickStyle() const { return tick_style_; }
  void SetTickStyle(TTickStyle v);
  int SelStart() const { return sel_start_; }
  void SetSelStart(int v);
  int SelEnd() const { return sel_end_; }
  void SetSelEnd(int v);

  TNotifyEvent OnChange;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  virtual void Changed();

 private:
  static void PublishProperties(TPublished<TTrackBar>& p);
  void SendAll();
  // The range ends at 10 here, not at 100 as in the other three controls.
  int min_ = 0, max_ = 10, position_ = 0, frequency_ = 1;
  // Start and end are both 0, which is an empty selection.
  int line_size_ = 1, page_size_ = 2, sel_start_ = 0, sel_end_ = 0;
  TTrackBarOrientation orientation_ = trHorizontal;
  TTickMark tick_marks_ = tmBottomRight;
  TTickStyle tick_style_ = tsAuto;
};

}  // namespace qs
