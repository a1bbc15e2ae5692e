/*
 * Checks the static control by reading pixels, sizes and the messages its parent receives.
 * Controls are created on the shared host window, and the on_message_ and on_draw_ hooks record
 * what reaches the parent. A hook that returns nullopt only observes and leaves the usual handling
 * in place. Where controls of several types share one spot, each is destroyed before the next is
 * made.
 */
#include "ComCtlTestSupport.h"
#include "platform/ctrls/Static.h"

namespace qs {
namespace {

using StaticTest = HostTest;

// Samples one pixel per case from a 40 x 20 control and compares it with a system colour.
TEST_F(StaticTest, RectanglesFramesAndEtchedLines) {
  struct Case {
    const char* what;
    DWORD type;
    int x, y;
    int color;  // -1: the background the parent gave
  };
  // Coordinates are client ones. A -1 reaches into the border above or left of the client area,
  // and (39, 19) is the last pixel of a 40 x 20 control.
  const Case cases[] = {
      {"black rectangle", SS_BLACKRECT, 10, 10, COLOR_WINDOWFRAME},
      {"grey rectangle", SS_GRAYRECT, 10, 10, COLOR_BTNSHADOW},
      {"white rectangle", SS_WHITERECT, 10, 10, COLOR_BTNHIGHLIGHT},
      {"grey frame edge", SS_GRAYFRAME, 0, 10, COLOR_BTNSHADOW},
      {"grey frame inside", SS_GRAYFRAME, 10, 10, -1},
      {"white frame edge", SS_WHITEFRAME, 39, 19, COLOR_BTNHIGHLIGHT},
      // An etched line is a border round no client area: client row 0 is
      // the border's lower half.
      {"etched line, dark half", SS_ETCHEDHORZ, 10, -1, COLOR_BTNSHADOW},
      {"etched line, light half", SS_ETCHEDHORZ, 10, 0, COLOR_BTNHIGHLIGHT},
      {"etched line, below", SS_ETCHEDHORZ, 10, 10, -1},
      {"etched vertical, dark half", SS_ETCHEDVERT, -1, 10, COLOR_BTNSHADOW},
      {"etched vertical, light half", SS_ETCHEDVERT, 0, 10, COLOR_BTNHIGHLIGHT},
      {"etched vertical, right", SS_ETCHEDVERT, 5, 10, -1},
      {"etched frame", SS_ETCHEDFRAME, 39, 10, COLOR_BTNHIGHLIGHT},
  };
  for (const Case& c : cases) {
    HWND s = Child(u"Static", c.type, 10, 10, 40, 20);
    // The host's background is the button face colour, which is what must show wherever the
    // control draws nothing of its own.
    COLORREF want =
        c.color < 0 ? GetSysColor(COLOR_BTNFACE) : GetSysColor(c.color);
    EXPECT_EQ(ChildPixel(s, c.x, c.y), want) << c.what;
    // The next case uses the same place, so a control left behind could supply the pixel being
    // sampled.
    DestroyWindow(s);
  }
}

// The static edge takes one pixel on each side, so 40 x 20 leaves a client area of 38 x 18. Etched
// lines have no client extent across their direction, which gives the zeros.
TEST_F(StaticTest, EtchedLinesAndSunkenHaveTheStaticEdge) {
  struct Case {
    DWORD type;
    int client_w, client_h;
  };
  const Case cases[] = {{SS_ETCHEDHORZ, 38, 0},
                        {SS_ETCHEDVERT, 0, 18},
                        {SS_SUNKEN, 38, 18},
                        {SS_ETCHEDFRAME, 40, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    HWND s = Child(u"Static", c.type, 10, 10, 40, 20);
    // The etched frame is drawn inside its own client area instead of as a border, so it has no
    // edge style and keeps the full 40 x 20.
    bool edge = c.type != SS_ETCHEDFRAME;
    EXPECT_EQ((GetWindowLongW(s, GWL_EXSTYLE) & WS_EX_STATICEDGE) != 0, edge);
    RECT cr;
    GetClientRect(s, &cr);
    EXPECT_EQ(cr.right, c.client_w);
    EXPECT_EQ(cr.bottom, c.client_h);
    DestroyWindow(s);
  }
}

// For each drawing type, WM_CTLCOLORSTATIC must reach the parent with a DC already clipped to the
// control, so that whatever the parent paints stays inside it.
TEST_F(StaticTest, ParentColoursAskedWithTheDrawingClippedToTheControl) {
  struct Asked {
    HWND from;
    // Holds the result of GetClipRgn: 1 when a clip region is set, 0 when there is none, -1 on
    // failure.
    int clip_kind;
    RECT box;
  };
  std::vector<Asked> asked;
  on_message_ = [&](UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    if (m != WM_CTLCOLORSTATIC) return std::nullopt;
    // GetClipRgn copies into a region that must already exist, so an empty one is created and
    // deleted again for each message.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    Asked a{HWND(l), GetClipRgn(HDC(w), rgn), {}};
    GetClipBox(HDC(w), &a.box);
    DeleteObject(rgn);
    asked.push_back(a);
    return std::nullopt;
  };
  // The SS_OWNERDRAW case asks the parent to draw; an empty handler is enough, as only the colour
  // request is examined.
  on_draw_ = [](DRAWITEMSTRUCT*) {};
  for (DWORD type : {DWORD(SS_LEFT), DWORD(SS_SIMPLE), DWORD(SS_ICON),
                     DWORD(SS_BITMAP), DWORD(SS_OWNERDRAW)}) {
    SCOPED_TRACE(type);
    // Drops what the previous type recorded; the repaint forced below makes sure that this one
    // asks.
    asked.clear();
    HWND s = Child(u"Static", type, 10, 10, 40, 20);
    InvalidateRect(s, nullptr, TRUE);
    UpdateWindow(s);
    // Without this check the loop below would pass with nothing recorded.
    ASSERT_FALSE(asked.empty());
    for (const Asked& a : asked) {
      EXPECT_EQ(a.from, s);
      EXPECT_EQ(a.clip_kind, 1);
      EXPECT_EQ(a.box.left, 0);
      EXPECT_EQ(a.box.top, 0);
      EXPECT_EQ(a.box.right, 40);
      EXPECT_EQ(a.box.bottom, 20);
    }
    DestroyWindow(s);
  }
}

// A bitmap static takes the size of its image unless it centres it, and accepts or returns only
// images of the kind it was created for.
TEST_F(StaticTest, BitmapTakesItsSizeAndOnlyItsKindOfImage) {
  HDC screen = GetDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 8, 6);
  HDC mem = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT all{0, 0, 8, 6};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(mem, &all, red);
  // A bitmap can be selected into only one DC at a time, so it is released here before a control
  // has to draw it.
  SelectObject(mem, old);
  DeleteDC(mem);

  HWND s = Child(u"Static", SS_BITMAP, 10, 10, 40, 40);
  // Zero stands both for a refused image and for no previous image. STM_GETIMAGE below tells the
  // two calls apart.
  EXPECT_EQ(SendMessageW(s, STM_SETIMAGE, IMAGE_ICON, LPARAM(bmp)), 0);
  EXPECT_EQ(SendMessageW(s, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(bmp)), 0);
  EXPECT_EQ(HBITMAP(SendMessageW(s, STM_GETIMAGE, IMAGE_BITMAP, 0)), bmp);
  EXPECT_EQ(SendMessageW(s, STM_GETIMAGE, IMAGE_ICON, 0), 0);
  hl().PumpUntilIdle();
  RECT r;
  GetClientRect(s, &r);
  EXPECT_EQ(r.right, 8);
  EXPECT_EQ(r.bottom, 6);
  // (7, 5) is the last pixel of the 8 x 6 image, so the whole bitmap was drawn.
  EXPECT_EQ(ChildPixel(s, 7, 5), RGB(255, 0, 0));

  // Centred in a larger control, which keeps its size.
  HWND c = Child(u"Static", SS_BITMAP | SS_CENTERIMAGE, 60, 10, 20, 20);
  // Centred in 20 x 20, the image covers about x 6..13 and y 7..12: (10, 10) falls on it and (2,
  // 2) on the background.
  SendMessageW(c, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(bmp));
  hl().PumpUntilIdle();
  GetClientRect(c, &r);
  EXPECT_EQ(r.right, 20);
  EXPECT_EQ(ChildPixel(c, 10, 10), RGB(255, 0, 0));
  EXPECT_EQ(ChildPixel(c, 2, 2), GetSysColor(COLOR_BTNFACE));
  // The controls go first, so that neither still holds the bitmap when it is deleted.
  DestroyWindow(s);
  DestroyWindow(c);
  DeleteObject(bmp);
  DeleteObject(red);
}

TEST_F(StaticTest, SunkenNotifyAndOwnerDraw) {
  HWND sunken = Child(u"Static", SS_SUNKEN, 10, 10, 40, 20);
  RECT wr, cr;
  GetWindowRect(sunken, &wr);
  GetClientRect(sunken, &cr);
  // A client rectangle starts at 0, so cr.right is its width. The difference of 2 is one pixel of
  // edge on each side.
  EXPECT_EQ((wr.right - wr.left) - cr.right, 2);
  EXPECT_EQ((wr.bottom - wr.top) - cr.bottom, 2);

  std::vector<WORD> codes;
  on_message_ = [&](UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    // The high word of wParam in WM_COMMAND is the notification code.
    if (m == WM_COMMAND) codes.push_back(HIWORD(w));
    return std::nullopt;
  };
  HWND plain = Child(u"Static", 0, 10, 40, 40, 20);
  HWND notify = Child(u"Static", SS_NOTIFY, 60, 40, 40, 20);
  // Both controls are clicked and then disabled. Of these four events only the two on the
  // SS_NOTIFY control may produce a code.
  for (HWND s : {plain, notify}) {
    POINT pt = Screen(s, 5, 5);
    hl().Click(pt.x, pt.y);
    hl().PumpUntilIdle();
    EnableWindow(s, FALSE);
  }
  // Only the notifying static speaks; the plain one lets the click through.
  EXPECT_EQ(codes, (std::vector<WORD>{STN_CLICKED, STN_DISABLE}));

  std::vector<DRAWITEMSTRUCT> drawn;
  // The structure is copied, so its fields can be checked once the drawing is over.
  on_draw_ = [&](DRAWITEMSTRUCT* dis) { drawn.push_back(*dis); };
  // The hook must be set before this line: the control is drawn while Child runs, and no messages
  // are pumped before the count is checked. The last argument, 12, is the control ID expected back
  // in CtlID.
  HWND owner = Child(u"Static", SS_OWNERDRAW, 10, 70, 40, 20, 12);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].CtlType, UINT(ODT_STATIC));
  EXPECT_EQ(drawn[0].CtlID, 12u);
  EXPECT_EQ(drawn[0].hwndItem, owner);
  EXPECT_EQ(drawn[0].rcItem.right, 40);
}

}  // namespace
}  // namespace qs
