// TTabSet: a row of tabs hanging below a strip, as under a sheet of paper.
// Tabs are laid from FirstIndex on, each its text's width plus 9 pixels,
// between StartMargin and EndMargin; when they do not all fit, two scroll
// arrows at the right move FirstIndex. A click on a tab selects it, after
// OnChange agreed.
#pragma once

#include <functional>
#include <memory>

#include "platform/framework/Controls.h"
#include "platform/framework/Strings.h"

namespace qs {

using TTabChangeEvent =
    std::function<void(TObject* sender, int new_tab, bool& allow_change)>;

class TTabSet : public TCustomControl {
  QS_CLASS(TTabSet, TCustomControl)
 public:
  explicit TTabSet(TComponent* owner);
  ~TTabSet() override;

  TStrings* Tabs() { return tabs_.get(); }
  // -1 for none; taken into range.
  int TabIndex() const { return tab_index_; }
  void SetTabIndex(int v);
  // The first tab shown.
  int FirstIndex() const { return first_index_; }
  void SetFirstIndex(int v);
  int StartMargin() const { return start_margin_; }
  void SetStartMargin(int v);
  int EndMargin() const { return end_margin_; }
  void SetEndMargin(int v);
  bool AutoScroll() const { return auto_scroll_; }
  void SetAutoScroll(bool v);

  // The width of tab `index`: its text plus 9.
  int TabWidth(int index);
  // The scroll arrows show (AutoScroll and the tabs do not all fit from the
  // first one, or the first shown is not the first).
  bool ScrollArrowsVisible();
  // The tabs shown from FirstIndex; the tab at client point, or -1.
  int VisibleTabs();
  int ItemAtPos(POINT p);
  // The rectangle of a shown tab (empty otherwise).
  RECT ItemRect(int index);

  // The scroll arrows (when they show) painted on `dc`: a skin that paints
  // the tabs leaves the arrows their own look.
  void PaintScrollArrows(HDC dc);

  TTabChangeEvent OnChange;

  void Dispatch(TMessage& m) override;

 protected:
  void Paint() override;

 private:
  static constexpr int kArrowWidth = 12;
  static void PublishProperties(TPublished<TTabSet>& p);
  // Right end of the room for tabs.
  int Limit();
  void Select(int index);

  std::unique_ptr<TStringList> tabs_ = std::make_unique<TStringList>();
  int tab_index_ = -1;
  int first_index_ = 0;
  int start_margin_ = 5;
  int end_margin_ = 5;
  bool auto_scroll_ = true;
};

}  // namespace qs
