// The status bar wrapper over "msctls_statusbar32": TStatusBar with its
// TStatusPanels. Panels are laid out by their widths from the left (the
// last runs to the right edge); an owner-drawn panel is painted by
// OnDrawPanel on Canvas during the bar's own WM_PAINT (the control's
// WM_DRAWITEM, reflected as CN_DRAWITEM). The bar keeps the bounds the
// framework gives it (aligned to the bottom by default); the size grip shows
// when SizeGrip is set and the parent is a sizeable form.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/ctrls/StatusBar.h"
#include "platform/framework/Collections.h"
#include "platform/framework/Controls.h"
#include "platform/framework/Panel.h"

namespace qs {

class TStatusBar;
class TStatusPanels;

enum TStatusPanelStyle { psText, psOwnerDraw };
inline constexpr std::string_view kStatusPanelStyleNames[] = {"psText",
                                                              "psOwnerDraw"};
enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };
inline constexpr std::string_view kStatusPanelBevelNames[] = {
    "pbNone", "pbLowered", "pbRaised"};

class TStatusPanel : public TCollectionItem {
  QS_CLASS(TStatusPanel, TCollectionItem)
 public:
  explicit TStatusPanel(TCollection* collection);

  const std::string& Text() const { return text_; }
  void SetText(std::string_view v);
  int Width() const { return width_; }
  void SetWidth(int v);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  TStatusPanelBevel Bevel() const { return bevel_; }
  void SetBevel(TStatusPanelBevel v);
  TStatusPanelStyle Style() const { return style_; }
  void SetStyle(TStatusPanelStyle v);
  void Assign(TPersistent* source) override;
  std::string GetDisplayName() override { return text_; }

 private:
  static void PublishProperties(TPublished<TStatusPanel>& p);
  std::string text_;
  int width_ = 50;
  TAlignment alignment_ = taLeftJustify;
  TStatusPanelBevel bevel_ = pbLowered;
  TStatusPanelStyle style_ = psText;
};

class TStatusPanels : public TCollection {
  QS_CLASS(TStatusPanels, TCollection)
 public:
  explicit TStatusPanels(TStatusBar* bar);
  TStatusPanel* Add() { return static_cast<TStatusPanel*>(TCollection::Add()); }
  TStatusPanel* Items(int index) const {
    return static_cast<TStatusPanel*>(TCollection::Items(index));
  }
  TStatusPanel* operator[](int index) const { return Items(index); }
  TPersistent* GetOwner() override;

 protected:
  void Update(TCollectionItem* item) override;

 private:
  TStatusBar* bar_;
};

using TDrawPanelEvent =
    std::function<void(TStatusBar* bar, TStatusPanel* panel, RECT rect)>;

class TStatusBar : public TWinControl {
  QS_CLASS(TStatusBar, TWinControl)
 public:
  explicit TStatusBar(TComponent* owner);

  TStatusPanels* Panels() { return &panels_; }
  bool SimplePanel() const { return simple_panel_; }
  void SetSimplePanel(bool v);
  const std::string& SimpleText() const { return simple_text_; }
  void SetSimpleText(std::string_view v);
  bool SizeGrip() const { return size_grip_; }
  void SetSizeGrip(bool v);
  // The canvas OnDrawPanel paints on (bound to the paint's DC).
  TCanvas* Canvas() { return &canvas_; }

  TDrawPanelEvent OnDrawPanel;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  virtual void DrawPanel(TStatusPanel* panel, const RECT& rect);

 private:
  friend class TStatusPanels;
  static void PublishProperties(TPublished<TStatusBar>& p);
  // Sends the panels' edges and texts (one panel's text when given).
  void UpdatePanels(bool parts, TStatusPanel* panel);
  void SendPanelText(int index);

  TStatusPanels panels_{this};
  TControlCanvas canvas_;
  bool simple_panel_ = false;
  std::string simple_text_;
  bool size_grip_ = true;
};

}  // namespace qs
