// Track bars: the control draws itself and its ticks, the skinner answers
// its custom drawing with the skin's channel and thumb. Each skin element
// is one flat colour, so that a pixel says what was drawn; a skin without
// channel sections gets the program's own channel artwork.
#include <gtest/gtest.h>

#include <set>

#include "SkinFormSupport.h"
#include "platform/ctrls/CustomDraw.h"
#include "platform/ctrls/TrackBar.h"
#include "platform/framework/Canvas.h"
#include "platform/framework/Messages.h"
#include "platform/framework/RangeCtrls.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"
#include "skin/SkinTrack.h"

namespace qs {
namespace {

using namespace fixture;

// A COLORREF as the display's 0x00RRGGBB.
uint32_t Rgb(TColor c) {
  const uint32_t v = uint32_t(ColorToRGB(c));
  return (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
}

constexpr uint32_t kChannel = 0x40C040, kThumb = 0xC04040, kVThumb = 0x4040C0;

std::vector<uint8_t> TrackSkin(bool channel) {
  std::string ini =
      "[Trackbar.ThumbHorz]\r\nImage=thumbh.bmp\r\nTrans=1\r\n"
      "[Trackbar.ThumbVert]\r\nImage=thumbv.bmp\r\nTrans=1\r\n";
  if (channel)
    ini += "[Track]\r\nImage=track.bmp\r\n[TRACKVERT]\r\nImage=trackv.bmp\r\n";
  // Thumb frame 2 is the only one in the thumb's colour.
  auto thumb = [](uint32_t c) {
    return FlatStrip(10, 10, {0x111111, c, 0x222222, 0x333333, 0x444444});
  };
  return FixtureSkin(ini, {{"thumbh.bmp", thumb(kThumb)},
                           {"thumbv.bmp", thumb(kVThumb)},
                           {"track.bmp", FlatStrip(12, 4, {kChannel})},
                           {"trackv.bmp", FlatStrip(4, 12, {kChannel})}});
}

class SkinTrackTest : public SkinFormTest {
 protected:
  void Make(std::span<const uint8_t> skin, bool vertical) {
    form_ = SkinnedForm(skin, [&](TForm* f, TSkinData*) {
      bar_ = new TTrackBar(f);
      bar_->SetParent(f);
      if (vertical) bar_->SetOrientation(trVertical);
      bar_->SetBounds(20, 20, vertical ? 40 : 200, vertical ? 200 : 40);
      bar_->SetPosition(0);
    });
    ShowSkinned(form_);
  }
  uint32_t At(POINT p) {
    return Shown(form_->Handle(), kBorder + 20 + p.x, kCaption + 20 + p.y);
  }
  RECT Channel() {
    RECT r{};
    SendMessageW(bar_->Handle(), TBM_GETCHANNELRECT, 0, LPARAM(&r));
    if (bar_->Orientation() == trVertical)
      r = {r.top, r.left, r.bottom, r.right};
    return r;
  }
  RECT Thumb() {
    RECT r{};
    SendMessageW(bar_->Handle(), TBM_GETTHUMBRECT, 0, LPARAM(&r));
    return r;
  }
  static POINT Centre(const RECT& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  TForm* form_ = nullptr;
  TTrackBar* bar_ = nullptr;
};

TEST_F(SkinTrackTest, ChannelAndThumbComeFromTheSkin) {
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    std::vector<uint8_t> skin = TrackSkin(true);
    Make(skin, vertical);
    // Away from the thumb, at the channel's middle.
    const RECT c = Channel();
    const POINT far = vertical ? POINT{(c.left + c.right) / 2, c.bottom - 4}
                               : POINT{c.right - 4, (c.top + c.bottom) / 2};
    EXPECT_EQ(At(far), kChannel);
    EXPECT_EQ(At(Centre(Thumb())), vertical ? kVThumb : kThumb);
    forms_.clear();
  }
}

TEST_F(SkinTrackTest, WithoutChannelSectionsTheBuiltInArtworkDraws) {
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    std::vector<uint8_t> skin = TrackSkin(false);
    Make(skin, vertical);
    TDataSkinObject* art =
        data_->Skin().Element(vertical ? "TRACKVERT" : "Track");
    ASSERT_NE(art, nullptr);
    ASSERT_FALSE(art->Map->Empty());
    const RECT c = Channel();
    const int iw = art->Map->Width(), ih = art->Map->Height();
    TCanvas* a = art->Map->Canvas();
    if (!vertical) {
      // The artwork's three parts stretched across the channel, centred
      // when lower than it.
      RECT r = c;
      if (ih < r.bottom - r.top) {
        r.top += (r.bottom - r.top - ih) / 2;
        r.bottom = r.top + ih;
      }
      TBitmap expected;
      expected.SetSize(r.right - r.left, r.bottom - r.top);
      StretchThreePart(expected.Canvas()->Handle(),
                       RECT{0, 0, r.right - r.left, r.bottom - r.top},
                       art->Map.get(), false, 1, 1, RECT{3, 0, 3, 0});
      for (int y = 0; y < r.bottom - r.top; ++y)
        for (int x : {int(r.right - r.left) / 2, int(r.right - r.left) - 2})
          EXPECT_EQ(At(POINT{r.left + x, r.top + y}),
                    Rgb(expected.Canvas()->Pixels(x, y)))
              << x << "," << y;
    } else {
      // Along its length the middle part is one row of the artwork.
      std::set<uint32_t> row;
      for (int x = 0; x < iw; ++x) row.insert(Rgb(a->Pixels(x, ih / 2)));
      const int x = (c.left + c.right) / 2;
      const uint32_t first = At(POINT{x, c.bottom - 30});
      EXPECT_TRUE(row.count(first));
      for (int y = c.bottom - 30; y < c.bottom - 10; ++y)
        EXPECT_EQ(At(POINT{x, y}), first) << y;
    }
    forms_.clear();
  }
}

TEST_F(SkinTrackTest, TicksStayWithTheControl) {
  std::vector<uint8_t> skin = TrackSkin(true);
  Make(skin, false);
  auto answer = [&](DWORD stage, DWORD_PTR item) {
    NMCUSTOMDRAW cd;
    cd.hdr.hwndFrom = bar_->Handle();
    cd.hdr.code = NM_CUSTOMDRAW;
    cd.dwDrawStage = stage;
    cd.dwItemSpec = item;
    cd.hdc = GetDC(bar_->Handle());
    const LRESULT r = bar_->Perform(CN_NOTIFY, 0, LPARAM(&cd));
    ReleaseDC(bar_->Handle(), cd.hdc);
    return r;
  };
  EXPECT_EQ(answer(CDDS_PREPAINT, 0), CDRF_NOTIFYITEMDRAW);
  EXPECT_EQ(answer(CDDS_ITEMPREPAINT, TBCD_TICS), CDRF_DODEFAULT);
  EXPECT_EQ(answer(CDDS_ITEMPREPAINT, TBCD_THUMB), CDRF_SKIPDEFAULT);
  EXPECT_EQ(answer(CDDS_ITEMPREPAINT, TBCD_CHANNEL), CDRF_SKIPDEFAULT);
  // The skin engine's numbered notice is no notification record.
  EXPECT_NO_FATAL_FAILURE(bar_->Perform(CN_NOTIFY, 0, 16802));
}

}  // namespace
}  // namespace qs
