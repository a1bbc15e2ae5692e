// Files dropped from other programs onto a chosen control.
#include <deque>

#include "controls/DropTarget.h"
#include "platform/framework/Panel.h"
#include "platform/user/DropFiles.h"
#include "common/FrameworkTestSupport.h"

namespace qs {
namespace {

// Sends simulated file drops to a panel and checks what the drop component hands to its handler.
// Drop posts the paths at a point of the panel and pumps messages, so the handler has already run
// when it returns; the handler copies each event into drops_, which the tests then read through
// Files. The panel and the component are created with form_ as their owner, so the tear-down
// deletes the form alone and a test may free either of them earlier. No control takes drops until
// a test calls SetTargetControl.
class DropTargetTest : public FrameworkTest {
 protected:
  DropTargetTest() {
    form_ = NewForm(300, 200);
    panel_ = new TPanel(form_);
    panel_->SetParent(form_);
    panel_->SetBounds(20, 30, 200, 100);
    target_ = new TDropFilesTarget(form_);
    target_->OnDropFiles = [this](TObject* sender, TDropFilesInfo* info) {
      EXPECT_EQ(sender, target_);
      // Assign copies the event into an entry built in place, so the tests can read it after the
      // handler has returned.
      drops_.emplace_back();
      drops_.back().Assign(info);
    };
    Pump();
  }
  ~DropTargetTest() override { delete form_; }

  // Drops `paths` at (x, y) in the panel; false when no window takes them.
  bool Drop(std::vector<std::string> paths, int x = 50, int y = 40) {
    // The result only says whether a window accepted the drop; the handler runs during the Pump
    // that follows.
    bool taken = PostDropFiles(OnScreen(panel_, x, y), paths);
    Pump();
    return taken;
  }
  std::vector<std::string> Files(size_t i) {
    std::vector<std::string> out;
    // at() throws when drop `i` never arrived, which fails the test instead of reading past the
    // end.
    for (int k = 0; k < drops_.at(i).Files()->Count(); ++k)
      out.push_back(drops_.at(i).Files()->Strings(k));
    return out;
  }

  TForm* form_;
  TPanel* panel_;
  TDropFilesTarget* target_;
  std::deque<TDropFilesInfo> drops_;
};

TEST_F(DropTargetTest, ThreeFilesArriveInOneEventInOrder) {
  EXPECT_FALSE(Drop({"/tmp/a.jar"}));  // nothing takes drops yet
  target_->SetTargetControl(panel_);
  ASSERT_TRUE(Drop({"/home/u/书/b.jar", "/tmp/a.jar", "/tmp/c d.jad"}, 7, 9));
  ASSERT_EQ(drops_.size(), 1u);
  EXPECT_EQ(Files(0), (std::vector<std::string>{"/home/u/书/b.jar",
                                                "/tmp/a.jar", "/tmp/c d.jad"}));
  // The point is relative to the panel: the drop aimed at (7, 9) inside it reads back as (7, 9),
  // although the panel sits at (20, 30) on the form.
  EXPECT_EQ(drops_[0].Target(), panel_);
  EXPECT_EQ(drops_[0].Point().x, 7);
  EXPECT_EQ(drops_[0].Point().y, 9);
  EXPECT_GT(drops_[0].DropTime(), 0);
  // Without a handler the drop is still taken and let go.
  target_->OnDropFiles = nullptr;
  EXPECT_TRUE(Drop({"/tmp/a.jar"}));
}

TEST_F(DropTargetTest, DisablingStopsDropsAndEnablingRestoresThem) {
  target_->SetTargetControl(panel_);
  target_->SetEnabled(false);
  // Disabling also takes the accept-files style off the window itself, not just the events from
  // the handler.
  EXPECT_FALSE(GetWindowLongW(panel_->Handle(), GWL_EXSTYLE) &
               WS_EX_ACCEPTFILES);
  EXPECT_FALSE(Drop({"/tmp/a.jar"}));
  target_->SetEnabled(true);
  EXPECT_TRUE(Drop({"/tmp/b.jar"}));
  // One entry, from b.jar, shows that the drop refused earlier was not kept and delivered late.
  ASSERT_EQ(drops_.size(), 1u);
  EXPECT_EQ(Files(0), std::vector<std::string>{"/tmp/b.jar"});
}

TEST_F(DropTargetTest, ARecreatedWindowKeepsTakingDrops) {
  target_->SetTargetControl(panel_);
  HWND old = panel_->Handle();
  panel_->RecreateWnd();
  Pump();
  // Makes sure the panel really has a new window, so the next drop cannot succeed through the old
  // handle.
  ASSERT_FALSE(IsWindow(old));
  EXPECT_TRUE(Drop({"/tmp/a.jar"}));
  EXPECT_EQ(drops_.size(), 1u);
  // Moved to another control: the first no longer takes drops.
  auto* other = new TPanel(form_);
  other->SetParent(form_);
  other->SetBounds(20, 150, 100, 40);
  target_->SetTargetControl(other);
  EXPECT_FALSE(Drop({"/tmp/a.jar"}));
  // Drop aims at panel_, so the second panel needs a direct post and its own Pump.
  EXPECT_TRUE(PostDropFiles(OnScreen(other, 5, 5), {{"/tmp/x"}}));
  Pump();
  EXPECT_EQ(drops_.size(), 2u);
}

TEST_F(DropTargetTest, FreeingEitherSideFirstLeavesNothingDangling) {
  target_->SetTargetControl(panel_);
  delete panel_;
  EXPECT_EQ(target_->TargetControl(), nullptr);
  panel_ = new TPanel(form_);
  panel_->SetParent(form_);
  panel_->SetBounds(20, 30, 200, 100);
  target_->SetTargetControl(panel_);
  // The component goes first: the panel's messages run without the hook.
  delete target_;
  EXPECT_FALSE(Drop({"/tmp/a.jar"}));
  // Creating the window again sends the panel through its messages once more after the component
  // has gone.
  panel_->RecreateWnd();
  Pump();
  EXPECT_TRUE(drops_.empty());
  // A handler that frees the component inside the drop.
  target_ = new TDropFilesTarget(form_);
  target_->SetTargetControl(panel_);
  target_->OnDropFiles = [this](TObject*, TDropFilesInfo* info) {
    drops_.emplace_back();
    drops_.back().Assign(info);
    // The delete comes last because it destroys OnDropFiles, the member this handler was assigned
    // to; `info` and the captured `this` are used before it.
    delete target_;
  };
  EXPECT_TRUE(Drop({"/tmp/a.jar", "/tmp/b.jar"}));
  // Index 0 is this drop, since drops_ was checked to be empty above.
  EXPECT_EQ(Files(0), (std::vector<std::string>{"/tmp/a.jar", "/tmp/b.jar"}));
  EXPECT_FALSE(Drop({"/tmp/a.jar"}));
}

}  // namespace
}  // namespace qs
