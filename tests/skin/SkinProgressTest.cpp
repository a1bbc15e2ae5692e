// Progress bars drawn from the skin's "Progress" element: the empty bar
// (frame 1) with the filled part (frame 2) over it, each frame one flat
// colour so that a pixel says which shows where; a vertical bar filled from
// the bottom; the chunk style, with a chunk element that names no frame
// count.
#include <gtest/gtest.h>

#include "SkinFormSupport.h"
#include "platform/ctrls/Progress.h"
#include "platform/framework/RangeCtrls.h"
#include "skin/SkinProgress.h"

namespace qs {
namespace {

using namespace fixture;

constexpr uint32_t kEmpty = 0x30A0A0, kFull = 0xA03030, kChunk = 0x3030A0;

std::vector<uint8_t> ProgressSkin(std::string_view extra = {}) {
  return FixtureSkin(
      "[Progress]\r\nBitmap=progress.bmp\r\nTrans=1\r\n" + std::string(extra),
      {{"progress.bmp", FlatStrip(8, 8, {kEmpty, kFull})},
       {"chunk.bmp", FlatStrip(6, 8, {kChunk})}});
}

class SkinProgressTest : public SkinFormTest {
 protected:
  // A bar of w x h at (20, 20) of the form's client area.
  void Make(std::span<const uint8_t> skin, int w, int h, bool vertical) {
    form_ = SkinnedForm(skin, [&](TForm* f, TSkinData*) {
      bar_ = new TProgressBar(f);
      bar_->SetParent(f);
      if (vertical) bar_->SetOrientation(pbVertical);
      bar_->SetBounds(20, 20, w, h);
    });
    ShowSkinned(form_);
  }
  // The colour at (x, y) of the bar.
  uint32_t At(int x, int y) {
    return Shown(form_->Handle(), kBorder + 20 + x, kCaption + 20 + y);
  }

  TForm* form_ = nullptr;
  TProgressBar* bar_ = nullptr;
};

TEST_F(SkinProgressTest, TheFilledPartFollowsPositionAndLimit) {
  std::vector<uint8_t> skin = ProgressSkin();
  Make(skin, 100, 16, false);
  const struct {
    int max, position;
    uint32_t at_5, at_45, at_55, at_95;
  } rows[] = {
      {100, 0, kEmpty, kEmpty, kEmpty, kEmpty},
      {100, 50, kFull, kFull, kEmpty, kEmpty},
      {100, 100, kFull, kFull, kFull, kFull},
      {200, 100, kFull, kFull, kEmpty, kEmpty},
      // No upper limit: the empty bar only.
      {0, 0, kEmpty, kEmpty, kEmpty, kEmpty},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.position << " of " << r.max);
    SendMessageW(bar_->Handle(), PBM_SETRANGE32, 0, r.max);
    SendMessageW(bar_->Handle(), PBM_SETPOS, WPARAM(r.position), 0);
    InvalidateRect(bar_->Handle(), nullptr, TRUE);
    EXPECT_EQ(At(5, 8), r.at_5);
    EXPECT_EQ(At(45, 8), r.at_45);
    EXPECT_EQ(At(55, 8), r.at_55);
    EXPECT_EQ(At(95, 8), r.at_95);
  }
}

TEST_F(SkinProgressTest, AVerticalBarFillsFromTheBottom) {
  std::vector<uint8_t> skin = ProgressSkin();
  Make(skin, 16, 100, true);
  bar_->SetPosition(25);
  EXPECT_EQ(At(8, 95), kFull);
  EXPECT_EQ(At(8, 80), kFull);
  EXPECT_EQ(At(8, 70), kEmpty);
  EXPECT_EQ(At(8, 5), kEmpty);
}

TEST_F(SkinProgressTest, ChunksWithoutAFrameCountFillTheBar) {
  for (const char* tile : {"0", "1"}) {
    SCOPED_TRACE(testing::Message() << "Tile=" << tile);
    std::vector<uint8_t> skin = ProgressSkin(
        std::string("Style=1\r\n[Progress.Chunk]\r\nImage=chunk.bmp"
                    "\r\nTile=") +
        tile + "\r\n");
    Make(skin, 100, 12, false);
    bar_->SetPosition(50);
    EXPECT_EQ(At(10, 6), kChunk);
    EXPECT_EQ(At(40, 6), kChunk);
    // Past the filled part the bar's own image (one frame) shows.
    EXPECT_NE(At(90, 6), kChunk);
    forms_.clear();
  }
}

TEST_F(SkinProgressTest, WithoutTheElementTheBarKeepsItsLook) {
  Make(FixtureSkin(), 100, 16, false);
  TSkinControl* s = SkinnerOf(form_->Handle())->FindSkinControl(bar_);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->KeepsOwnLook());
  bar_->SetPosition(100);
  EXPECT_NE(At(50, 8), kFull);
}

}  // namespace
}  // namespace qs
