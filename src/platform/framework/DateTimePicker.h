// The date picker wrapper over "SysDateTimePick32": TDateTimePicker with
// its calendar's colours (CalColors). The date the user steps or chooses
// comes back as DTN_DATETIMECHANGE and runs OnChange inside the key or
// click; setting Date tells nobody. DroppedDown is true exactly while the
// calendar is open (OnDropDown, OnCloseUp).
#pragma once

#include <functional>
#include <string_view>

#include "platform/core/DateTime.h"
#include "platform/ctrls/DateTimePick.h"
#include "platform/framework/Controls.h"

namespace qs {

class TDateTimePicker;

class TMonthCalColors : public TPersistent {
  QS_CLASS(TMonthCalColors, TPersistent)
 public:
  explicit TMonthCalColors(TDateTimePicker* owner) : owner_(owner) {}
  TColor BackColor() const { return colors_[MCSC_BACKGROUND]; }
  void SetBackColor(TColor c) { Set(MCSC_BACKGROUND, c); }
  TColor TextColor() const { return colors_[MCSC_TEXT]; }
  void SetTextColor(TColor c) { Set(MCSC_TEXT, c); }
  TColor TitleBackColor() const { return colors_[MCSC_TITLEBK]; }
  void SetTitleBackColor(TColor c) { Set(MCSC_TITLEBK, c); }
  TColor TitleTextColor() const { return colors_[MCSC_TITLETEXT]; }
  void SetTitleTextColor(TColor c) { Set(MCSC_TITLETEXT, c); }
  TColor MonthBackColor() const { return colors_[MCSC_MONTHBK]; }
  void SetMonthBackColor(TColor c) { Set(MCSC_MONTHBK, c); }
  TColor TrailingTextColor() const { return colors_[MCSC_TRAILINGTEXT]; }
  void SetTrailingTextColor(TColor c) { Set(MCSC_TRAILINGTEXT, c); }
  // Gives every colour to the control.
  void Apply();

 private:
  void Set(WPARAM which, TColor c);
  TDateTimePicker* owner_;
  TColor colors_[6] = {clWindow,      clWindowText, clActiveCaption,
                       clCaptionText, clWindow,     clGrayText};
};

enum TDTDateMode { dmComboBox, dmUpDown };
inline constexpr std::string_view kDTDateModeNames[] = {"dmComboBox",
                                                        "dmUpDown"};
enum TDateTimeKind { dtkDate, dtkTime };
inline constexpr std::string_view kDateTimeKindNames[] = {"dtkDate", "dtkTime"};

class TDateTimePicker : public TWinControl {
  QS_CLASS(TDateTimePicker, TWinControl)
 public:
  explicit TDateTimePicker(TComponent* owner);

  TDateTime DateTime();
  void SetDateTime(TDateTime v);
  // The date part (whole days) and the time part.
  TDateTime Date() { return double(int64_t(DateTime())); }
  void SetDate(TDateTime v);
  TMonthCalColors* CalColors() { return &cal_colors_; }
  bool DroppedDown();
  TDTDateMode DateMode() const { return date_mode_; }
  void SetDateMode(TDTDateMode v);
  TDateTimeKind Kind() const { return kind_; }
  void SetKind(TDateTimeKind v);

  TNotifyEvent OnChange;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  virtual void Change();

 private:
  static void PublishProperties(TPublished<TDateTimePicker>& p);
  TMonthCalColors cal_colors_{this};
  TDateTime date_time_ = 0;
  TDTDateMode date_mode_ = dmComboBox;
  TDateTimeKind kind_ = dtkDate;
};

}  // namespace qs
