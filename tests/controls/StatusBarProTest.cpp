// The status bar with control panels on a small form: part rectangles, the
// size grip's share, repainting one part, automatic widths and hosted
// labels following a resize.
#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/MMJLabel.h"
#include "controls/StatusBarPro.h"

namespace qs {
namespace {

class StatusBarProTest : public FrameworkTest {
 protected:
  StatusBarProTest() {
    form_.reset(NewForm(200, 60));
    bar_ = new TStatusBarPro(form_.get());
    bar_->SetParent(form_.get());
    bar_->OnDrawPanel = [this](TStatusBarPro*, TStatusPanelPro* panel,
                               const RECT& r) {
      drawn_.push_back(panel->Index());
      rects_.push_back(r);
    };
  }
  TStatusPanelPro* AddPanel(int width, TStatusPanelStyle style = psOwnerDraw) {
    TStatusPanelPro* p = bar_->Panels()->Add();
    p->SetWidth(width);
    p->SetStyle(style);
    p->SetBevel(pbNone);
    return p;
  }

  std::unique_ptr<TForm> form_;
  TStatusBarPro* bar_;
  std::vector<int> drawn_;
  std::vector<RECT> rects_;
};

TEST_F(StatusBarProTest, PartsFollowTheWidthsAndTheGripTakesSixteenPixels) {
  EXPECT_EQ(bar_->Height(), 19);
  EXPECT_EQ(bar_->Align(), alBottom);
  Pump();
  // No panels: one part over the whole bar.
  RECT whole = bar_->PartRect(0);
  EXPECT_GE(whole.right, 180);
  AddPanel(100);
  AddPanel(60);
  Pump();
  RECT first = bar_->PartRect(0), second = bar_->PartRect(1);
  EXPECT_EQ(first.right, 100);
  EXPECT_GT(second.left, first.right - 1);
  EXPECT_EQ(second.right, 200);  // the last part runs to the end
  drawn_.clear();
  rects_.clear();
  bar_->Invalidate();
  Pump();
  ASSERT_EQ(drawn_.size(), 2u);
  // The last panel is drawn 16 pixels short of its part, for the grip.
  EXPECT_EQ(rects_[1].right, second.right - 1 - kSizeGripWidth);
  EXPECT_EQ(rects_[0].right, first.right - 1);
  bar_->SetSizeGrip(false);
  Pump();
  drawn_.clear();
  rects_.clear();
  bar_->Invalidate();
  Pump();
  ASSERT_EQ(rects_.size(), 2u);
  EXPECT_EQ(rects_[1].right, bar_->PartRect(1).right - 1);
}

TEST_F(StatusBarProTest, ATextChangeRepaintsOnlyItsPart) {
  TStatusPanelPro* a = AddPanel(100, psText);
  TStatusPanelPro* b = AddPanel(60, psText);
  a->SetText("Tom & Jerry.jar");
  b->SetText("ready");
  Pump();
  int left_text = 0;
  for (int x = 0; x < 95; ++x)
    for (int y = 2; y < 17; ++y)
      if (ShownPixel(platform(), bar_, x, y) != GetSysColor(COLOR_BTNFACE))
        ++left_text;
  EXPECT_GT(left_text, 0);
  a->SetStyle(psOwnerDraw);
  b->SetStyle(psOwnerDraw);
  Pump();
  b->SetText("busy");
  RECT dirty{};
  GetUpdateRect(bar_->Handle(), &dirty, FALSE);
  RECT part = bar_->PartRect(1);
  EXPECT_TRUE(EqualRect(&dirty, &part));
  drawn_.clear();
  Pump();
  EXPECT_EQ(drawn_.back(), 1);
}

TEST_F(StatusBarProTest, AutomaticWidthsStayInsideTheirLimits) {
  TStatusPanelPro* fixed = AddPanel(50);
  TStatusPanelPro* sized = AddPanel(50);
  TStatusPanelPro* shared = AddPanel(50);
  sized->SetAutoWidth(true);
  sized->SetMaxWidth(80);
  shared->SetAutoSize(true);
  EXPECT_FALSE(shared->AutoWidth());
  sized->SetText("ab");
  Pump();
  const int short_width = sized->Width();
  EXPECT_GT(short_width, 2);
  EXPECT_EQ(shared->Width(), 200 - kSizeGripWidth - 50 - short_width);
  sized->SetText("a very long text that does not fit");
  Pump();
  EXPECT_EQ(sized->Width(), 80);
  EXPECT_EQ(bar_->PartRect(1).right, 50 + 80);
  // Nothing left to share: the shared panel gets 0, never less.
  fixed->SetWidth(190);
  Pump();
  EXPECT_EQ(shared->Width(), 0);
  // Width is ignored while automatic, and clamped into the limits.
  sized->SetWidth(10);
  EXPECT_EQ(sized->Width(), 80);
  fixed->SetMinWidth(20);
  fixed->SetMaxWidth(40);
  EXPECT_EQ(fixed->Width(), 40);
}

TEST_F(StatusBarProTest, HostedLabelsFollowTheirPanels) {
  TStatusPanelPro* a = AddPanel(100);
  TStatusPanelPro* b = AddPanel(100);
  auto* la = new TMMJLabel(form_.get());
  auto* lb = new TMMJLabel(form_.get());
  la->SetAutoSize(false);
  lb->SetAutoSize(false);
  a->SetControl(la);
  b->SetControl(lb);
  EXPECT_EQ(la->Parent(), bar_);
  Pump();
  RECT part = bar_->PartRect(1);
  EXPECT_EQ(lb->Left(), part.left + 1);  // half the 2-pixel border
  EXPECT_EQ(lb->Top(), part.top);
  EXPECT_EQ(lb->Width(), part.right - part.left - 2);
  // The form grows; its resize gives the panels half the width each.
  form_->OnResize = [&](TObject*) {
    a->SetWidth(form_->ClientWidth() / 2);
    b->SetWidth(form_->ClientWidth() - a->Width());
  };
  form_->SetClientWidth(300);
  Pump();
  part = bar_->PartRect(1);
  EXPECT_EQ(bar_->PartRect(0).right, 150);
  EXPECT_EQ(lb->Left(), part.left + 1);
  EXPECT_EQ(la->Width(), bar_->PartRect(0).right - bar_->PartRect(0).left - 2);
  // A control taken by another panel leaves the first.
  b->SetControl(la);
  EXPECT_EQ(a->Control(), nullptr);
  EXPECT_EQ(b->Control(), la);
  delete la;
  EXPECT_EQ(b->Control(), nullptr);
}

TEST_F(StatusBarProTest, PanelsTakeTheirClicksHintsAndMenus) {
  TStatusPanelPro* a = AddPanel(100);
  TStatusPanelPro* b = AddPanel(100);
  std::vector<std::string> events;
  a->OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, a);
    events.push_back("a click");
  };
  bar_->OnClick = [&](TObject*) { events.push_back("bar click"); };
  b->SetHint("second panel");
  bar_->SetHint("the bar");
  bar_->SetShowHint(true);
  Pump();
  POINT pa = OnScreen(bar_, 50, 9), pb = OnScreen(bar_, 150, 9);
  hl().Click(pa.x, pa.y);
  hl().Click(pb.x, pb.y);
  Pump();
  EXPECT_EQ(events, (std::vector<std::string>{"a click", "bar click"}));
  // The hint of the panel under the mouse, else the bar's.
  THintInfo info;
  info.HintStr = "the bar";
  bar_->Perform(CM_HINTSHOW, 0, LPARAM(&info));
  EXPECT_EQ(info.HintStr, "second panel");
  RECT part = bar_->PartRect(1);
  EXPECT_TRUE(EqualRect(&info.CursorRect, &part));
  hl().MouseMove(pa.x, pa.y);
  Pump();
  info.HintStr = "the bar";
  bar_->Perform(CM_HINTSHOW, 0, LPARAM(&info));
  EXPECT_EQ(info.HintStr, "the bar");
  // A panel's context event may take the right click.
  bool asked = false;
  a->OnContextPopup = [&](TObject* sender, POINT, bool& handled) {
    EXPECT_EQ(sender, a);
    asked = handled = true;
  };
  bar_->Perform(WM_CONTEXTMENU, WPARAM(bar_->Handle()),
                MAKELPARAM(WORD(pa.x), WORD(pa.y)));
  EXPECT_TRUE(asked);
}

}  // namespace
}  // namespace qs
