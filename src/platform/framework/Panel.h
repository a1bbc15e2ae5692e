// Panels and splitters: the containers the main window is laid out with.
#pragma once

#include <functional>

#include "platform/framework/Controls.h"

namespace qs {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
inline constexpr std::string_view kAlignmentNames[] = {
    "taLeftJustify", "taRightJustify", "taCenter"};

// A window with a raised or lowered face and an optional caption, holding
// other controls.
class TCustomPanel : public TCustomControl {
  QS_CLASS(TCustomPanel, TCustomControl)
 public:
  explicit TCustomPanel(TComponent* owner);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  // The panel's own bevels, drawn inside its face (the windowed control's
  // non-client bevels are not used by panels).
  TBevelCut BevelInner() const { return panel_inner_; }
  void SetBevelInner(TBevelCut v);
  TBevelCut BevelOuter() const { return panel_outer_; }
  void SetBevelOuter(TBevelCut v);
  TBevelWidth BevelWidth() const { return panel_bevel_width_; }
  void SetBevelWidth(TBevelWidth v);
  bool FullRepaint() const { return full_repaint_; }
  void SetFullRepaint(bool v) { full_repaint_ = v; }

  void AdjustClientRect(RECT& rect) const override;
  void Dispatch(TMessage& m) override;

 protected:
  void Paint() override;

 private:
  static void PublishProperties(TPublished<TCustomPanel>& p);
  void BevelsChanged();

  TAlignment alignment_ = taCenter;
  TBevelCut panel_inner_ = bvNone;
  TBevelCut panel_outer_ = bvRaised;
  TBevelWidth panel_bevel_width_ = 1;
  bool full_repaint_ = true;
};

class TPanel : public TCustomPanel {
  QS_CLASS(TPanel, TCustomPanel)
 public:
  explicit TPanel(TComponent* owner) : TCustomPanel(owner) {}
};

enum TResizeStyle { rsNone, rsLine, rsUpdate, rsPattern };
inline constexpr std::string_view kResizeStyleNames[] = {
    "rsNone", "rsLine", "rsUpdate", "rsPattern"};
using TCanResizeEvent =
    std::function<void(TObject* sender, int& new_size, bool& accept)>;

// A bar between aligned controls that resizes the control aligned on the
// same side next to it. The control never becomes smaller than MinSize nor
// than its own minimum constraint; the control filling the rest keeps
// MinSize too.
class TSplitter : public TGraphicControl {
  QS_CLASS(TSplitter, TGraphicControl)
 public:
  explicit TSplitter(TComponent* owner);

  bool AutoSnap() const { return auto_snap_; }
  void SetAutoSnap(bool v) { auto_snap_ = v; }
  bool Beveled() const { return beveled_; }
  void SetBeveled(bool v);
  int MinSize() const { return min_size_; }
  void SetMinSize(int v) { min_size_ = v < 1 ? 1 : v; }
  TResizeStyle ResizeStyle() const { return resize_style_; }
  void SetResizeStyle(TResizeStyle v) { resize_style_ = v; }
  // The control the splitter resizes (found at each press), or null.
  TControl* FindControl() const;

  TCanResizeEvent OnCanResize;
  TNotifyEvent OnMoved;
  TNotifyEvent OnPaint;

  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 protected:
  void Paint() override;

 private:
  static void PublishProperties(TPublished<TSplitter>& p);
  bool Horizontal() const { return Align() == alLeft || Align() == alRight; }
  int SizeOf(const TControl* c) const {
    return Horizontal() ? c->Width() : c->Height();
  }
  // The size the control may grow to.
  int MaxSizeFor(const TControl* control) const;
  int MinSizeFor(const TControl* control) const;
  void ApplySize(int size);
  void DrawLine();

  bool auto_snap_ = true;
  bool beveled_ = false;
  int min_size_ = 30;
  TResizeStyle resize_style_ = rsPattern;
  TControl* control_ = nullptr;  // while dragging
  POINT down_{};
  int start_size_ = 0;
  int new_size_ = 0;
  int max_size_ = 0;
  int min_allowed_ = 0;
  bool line_visible_ = false;
  int line_pos_ = 0;
};

}  // namespace qs
