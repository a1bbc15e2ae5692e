/*
 * Keeps the panels as collection items and mirrors them into a native status bar window. A changed
 * panel reaches UpdatePanels by way of the collection's Update, and the edges, the texts or both
 * are sent again. Without a window the values stay in their fields until CreateWnd sends them.
 * Drawing runs the other way: Dispatch gets CN_DRAWITEM, binds the canvas to the message's DC and
 * calls DrawPanel.
 */
#include "platform/framework/StatusBarCtrl.h"

#include <vector>

#include "platform/core/CodePage.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Properties.h"

namespace qs {

// ---------------------------------------------------------------------------
// TStatusPanel

TStatusPanel::TStatusPanel(TCollection* collection)
    : TCollectionItem(collection) {}

void TStatusPanel::PublishProperties(TPublished<TStatusPanel>& p) {
  p.String("Text", &TStatusPanel::Text,
           [](TStatusPanel& s, std::string v) { s.SetText(v); });
  p.Ordinal("Width", &TStatusPanel::Width, &TStatusPanel::SetWidth);
  p.Enumeration("Alignment", kAlignmentNames, &TStatusPanel::Alignment,
                &TStatusPanel::SetAlignment);
  p.Enumeration("Bevel", kStatusPanelBevelNames, &TStatusPanel::Bevel,
                &TStatusPanel::SetBevel);
  p.Enumeration("Style", kStatusPanelStyleNames, &TStatusPanel::Style,
                &TStatusPanel::SetStyle);
}

void TStatusPanel::SetText(std::string_view v) {
  if (text_ == v) return;
  text_ = v;
  Changed(false);
}
void TStatusPanel::SetWidth(int v) {
  if (width_ == v) return;
  width_ = v;
  // Passes true where the text and look setters pass false: a new width moves the edges of the
  // panels after it, so resending this one panel is not enough.
  Changed(true);
}
void TStatusPanel::SetAlignment(TAlignment v) {
  if (alignment_ == v) return;
  alignment_ = v;
  Changed(false);
}
void TStatusPanel::SetBevel(TStatusPanelBevel v) {
  if (bevel_ == v) return;
  bevel_ = v;
  Changed(false);
}
void TStatusPanel::SetStyle(TStatusPanelStyle v) {
  if (style_ == v) return;
  style_ = v;
  Changed(false);
}

// Copies the fields directly instead of calling the setters, so five values cause one update. A
// source that is not a panel is left to the base.
void TStatusPanel::Assign(TPersistent* source) {
  auto* panel = dynamic_cast<TStatusPanel*>(source);
  if (!panel) {
    TCollectionItem::Assign(source);
    return;
  }
  text_ = panel->text_;
  width_ = panel->width_;
  alignment_ = panel->alignment_;
  bevel_ = panel->bevel_;
  style_ = panel->style_;
  Changed(true);
}

// ---------------------------------------------------------------------------
// TStatusPanels

TStatusPanels::TStatusPanels(TStatusBar* bar)
    : TCollection(TStatusPanel::StaticClass()), bar_(bar) {}

TPersistent* TStatusPanels::GetOwner() { return bar_; }

// A null item stands for a change of the whole set, and then the edges are sent too. With an item,
// that panel's text alone is sent.
void TStatusPanels::Update(TCollectionItem* item) {
  bar_->UpdatePanels(item == nullptr, static_cast<TStatusPanel*>(item));
}

// ---------------------------------------------------------------------------
// TStatusBar

TStatusBar::TStatusBar(TComponent* owner) : TWinControl(owner) {
  ControlStyle() =
      TControlStyle{csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
  color_ = clBtnFace;
  Brush()->SetColor(clBtnFace);
  SetBounds(0, 0, 100, 19);
  SetAlign(alBottom);
  canvas_.SetControl(this);
}

void TStatusBar::PublishProperties(TPublished<TStatusBar>& p) {
  p.Boolean("SimplePanel", &TStatusBar::SimplePanel,
            &TStatusBar::SetSimplePanel);
  p.String("SimpleText", &TStatusBar::SimpleText,
           [](TStatusBar& s, std::string v) { s.SetSimpleText(v); });
  p.Boolean("SizeGrip", &TStatusBar::SizeGrip, &TStatusBar::SetSizeGrip);
}

void TStatusBar::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, u"msctls_statusbar32");
  // The framework places the bar; the control keeps the bounds it gets.
  params.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE;
  // Null when the bar's parent is not a form, and then no grip is asked for.
  auto* form = dynamic_cast<TCustomForm*>(Parent());
  if (size_grip_ && form &&
      (form->BorderStyle() == bsSizeable ||
       form->BorderStyle() == bsSizeToolWin))
    params.Style |= SBARS_SIZEGRIP;
}

void TStatusBar::CreateWnd() {
  TWinControl::CreateWnd();
  if (!HandleAllocated()) return;
  UpdatePanels(true, nullptr);
  // SetSimpleText has no test for an equal value, so passing it the stored text does send that
  // text to the new window.
  if (!simple_text_.empty()) SetSimpleText(simple_text_);
  if (simple_panel_) SendMessageW(Handle(), SB_SIMPLE, TRUE, 0);
}

void TStatusBar::SetSimplePanel(bool v) {
  if (simple_panel_ == v) return;
  simple_panel_ = v;
  if (HandleAllocated()) SendMessageW(Handle(), SB_SIMPLE, v, 0);
}

void TStatusBar::SetSimpleText(std::string_view v) {
  // Stored before the window test, since CreateWnd takes the text from here.
  simple_text_ = v;
  if (!HandleAllocated()) return;
  std::u16string t = Utf8ToUtf16(v);
  SendMessageW(Handle(), SB_SETTEXTW, SB_SIMPLEID, LPARAM(t.c_str()));
}

void TStatusBar::SetSizeGrip(bool v) {
  if (size_grip_ == v) return;
  size_grip_ = v;
  // The grip is a window style chosen in CreateParams, so it takes a new window to change it.
  RecreateWnd();
}

void TStatusBar::SendPanelText(int index) {
  TStatusPanel* panel = panels_.Items(index);
  // The low byte holds the part's index and the drawing flags lie above it: panel 2 with pbNone
  // gives 2 | 0x100 = 0x102. A lowered bevel adds no flag, as it is the control's default look.
  WPARAM flags = WPARAM(index);
  if (panel->Bevel() == pbNone) flags |= SBT_NOBORDERS;
  if (panel->Bevel() == pbRaised) flags |= SBT_POPOUT;
  if (panel->Style() == psOwnerDraw) {
    // The panel itself is the item data the owner-draw call gets back.
    SendMessageW(Handle(), SB_SETTEXTW, flags | SBT_OWNERDRAW, LPARAM(panel));
    return;
  }
  // Tabs before the text centre it (one) or right-align it (two).
  std::u16string t = panel->Alignment() == taCenter         ? u"\t"
                     : panel->Alignment() == taRightJustify ? u"\t\t"
                                                            : u"";
  t += Utf8ToUtf16(panel->Text());
  SendMessageW(Handle(), SB_SETTEXTW, flags, LPARAM(t.c_str()));
}

void TStatusBar::UpdatePanels(bool parts, TStatusPanel* panel) {
  if (!HandleAllocated()) return;
  int n = panels_.Count();
  if (parts || !panel) {
    std::vector<int> edges;
    int x = 0;
    // Turns widths into right edges: 50, 80 and 30 give 50, 130 and -1. The last width is not
    // used, because -1 runs that part to the bar's right end. With no panels the list is just -1,
    // a single part.
    for (int i = 0; i + 1 < n; ++i) {
      x += panels_.Items(i)->Width();
      edges.push_back(x);
    }
    edges.push_back(-1);
    SendMessageW(Handle(), SB_SETPARTS, WPARAM(edges.size()),
                 LPARAM(edges.data()));
  }
  if (panel) {
    SendPanelText(panel->Index());
  } else {
    for (int i = 0; i < n; ++i) SendPanelText(i);
  }
}

void TStatusBar::DrawPanel(TStatusPanel* panel, const RECT& rect) {
  if (OnDrawPanel) {
    OnDrawPanel(this, panel, rect);
    return;
  }
  canvas_.Brush()->SetColor(Color());
  canvas_.FillRect(rect);
}

void TStatusBar::Dispatch(TMessage& m) {
  if (m.Msg == CN_DRAWITEM) {
    auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
    int index = int(di->itemID);
    // An id without a panel draws nothing, but the message is still answered as handled.
    if (index >= 0 && index < panels_.Count()) {
      // The DC is lent for this message, so the canvas is bound to it just around the DrawPanel
      // call.
      canvas_.PaintOn(di->hDC,
                      [&] { DrawPanel(panels_.Items(index), di->rcItem); });
    }
    m.Result = 1;
    return;
  }
  TWinControl::Dispatch(m);
}

}  // namespace qs
