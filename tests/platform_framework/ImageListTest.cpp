#include <gtest/gtest.h>

#include <memory>

#include "platform/framework/Bitmap.h"
#include "platform/framework/ImageList.h"
#include "platform/framework/Properties.h"
#include "platform/gdi/Gdi.h"

namespace qs {
namespace {

class ImageListTest : public ::testing::Test {
 protected:
  Gdi gdi_;
  Gdi::Scope scope_{gdi_};
};

// A strip of two 4 x 4 images on fuchsia: a red dot at (1, 1), a blue one
// at (2, 2).
void Strip(TBitmap& strip) {
  strip.SetPixelFormat(pf24bit);
  strip.SetSize(8, 4);
  strip.Canvas()->Brush()->SetColor(clFuchsia);
  strip.Canvas()->FillRect(Rect(0, 0, 8, 4));
  strip.Canvas()->SetPixels(1, 1, clRed);
  strip.Canvas()->SetPixels(6, 2, clBlue);
}

TEST_F(ImageListTest, MaskedStripsDrawTransparentlyAndLinksHearOfChanges) {
  TImageList list(nullptr);
  list.SetWidth(4);
  list.SetHeight(4);
  TChangeLink link;
  int changes = 0;
  link.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    ++changes;
  };
  list.RegisterChanges(&link);
  TBitmap strip;
  Strip(strip);
  EXPECT_EQ(list.AddMasked(&strip, clFuchsia), 0);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(changes, 1);

  TBitmap target;
  target.SetPixelFormat(pf24bit);
  target.SetSize(8, 4);  // white
  list.Draw(target.Canvas(), 0, 0, 0);
  list.Draw(target.Canvas(), 4, 0, 1);
  EXPECT_EQ(target.Canvas()->Pixels(1, 1), clRed);
  EXPECT_EQ(target.Canvas()->Pixels(6, 2), clBlue);
  EXPECT_EQ(target.Canvas()->Pixels(0, 0), clWhite);  // masked out
  // Disabled: the dot is no longer red.
  list.Draw(target.Canvas(), 0, 0, 0, false);
  EXPECT_NE(target.Canvas()->Pixels(1, 1), clRed);

  list.BeginUpdate();
  list.Delete(1);
  list.Clear();
  EXPECT_EQ(changes, 1);
  list.EndUpdate();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(GetOrdProp(list, "Width"), 4);
  EXPECT_EQ(GetEnumProp(list, "DrawingStyle"), "dsNormal");

  // Whichever goes first, the other is left consistent.
  auto early = std::make_unique<TChangeLink>();
  list.RegisterChanges(early.get());
  early.reset();
  list.Clear();  // would reach the freed link otherwise (ASan)
  {
    TImageList gone(nullptr);
    gone.RegisterChanges(&link);
  }
  EXPECT_EQ(link.Sender(), nullptr);
}

TEST_F(ImageListTest, NamedStripLoadsWithItsMaskColour) {
  TImageList list(nullptr);
  ASSERT_TRUE(list.GetInstRes(nullptr, "DEDUVUREROV", 16, clWhite));
  EXPECT_EQ(list.Width(), 16);
  EXPECT_GT(list.Count(), 1);
  EXPECT_FALSE(list.GetInstRes(nullptr, "NO_SUCH_STRIP", 16, clWhite));
}

}  // namespace
}  // namespace qs
