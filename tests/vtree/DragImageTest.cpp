// The own drag image: drawn on the screen above the windows while a drag of
// rows crosses a tree (or a header button is dragged), following the
// pointer, and leaving the screen exactly as the windows show it.
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "platform/shell/OleClipboard.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

class DragImageTest : public TreeTest {
 protected:
  // Two string trees side by side on one form, `a_` on the left, rows
  // named "row N" by their index.
  void MakeTrees(int rows) {
    form_ = NewForm(600, 300);
    for (int i = 0; i < 2; ++i) {
      auto* tree = new TVirtualStringTree(form_);
      tree->SetParent(form_);
      tree->SetBounds(i * 300, 0, 300, 300);
      tree->OnGetText = [](TBaseVirtualTree*, PVirtualNode n, TColumnIndex,
                           TVSTTextType, std::u16string& text) {
        text = u"row " + Utf8ToUtf16(std::to_string(n->Index));
      };
      tree->SetRootNodeCount(rows);
      tree->HandleNeeded();
      (i ? b_ : a_) = tree;
    }
    Pump();
  }
  static POINT Screen(TBaseVirtualTree* tree, int x, int y) {
    POINT p{x, y};
    ClientToScreen(tree->Handle(), &p);
    return p;
  }
  // The bounding box of the screen pixels over the form that differ from
  // what the form's window shows: what is drawn on the screen itself.
  RECT Drawn() {
    RECT wr;
    GetWindowRect(form_->Handle(), &wr);
    const int w = wr.right - wr.left, h = wr.bottom - wr.top;
    TBitmap screen_shot, window_shot;
    for (TBitmap* b : {&screen_shot, &window_shot}) {
      b->SetPixelFormat(pf32bit);
      b->SetSize(w, h);
    }
    HDC screen = GetDC(nullptr);
    BitBlt(screen_shot.Canvas()->Handle(), 0, 0, w, h, screen, wr.left, wr.top,
           SRCCOPY);
    ReleaseDC(nullptr, screen);
    HDC window = GetWindowDC(form_->Handle());
    BitBlt(window_shot.Canvas()->Handle(), 0, 0, w, h, window, 0, 0, SRCCOPY);
    ReleaseDC(form_->Handle(), window);
    RECT box{};
    for (int y = 0; y < h; ++y) {
      auto* s = static_cast<const uint32_t*>(screen_shot.ScanLine(y));
      auto* v = static_cast<const uint32_t*>(window_shot.ScanLine(y));
      for (int x = 0; x < w; ++x) {
        if (((s[x] ^ v[x]) & 0xFFFFFF) == 0) continue;
        RECT px{wr.left + x, wr.top + y, wr.left + x + 1, wr.top + y + 1};
        UnionRect(&box, &box, &px);
      }
    }
    return box;
  }
  static bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top &&
           inner.right <= outer.right && inner.bottom <= outer.bottom;
  }
  ~DragImageTest() override { OleSetClipboard(nullptr); }

  TVirtualStringTree* a_ = nullptr;
  TVirtualStringTree* b_ = nullptr;
};

TEST_F(DragImageTest, RowsImageFollowsThePointerAndTheScreenComesBack) {
  MakeTrees(12);
  b_->OnDragOver = [](TBaseVirtualTree*, TObject*, TShiftState, TDragState,
                      POINT, TDropMode, DWORD&,
                      bool& accept) { accept = true; };
  // Each move over a tree: the image sits at the same offset from the
  // pointer and nothing but the image is drawn on the screen.
  struct Seen {
    POINT pointer;
    RECT image;
    RECT drawn;
  };
  std::vector<Seen> seen;
  auto record = [&](TBaseVirtualTree*, TObject*, TShiftState, TDragState state,
                    POINT, TDropMode, DWORD&, bool& accept) {
    accept = true;
    if (state != dsDragMove) return;
    POINT p;
    GetCursorPos(&p);
    seen.push_back({p, a_->DragImage()->GetDragImageRect(), Drawn()});
  };
  a_->OnDragOver = record;
  b_->OnDragOver = record;

  POINT press = Screen(a_, 40, 18 + 9);  // on "row 1"
  hl().MouseMove(press.x, press.y);
  hl().MouseDown(0);
  Pump();
  ASSERT_TRUE(a_->Selected(a_->GetFirst()->NextSibling));
  std::vector<POINT> path = {Screen(a_, 60, 60),  Screen(a_, 61, 61),
                             Screen(a_, 61, 64),  Screen(b_, 40, 30),
                             Screen(b_, 45, 100), Screen(b_, 44, 101),
                             Screen(b_, 200, 200)};
  for (POINT p : path) hl().MouseMove(p.x, p.y, 10);
  hl().MouseUp(0, 10);
  a_->BeginDrag(true);

  ASSERT_GE(seen.size(), path.size());
  const RECT first = seen.front().image;
  ASSERT_FALSE(IsRectEmpty(&first));
  const POINT offset{first.left - seen.front().pointer.x,
                     first.top - seen.front().pointer.y};
  for (const Seen& s : seen) {
    SCOPED_TRACE(std::to_string(s.pointer.x) + "," +
                 std::to_string(s.pointer.y));
    EXPECT_EQ(s.image.left - s.pointer.x, offset.x);
    EXPECT_EQ(s.image.top - s.pointer.y, offset.y);
    // The image shows (the selected row's text differs from what lies
    // under it), and nothing of its earlier places is left behind.
    EXPECT_FALSE(IsRectEmpty(&s.drawn));
    EXPECT_TRUE(Inside(s.drawn, s.image));
  }
  // After the drop the screen is the windows' own again.
  Pump();
  RECT after = Drawn();
  EXPECT_TRUE(IsRectEmpty(&after));
  EXPECT_FALSE(a_->DragImage()->Visible());
}

TEST_F(DragImageTest, NoImageKindDrawsNothing) {
  MakeTrees(3);
  a_->SetDragImageKind(diNoImage);
  RECT drawn_during{1, 1, 2, 2};
  b_->OnDragOver = [&](TBaseVirtualTree*, TObject*, TShiftState,
                       TDragState state, POINT, TDropMode, DWORD&,
                       bool& accept) {
    accept = true;
    if (state != dsDragLeave) drawn_during = Drawn();
  };
  POINT press = Screen(a_, 40, 9);
  hl().MouseMove(press.x, press.y);
  hl().MouseDown(0);
  Pump();
  POINT over = Screen(b_, 50, 50);
  hl().MouseMove(over.x, over.y, 10);
  hl().MouseUp(0, 10);
  a_->BeginDrag(true);
  EXPECT_TRUE(IsRectEmpty(&drawn_during));
}

TEST_F(DragImageTest, HeaderButtonImageMovesSidewaysOnlyAndGoesAway) {
  MakeTrees(3);
  TVTHeader* header = a_->Header();
  for (const char16_t* text : {u"A", u"B", u"C"}) {
    TVirtualTreeColumn* c = header->Columns()->Add();
    c->SetWidth(90);
    c->SetText(text);
  }
  header->SetOptions(header->Options() | hoVisible | hoDrag | hoRestrictDrag);
  Pump();
  auto at = [&](int x, int y) {
    POINT p = Screen(a_, x, y - 8);  // in the header band for y = 0
    hl().MouseMove(p.x, p.y);
    Pump();
  };
  at(40, 0);
  hl().MouseDown();
  Pump();
  at(60, 0);
  ASSERT_TRUE(header->Dragging());
  TVTDragImage* image = header->DragImage();
  RECT r1 = image->GetDragImageRect();
  RECT drawn = Drawn();
  ASSERT_EQ(r1.right - r1.left, 90);
  EXPECT_FALSE(IsRectEmpty(&drawn));
  EXPECT_TRUE(Inside(drawn, r1));
  // Down and right: only the sideways part moves the image, which keeps its
  // place relative to the press; crossing into column B repaints the drop
  // mark under it.
  at(150, 40);
  RECT r2 = image->GetDragImageRect();
  EXPECT_EQ(r2.left - r1.left, 150 - 40);
  EXPECT_EQ(r2.top, r1.top);
  EXPECT_EQ(header->Columns()->DropTarget(), 1);
  drawn = Drawn();
  EXPECT_TRUE(Inside(drawn, r2));
  hl().MouseUp();
  Pump();
  EXPECT_FALSE(header->Dragging());
  drawn = Drawn();
  EXPECT_TRUE(IsRectEmpty(&drawn));
}

}  // namespace
}  // namespace qs
