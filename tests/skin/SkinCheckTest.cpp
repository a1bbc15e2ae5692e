// Check boxes and radio buttons drawn from the skin's check and radio
// strips: which cell each state shows (each cell is one flat colour, so the
// pixel at the box's centre names it), a click repainting the new state,
// and controls that keep their look when the skin has no strip.
#include <gtest/gtest.h>

#include "SkinFormSupport.h"
#include "platform/framework/StdCtrls.h"
#include "skin/SkinCheck.h"

namespace qs {
namespace {

using namespace fixture;

constexpr int kCell = 13;
// Cell k (from 1) of a strip is this colour plus k.
constexpr uint32_t kCheckCell = 0x00A000, kRadioCell = 0x0000A0;

std::vector<uint32_t> Cells(uint32_t base, int n) {
  std::vector<uint32_t> v;
  for (int k = 1; k <= n; ++k) v.push_back(base + uint32_t(k));
  return v;
}

std::vector<uint8_t> ChoiceSkin(int check_cells, int radio_cells) {
  if (check_cells == 0) return FixtureSkin();
  return FixtureSkin(
      "[Buttons]\r\nCheckButton=check.bmp\r\nCheckButtonFrame=" +
          std::to_string(check_cells) +
          "\r\nRadioButton=radio.bmp\r\nRadioButtonFrame=" +
          std::to_string(radio_cells) + "\r\n",
      {{"check.bmp", FlatStrip(kCell, kCell, Cells(kCheckCell, check_cells))},
       {"radio.bmp", FlatStrip(kCell, kCell, Cells(kRadioCell, radio_cells))}});
}

class SkinCheckTest : public SkinFormTest {
 protected:
  void Make(int check_cells, int radio_cells) {
    skin_ = ChoiceSkin(check_cells, radio_cells);
    form_ = SkinnedForm(skin_, [this](TForm* f, TSkinData*) {
      check_ = new TCheckBox(f);
      check_->SetParent(f);
      check_->SetBounds(20, 20, 120, 21);
      check_->SetCaption("Check");
      check_->SetAllowGrayed(true);
      radio_ = new TRadioButton(f);
      radio_->SetParent(f);
      radio_->SetBounds(20, 60, 120, 21);
      radio_->SetCaption("Radio");
    });
    ShowSkinned(form_);
  }
  // The colour at the centre of a control's box: the box sits at the
  // left edge, centred vertically.
  uint32_t Box(TControl* c) {
    return Shown(form_->Handle(), kBorder + c->Left() + kCell / 2,
                 kCaption + c->Top() + (c->Height() - kCell) / 2 + kCell / 2);
  }

  std::vector<uint8_t> skin_;
  TForm* form_ = nullptr;
  TCheckBox* check_ = nullptr;
  TRadioButton* radio_ = nullptr;
};

TEST_F(SkinCheckTest, EachCheckStateShowsItsCell) {
  const struct {
    int cells;
    TCheckBoxState state;
    bool enabled;
    int cell;
  } rows[] = {
      {4, cbUnchecked, true, 1},
      {4, cbChecked, true, 2},
      {4, cbUnchecked, false, 3},
      {4, cbChecked, false, 4},
      {4, cbGrayed, true, 4},
      {4, cbGrayed, false, 4},
      {12, cbUnchecked, true, 1},
      {12, cbChecked, true, 5},
      {12, cbUnchecked, false, 4},
      {12, cbChecked, false, 8},
      {12, cbGrayed, true, 9},
      {12, cbGrayed, false, 12},
      // Another count takes the state as the cell; a state past the strip
      // shows its last cell.
      {3, cbChecked, false, 3},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.cells << " cells, state " << r.state
                                    << (r.enabled ? "" : ", disabled"));
    Make(r.cells, 8);
    check_->SetState(r.state);
    check_->SetEnabled(r.enabled);
    auto* s = dynamic_cast<TSkinCheckBox*>(
        SkinnerOf(form_->Handle())->FindSkinControl(check_));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Box(check_), kCheckCell + uint32_t(r.cell));
    forms_.clear();
  }
}

TEST_F(SkinCheckTest, EachRadioStateShowsItsCell) {
  const struct {
    int cells;
    bool checked, enabled;
    int cell;
  } rows[] = {
      {8, false, true, 1}, {8, true, true, 5}, {8, false, false, 4},
      {8, true, false, 8}, {4, true, true, 2}, {4, true, false, 4},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message()
                 << r.cells << " cells" << (r.checked ? ", checked" : "")
                 << (r.enabled ? "" : ", disabled"));
    Make(12, r.cells);
    radio_->SetChecked(r.checked);
    radio_->SetEnabled(r.enabled);
    EXPECT_EQ(Box(radio_), kRadioCell + uint32_t(r.cell));
    forms_.clear();
  }
}

TEST_F(SkinCheckTest, ClicksShowTheNewState) {
  Make(12, 8);
  ClickAt(form_->Handle(), kBorder + 20 + 5, kCaption + 30);
  EXPECT_TRUE(check_->Checked());
  EXPECT_EQ(Box(check_), kCheckCell + 5);
  ClickAt(form_->Handle(), kBorder + 20 + 5, kCaption + 70);
  EXPECT_TRUE(radio_->Checked());
  EXPECT_EQ(Box(radio_), kRadioCell + 5);
  // The caption is drawn beside the box, not over it.
  EXPECT_NE(Shown(form_->Handle(), kBorder + 20 + kCell + 4, kCaption + 30),
            kCheckCell + 5);
}

TEST_F(SkinCheckTest, WithoutTheStripTheControlsKeepTheirLook) {
  Make(0, 0);
  TFormSkinner* skinner = SkinnerOf(form_->Handle());
  for (TControl* c :
       {static_cast<TControl*>(check_), static_cast<TControl*>(radio_)}) {
    TSkinControl* s = skinner->FindSkinControl(c);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->KeepsOwnLook());
  }
  check_->SetChecked(true);
  const uint32_t box = Box(check_);
  EXPECT_NE(box & 0xFFFF00, kCheckCell);
}

}  // namespace
}  // namespace qs
