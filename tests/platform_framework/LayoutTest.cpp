// Alignment: the main window's nesting of panels and splitters at 1000 x 700,
// after a resize and after splitter drags; anchors and constraints.
#include <algorithm>

#include "common/FrameworkTestSupport.h"
#include "platform/framework/Panel.h"

namespace qs {
namespace {

// The main window's frame: the folder tree on the left, the book list on top
// of the client panel, the category strip on the left of the detail panel,
// the status bar at the bottom; a splitter beside each sized part.
struct MainFrame {
  explicit MainFrame(TForm* form) {
    auto panel = [form](TWinControl* parent, TAlign align, int w, int h) {
      auto* p = new TPanel(form);
      p->SetBevelOuter(bvNone);
      p->SetBounds(0, 0, w, h);
      p->SetAlign(align);
      p->SetParent(parent);
      return p;
    };
    auto splitter = [form](TWinControl* parent, TAlign align, int at) {
      auto* s = new TSplitter(form);
      s->SetAlign(align);
      if (align == alLeft)
        s->SetBounds(at, 0, 3, 10);
      else
        s->SetBounds(0, at, 10, 3);
      s->SetResizeStyle(rsUpdate);
      s->SetParent(parent);
      return s;
    };
    status = panel(form, alBottom, 100, 19);
    tree = panel(form, alLeft, 210, 100);
    tree->Constraints().SetMinWidth(30);
    div = splitter(form, alLeft, 210);
    client = panel(form, alClient, 100, 100);
    list = panel(client, alTop, 100, 200);
    list->Constraints().SetMinHeight(30);
    div2 = splitter(client, alTop, 200);
    detail = panel(client, alClient, 100, 100);
    category = panel(detail, alLeft, 125, 100);
    category->Constraints().SetMinWidth(125);
    div3 = splitter(detail, alLeft, 125);
    grid = panel(detail, alClient, 100, 100);
  }
  TPanel *status, *tree, *client, *list, *detail, *category, *grid;
  TSplitter *div, *div2, *div3;
};

// The window's place inside its parent, as the window system has it.
std::vector<int> WindowBounds(TWinControl* c) {
  RECT r;
  GetWindowRect(c->Handle(), &r);
  MapWindowPoints(nullptr, GetParent(c->Handle()), reinterpret_cast<POINT*>(&r),
                  2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

using LayoutTest = FrameworkTest;

TEST_F(LayoutTest, MainWindowFrameAt1000x700AndAfterResizing) {
  TForm* form = NewForm(1000, 700);
  MainFrame f(form);
  ASSERT_EQ(form->ClientWidth(), 1000);
  ASSERT_EQ(form->ClientHeight(), 700);

  struct Case {
    TControl* control;
    std::vector<int> at_1000x700, at_800x500;
  } cases[] = {
      {f.status, {0, 681, 1000, 19}, {0, 481, 800, 19}},
      {f.tree, {0, 0, 210, 681}, {0, 0, 210, 481}},
      {f.div, {210, 0, 3, 681}, {210, 0, 3, 481}},
      {f.client, {213, 0, 787, 681}, {213, 0, 587, 481}},
      {f.list, {0, 0, 787, 200}, {0, 0, 587, 200}},
      {f.div2, {0, 200, 787, 3}, {0, 200, 587, 3}},
      {f.detail, {0, 203, 787, 478}, {0, 203, 587, 278}},
      {f.category, {0, 0, 125, 478}, {0, 0, 125, 278}},
      {f.div3, {125, 0, 3, 478}, {125, 0, 3, 278}},
      {f.grid, {128, 0, 659, 478}, {128, 0, 459, 278}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bounds(c.control), c.at_1000x700) << c.control->ClassName();
    if (auto* w = dynamic_cast<TWinControl*>(c.control)) {
      EXPECT_EQ(WindowBounds(w), c.at_1000x700);
    }
  }

  // The user makes the window smaller (the window system sizes it).
  RECT wr;
  GetWindowRect(form->Handle(), &wr);
  SetWindowPos(form->Handle(), nullptr, 0, 0, wr.right - wr.left - 200,
               wr.bottom - wr.top - 200, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  ASSERT_EQ(form->ClientWidth(), 800);
  for (const Case& c : cases) {
    EXPECT_EQ(Bounds(c.control), c.at_800x500) << c.control->ClassName();
    if (auto* w = dynamic_cast<TWinControl*>(c.control)) {
      EXPECT_EQ(WindowBounds(w), c.at_800x500);
    }
  }
  delete form;
}

TEST_F(LayoutTest, SqueezedControlsComeBackInTheirOrder) {
  TForm* form = NewForm(300, 200);
  auto* box = new TPanel(form);
  box->SetBevelOuter(bvNone);
  box->SetBounds(0, 0, 300, 200);
  box->SetParent(form);
  // Three of each side, made one after the other as a form would.
  struct Side {
    TAlign align;
    std::vector<TPanel*> made;
  } sides[] = {{alBottom, {}}, {alRight, {}}, {alTop, {}}, {alLeft, {}}};
  for (Side& side : sides)
    for (int i = 0; i < 3; ++i) {
      auto* p = new TPanel(form);
      p->SetBounds(0, 0, 20, 20);
      p->SetAlign(side.align);
      p->SetParent(box);
      side.made.push_back(p);
    }
  // Each side's controls from its edge inwards.
  auto order = [](const Side& side) {
    std::vector<TPanel*> v = side.made;
    std::sort(v.begin(), v.end(), [&](TPanel* a, TPanel* b) {
      switch (side.align) {
        case alBottom:
          return a->Top() > b->Top();
        case alRight:
          return a->Left() > b->Left();
        case alTop:
          return a->Top() < b->Top();
        default:
          return a->Left() < b->Left();
      }
    });
    return v;
  };
  std::vector<std::vector<TPanel*>> before;
  for (const Side& side : sides) before.push_back(order(side));
  // Smaller than its parts, then large again: several times.
  for (int round = 0; round < 3; ++round) {
    box->SetBounds(0, 0, 0, 0);
    box->SetBounds(0, 0, 300, 200);
    for (size_t s = 0; s < std::size(sides); ++s)
      EXPECT_EQ(order(sides[s]), before[s]) << "side " << s;
  }
  delete form;
}

TEST_F(LayoutTest, SplittersSizeTheirNeighbourWithinItsLimits) {
  TForm* form = NewForm(1000, 700);
  MainFrame f(form);
  auto drag = [&](TSplitter* s, int dx, int dy) {
    POINT p = OnScreen(s, 1, 1);
    hl().MouseMove(p.x, p.y);
    hl().MouseDown();
    hl().MouseMove(p.x + dx, p.y + dy);
    hl().MouseUp();
    Pump();
  };
  drag(f.div, 40, 0);
  EXPECT_EQ(f.tree->Width(), 250);
  EXPECT_EQ(f.client->Left(), 253);
  drag(f.div, -400, 0);  // never below the minimum of 30
  EXPECT_EQ(f.tree->Width(), 30);
  drag(f.div3, -50, 0);  // the category strip keeps its 125
  EXPECT_EQ(f.category->Width(), 125);
  drag(f.div3, 100, 0);
  EXPECT_EQ(f.category->Width(), 225);
  EXPECT_EQ(f.grid->Left(), 228);
  drag(f.div2, 0, 1000);  // the detail panel keeps the splitter's MinSize
  EXPECT_EQ(f.list->Height(), 681 - 3 - 30);
  EXPECT_EQ(f.detail->Height(), 30);
  drag(f.div2, 0, -1000);
  EXPECT_EQ(f.list->Height(), 30);
  delete form;
}

TEST_F(LayoutTest, AnchorsFollowTheParentAndConstraintsHold) {
  TForm* form = NewForm(400, 300);
  auto* right = new TPanel(form);
  right->SetBounds(300, 10, 80, 20);
  right->SetAnchors(TAnchors{akTop, akRight});
  right->SetParent(form);
  auto* stretch = new TPanel(form);
  stretch->SetBounds(10, 50, 380, 200);
  stretch->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
  stretch->SetParent(form);
  auto* limited = new TPanel(form);
  limited->Constraints().SetMaxWidth(150);
  limited->SetAlign(alLeft);
  limited->SetParent(form);
  limited->SetWidth(500);
  EXPECT_EQ(limited->Width(), 150);

  form->SetClientWidth(500);
  form->SetClientHeight(350);
  Pump();
  EXPECT_EQ(Bounds(right), (std::vector<int>{400, 10, 80, 20}));
  EXPECT_EQ(Bounds(stretch), (std::vector<int>{10, 50, 480, 250}));
  EXPECT_EQ(limited->Height(), 350);
  delete form;
}

}  // namespace
}  // namespace qs
