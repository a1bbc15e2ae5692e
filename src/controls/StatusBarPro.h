// TStatusBarPro: a status bar over "msctls_statusbar32" whose panels are
// always drawn by the component. Each panel has its own font, colour,
// bevel, image, indent, width limits, hint, pop-up menu and click events;
// it can size itself to its text (AutoWidth) or share the remaining width
// (AutoSize), and it can host another control that stays inside its part.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/framework/Collections.h"
#include "platform/framework/Controls.h"
#include "platform/framework/ImageList.h"
#include "platform/framework/Panel.h"
#include "platform/framework/StatusBarCtrl.h"

namespace qs {

class TStatusBarPro;

// TStatusPanelBevel and TStatusPanelStyle come with the framework's status
// bar (StatusBarCtrl.h).

// Panels beyond this number get no part of their own.
inline constexpr int kMaxStatusParts = 128;
// What the size grip takes off the last panel.
inline constexpr int kSizeGripWidth = 16;

class TStatusPanelPro : public TCollectionItem {
  QS_CLASS(TStatusPanelPro, TCollectionItem)
 public:
  explicit TStatusPanelPro(TCollection* collection);
  ~TStatusPanelPro() override;

  void Assign(TPersistent* source) override;
  std::string GetDisplayName() override;

  const std::string& Text() const { return text_; }
  void SetText(std::string_view v);
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string_view v) { hint_ = v; }
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int v);
  TPopupMenu* PopupMenu() const { return popup_menu_; }
  void SetPopupMenu(TPopupMenu* v);
  int Width() const { return width_; }
  void SetWidth(int v);
  int MinWidth() const { return min_width_; }
  void SetMinWidth(int v);
  int MaxWidth() const { return max_width_; }
  void SetMaxWidth(int v);
  bool AutoWidth() const { return auto_width_; }
  void SetAutoWidth(bool v);
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool v);
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  bool ParentColor() const { return parent_color_; }
  void SetParentColor(bool v);
  TFont* Font() { return &font_; }
  void SetFont(TFont* v) { font_.Assign(v); }
  bool ParentFont() const { return parent_font_; }
  void SetParentFont(bool v);
  TBiDiMode BiDiMode() const { return bidi_mode_; }
  void SetBiDiMode(TBiDiMode v);
  bool ParentBiDiMode() const { return parent_bidi_mode_; }
  void SetParentBiDiMode(bool v);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  TStatusPanelBevel Bevel() const { return bevel_; }
  void SetBevel(TStatusPanelBevel v);
  int Indent() const { return indent_; }
  void SetIndent(int v);
  TStatusPanelStyle Style() const { return style_; }
  void SetStyle(TStatusPanelStyle v);
  TControl* Control() const { return control_; }
  void SetControl(TControl* v);

  // The bar the panel belongs to, or null.
  TStatusBarPro* StatusBar() const;
  // Places the hosted control inside the panel's part.
  virtual void UpdateControl();

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TContextPopupEvent OnContextPopup;

 private:
  friend class TStatusBarPro;
  void Changed() { TCollectionItem::Changed(false); }
  // The bar's values for the parent flags that are set.
  void TakeParentColor();
  void TakeParentFont();

  std::string text_;
  std::string hint_;
  int image_index_ = -1;
  TPopupMenu* popup_menu_ = nullptr;
  int width_ = 50;
  int min_width_ = 0;
  int max_width_ = 10000;
  bool auto_width_ = false;
  bool auto_size_ = false;
  TColor color_ = clBtnFace;
  bool parent_color_ = true;
  TFont font_;
  bool parent_font_ = true;
  bool taking_font_ = false;
  TBiDiMode bidi_mode_ = bdLeftToRight;
  bool parent_bidi_mode_ = true;
  TAlignment alignment_ = taLeftJustify;
  TStatusPanelBevel bevel_ = pbLowered;
  int indent_ = 0;
  TStatusPanelStyle style_ = psText;
  TControl* control_ = nullptr;
  // The text must reach the control at the next paint.
  bool text_pending_ = true;
};

class TStatusPanelsPro : public TOwnedCollection {
  QS_CLASS(TStatusPanelsPro, TOwnedCollection)
 public:
  explicit TStatusPanelsPro(TStatusBarPro* bar);
  ~TStatusPanelsPro() override;
  TStatusPanelPro* Add() {
    return static_cast<TStatusPanelPro*>(TCollection::Add());
  }
  TStatusPanelPro* Items(int index) const {
    return static_cast<TStatusPanelPro*>(TCollection::Items(index));
  }

 protected:
  void Update(TCollectionItem* item) override;

 private:
  TStatusBarPro* bar_;
};

using TDrawPanelProEvent = std::function<void(
    TStatusBarPro* status_bar, TStatusPanelPro* panel, const RECT& rect)>;

class TStatusBarPro : public TWinControl {
  QS_CLASS(TStatusBarPro, TWinControl)
 public:
  explicit TStatusBarPro(TComponent* owner);
  ~TStatusBarPro() override;

  TStatusPanelsPro* Panels() { return panels_.get(); }
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* v);
  bool SimplePanel() const { return simple_panel_; }
  void SetSimplePanel(bool v);
  const std::string& SimpleText() const { return simple_text_; }
  void SetSimpleText(std::string_view v);
  bool SizeGrip() const { return size_grip_; }
  void SetSizeGrip(bool v);
  bool UseSystemFont() const { return use_system_font_; }
  void SetUseSystemFont(bool v);
  bool AutoHint() const { return auto_hint_; }
  void SetAutoHint(bool v) { auto_hint_ = v; }
  int AutoHintPanelIndex() const { return auto_hint_panel_index_; }
  void SetAutoHintPanelIndex(int v);

  // Sends the parts (`update_rects`) and the pending texts (`update_text`).
  void UpdatePanels(bool update_rects, bool update_text);
  // Without `update_text`: marks the panel's text pending and invalidates
  // its part; with it: sends a pending text.
  void UpdatePanel(int index, bool update_text);
  // The part rectangle of panel `index` (empty without a window).
  RECT PartRect(int index);
  // The panel under the last mouse press, or null.
  TStatusPanelPro* PanelAtMouse() const { return mouse_panel_; }

  // Fires OnHint; true when it is assigned.
  virtual bool DoHint();
  virtual void DrawPanel(TStatusPanelPro* panel, const RECT& rect);

  // The canvas OnDrawPanel draws on (bound to the part's DC meanwhile).
  TCanvas* Canvas() { return &canvas_; }
  TDrawPanelProEvent OnDrawPanel;
  TNotifyEvent OnHint;

  void Dispatch(TMessage& m) override;
  void Click() override;
  void DblClick() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TStatusPanelPro;
  void ComputeAutoWidths();
  void ImageListChange(TObject* sender);
  void TakeSystemFont();
  int PanelAt(POINT p);

  std::unique_ptr<TStatusPanelsPro> panels_;
  TCustomImageList* images_ = nullptr;
  TChangeLink image_link_;
  bool simple_panel_ = false;
  std::string simple_text_;
  bool size_grip_ = true;
  bool use_system_font_ = true;
  bool auto_hint_ = false;
  int auto_hint_panel_index_ = 0;
  TStatusPanelPro* mouse_panel_ = nullptr;
  TControlCanvas canvas_;
};

}  // namespace qs
