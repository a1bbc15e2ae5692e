// qsdemo's sheet of our own skin: every element of the embedded skin in
// each of its frames, at twice their size where they are small, over a
// checkerboard that shows what is transparent, each with its name, frame
// count and cell size, and beside it the element drawn nine-piece at a
// larger size. A frame made of the four borders and the caption buttons
// shows how they meet. The headless run checks that the skin loaded.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "DemoWindows.h"
#include "platform/framework/Bitmap.h"
#include "platform/framework/Canvas.h"
#include "platform/framework/Filer.h"
#include "platform/framework/Forms.h"
#include "skin/EmbeddedSkin.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"

namespace qs {
namespace {

// Paints a contact sheet of a loaded skin and reports whether the skin loaded. The form reads the
// embedded skin into a TSkinData and hands the same object to the sheet, which keeps only a
// pointer to it. Each paint lays the whole sheet out anew: cards run from left to right and wrap
// into rows, and two sample window frames follow below the last row. Nothing of the layout is
// stored, so a new width takes effect at the next paint.
constexpr TColor kSheet = 0xF4F4F4;

class TSkinSheet : public TCustomControl {
  QS_CLASS(TSkinSheet, TCustomControl)
 public:
  TSkinSheet(TComponent* owner, TSkinData* data)
      : TCustomControl(owner), data_(data) {}

 protected:
  void Paint() override {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(kSheet);
    c->FillRect(ClientRect());
    if (!data_->ValidSkin()) {
      c->TextOut(8, 8, "The embedded skin did not load.");
      return;
    }
    TSkinDescription& skin = data_->Skin();
    // The place of the next card and the height of the tallest card so far in this row; the card
    // lambda moves all three along.
    int x = 8, y = 8, row_height = 0;
    const int right = ClientWidth() - 8;
    // Lays out one card: the label above, the frames, the sample.
    // Borders stretch their centre unless told to tile it, the other way
    // round from the other elements.
    auto card = [&](const std::string& label, TDataSkinObject& e,
                    bool border = false) {
      if (e.Map->Empty()) return;
      // Only small frames are doubled: one of 40 x 24 is drawn at 80 x 48, while one of 40 x 25
      // keeps its size.
      int scale = e.FrameHeight() <= 24 && e.FrameWidth() <= 40 ? 2 : 1;
      int fw = e.FrameWidth() * scale, fh = e.FrameHeight() * scale;
      int frames_width = e.Frame * (fw + 3);
      // The sample is three frames wide and two high, but at least 48 x 24, so that a 10 x 8
      // element still shows its stretched centre.
      int sample_w = std::max(3 * e.FrameWidth(), 48);
      int sample_h = std::max(2 * e.FrameHeight(), 24);
      // A border keeps its own thickness and grows only along its length: a stacked one stays one
      // frame high, the others one frame wide.
      if (border && e.Stacked) sample_h = e.FrameHeight();
      if (border && !e.Stacked) sample_w = e.FrameWidth();
      std::string text = label + "  " + std::to_string(e.Frame) + " x " +
                         std::to_string(e.FrameWidth()) + "x" +
                         std::to_string(e.FrameHeight());
      int width = std::max(c->TextWidth(text), frames_width + 8 + sample_w);
      int height = 18 + std::max(fh, sample_h) + 10;
      // Starts a new row when the card would pass the right margin. A card wider than the whole
      // sheet stays at the left edge, since a new row would give it no more room.
      if (x + width > right && x > 8) {
        x = 8;
        y += row_height;
        row_height = 0;
      }
      c->Brush()->SetColor(kSheet);
      c->Font()->SetColor(0x303030);
      c->TextOut(x, y, text);
      HDC dc = c->Handle();
      int fy = y + 18;
      // Frames count from 1, while their places count from 0: with frames drawn 20 wide, the third
      // starts at x + 46.
      for (int k = 1; k <= e.Frame; ++k) {
        int fx = x + (k - 1) * (fw + 3);
        Checker(dc, fx, fy, fw, fh);
        RECT src = e.FrameRect(k);
        // This mode repeats or drops whole pixels and blends none, so doubled frames keep their
        // exact colours.
        SetStretchBltMode(dc, COLORONCOLOR);
        // Pixels in the key colour are left out, and the checkerboard drawn just before shows
        // through them.
        if (e.Trans)
          TransparentBlt(dc, fx, fy, fw, fh, e.Map->Canvas()->Handle(),
                         src.left, src.top, src.right - src.left,
                         src.bottom - src.top, kSkinKeyColor);
        else
          StretchBlt(dc, fx, fy, fw, fh, e.Map->Canvas()->Handle(), src.left,
                     src.top, src.right - src.left, src.bottom - src.top,
                     SRCCOPY);
      }
      int sx = x + frames_width + 8;
      Checker(dc, sx, fy, sample_w, sample_h);
      if (border)
        DrawElement(dc, Bounds(sx, fy, sample_w, sample_h), e.Map.get(),
                    e.Stacked, e.Tile != 1, e.Trans != 0, e.Frame, 1,
                    ElementMargins(e));
      else
        DrawElement(dc, Bounds(sx, fy, sample_w, sample_h), e, 1);
      x += width + 16;
      row_height = std::max(row_height, height);
    };
    card("Left", skin.Left(), true);
    card("Right", skin.Right(), true);
    card("Top", skin.Top(), true);
    card("Bottom", skin.Bottom(), true);
    card("Title", skin.Title());
    card("Buttons", skin.Buttons());
    for (const auto& b : skin.SysButtons()) card(b->Name, *b);
    for (const auto& [name, e] : skin.Elements()) {
      card(e->Name, *e);
      if (auto* two = dynamic_cast<TDataSkinBorder*>(e.get());
          two && !two->Map2->Empty()) {
        // The second image is put into a temporary element of its own, so that the same lambda can
        // lay it out. It lives only until its card is drawn.
        TDataSkinObject glyph(e->Name + " (second image)");
        glyph.Map->Assign(two->Map2.get());
        glyph.Normalize();
        card(glyph.Name, glyph);
      }
    }
    // y is still the top of the last row, so that row's height has to be added to get below it.
    Preview(c, skin, x, y + row_height + 8);
  }

 private:
  // The four borders and the caption buttons put together as a window's
  // frame would be, active and inactive.
  void Preview(TCanvas* c, TSkinDescription& skin, int, int y) {
    const int w = 300, h = 110;
    // The loop value is also the frame number for the borders: 1 draws the active look at x = 8, 2
    // the inactive one at x = 332.
    for (int active = 1; active <= 2; ++active) {
      int x = 8 + (active - 1) * (w + 24);
      c->TextOut(x, y, active == 1 ? "frame, active" : "frame, inactive");
      int top = y + 18;
      HDC dc = c->Handle();
      const int lw = skin.Left().FrameWidth(), rw = skin.Right().FrameWidth();
      const int ch = skin.Top().FrameHeight(), bh = skin.Bottom().FrameHeight();
      c->Brush()->SetColor(ColorToRGB(skin.Colors().ButtonFace));
      // Fills only what the borders enclose, so that transparent parts of a border show the sheet
      // and not the button face.
      c->FillRect(Bounds(x + lw, top + ch, w - lw - rw, h - ch - bh));
      auto border = [&](TDataSkinBorder& b, RECT r) {
        DrawElement(dc, r, b.Map.get(), b.Stacked, b.Tile != 1, b.Trans != 0,
                    b.Frame, active, ElementMargins(b));
      };
      // The side borders take the full height and the corners with it; the top and bottom ones are
      // fitted between them, so no two overlap.
      border(skin.Left(), Bounds(x, top, lw, h));
      border(skin.Right(), Bounds(x + w - rw, top, rw, h));
      border(skin.Top(), Bounds(x + lw, top, w - lw - rw, ch));
      border(skin.Bottom(), Bounds(x + lw, top + h - bh, w - lw - rw, bh));
      for (const auto& b : skin.SysButtons()) {
        // Buttons without an image, with an alignment other than 1 or with a visibility of 1 are
        // left out.
        if (b->Map->Empty() || b->Align != 1 || b->Visibility == 1) continue;
        int bw = b->FrameWidth();
        // Xcoord is taken back from the frame's right edge and Ycoord down from its top: an Xcoord
        // of 25 puts the button's left edge at x + 275. Inactive frames use the strip's frame 4.
        DrawStripFrame(
            dc,
            Bounds(x + w - b->Xcoord, top + b->Ycoord, bw, b->Map->Height()),
            b->Map.get(), true, b->Frame, active == 1 ? 1 : 4);
      }
    }
  }

  static void Checker(HDC dc, int x, int y, int w, int h) {
    for (int cy = 0; cy < h; cy += 4)
      for (int cx = 0; cx < w; cx += 4) {
        // The last cell in a row or column is cut to fit: a width of 10 gives cells of 4, 4 and 2,
        // so the pattern never spills outside the box.
        RECT r =
            Bounds(x + cx, y + cy, std::min(4, w - cx), std::min(4, h - cy));
        // Cells alternate by the sum of their steps: (0, 0) is white, (4, 0) grey and (4, 4) white
        // again. Each brush is deleted once used, or every repaint would leave GDI objects behind.
        HBRUSH b = CreateSolidBrush(((cx + cy) / 4) % 2 ? 0xD8D8D8 : 0xFFFFFF);
        FillRect(dc, &r, b);
        DeleteObject(b);
      }
  }

  TSkinData* data_;
};

class TSkinDemoForm : public TForm {
  QS_CLASS(TSkinDemoForm, TForm)
 public:
  explicit TSkinDemoForm(TComponent* owner) : TForm(owner) {
    SetCaption("Quillstack: 界面皮肤");
    SetBounds(10, 10, 1240, 760);
    data_ = new TSkinData(this);
    // The skin is read before the sheet exists, so the first paint already finds it loaded or
    // failed.
    ReadStoredProperty(*data_, "SkinStream", EmbeddedSkinStream());
    auto* sheet = new TSkinSheet(this, data_);
    sheet->SetAlign(alClient);
    sheet->SetParent(this);
  }
  TSkinData* Data() const { return data_; }

 private:
  TSkinData* data_ = nullptr;
};

TForm* CreateSkinDemo(TApplication& application) {
  return application.CreateForm<TSkinDemoForm>();
}

// Needs no messages to run, because the constructor has already read the skin.
bool ScriptSkinDemo(TForm* base, Headless&) {
  auto* form = static_cast<TSkinDemoForm*>(base);
  if (!form->Data()->ValidSkin()) {
    std::fprintf(stderr, "qsdemo: the embedded skin did not load\n");
    return false;
  }
  return true;
}

}  // namespace

namespace demo {
const DemoWindow kSkinDemo{"skin",
                           "every element of our own skin in its frames",
                           CreateSkinDemo, ScriptSkinDemo};
}  // namespace demo

}  // namespace qs
