/*
 * Draws a tab set's tabs from an upside-down copy of the skin's strip. Attaching or a skin change
 * makes the copy, and whether it exists helps KeepsOwnLook decide if the skinner paints at all. A
 * paint lays the tabs out in a buffer, notes which it drew and copies the buffer to the window in
 * one go.
 */
#include "skin/SkinTab31.h"

#include <string>

#include "platform/framework/Tabs.h"
#include "platform/gdi/WinGdi.h"
#include "skin/ImgUtil.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"

namespace qs {

TSkinTab31::TSkinTab31(TComponent* owner) : TSkinControl(owner) {}
TSkinTab31::~TSkinTab31() = default;

void TSkinTab31::AttachControl(TFormSkinner* form_skinner, TSkinData* skin_data,
                               bool recolour, int kind) {
  if (Attached()) return;
  TSkinControl::AttachControl(form_skinner, skin_data, recolour, kind);
  BuildImage();
}

void TSkinTab31::SkinChanged() {
  // The copy is renewed before the base reacts, so that KeepsOwnLook already answers for the new
  // skin.
  BuildImage();
  TSkinControl::SkinChanged();
}

void TSkinTab31::BuildImage() {
  flipped_ = std::make_unique<TBitmap>();
  if (!SkinData()) return;
  TDataSkinObject* tabs = SkinData()->Skin().Element("Tabs");
  if (!tabs || tabs->Map->Empty()) return;
  CopyBitmap(tabs->Map.get(), flipped_.get());
  FlipVertical(flipped_.get());
}

// PaintControl relies on this test for its unchecked cast to TTabSet.
bool TSkinTab31::KeepsOwnLook() const {
  return !dynamic_cast<TTabSet*>(Control()) || flipped_->Empty();
}

bool TSkinTab31::BeforeMessage(TMessage& m) {
  if (!KeepsOwnLook() && PaintsWholeClient(m)) return false;
  return TSkinControl::BeforeMessage(m);
}

void TSkinTab31::PaintControl(HDC dc, const RECT& rect) {
  if (KeepsOwnLook()) return;
  auto* tab_set = static_cast<TTabSet*>(Control());
  TDataSkinObject* tabs = SkinData()->Skin().Element("Tabs");
  if (!tabs) return;
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return;
  TBitmap buffer;
  buffer.SetPixelFormat(pf24bit);
  buffer.SetSize(w, h);
  TCanvas* b = buffer.Canvas();
  FillFace(b->Handle(), RECT{0, 0, w, h});
  b->SetFont(tab_set->Font());
  // The strip is turned upside down: so are its margins.
  RECT margins = ElementMargins(*tabs);
  std::swap(margins.top, margins.bottom);
  const bool arrows = tab_set->ScrollArrowsVisible();
  const bool enabled = tab_set->Enabled();
  int x = tab_set->StartMargin();
  const int limit = w - tab_set->EndMargin();
  drawn_.clear();
  SetBkMode(b->Handle(), TRANSPARENT);
  for (int i = tab_set->FirstIndex(); i < tab_set->Tabs()->Count(); ++i) {
    const std::string text = tab_set->Tabs()->Strings(i);
    const int tw = b->TextWidth(text) + 9;
    // Starting at x 5 with a limit of 100 and no arrows, a tab 49 wide ends at 54; a second of 49
    // would end at 103 and is passed over, while a later one of 39 still fits and ends at 93.
    // Visible arrows take 12 more pixels off the room.
    if ((arrows ? x + 12 + tw : x + tw) > limit) continue;
    const bool selected = i == tab_set->TabIndex();
    DrawElement(b->Handle(), RECT{x, 0, x + tw, h}, flipped_.get(), false,
                tabs->Tile == 1, tabs->Trans != 0, tabs->Frame,
                selected ? 2 : 1, margins);
    const TColor colour = !enabled   ? TColor(clBtnShadow)
                          : selected ? tabs->MouseOverColour2
                                     : tabs->NormalColour2;
    b->Font()->SetColor(colour);
    b->Font()->SetStyle({});
    const int th = b->TextHeight(text);
    b->TextOut(x + (tw - b->TextWidth(text)) / 2, (h - th) / 2 - 1, text);
    drawn_.push_back(i);
    x += tw;
  }
  BitBlt(dc, rect.left, rect.top, w, h, b->Handle(), 0, 0, SRCCOPY);
  // Painted after the copy, which would otherwise cover the arrows.
  tab_set->PaintScrollArrows(dc);
}

}  // namespace qs
