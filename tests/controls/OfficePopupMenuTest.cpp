// The styled pop-up menu: presets, which items it draws, item sizes, and the
// selected item's gradient and the separator heading on small surfaces.
#include "ControlsTestSupport.h"
#include "controls/OfficePopupMenu.h"

namespace qs {
namespace {

using OfficePopupMenuTest = FrameworkTest;

// The new item gets the same owner as its parent, which frees it, so the tests never delete an
// item themselves. An empty hint is the same as none.
TMenuItem* AddItem(TMenuItem* parent, const char* caption,
                   const char* hint = "") {
  auto* item = new TMenuItem(parent->Owner());
  item->SetCaption(caption);
  item->SetHint(hint);
  parent->Add(item);
  return item;
}

// A preset is loaded as a whole: the gutter starts at 26, is set by hand to 99, and must read 28
// once the Vista style is chosen. A hand-set value therefore has to come after SetStyle to last.
TEST_F(OfficePopupMenuTest, StyleLoadsItsPresetOverEarlierValues) {
  TOfficePopupMenu menu(nullptr);
  EXPECT_EQ(menu.Appearance()->GutterWidth(), 26);
  EXPECT_EQ(menu.Appearance()->FontColor(), 0x6E1500);
  menu.Appearance()->SetGutterWidth(99);
  menu.SetStyle(msVista);
  EXPECT_EQ(menu.Appearance()->GutterWidth(), 28);
  EXPECT_EQ(menu.Appearance()->MarginX(), 2);
  EXPECT_EQ(menu.Appearance()->ItemSelectedColor(), clNone);
  menu.SetStyle(msOffice2007Obsidian);
  EXPECT_EQ(menu.Appearance()->GutterColor(), 0x676767);
}

// Turning the design on hangs the draw and measure handlers on the menu's direct items, separators
// and submenu parents included. "Inner" lies one level deeper and stays without them.
TEST_F(OfficePopupMenuTest, DrawsItsOwnItemsButNotThoseOfSubmenus) {
  TForm* form = NewForm(200, 100);
  auto* menu = new TOfficePopupMenu(form);
  TMenuItem* cut = AddItem(menu->Items(), "Cut");
  TMenuItem* line = AddItem(menu->Items(), "-");
  TMenuItem* more = AddItem(menu->Items(), "More");
  TMenuItem* inner = AddItem(more, "Inner");
  EXPECT_FALSE(menu->OwnerDraw());
  menu->SetOfficeDesign(true);
  EXPECT_TRUE(menu->OwnerDraw());
  EXPECT_TRUE(cut->OnDrawItem && cut->OnMeasureItem);
  EXPECT_TRUE(line->OnDrawItem && more->OnDrawItem);
  EXPECT_FALSE(inner->OnDrawItem || inner->OnMeasureItem);
  // An item added later is taken in at the next pop-up.
  TMenuItem* late = AddItem(menu->Items(), "Late");
  EXPECT_FALSE(late->OnDrawItem);
  // Goes up only if OnPopup runs while the late item already has its measure handler, so a 1
  // proves both the event and the order.
  int measured = 0;
  // The Escape is queued before Popup, because Popup does not return until the menu closes;
  // without it the test would hang there.
  hl().KeyDown(VK_ESCAPE);
  hl().KeyUp(VK_ESCAPE);
  menu->OnPopup = [&](TObject*) {
    // The handlers are in place before the menu is measured.
    measured += late->OnMeasureItem ? 1 : 0;
  };
  menu->Popup(50, 50);
  EXPECT_EQ(measured, 1);
  // Turning the design off must also take the handlers from the item that got them at the pop-up,
  // not just from those present when it was turned on.
  menu->SetOfficeDesign(false);
  EXPECT_FALSE(menu->OwnerDraw());
  EXPECT_FALSE(cut->OnDrawItem || late->OnMeasureItem);
  delete form;
}

// A canvas drawing into a bitmap of its own, so that single pixels can be read back after a draw
// call.
struct MenuCanvas {
  explicit MenuCanvas(int w, int h) : surface(w, h) {
    canvas.SetHandle(surface.dc);
  }
  // The canvas lets go of the device context while the surface that owns it still exists; the
  // members are destroyed after this body.
  ~MenuCanvas() { canvas.SetHandle(nullptr); }
  Surface32 surface;
  TCanvas canvas;
};

TEST_F(OfficePopupMenuTest, HintsAddASecondLineAndSeparatorsAHeading) {
  TOfficePopupMenu menu(nullptr);
  TMenuItem* plain = AddItem(menu.Items(), "Open");
  TMenuItem* hinted = AddItem(menu.Items(), "Open", "A folder");
  TMenuItem* keyed = AddItem(menu.Items(), "Open");
  keyed->SetShortCut(ShortCut('O', TShiftState{ssCtrl}));
  TMenuItem* line = AddItem(menu.Items(), "-");
  MenuCanvas mc(10, 10);
  TCanvas* c = &mc.canvas;
  int w0, h0, w1, h1, w2, h2;
  menu.MeasureItem(plain, c, w0, h0);
  menu.MeasureItem(hinted, c, w1, h1);
  menu.MeasureItem(keyed, c, w2, h2);
  // The expected heights are taken in the plain style, whatever style the measuring left in the
  // font.
  c->Font()->SetStyle({});
  const int text_h = c->TextHeight("A folder");
  // One text line with a margin of 4 above and below. With a text height of 15 the plain item is
  // 23 high and the hinted one 38.
  EXPECT_EQ(h0, 4 * 2 + text_h);
  EXPECT_EQ(h1, h0 + text_h);
  EXPECT_GE(w1, c->TextWidth("A folder") + 2 * 4);
  // The shortcut text needs room of its own beside the caption, more than the two margins.
  EXPECT_GT(w2, w0 + 2 * 4);
  int ws, hs;
  menu.MeasureSeparator(line, c, ws, hs);
  EXPECT_EQ(ws, 10);
  EXPECT_EQ(hs, 4);
  line->SetHint("Heading");
  menu.MeasureSeparator(line, c, ws, hs);
  EXPECT_EQ(hs, text_h + 4 * 2);
  // The heading is measured in bold, so the expected width must be too: a bold text of 50 gives 50
  // + 8 + 6 = 64.
  c->Font()->SetStyle({fsBold});
  EXPECT_EQ(ws, c->TextWidth("Heading") + 2 * 4 + 6);
}

TEST_F(OfficePopupMenuTest, SelectedItemGetsTwoGradientsInsideARoundedOutline) {
  TOfficePopupMenu menu(nullptr);
  TMenuAppearance* a = menu.Appearance();
  // Colours hold red in the lowest byte: 0x0000FF is red, 0x00FF00 green and 0xFF0000 blue.
  a->SetGradient1Start(0x000000);
  a->SetGradient1End(0x0000FF);
  a->SetGradient2Start(0x00FF00);
  a->SetGradient2End(0xFF0000);
  TMenuItem* item = AddItem(menu.Items(), "A", "B");
  MenuCanvas mc(120, 60);
  int w, h;
  menu.MeasureItem(item, &mc.canvas, w, h);
  // Works back from the height to one text line, then to the row where the hint band starts. A
  // height of 38 gives hc = 15 and split = 19.
  const int hc = (h - 8) / 2, split = hc + 2 * 2;
  menu.DrawItem(item, &mc.canvas, RECT{0, 0, 120, h}, true);
  const Surface32& s = mc.surface;
  // The corners stay in the item's background; the outline is the line
  // colour.
  EXPECT_EQ(s.At(0, 0), COLORREF(a->ItemBackgroundColor()));
  EXPECT_EQ(s.At(60, 0), COLORREF(a->SeparatorLineColor()));
  // The caption band runs black to red, the hint band green to blue.
  EXPECT_LE(Red(s.At(100, 1)), 255 * 2 / split + 2);
  // The band's last row may be one gradient step short of full red, plus 2 for rounding: with
  // split = 19 at least 255 - 13 - 2 = 240.
  EXPECT_GE(Red(s.At(100, split - 1)), 255 - 255 / split - 2);
  EXPECT_EQ(Blue(s.At(100, split - 1)), 0);
  // The first row of the second band is already green, which fixes the border between the bands to
  // this very row.
  EXPECT_GE(Green(s.At(100, split)), 200);
  EXPECT_GE(Blue(s.At(100, h - 2)), 200);
  // Not selected: plain background.
  menu.DrawItem(item, &mc.canvas, RECT{0, 0, 120, h}, false);
  EXPECT_EQ(s.At(100, 1), COLORREF(a->ItemBackgroundColor()));
}

TEST_F(OfficePopupMenuTest, SeparatorHeadingIsCentredBetweenItsLines) {
  TOfficePopupMenu menu(nullptr);
  TMenuAppearance* a = menu.Appearance();
  a->SetFontColor(0x0000FF);
  TMenuItem* line = AddItem(menu.Items(), "-", "Heading");
  MenuCanvas mc(120, 40);
  menu.DrawSeparator(line, &mc.canvas, RECT{0, 0, 120, 30});
  const Surface32& s = mc.surface;
  EXPECT_EQ(s.At(110, 28), COLORREF(a->SeparatorLineColor()));
  EXPECT_EQ(s.At(110, 29), COLORREF(a->ItemBackgroundColor()));
  EXPECT_EQ(s.At(110, 5), COLORREF(a->SeparatorBackgroundColor()));
  // The bounds start outside the surface, so if no pixel has the font colour, bottom stays below
  // top and the assertion after the loop fails.
  int top = 40, bottom = -1, left = 120;
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 120; ++x)
      if (s.At(x, y) == RGB(255, 0, 0)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
      }
  ASSERT_GE(bottom, top);
  // Letters do not fill their text line evenly, hence 3 rows of play around the middle of the 30
  // rows.
  EXPECT_NEAR((top + bottom) / 2, 15, 3);
  EXPECT_GE(left, 4);
}

}  // namespace
}  // namespace qs

namespace qs {
namespace {

// What the shown menu window held when the timer fired.
struct ShownMenu {
  // Static, because a timer callback gets no pointer to an object. The -1 tells a menu that was
  // not found from one without red pixels.
  static inline int red_pixels = -1;
  static inline int menu_width = 0;
  static void Capture(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    // The timer would repeat; stopping it first makes this a single look at the menu.
    KillTimer(hwnd, id);
    // "#32768" is the window class of every pop-up menu.
    HWND menu = FindWindowW(u"#32768", nullptr);
    if (menu) {
      auto surface = Platform::Current()->WindowSurface(menu);
      red_pixels = 0;
      menu_width = surface->width;
      // Window pixels hold red in the high byte, 0xFF0000, the reverse of clRed. The mask drops
      // the byte above the colour.
      for (int y = 0; y < surface->height; ++y)
        for (int x = 0; x < surface->width; ++x)
          if ((surface->Pixel(x, y) & 0xFFFFFF) == 0xFF0000) ++red_pixels;
    }
  }
};

// Popup blocks until the menu closes, so everything is arranged beforehand: the Down key selects,
// the timer reads the window at 50 ms, and the Escape at 200 ms closes it.
TEST_F(OfficePopupMenuTest, ShownMenuMeasuresAndDrawsThroughTheStyle) {
  std::unique_ptr<TForm> form(NewForm(200, 100));
  auto* menu = new TOfficePopupMenu(form.get());
  menu->SetOfficeDesign(true);
  // A solid red selection, easy to count.
  menu->Appearance()->SetGradient1Start(clRed);
  menu->Appearance()->SetGradient1End(clRed);
  menu->Appearance()->SetGradient2Start(clRed);
  menu->Appearance()->SetGradient2End(clRed);
  AddItem(menu->Items(), "Open", "A long hint line under the caption");
  AddItem(menu->Items(), "Save");
  hl().KeyDown(VK_DOWN);  // selects the first item
  hl().KeyUp(VK_DOWN);
  hl().KeyDown(VK_ESCAPE, {}, 200);  // after the timer has looked
  hl().KeyUp(VK_ESCAPE);
  SetTimer(form->Handle(), 7, 50, &ShownMenu::Capture);
  menu->Popup(50, 50);
  // The first item is selected and painted with the gradient; the window
  // is as wide as the hint line needs.
  EXPECT_GT(ShownMenu::red_pixels, 100);
  // The hint is measured again in the menu font on a memory context. The window must be wider than
  // the bare text, since margins come on top.
  TCanvas canvas;
  HDC dc = CreateCompatibleDC(nullptr);
  canvas.SetHandle(dc);
  canvas.Font()->Assign(Screen->MenuFont());
  EXPECT_GT(ShownMenu::menu_width,
            canvas.TextWidth("A long hint line under the caption"));
  canvas.SetHandle(nullptr);
  DeleteDC(dc);
}

}  // namespace
}  // namespace qs
