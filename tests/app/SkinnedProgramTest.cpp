// The whole program skinned, on a folder of generated books: the main
// window's parts show the skin where a user looks (the book list's scroll
// arrow, the chapter tabs, the page area), a chosen book's pages and
// editors are skinned, the delete question, the system menu and the about
// box show the skin with readable texts, and switching books again and
// again leaves no drawing objects and no memory behind.
#include <gtest/gtest.h>
#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/MainForm.h"
#include "app/MainFormTestSupport.h"
#include "platform/framework/Bitmap.h"
#include "platform/framework/Messages.h"
#include "platform/framework/PageControl.h"
#include "platform/framework/Panel.h"
#include "platform/framework/RichEditCtrl.h"
#include "platform/gdi/Gdi.h"
#include "skin/FormSkinner.h"
#include "skin/SkinButton.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"
#include "skin/SkinManage.h"
#include "skin/SkinMessages.h"
#include "skin/SkinScrollbar.h"
#include "skin/SkinTab.h"
#include "skin/WScrollbar.h"
#include "vtree/VTStrings.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the bytes the program holds.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace qs {
namespace {

// The classic face the skin replaces.
constexpr uint32_t kClassicFace = 0xD4D0C8;

uint32_t Rgb(COLORREF c) {
  return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 |
         GetBValue(c);
}

// Bytes the program holds on the heap now.
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

std::optional<TTempFolder>* g_books = nullptr;

class SkinnedProgramTest : public MainFormFixture {
 protected:
  // The sample books and thirty more, so that the book list scrolls.
  static void SetUpTestSuite() {
    g_books =
        new std::optional<TTempFolder>(MakeSampleBooks("qs-skinprog-", ""));
    for (int i = 0; i < 30; ++i)
      std::filesystem::copy_file(
          Books() + "/山居笔记.jar",
          Books() + "/卷" + std::to_string(100 + i) + ".jar");
  }
  static void TearDownTestSuite() { delete g_books; }
  static std::string Books() { return (*g_books)->Path() + "books"; }

  SkinnedProgramTest() : MainFormFixture("qs-skinprog-ini-") {
    std::ofstream(ini_) << "[Quillstack]\nOpenDir=" << Books() << "\n";
  }

  // The window showing `book`, its pages visible (or its detail grid),
  // skinning complete.
  TfmMainForm* Start(const std::string& book, bool pages = true) {
    form_ = new TfmMainForm(application_, {ini_, Books() + "/" + book});
    application_->SetMainForm(form_);
    form_->Show();
    if (pages) form_->BookPages()->Show();
    headless_->Run(500);
    return form_;
  }
  TFormSkinner* Skinner() const {
    return TSkinManage::Current()->FindSkinner(form_->Handle());
  }
  TSkinControl* SkinnerOf(TControl* control) const {
    return Skinner()->FindSkinControl(static_cast<const TControl*>(control));
  }
  TSkinDescription& Skin() const { return form_->Skin()->Skin(); }
  // What the display shows of top-level window `top` at its point (x, y).
  uint32_t Shown(HWND top, int x, int y) {
    headless_->PumpUntilIdle();
    auto s = headless_->Displayed(top);
    return s ? s->Pixel(x, y) & 0xFFFFFF : 0xDEADBEEF;
  }
  // The same at point (x, y) of `window`, a child of the main window.
  uint32_t ShownIn(HWND window, int x, int y) {
    RECT fr, wr;
    GetWindowRect(form_->Handle(), &fr);
    GetWindowRect(window, &wr);
    return Shown(form_->Handle(), wr.left - fr.left + x, wr.top - fr.top + y);
  }
  // The same at client point (x, y) of `window`.
  uint32_t ShownInClient(HWND window, int x, int y) {
    RECT fr;
    GetWindowRect(form_->Handle(), &fr);
    POINT p{x, y};
    ClientToScreen(window, &p);
    return Shown(form_->Handle(), p.x - fr.left, p.y - fr.top);
  }
  // How many pixels of `r` (in `window`) show what `paint` draws there;
  // pixels `paint` leaves alone are not counted, nor expected.
  std::pair<int, int> Matching(HWND window, const RECT& r,
                               const std::function<void(HDC, RECT)>& paint) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    TBitmap expected;
    expected.SetPixelFormat(pf24bit);
    expected.SetSize(w, h);
    HDC dc = expected.Canvas()->Handle();
    constexpr COLORREF kUnpainted = RGB(1, 2, 3);
    HBRUSH brush = CreateSolidBrush(kUnpainted);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    paint(dc, all);
    int painted = 0, same = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        if (c == kUnpainted) continue;
        ++painted;
        if (ShownIn(window, r.left + x, r.top + y) == Rgb(c)) ++same;
      }
    return {same, painted};
  }
  // Calls `on_box` with each modal box the window waits on.
  void WatchBoxes(std::function<void(HWND)> on_box) {
    TWndMethod old_proc = form_->WindowProc();
    form_->SetWindowProc([old_proc, on_box](TMessage& m) {
      if (m.Msg == WM_ENTERIDLE && m.WParam == MSGF_DIALOGBOX)
        on_box(reinterpret_cast<HWND>(m.LParam));
      old_proc(m);
    });
  }
  // What a box shows: whether it is skinned, its frame's top pixel, and
  // for its first button whether a skinner paints it, its face beside the
  // caption and how many of its pixels stand out from that face.
  struct BoxLook {
    HWND hwnd = nullptr;
    bool skinned = false;
    uint32_t caption_pixel = 0;
    std::u16string button;
    bool button_skinned = false;
    uint32_t button_face = 0;
    int caption_pixels = 0;
  };
  BoxLook LookAt(HWND box) {
    BoxLook look;
    look.hwnd = box;
    look.skinned = SendMessageW(box, kSkinnedQueryMsg, 0, 0) == 1;
    RECT br;
    GetWindowRect(box, &br);
    look.caption_pixel = Shown(box, (br.right - br.left) / 2, 5);
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      char cls[16] = {};
      GetClassNameA(c, cls, sizeof cls);
      if (std::string_view(cls) != "Button") continue;
      char16_t text[64] = {};
      GetWindowTextW(c, text, 64);
      look.button = text;
      TFormSkinner* s = TSkinManage::Current()->FindSkinner(box);
      TSkinControl* b = s ? s->FindSkinControl(c) : nullptr;
      look.button_skinned = b && !b->KeepsOwnLook();
      RECT r;
      GetWindowRect(c, &r);
      const int x0 = r.left - br.left, y0 = r.top - br.top;
      const int w = r.right - r.left, h = r.bottom - r.top;
      look.button_face = Shown(box, x0 + 4, y0 + h / 2);
      auto luma = [](uint32_t p) {
        return (299 * int(p >> 16) + 587 * int((p >> 8) & 0xFF) +
                114 * int(p & 0xFF)) /
               1000;
      };
      const int face = luma(look.button_face);
      for (int y = y0 + 3; y < y0 + h - 3; ++y)
        for (int x = x0 + 3; x < x0 + w - 3; ++x)
          if (std::abs(luma(Shown(box, x, y)) - face) > 96)
            ++look.caption_pixels;
      break;
    }
    return look;
  }

  TfmMainForm* form_ = nullptr;
};

TEST_F(SkinnedProgramTest, TheListsArrowTheTabsAndThePanelsShowTheSkin) {
  Start("山居笔记.jar");
  // The book list scrolls: its lower arrow is the skin's.
  auto* list = dynamic_cast<TSkinScrollbar*>(SkinnerOf(form_->BookList()));
  ASSERT_NE(list, nullptr);
  TWScrollbar* bar = list->VertBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->Shown());
  const int a = GetSystemMetrics(SM_CXHSCROLL);
  RECT cell{0, bar->Length() - a, a, bar->Length()};
  TDataSkinObject* arrows = Skin().Element("Scrollbar");
  ASSERT_NE(arrows, nullptr);
  auto [same, painted] = Matching(bar->Handle(), cell, [&](HDC dc, RECT r) {
    DrawStripFrame(dc, r, arrows->Map.get(), true, arrows->Frame, 13);
  });
  EXPECT_GT(painted, a * a / 4);
  EXPECT_EQ(same, painted);

  // The chapter tabs: the current one in the second frame of "Tabs", the
  // strip around them in the skin's face.
  TPageControl* pages = form_->BookPages();
  ASSERT_GE(pages->PageCount(), 2);
  ASSERT_NE(dynamic_cast<TSkinTab*>(SkinnerOf(pages)), nullptr);
  TDataSkinObject* tabs = Skin().Element("Tabs");
  ASSERT_NE(tabs, nullptr);
  const int current = pages->ActivePageIndex();
  RECT t;
  SendMessageW(pages->Handle(), TCM_GETITEMRECT, WPARAM(current), LPARAM(&t));
  OffsetRect(&t, 0, 1);
  // The tab's left edge, clear of its text.
  RECT edge{t.left, t.top, t.left + 3, t.bottom};
  auto [tab_same, tab_painted] =
      Matching(pages->Handle(), edge, [&](HDC dc, RECT) {
        RECT whole{0, 0, t.right - t.left, t.bottom - t.top};
        DrawElement(dc, whole, tabs->Map.get(), false, tabs->Tile == 1,
                    tabs->Trans == 1, tabs->Frame, 2, ElementMargins(*tabs));
      });
  EXPECT_GT(tab_painted, 0);
  EXPECT_EQ(tab_same, tab_painted);
  const uint32_t face = Rgb(ColorToRGB(Skin().Colors().ButtonFace));
  RECT last;
  SendMessageW(pages->Handle(), TCM_GETITEMRECT, WPARAM(pages->PageCount() - 1),
               LPARAM(&last));
  EXPECT_EQ(ShownIn(pages->Handle(), last.right + 20, last.top + 4), face);

  // Panels in the system's face take the skin's.
  for (TControl* c = pages->Parent(); c && c != form_; c = c->Parent()) {
    if (auto* panel = dynamic_cast<TPanel*>(c)) {
      EXPECT_EQ(panel->Color(), Skin().Colors().ButtonFace);
    }
  }
}

// The book the program starts on (its pages made before skinning
// completed) and the one chosen next.
TEST_F(SkinnedProgramTest, AChosenBooksPagesAndEditorsAreSkinned) {
  Start("山居笔记.jar");
  TPageControl* pages = form_->BookPages();
  for (int book = 0; book < 2; ++book) {
    if (book == 1) {
      ASSERT_TRUE(form_->LocateBook(Books() + "/星河旅人.jar"));
      headless_->Run(200);
    }
    ASSERT_EQ(pages->PageCount(), form_->ChapterPageCount());
    ASSERT_GE(pages->PageCount(), 2);
    for (int i = 0; i < pages->PageCount(); ++i) {
      SCOPED_TRACE(std::to_string(book) + ":" + std::to_string(i));
      pages->SetActivePageIndex(i);
      TRichEdit* editor = form_->ChapterEditor(i);
      headless_->Run(100);
      TSkinControl* sheet = SkinnerOf(pages->Pages(i));
      ASSERT_NE(sheet, nullptr);
      EXPECT_EQ(sheet->SkinnerKind(), TSkinnerKind::TabSheet);
      auto* bars = dynamic_cast<TSkinScrollbar*>(SkinnerOf(editor));
      ASSERT_NE(bars, nullptr);
      // The page shows its editor, not the classic face.
      RECT r;
      GetClientRect(editor->Handle(), &r);
      EXPECT_NE(ShownIn(editor->Handle(), r.right / 2, r.bottom - 4),
                kClassicFace);
    }
  }
}

// The detail grid under the skin: hiding a value's editor gives the grid
// the focus, and the grid paints at once while the cell is still left to
// the editor; once the edit is over, cancelled or ended, the value shows.
TEST_F(SkinnedProgramTest, AValueShowsAgainWhenItsEditIsOver) {
  Start("山居笔记.jar", false);
  TVirtualStringTree* grid = form_->DetailGrid();
  ASSERT_TRUE(grid->Visible());
  PVirtualNode author = grid->GetNext(grid->GetFirst());
  const struct {
    PVirtualNode row;
    int key;
  } edits[] = {{author, VK_ESCAPE}, {grid->GetNext(author), VK_RETURN}};
  for (const auto& e : edits) {
    SCOPED_TRACE(e.key);
    grid->SetFocusedNode(e.row);
    headless_->Run(100);
    ASSERT_TRUE(grid->IsEditing());
    headless_->KeyDown(e.key);
    headless_->KeyUp(e.key);
    headless_->Run(100);
    ASSERT_FALSE(grid->IsEditing());
    const RECT cell = grid->GetDisplayRect(e.row, 1, false);
    int ink = 0;
    for (int y = cell.top + 2; y < cell.bottom - 2; ++y)
      for (int x = cell.left + 2; x < cell.right - 2; ++x) {
        const uint32_t p = ShownInClient(grid->Handle(), x, y);
        if (int(p >> 16) + int((p >> 8) & 0xFF) + int(p & 0xFF) < 3 * 128)
          ++ink;
      }
    EXPECT_GT(ink, 20);
  }
}

TEST_F(SkinnedProgramTest, TheBoxesAndTheSystemMenuShowTheSkin) {
  Start("BOOK.JAR");
  std::vector<BoxLook> boxes;
  WatchBoxes([&](HWND dlg) {
    if (!boxes.empty() && boxes.back().hwnd == dlg) return;
    // Skinning completes once the box runs; then it is looked at and
    // answered (no: the book stays).
    if (SendMessageW(dlg, kSkinnedQueryMsg, 0, 0) != 1) return;
    boxes.push_back(LookAt(dlg));
    PostMessageW(dlg, WM_COMMAND, IDNO, 0);
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
  });
  form_->BtnDeleteClick();
  headless_->Run(100);
  SendMessageW(form_->Handle(), WM_SYSCOMMAND, TfmMainForm::kAboutCommand, 0);
  headless_->Run(100);
  ASSERT_EQ(boxes.size(), 2u);
  const uint32_t caption = Rgb(GetPixel(Skin().Top().Map->Canvas()->Handle(),
                                        Skin().Top().Map->Width() / 2, 5));
  for (const BoxLook& b : boxes) {
    SCOPED_TRACE(std::string(b.button.begin(), b.button.end()));
    EXPECT_TRUE(b.skinned);
    EXPECT_EQ(b.caption_pixel, caption);
    EXPECT_TRUE(b.button_skinned);
    EXPECT_NE(b.button_face, kClassicFace);
    EXPECT_GT(b.caption_pixels, 20);
  }
  EXPECT_EQ(boxes[0].button, u"是(&Y)");
  EXPECT_TRUE(std::filesystem::exists(Books() + "/BOOK.JAR"));

  // The system menu, opened by a right click on the caption.
  static HWND menu_window = nullptr;
  static uint32_t ring = 0;
  static HHOOK hook = nullptr;
  menu_window = nullptr;
  hook = SetWindowsHookExW(
      WH_MSGFILTER,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        if (code == MSGF_MENU && !menu_window) {
          auto* msg = reinterpret_cast<MSG*>(lp);
          HWND w = msg ? FindWindowW(u"#32768", nullptr) : nullptr;
          if (w && IsWindowVisible(w)) {
            menu_window = w;
            HDC dc = GetWindowDC(w);
            ring = Rgb(GetPixel(dc, 1, 1));
            ReleaseDC(w, dc);
            PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
          }
        }
        return CallNextHookEx(hook, code, wp, lp);
      },
      nullptr, GetCurrentThreadId());
  RECT wr;
  GetWindowRect(form_->Handle(), &wr);
  headless_->Click(wr.left + 200, wr.top + 10, 1);
  headless_->Run(100);
  UnhookWindowsHookEx(hook);
  ASSERT_NE(menu_window, nullptr);
  TDataSkinObject* background = Skin().Element("MenuBackground");
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(ring, Rgb(GetPixel(background->Map->Canvas()->Handle(), 1, 1)));
}

TEST_F(SkinnedProgramTest, TwoHundredBookSwitchesLeaveNothingBehind) {
  Start("BOOK.JAR");
  Gdi& gdi = session_.platform().gdi();
  const std::string books[2] = {Books() + "/山居笔记.jar",
                                Books() + "/星河旅人.jar"};
  auto switches = [&](int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(form_->LocateBook(books[i % 2]));
      headless_->PumpUntilIdle();
    }
  };
  // The first rounds fill what is kept for later (fonts, caches).
  switches(10);
  const size_t objects = gdi.LiveObjects();
  const size_t heap = HeapInUse();
  switches(200);
  EXPECT_EQ(gdi.LiveObjects(), objects);
  // Flat: what one switch makes (pages, editors, skinners) is gone again.
  EXPECT_LT(HeapInUse(), heap + 256 * 1024)
      << "grew by " << (HeapInUse() - heap);
}

}  // namespace
}  // namespace qs
