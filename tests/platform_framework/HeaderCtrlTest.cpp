// The header wrapper: sections sent to the control and kept in step with it,
// clicks, divider drags held between the sections' limits, and owner-drawn
// sections painted inside the header's own paint.
#include <string>
#include <vector>

#include "common/FrameworkTestSupport.h"
#include "platform/ctrls/Controls.h"
#include "platform/framework/HeaderCtrl.h"
#include "platform/framework/ImageList.h"

namespace qs {
namespace {

class HeaderCtrlTest : public FrameworkTest {
 protected:
  // The header's window class has to be registered before a header window can be created. The base
  // constructor has already set up the platform by this point.
  HeaderCtrlTest() { InitCommonControls(); }

  // Sections are added in the order of the widths: {60, 80} puts the first divider at x = 60 and
  // the right edge of the second section at 140.
  THeaderControl* NewHeader(TForm* form, std::vector<int> widths) {
    auto* header = new THeaderControl(form);
    header->SetParent(form);
    for (int w : widths) header->Sections()->Add()->SetWidth(w);
    return header;
  }
  // Asks the control itself, not the wrapper, for an item. The caller's buffer must hold at least
  // 32 UTF-16 units, and only the fields named in the mask are meaningful in the result.
  static HDITEMW Item(THeaderControl* header, int index, char16_t* buf) {
    HDITEMW item;
    item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_IMAGE;
    item.pszText = reinterpret_cast<LPWSTR>(buf);
    item.cchTextMax = 32;
    SendMessageW(header->Handle(), HDM_GETITEMW, WPARAM(index), LPARAM(&item));
    return item;
  }
};

TEST_F(HeaderCtrlTest, SectionsReachTheControlAndFollowChanges) {
  TForm* form = NewForm(300, 200);
  THeaderControl* header = NewHeader(form, {60, 80});
  THeaderSection* first = header->Sections()->Items(0);
  first->SetText("书名");
  first->SetAlignment(taCenter);
  first->SetImageIndex(2);
  header->Sections()->Items(1)->SetStyle(hsOwnerDraw);
  HWND h = header->Handle();
  EXPECT_EQ(header->Top(), 0);
  EXPECT_EQ(header->Width(), form->ClientWidth());

  char16_t buf[32] = {};
  HDITEMW item = Item(header, 0, buf);
  EXPECT_EQ(std::u16string(buf), u"书名");
  EXPECT_EQ(item.cxy, 60);
  // fmt also carries flags such as HDF_IMAGE, so the alignment bits are masked out before
  // comparing.
  EXPECT_EQ(item.fmt & HDF_JUSTIFYMASK, HDF_CENTER);
  EXPECT_TRUE(item.fmt & HDF_IMAGE);
  EXPECT_EQ(item.iImage, 2);
  EXPECT_TRUE(Item(header, 1, buf).fmt & HDF_OWNERDRAW);

  // Limits hold a width set in code; a section added in the middle and one
  // removed leave the control's items in the collection's order.
  first->SetMaxWidth(50);
  EXPECT_EQ(first->Width(), 50);
  EXPECT_EQ(Item(header, 0, buf).cxy, 50);
  // The maximum of 50 is still set, so the limits now conflict; the minimum wins and the width
  // rises from 50 to 70.
  first->SetMinWidth(70);
  EXPECT_EQ(first->Width(), 70);
  THeaderSection* added = header->Sections()->Add();
  added->SetIndex(0);
  added->SetText("作者");
  EXPECT_EQ(SendMessageW(h, HDM_GETITEMCOUNT, 0, 0), 3);
  // The comma operator guarantees that Item fills the buffer before the string is built from it.
  EXPECT_EQ((Item(header, 0, buf), std::u16string(buf)), u"作者");
  // The added section was given no width, so the first one starting at 50 shows the new section's
  // default width.
  EXPECT_EQ(first->Left(), 50);
  // The order is now added, first, second, so index 2 is the original 80-pixel section. Deleting
  // the object also takes it out of the collection and the control.
  delete header->Sections()->Items(2);
  EXPECT_EQ(SendMessageW(h, HDM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ((Item(header, 1, buf), std::u16string(buf)), u"书名");

  // A re-made window gets the sections and images back; freeing the image
  // list takes it off the control.
  auto* images = new TImageList(form);
  header->SetImages(images);
  header->SetHotTrack(true);
  // Changing hot tracking re-makes the window, so the old handle must not be used after this and
  // is fetched anew.
  EXPECT_NE(header->Handle(), h);
  h = header->Handle();
  EXPECT_EQ(SendMessageW(h, HDM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(Item(header, 1, buf).cxy, 70);
  EXPECT_EQ(HANDLE(SendMessageW(h, HDM_GETIMAGELIST, 0, 0)), images->Handle());
  delete images;
  EXPECT_EQ(header->Images(), nullptr);
  EXPECT_EQ(SendMessageW(h, HDM_GETIMAGELIST, 0, 0), 0);
  delete form;
}

TEST_F(HeaderCtrlTest, ClicksReachOnlySectionsThatAllowThem) {
  TForm* form = NewForm(300, 200);
  THeaderControl* header = NewHeader(form, {60, 80});
  header->Sections()->Items(1)->SetAllowClick(false);
  std::vector<int> clicked;
  header->OnSectionClick = [&](THeaderControl* c, THeaderSection* s) {
    EXPECT_EQ(c, header);
    clicked.push_back(s->Index());
  };
  Pump();
  // With widths of 60 and 80, x = 20 hits the first section and x = 100 the second, which refuses
  // clicks.
  for (int x : {20, 100}) {
    POINT p = OnScreen(header, x, 8);
    hl().Click(p.x, p.y);
    Pump();
  }
  EXPECT_EQ(clicked, std::vector<int>{0});
  delete form;
}

TEST_F(HeaderCtrlTest, DividerDragsTrackWithinTheLimitsAndResize) {
  TForm* form = NewForm(300, 200);
  THeaderControl* header = NewHeader(form, {60, 80});
  THeaderSection* first = header->Sections()->Items(0);
  first->SetMaxWidth(100);
  std::vector<std::pair<TSectionTrackState, int>> track;
  std::vector<int> resized;
  header->OnSectionTrack = [&](THeaderControl*, THeaderSection* s, int& w,
                               TSectionTrackState state) {
    EXPECT_EQ(s, first);
    track.emplace_back(state, w);
  };
  header->OnSectionResize = [&](THeaderControl*, THeaderSection* s) {
    EXPECT_EQ(s, first);
    resized.push_back(s->Width());  // taken before the event comes
  };
  Pump();
  // x = 60 is the divider between the sections, so the press there starts a drag of the first
  // section's edge instead of a click.
  POINT p = OnScreen(header, 60, 8);
  hl().MouseMove(p.x, p.y);
  hl().MouseDown();
  Pump();
  hl().MouseMove(p.x + 20, p.y);
  Pump();
  hl().MouseMove(p.x + 90, p.y);  // past the maximum
  Pump();
  hl().MouseUp();
  Pump();
  // Only a lower bound, as the checks below need just the first, second and last entries. The
  // moves ask for 60 + 20 = 80 and 60 + 90 = 150, the latter held to 100.
  ASSERT_GE(track.size(), 3u);
  EXPECT_EQ(track.front(), std::make_pair(tsTrackBegin, 60));
  EXPECT_EQ(track[1], std::make_pair(tsTrackMove, 80));
  EXPECT_EQ(track.back(), std::make_pair(tsTrackEnd, 100));
  EXPECT_EQ(first->Width(), 100);
  char16_t buf[32] = {};
  EXPECT_EQ(Item(header, 0, buf).cxy, 100);
  // The width changes live as the divider moves.
  EXPECT_EQ(resized, (std::vector<int>{80, 100}));

  // A handler may set the width it wants; limits still hold.
  header->OnSectionResize = nullptr;
  // w is a reference, so the handler's 30 replaces the width the mouse asks for. It is below the
  // maximum of 100 and is taken as it stands, although the pointer ends at 105.
  header->OnSectionTrack = [&](THeaderControl*, THeaderSection*, int& w,
                               TSectionTrackState) { w = 30; };
  p = OnScreen(header, 100, 8);
  hl().MouseMove(p.x, p.y);
  hl().MouseDown();
  hl().MouseMove(p.x + 5, p.y);
  hl().MouseUp();
  Pump();
  EXPECT_EQ(first->Width(), 30);
  EXPECT_EQ(Item(header, 0, buf).cxy, 30);
  delete form;
}

TEST_F(HeaderCtrlTest, OwnerDrawnSectionsArePaintedInsideTheHeadersPaint) {
  TForm* form = NewForm(300, 200);
  THeaderControl* header = NewHeader(form, {60, 80});
  THeaderSection* drawn = header->Sections()->Items(1);
  drawn->SetStyle(hsOwnerDraw);
  bool in_paint = false;
  // The kept procedure does the real work; the wrapper only raises in_paint around WM_PAINT, so
  // OnDrawSection can tell whether it was called from within that message.
  TWndMethod kept = header->WindowProc();
  header->SetWindowProc([&](TMessage& m) {
    bool paint = m.Msg == WM_PAINT;
    if (paint) in_paint = true;
    kept(m);
    if (paint) in_paint = false;
  });
  std::vector<RECT> rects;
  header->OnDrawSection = [&](THeaderControl* c, THeaderSection* s,
                              const RECT& r, bool pressed) {
    EXPECT_TRUE(in_paint);
    EXPECT_EQ(s, drawn);
    EXPECT_FALSE(pressed);
    rects.push_back(r);
    c->Canvas()->Brush()->SetColor(clRed);
    c->Canvas()->FillRect(r);
  };
  // Guarantees a paint after the handler is attached, whatever was painted before.
  header->Invalidate();
  Pump();
  ASSERT_FALSE(rects.empty());
  // The rectangle is in header coordinates: it starts after the first section's 60 pixels and ends
  // at 60 + 80 = 140.
  EXPECT_EQ(rects.back().left, 60);
  EXPECT_EQ(rects.back().right, 140);
  HDC dc = GetDC(header->Handle());
  // x = 100 lies in the owner-drawn section and x = 30 in the first, so the red fill must show in
  // one and not spill into the other.
  EXPECT_EQ(GetPixel(dc, 100, 8), RGB(255, 0, 0));
  EXPECT_NE(GetPixel(dc, 30, 8), RGB(255, 0, 0));
  ReleaseDC(header->Handle(), dc);
  delete form;
}

}  // namespace
}  // namespace qs
