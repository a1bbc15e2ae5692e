// The whole program runs skinned: the main window shows the skin's frame
// and caption, its corners are cut, its boxes and its about box are
// skinned with readable texts, and a restart with the saved settings gives
// the same window.
#include <gtest/gtest.h>

#include <fstream>

#include "app/MainForm.h"
#include "app/MainFormTestSupport.h"
#include "platform/ctrls/MessageBox.h"
#include "platform/framework/Bitmap.h"
#include "platform/framework/Messages.h"
#include "platform/gdi/Gdi.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinManage.h"
#include "skin/SkinMessages.h"

namespace qs {
namespace {

// Tests start the main form on a headless display, over a settings file the fixture's constructor
// writes, then drive it with messages and focus changes and compare displayed pixels, box texts,
// window rectangles or live object counts. They share one folder of sample books, made before the
// first test and deleted after the last, so Books() is valid only between those two points.
std::optional<TTempFolder>* g_books = nullptr;

// COLORREF keeps red in its low byte, while displayed pixels are 0xRRGGBB, so red and blue trade
// places: 0x0000FF becomes 0xFF0000.
uint32_t Rgb(COLORREF c) {
  return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 |
         GetBValue(c);
}

class SkinnedWindowTest : public MainFormFixture {
 protected:
  static void SetUpTestSuite() {
    g_books = new std::optional<TTempFolder>(MakeSampleBooks("qs-skin-", ""));
  }
  static void TearDownTestSuite() { delete g_books; }

  SkinnedWindowTest() : MainFormFixture("qs-skin-ini-") {
    // Written before Start() builds the form that is given this file; the temporary stream closes
    // at the end of the statement, so the text is on disk by then.
    std::ofstream(ini_) << "[Quillstack]\nOpenDir=" << Books() << "\n";
  }

  static std::string Books() { return (*g_books)->Path() + "books"; }
  TfmMainForm* Start(const std::string& book = {}) {
    auto* form = new TfmMainForm(application_, {ini_, book});
    application_->SetMainForm(form);
    form->Show();
    headless_->Run(500);
    return form;
  }
  // The program ends and starts again on the same display.
  void Restart() {
    // ini_ is left alone, so the next start reads what the last one saved. application_ must be
    // fetched again because Start() builds its form on it.
    session_.EndProgram();
    headless_->Run(100);
    session_.StartProgram();
    application_ = &session_.application();
  }
  // Pending messages are handled first so that the picture is up to date. The value for a missing
  // picture has a non-zero top byte, which no masked colour has, so it can't match a skin pixel.
  uint32_t Shown(HWND hwnd, int x, int y) {
    headless_->PumpUntilIdle();
    auto s = headless_->Displayed(hwnd);
    return s ? s->Pixel(x, y) & 0xFFFFFF : 0xDEADBEEF;
  }
  static uint32_t SkinPixel(TBitmap* bitmap, int x, int y) {
    return Rgb(GetPixel(bitmap->Canvas()->Handle(), x, y));
  }
  // Calls `on_box` with each modal box the window waits on.
  static void WatchBoxes(TfmMainForm* form, std::function<void(HWND)> on_box) {
    // The old procedure is captured by value because the handler outlives this call. Idle messages
    // can repeat for one box, so `on_box` must cope with seeing the same handle again.
    TWndMethod old_proc = form->WindowProc();
    form->SetWindowProc([old_proc, on_box](TMessage& m) {
      if (m.Msg == WM_ENTERIDLE && m.WParam == MSGF_DIALOGBOX)
        on_box(reinterpret_cast<HWND>(m.LParam));
      old_proc(m);
    });
  }
};

TEST_F(SkinnedWindowTest, TheMainWindowShowsTheSkinsFrameActiveAndInactive) {
  TfmMainForm* form = Start();
  HWND h = form->Handle();
  ASSERT_EQ(SendMessageW(h, kSkinnedQueryMsg, 0, 0), 1);
  TSkinDescription& skin = form->Skin()->Skin();
  RECT wr;
  GetWindowRect(h, &wr);
  const int w = wr.right - wr.left, ht = wr.bottom - wr.top;
  const TDataSkinSysButton* close = nullptr;
  for (const auto& b : skin.SysButtons())
    if (b->Name == "BUTTON.CLOSE") close = b.get();
  ASSERT_NE(close, nullptr);
  // The button's image is a row of Frame equally wide cells; 3 * cell below moves from the first
  // to the fourth.
  const int cell = close->Map->Width() / close->Frame;
  // The idle offsets lead from the active picture to the inactive one in the same image: the left
  // border reads column 1 when active and 1 + 4 = 5 when inactive. Window row ht / 2 is compared
  // with image row 40, which relies on the border looking alike at both.
  struct Probe {
    int x, y;      // in the window
    TBitmap* map;  // the skin's image
    int sx, sy;    // in the active frame
    int idle_dx, idle_dy;
  } probes[] = {
      {1, ht / 2, skin.Left().Map.get(), 1, 40, 4, 0},
      {w - 2, ht / 2, skin.Right().Map.get(), 2, 40, 4, 0},
      {w / 2, 5, skin.Top().Map.get(), 32, 5, 0, 23},
      {w / 2, ht - 2, skin.Bottom().Map.get(), 32, 2, 0, 4},
      {w - close->Xcoord + 1, close->Ycoord + 7, close->Map.get(), 1, 7,
       3 * cell, 0},
  };
  for (const Probe& p : probes)
    EXPECT_EQ(Shown(h, p.x, p.y), SkinPixel(p.map, p.sx, p.sy))
        << p.x << "," << p.y;
  // The outer corners are the skin's transparent pixels: not the window's.
  const POINT corner{wr.left, wr.top};
  EXPECT_NE(WindowFromPoint(corner), h);
  EXPECT_EQ(WindowFromPoint(POINT{wr.left + 10, wr.top + 10}), h);
  // Another program takes the focus: the inactive frames.
  headless_->FocusOtherProgram();
  headless_->Run(50);
  for (const Probe& p : probes)
    EXPECT_EQ(Shown(h, p.x, p.y),
              SkinPixel(p.map, p.sx + p.idle_dx, p.sy + p.idle_dy))
        << p.x << "," << p.y;
}

TEST_F(SkinnedWindowTest, BoxesAndTheAboutBoxAreSkinnedWithReadableTexts) {
  TfmMainForm* form = Start(Books() + "/BOOK.JAR");
  struct Box {
    HWND hwnd = nullptr;
    bool skinned = false;
    std::u16string title, first_button;
  };
  std::vector<Box> boxes;
  WatchBoxes(form, [&](HWND dlg) {
    // A new handle starts a new entry; repeated idle messages for the same box refill the last
    // one.
    if (boxes.empty() || boxes.back().hwnd != dlg) {
      boxes.emplace_back();
      boxes.back().hwnd = dlg;
    }
    Box& b = boxes.back();
    // A box already seen skinned has had its answers posted, so it must not get them twice.
    if (b.skinned) return;
    b.skinned = SendMessageW(dlg, kSkinnedQueryMsg, 0, 0) == 1;
    char16_t text[128] = {};
    GetWindowTextW(dlg, text, 128);
    b.title = text;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      char cls[16] = {};
      GetClassNameA(c, cls, 16);
      if (std::string_view(cls) == "Button" && b.first_button.empty()) {
        GetWindowTextW(c, text, 128);
        b.first_button = text;
      }
    }
    // Skinning completes once the box runs; then it is answered.
    if (!b.skinned) return;
    // Posted, not sent, so the box handles them in its own loop after this callback returns. IDNO
    // goes first, so the delete question is declined before IDOK arrives.
    PostMessageW(dlg, WM_COMMAND, IDNO, 0);
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
  });
  form->BtnDeleteClick();
  headless_->Run(100);
  SendMessageW(form->Handle(), WM_SYSCOMMAND, TfmMainForm::kAboutCommand, 0);
  headless_->Run(100);
  // Must stop the test on a wrong count, since both entries are indexed below.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[0].skinned);
  EXPECT_EQ(boxes[0].title, u"操作确认");
  EXPECT_EQ(boxes[0].first_button, u"是(&Y)");
  EXPECT_TRUE(boxes[1].skinned);
  EXPECT_EQ(boxes[1].title, u"关于 Quillstack v1.00.20080314");
}

TEST_F(SkinnedWindowTest, ARestartWithTheSavedSettingsGivesTheSameWindow) {
  TfmMainForm* form = Start();
  form->SetBounds(60, 40, 900, 620);
  headless_->Run(50);
  RECT before;
  // Taken before Close(), while the form's window still exists.
  GetWindowRect(form->Handle(), &before);
  form->Close();
  headless_->Run(100);
  // The second pass starts from what the first restarted window saved, so a place that shifts with
  // each load and save is caught too.
  for (int run = 0; run < 2; ++run) {
    Restart();
    form = Start();
    RECT after;
    GetWindowRect(form->Handle(), &after);
    EXPECT_TRUE(EqualRect(&before, &after))
        << after.left << "," << after.top << " " << after.right - after.left
        << "x" << after.bottom - after.top;
    form->Close();
    headless_->Run(100);
  }
}

TEST_F(SkinnedWindowTest, RepaintsAndActivationsLeaveNoDrawingObjects) {
  TfmMainForm* form = Start();
  HWND h = form->Handle();
  Gdi& gdi = session_.platform().gdi();
  // Pumping after each step keeps the deactivation, activation and full repaint separate instead
  // of letting their painting merge.
  auto round = [&] {
    headless_->FocusOtherProgram();
    headless_->PumpUntilIdle();
    headless_->FocusWindow(h);
    headless_->PumpUntilIdle();
    RedrawWindow(h, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    headless_->PumpUntilIdle();
  };
  // One round before counting lets objects that are created on first use and then kept enter the
  // baseline. After that the count must match exactly: one object left per round would add 30.
  round();
  const size_t before = gdi.LiveObjects();
  for (int i = 0; i < 30; ++i) round();
  EXPECT_EQ(gdi.LiveObjects(), before);
}

}  // namespace
}  // namespace qs
