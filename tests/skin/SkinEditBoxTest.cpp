// Edits get a flat border in the skin's colours over the system's; panels
// take the skin's face colour without joining their messages; group boxes
// paint their rounded frame themselves.
#include <gtest/gtest.h>

#include "SkinFormSupport.h"
#include "platform/framework/Panel.h"
#include "platform/framework/StdCtrls.h"
#include "skin/SkinBox.h"
#include "skin/SkinDescription.h"
#include "skin/SkinEdit.h"
#include "skin/SkinMessages.h"
#include "skin/SkinUpDown.h"

namespace qs {
namespace {

using namespace fixture;

class SkinEditBoxTest : public SkinFormTest {
 protected:
  template <class T>
  T* SkinnerFor(TForm* form, TControl* control) {
    return dynamic_cast<T*>(
        SkinnerOf(form->Handle())
            ->FindSkinControl(static_cast<const TControl*>(control)));
  }
  // What the form shows at a point of `control`'s window.
  uint32_t At(TForm* form, TWinControl* control, int x, int y) {
    RECT fr, cr;
    GetWindowRect(form->Handle(), &fr);
    GetWindowRect(control->Handle(), &cr);
    return Shown(form->Handle(), cr.left - fr.left + x, cr.top - fr.top + y);
  }
};

TEST_F(SkinEditBoxTest, AnEditShowsTheFlatBorder) {
  TEdit* edit = nullptr;
  TEdit* bare = nullptr;
  TForm* form = SkinnedForm({}, [&](TForm* f, TSkinData*) {
    edit = new TEdit(f);
    edit->SetParent(f);
    edit->SetBounds(20, 20, 120, 24);
    bare = new TEdit(f);
    bare->SetParent(f);
    bare->SetBorderStyle(bsNone);
    bare->SetBounds(20, 60, 120, 24);
  });
  ShowSkinned(form);
  ASSERT_NE(SkinnerFor<TSkinEdit>(form, edit), nullptr);
  const uint32_t shadow = ColorToRGB(clBtnShadow);
  auto rgb = [](uint32_t bgr) {
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
  };
  EXPECT_EQ(At(form, edit, 0, 0), rgb(shadow));
  EXPECT_EQ(At(form, edit, 1, 1), 0xFFFFFFu);
  EXPECT_EQ(At(form, edit, 2, 2), 0xFFFFFFu);
  EXPECT_EQ(At(form, edit, 119, 23), rgb(shadow));
  // Focus and typing repaint the control: the border stays.
  edit->SetFocus();
  SendMessageW(edit->Handle(), WM_CHAR, 'a', 0);
  hl().PumpUntilIdle();
  EXPECT_EQ(At(form, edit, 0, 0), rgb(shadow));
  EXPECT_EQ(At(form, edit, 1, 1), 0xFFFFFFu);
  // An edit without a border draws none: its text starts at the edge.
  EXPECT_EQ(At(form, bare, 0, 0), At(form, bare, 5, 5));
}

TEST_F(SkinEditBoxTest, APanelTakesTheFaceAndGivesItBack) {
  TPanel* panel = nullptr;
  TForm* form = SkinnedForm({}, [&](TForm* f, TSkinData* data) {
    panel = new TPanel(f);
    panel->SetParent(f);
    panel->SetBounds(10, 10, 100, 60);
    panel->SetColor(clRed);
    data->Skin3rd()->Add("TPanel=panel");  // the kind that recolours
  });
  ShowSkinned(form);
  auto* box = SkinnerFor<TSkinBox>(form, panel);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(panel->Color(), TColor(RGB(240, 240, 240)));
  // The panel's own messages are not taken: nothing answers the skinned
  // query for it.
  EXPECT_EQ(SendMessageW(panel->Handle(), kSkinnedQueryMsg, 0, 0), 0);
  box->RestoreColor();
  EXPECT_EQ(panel->Color(), clRed);
}

TEST_F(SkinEditBoxTest, AGroupBoxDrawsItsRoundedFrame) {
  TGroupBox* group = nullptr;
  TForm* form = SkinnedForm({}, [&](TForm* f, TSkinData* data) {
    group = new TGroupBox(f);
    group->SetParent(f);
    group->SetBounds(10, 10, 150, 100);
    group->SetCaption("");
    data->Skin3rd()->Add("TGroupBox=groupbox");
  });
  ShowSkinned(form);
  ASSERT_NE(SkinnerFor<TSkinGroupBox>(form, group), nullptr);
  const uint32_t shadow = ColorToRGB(clBtnShadow);
  const uint32_t rgb_shadow =
      ((shadow & 0xFF) << 16) | (shadow & 0xFF00) | ((shadow >> 16) & 0xFF);
  EXPECT_EQ(At(form, group, 1, 50), rgb_shadow);   // left edge
  EXPECT_EQ(At(form, group, 75, 98), rgb_shadow);  // bottom edge
  EXPECT_EQ(At(form, group, 75, 50), 0xF0F0F0u);   // the face inside
  EXPECT_EQ(At(form, group, 75, 1), 0xF0F0F0u);    // above the frame
}

}  // namespace
}  // namespace qs

namespace qs {
namespace {

// A dialog pane inside a skinned form: its statics get the skin's brush,
// its background the skin's face.
TEST_F(SkinEditBoxTest, ADialogPaneGivesItsStaticsTheSkinsBackground) {
  TForm* form = SkinnedForm();
  ShowSkinned(form);
  HWND pane =
      CreateWindowExW(0, u"#32770", u"", WS_CHILD | WS_VISIBLE, 10, 10, 200,
                      100, form->Handle(), nullptr, nullptr, nullptr);
  ASSERT_NE(pane, nullptr);
  HWND label = CreateWindowExW(0, u"STATIC", u"Text", WS_CHILD | WS_VISIBLE, 5,
                               5, 80, 20, pane, nullptr, nullptr, nullptr);
  TSkinControl* s = NewSkinner(TSkinnerKind::BoxH, nullptr);
  std::unique_ptr<TSkinControl> owned(s);
  s->AttachWindow(pane, data_, SkinnerOf(form->Handle()), 0);
  HDC dc = GetDC(label);
  EXPECT_EQ(SendMessageW(pane, WM_CTLCOLORSTATIC, WPARAM(dc), LPARAM(label)),
            LRESULT(data_->Skin().BackgroundBrush()));
  ReleaseDC(label, dc);
  InvalidateRect(pane, nullptr, TRUE);
  hl().PumpUntilIdle();
  RECT fr, pr;
  GetWindowRect(form->Handle(), &fr);
  GetWindowRect(pane, &pr);
  EXPECT_EQ(
      Shown(form->Handle(), pr.left - fr.left + 150, pr.top - fr.top + 80),
      0xF0F0F0u);
  DestroyWindow(pane);
}

}  // namespace
}  // namespace qs

namespace qs {
namespace {

// Frames of the vertical arrows' strip: up 1..4, down 5..8.
uint32_t SpinFrame(int k) { return 0x305000 | uint32_t(k); }

std::vector<uint8_t> SpinSkin() {
  std::vector<uint32_t> frames;
  for (int k = 1; k <= 8; ++k) frames.push_back(SpinFrame(k));
  return FixtureSkin("[UpDown.Vert]\r\nImage=spin.bmp\r\nTrans=0\r\n",
                     {{"spin.bmp", FlatStrip(16, 10, frames)}});
}

// An up-down inside an edit is found at the edit's next paint, also when it
// came after the first one, and is painted from the skin 3 pixels inside
// the edit's top edge; without the spin kind switched on it keeps its own
// look.
TEST_F(SkinEditBoxTest, AnUpDownInsideAnEditIsSkinnedAtTheNextPaint) {
  for (const bool spin : {true, false}) {
    SCOPED_TRACE(spin ? "spin on" : "spin off");
    TEdit* edit = nullptr;
    TForm* form = SkinnedForm(SpinSkin(), [&](TForm* f, TSkinData* data) {
      TSkinControlTypes types = data->SkinControls();
      if (spin)
        types.Include(xcSpin);
      else
        types.Exclude(xcSpin);
      data->SetSkinControls(types);
      edit = new TEdit(f);
      edit->SetParent(f);
      edit->SetBounds(20, 20, 120, 24);
    });
    ShowSkinned(form);
    auto* skinner = SkinnerFor<TSkinEdit>(form, edit);
    ASSERT_NE(skinner, nullptr);
    EXPECT_EQ(skinner->UpDown(), nullptr);
    RECT client;
    GetClientRect(edit->Handle(), &client);
    HWND arrows = CreateWindowExW(
        0, u"msctls_updown32", u"", WS_CHILD | WS_VISIBLE, client.right - 16, 0,
        16, client.bottom, edit->Handle(), nullptr, nullptr, nullptr);
    ASSERT_NE(arrows, nullptr);
    InvalidateRect(edit->Handle(), nullptr, TRUE);
    hl().PumpUntilIdle();
    RECT er, ar;
    GetWindowRect(edit->Handle(), &er);
    GetWindowRect(arrows, &ar);
    const int x = ar.left - er.left + 8;
    const int top_gap = ar.top - er.top;  // the edit's border
    const int shift = top_gap < 3 ? 3 - top_gap : 0;
    const int upper = ar.top - er.top + shift + 2;
    const int lower = ar.bottom - er.top - 2;
    if (spin) {
      ASSERT_NE(skinner->UpDown(), nullptr);
      EXPECT_EQ(skinner->UpDown()->Window(), arrows);
      EXPECT_EQ(At(form, edit, x, upper), SpinFrame(1));
      EXPECT_EQ(At(form, edit, x, lower), SpinFrame(5));
      if (shift > 0) {
        EXPECT_EQ(At(form, edit, x, ar.top - er.top), 0xFFFFFFu);
      }
    } else {
      EXPECT_EQ(skinner->UpDown(), nullptr);
      EXPECT_NE(At(form, edit, x, upper), SpinFrame(1));
    }
    // The up-down goes before the edit: the skinner hears of it.
    DestroyWindow(arrows);
    InvalidateRect(edit->Handle(), nullptr, TRUE);
    hl().PumpUntilIdle();
    EXPECT_EQ(skinner->UpDown(), nullptr);
    forms_.clear();
  }
}

}  // namespace
}  // namespace qs
