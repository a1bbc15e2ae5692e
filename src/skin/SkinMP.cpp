/*
 * Covers a media player with a panel that draws the buttons from the skin and sends mouse presses
 * and releases on to the player. The panel rereads the player's button sets as text at each paint,
 * press and release; hit testing and drawing both rest on the flags and cell width found by that
 * reading. The skinner makes the panel when it attaches, moves, shows and hides it with the
 * player, and frees it when the colours are restored or when it goes itself.
 */
#include "skin/SkinMP.h"

#include <string>

#include "platform/framework/Exceptions.h"
#include "platform/framework/MPlayer.h"
#include "platform/framework/Messages.h"
#include "platform/framework/Properties.h"
#include "platform/gdi/WinGdi.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"

namespace qs {

namespace {

// Indexed by the same k as kKindNames and TMPBtnType, so reordering one table alone would put a
// wrong glyph on a button. The constructor joins a look and a name: look 2 with button 0 gives
// "CL_MPPLAY".
constexpr const char* kButtonNames[TWMediaPlayer::kButtons] = {
    "MPPLAY", "MPPAUSE", "MPSTOP",   "MPNEXT", "MPPREV",
    "MPSTEP", "MPBACK",  "MPRECORD", "MPEJECT"};
// The value names of the player's button sets, in button order.
constexpr const char* kKindNames[TWMediaPlayer::kButtons] = {
    "btPlay", "btPause", "btStop",   "btNext", "btPrev",
    "btStep", "btBack",  "btRecord", "btEject"};
constexpr const char* kLooks[3] = {"EN", "DI", "CL"};
// The glyphs' key colour.
constexpr COLORREF kOlive = 0x008080;

// A 16 x 16 glyph of the player's own symbol for button `k`: black when
// enabled, grey when disabled, in the button's colour when coloured.
void DrawOwnGlyph(TBitmap* bitmap, int look, int k) {
  constexpr int kSide = 16;
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(kSide, kSide);
  TCanvas* c = bitmap->Canvas();
  // The background must be the key colour, as Paint passes kOlive to DrawTransparent to leave
  // those pixels out.
  c->Brush()->SetColor(TColor(kOlive));
  c->FillRect(Rect(0, 0, kSide, kSide));
  // Olive itself would vanish: the pause button's colour is darkened.
  const TColor coloured = MPButtonColour(TMPBtnType(k));
  const TColor ink =
      look == 1   ? TColor(0x808080)
      : look == 2 ? (coloured == TColor(kOlive) ? TColor(0x006060) : coloured)
                  : TColor(0x000000);
  c->Brush()->SetColor(ink);
  c->Pen()->SetColor(ink);
  DrawMPButtonSymbol(c, TMPBtnType(k), 3, 3, 10);
}

}  // namespace

TWMediaPlayer::TWMediaPlayer(TComponent* owner) : TCustomPanel(owner) {
  SetBevelOuter(bvNone);
  SetTabStop(false);
  for (int look = 0; look < 3; ++look) {
    for (int k = 0; k < kButtons; ++k) {
      auto bitmap = std::make_unique<TBitmap>();
      try {
        bitmap->LoadFromResourceName(
            nullptr, std::string(kLooks[look]) + "_" + kButtonNames[k]);
      } catch (const EResNotFound&) {
        // Not among the program's bitmaps: the player's own symbol, drawn
        // in the look's colour on the key colour.
        DrawOwnGlyph(bitmap.get(), look, k);
      }
      glyphs_[size_t(look)][size_t(k)] = std::move(bitmap);
    }
  }
}

TWMediaPlayer::~TWMediaPlayer() = default;

void TWMediaPlayer::Setup(TWinControl* player, TSkinMP* skinner,
                          TSkinData* skin_data) {
  player_ = player;
  skinner_ = skinner;
  skin_data_ = skin_data;
}

void TWMediaPlayer::ReadButtons() {
  visible_count_ = 0;
  if (!player_) return;
  const std::string visible = GetPropValue(*player_, "VisibleButtons");
  const std::string enabled = GetPropValue(*player_, "EnabledButtons");
  const std::string coloured = GetPropValue(*player_, "ColoredButtons");
  // A name inside another ("btPlay" in "btPlayAll") is no match.
  auto has = [](const std::string& set, const char* name) {
    const std::string n(name);
    for (size_t at = set.find(n); at != std::string::npos;
         at = set.find(n, at + 1)) {
      // The name must end at a comma, the closing bracket or the end of the text. In
      // "[btPlay,btStop]" btPlay ends at the comma and btStop at the bracket.
      const size_t end = at + n.size();
      if (end == set.size() || set[end] == ',' || set[end] == ']') return true;
    }
    return false;
  };
  for (int k = 0; k < kButtons; ++k) {
    visible_[size_t(k)] = has(visible, kKindNames[k]);
    enabled_[size_t(k)] = has(enabled, kKindNames[k]);
    coloured_[size_t(k)] = has(coloured, kKindNames[k]);
    if (visible_[size_t(k)]) ++visible_count_;
  }
  // Whole pixels only: three visible buttons in 100 pixels get 33 each, and the last pixel belongs
  // to no button.
  button_width_ = visible_count_ ? ClientWidth() / visible_count_ : 0;
}

// Counts the cell number down over the visible buttons. With cells 33 wide and buttons 0, 2 and 3
// visible, x = 70 is cell 2: button 0 takes it to 1, button 2 to 0, and button 3 is returned. An x
// right of the last cell runs out of buttons and gives kNone.
int TWMediaPlayer::ButtonAt(int x) const {
  if (button_width_ <= 0 || x < 0) return kNone;
  int cell = x / button_width_;
  for (int k = 0; k < kButtons; ++k) {
    if (!visible_[size_t(k)]) continue;
    if (cell-- == 0) return k;
  }
  return kNone;
}

void TWMediaPlayer::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      TCustomPanel::Dispatch(m);
      // The player does the work; it gets the press at the same point, as
      // the panel lies exactly over it.
      if (player_ && player_->HandleAllocated())
        SendMessageW(player_->Handle(), m.Msg, m.WParam, m.LParam);
      // Drops any capture taken while the press was handled, so that the release goes to the
      // window under the pointer, which is this panel while the pointer stays on it.
      ReleaseCapture();
      // Read after the player has had the press, which may have changed its button sets.
      ReadButtons();
      mouse_down_ = true;
      pressed_ = ButtonAt(short(LOWORD(m.LParam)));
      Invalidate();
      return;
    }
    case WM_LBUTTONUP: {
      TCustomPanel::Dispatch(m);
      ReadButtons();
      // The release is handed on only over the button that was pressed. The first test matters
      // because a press outside the cells stores kNone, which would otherwise equal a release
      // outside them.
      if (pressed_ != kNone && ButtonAt(short(LOWORD(m.LParam))) == pressed_ &&
          player_ && player_->HandleAllocated())
        SendMessageW(player_->Handle(), m.Msg, m.WParam, m.LParam);
      mouse_down_ = false;
      pressed_ = kNone;
      Invalidate();
      return;
    }
    default:
      break;
  }
  TCustomPanel::Dispatch(m);
}

void TWMediaPlayer::Paint() {
  ReadButtons();
  TCanvas* c = Canvas();
  const RECT all = ClientRect();
  const TColor face =
      skin_data_ ? skin_data_->Skin().Colors().ButtonFace : TColor(clBtnFace);
  if (visible_count_ == 0 || !skin_data_) {
    c->Brush()->SetColor(face);
    c->FillRect(all);
    return;
  }
  const int w = all.right - all.left, h = all.bottom - all.top;
  if (w <= 0 || h <= 0) return;
  // Drawn off screen and copied in one step at the end, so that the face and buttons do not
  // flicker.
  TBitmap buffer;
  buffer.SetPixelFormat(pf24bit);
  buffer.SetSize(w, h);
  TCanvas* b = buffer.Canvas();
  b->Brush()->SetColor(face);
  b->FillRect(Rect(0, 0, w, h));
  const TDataSkinButton& element = skin_data_->Skin().Buttons();
  int x = 0;
  for (int k = 0; k < kButtons; ++k) {
    if (!visible_[size_t(k)]) continue;
    const RECT cell{x, 0, x + button_width_, h};
    x += button_width_;
    // A disabled player disables its whole button row, whatever its own set says. Disabled also
    // wins over pressed, so such a button never appears pushed in.
    const bool enabled = enabled_[size_t(k)] && player_ && player_->Enabled();
    const int frame = !enabled ? 3 : (mouse_down_ && pressed_ == k) ? 2 : 1;
    DrawElement(b->Handle(), cell, element, frame);
    // The first index follows kLooks: 0 enabled, 1 disabled, 2 coloured. The coloured glyph
    // therefore shows on enabled buttons only.
    TBitmap* glyph = glyphs_[size_t(!enabled               ? 1
                                    : coloured_[size_t(k)] ? 2
                                                           : 0)][size_t(k)]
                         .get();
    if (!glyph || glyph->Empty()) continue;
    const int shift = frame == 2 ? 1 : 0;
    // Centred in the cell: a 16 pixel glyph in a 33 pixel cell starting at 33 lands at 33 + 17 / 2
    // = 41, or 42 while pressed, when it moves one pixel right and down with the button.
    const int gx = cell.left + (button_width_ - glyph->Width()) / 2 + shift;
    const int gy = (h - glyph->Height()) / 2 + shift;
    DrawTransparent(b->Handle(),
                    RECT{gx, gy, gx + glyph->Width(), gy + glyph->Height()},
                    glyph, kOlive);
  }
  BitBlt(c->Handle(), 0, 0, w, h, b->Handle(), 0, 0, SRCCOPY);
}

// ---------------------------------------------------------------- TSkinMP

TSkinMP::TSkinMP(TComponent* owner) : TSkinControl(owner) {}
TSkinMP::~TSkinMP() = default;

void TSkinMP::AttachControl(TFormSkinner* form_skinner, TSkinData* skin_data,
                            bool recolour, int kind) {
  // A second attach would make another panel and lose the pointer to the first.
  if (Attached()) return;
  TSkinControl::AttachControl(form_skinner, skin_data, recolour, kind);
  auto* player = dynamic_cast<TWinControl*>(Control());
  // The panel is a sibling of the player, so without a parent there is nowhere to put it.
  if (!player || !player->Parent()) return;
  // Owned by the skinner, so that the form skinner's visits leave it be.
  panel_ = new TWMediaPlayer(this);
  // Lets Notification clear panel_ when something else, such as the parent window control, frees
  // the panel.
  panel_->FreeNotification(this);
  panel_->Setup(player, this, skin_data);
  panel_->SetBoundsRect(player->BoundsRect());
  panel_->SetVisible(player->Visible());
  // Set last, when bounds and visibility are settled, so the panel first appears in its final
  // place.
  panel_->SetParent(player->Parent());
}

void TSkinMP::AfterMessage(TMessage& m) {
  switch (m.Msg) {
    case WM_WINDOWPOSCHANGED:
      if (panel_ && Control()) panel_->SetBoundsRect(Control()->BoundsRect());
      break;
    case CM_VISIBLECHANGED:
      if (panel_ && Control()) panel_->SetVisible(Control()->Visible());
      break;
    default:
      break;
  }
  TSkinControl::AfterMessage(m);
}

void TSkinMP::SkinChanged() {
  TSkinControl::SkinChanged();
  if (panel_) panel_->Invalidate();
}

void TSkinMP::RestoreColor() {
  TSkinControl::RestoreColor();
  // Gone with the window's destruction, the panel goes with the form.
  if (State() != 6) FreePanel();
}

// The pointer is cleared before the delete, so Notification finds nothing to match. Calling it
// again is harmless, which matters as RestoreColor and BeforeDestruction can both do so.
void TSkinMP::FreePanel() {
  TWMediaPlayer* panel = panel_;
  panel_ = nullptr;
  delete panel;
}

void TSkinMP::BeforeDestruction() {
  FreePanel();
  TSkinControl::BeforeDestruction();
}

void TSkinMP::Notification(TComponent* component, TOperation operation) {
  TSkinControl::Notification(component, operation);
  if (operation == opRemove && component == panel_) panel_ = nullptr;
}

}  // namespace qs
