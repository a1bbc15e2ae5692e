/*
 * Draws a splitter bar from two bitmaps kept between paints: an 8 x 8 grip tiled over the client
 * area and a double-arrow mark laid on top. Paint compares the alignment and colour last used with
 * the current ones and calls Build when either differs, so a change of colour or side needs no
 * call of its own. The setters just store their value and invalidate. ArrowRect is worked out
 * afresh from the current size at each paint.
 */
#include "controls/Splites.h"

#include "platform/gdi/WinGdi.h"

namespace qs {

namespace {

// The mark's extent along the bar and across it. Build's triangles cover 3..9 and 14..20 of the 24
// and 0..4 of the 5, so new sizes need new centres there.
constexpr int kArrowLong = 24, kArrowShort = 5;

}  // namespace

TSplites::TSplites(TComponent* owner)
    : TSplitter(owner),
      grip_(std::make_unique<TBitmap>()),
      arrow_(std::make_unique<TBitmap>()) {
  if (Align() == alTop || Align() == alBottom)
    SetHeight(10);
  else if (Align() == alLeft || Align() == alRight)
    SetWidth(10);
}

TSplites::~TSplites() = default;

void TSplites::PublishProperties(TPublished<TSplites>& p) {
  p.Enumeration("ArrowPlace", kArrowPlaceNames, &TSplites::ArrowPlace,
                &TSplites::SetArrowPlace);
  p.Boolean("ArrowBackgr", &TSplites::ArrowBackgr, &TSplites::SetArrowBackgr);
}

void TSplites::SetArrowPlace(TArrowPlace v) {
  arrow_place_ = v;
  Invalidate();
}

void TSplites::SetArrowBackgr(bool v) {
  arrow_backgr_ = v;
  Invalidate();
}

void TSplites::Build() {
  // Recorded for Paint's comparison. The fields start at alClient and clNone, so a bar that
  // differs in either is built at its first paint.
  built_for_ = Align();
  built_color_ = Color();
  // The grip: a 4 x 4 quarter with two white and two grey dots, four times.
  grip_->SetSize(8, 8);
  TCanvas* g = grip_->Canvas();
  g->Brush()->SetStyle(bsSolid);
  g->Brush()->SetColor(Color());
  g->FillRect(Rect(0, 0, 4, 4));
  g->SetPixels(0, 0, clWhite);
  g->SetPixels(2, 2, clWhite);
  g->SetPixels(1, 1, clGray);
  g->SetPixels(3, 3, clGray);
  // The first quarter is complete by now and overlaps none of the three targets, so the canvas can
  // copy from itself.
  g->CopyRect(Rect(4, 0, 8, 4), g, Rect(0, 0, 4, 4));
  g->CopyRect(Rect(0, 4, 4, 8), g, Rect(0, 0, 4, 4));
  g->CopyRect(Rect(4, 4, 8, 8), g, Rect(0, 0, 4, 4));

  // The mark: two grey triangles pointing away from each other along the
  // resize axis, white on their upper (left) edge and black on the lower
  // (right) one. Drawn for a vertical bar in (across, along) coordinates.
  const bool vertical = Vertical();
  arrow_->SetSize(vertical ? kArrowShort : kArrowLong,
                  vertical ? kArrowLong : kArrowShort);
  TCanvas* a = arrow_->Canvas();
  a->Brush()->SetStyle(bsSolid);
  a->Brush()->SetColor(Color());
  a->FillRect(Rect(0, 0, arrow_->Width(), arrow_->Height()));
  // Swaps the axes for a horizontal bar, so the loops below serve both directions.
  auto put = [&](int across, int along, TColor c) {
    if (vertical)
      a->SetPixels(across, along, c);
    else
      a->SetPixels(along, across, c);
  };
  // Apex of the first triangle at across 0, of the second at across 4; each
  // widens by one pixel on both sides per column.
  for (int t = 0; t < 2; ++t) {
    // The centres mirror each other in the 24 pixels: 6 from one end, 23 - 17 = 6 from the other.
    const int centre = t == 0 ? 6 : 17;
    for (int k = 0; k < 4; ++k) {
      const int across = t == 0 ? k : 4 - k;
      for (int along = centre - k; along <= centre + k; ++along) {
        // At k = 3 the first triangle fills 3..9: white at 3, black at 9, grey between. At k = 0
        // both edges are the same pixel, and the white test wins.
        TColor c = along == centre - k   ? clWhite
                   : along == centre + k ? clBlack
                                         : clGray;
        put(across, along, c);
      }
    }
  }
}

RECT TSplites::ArrowRect() const {
  const int w = Width(), h = Height();
  if (Vertical()) {
    // A bar 10 wide and 100 high gives x = 2 and y = 0, 76 or 38 for top, bottom and centre. One
    // shorter than the mark gives a negative y for the last two.
    int x = (w - kArrowShort) / 2;
    int y = arrow_place_ == apLeftOrTop       ? 0
            : arrow_place_ == apRightOrBottom ? h - kArrowLong
                                              : (h - kArrowLong) / 2;
    return Rect(x, y, x + kArrowShort, y + kArrowLong);
  }
  int y = (h - kArrowShort) / 2;
  int x = arrow_place_ == apLeftOrTop       ? 0
          : arrow_place_ == apRightOrBottom ? w - kArrowLong
                                            : (w - kArrowLong) / 2;
  return Rect(x, y, x + kArrowLong, y + kArrowShort);
}

void TSplites::Paint() {
  TCanvas* c = Canvas();
  RECT r = ClientRect();
  if (built_for_ != Align() || built_color_ != Color()) Build();
  c->Brush()->SetBitmap(grip_.get());
  c->FillRect(r);
  c->Brush()->SetBitmap(nullptr);
  if (Beveled()) {
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetColor(clBtnHighlight);
    if (Vertical()) {
      c->MoveTo(r.left, r.top);
      c->LineTo(r.left, r.bottom);
    } else {
      c->MoveTo(r.left, r.top);
      c->LineTo(r.right, r.top);
    }
    c->Pen()->SetColor(clBtnShadow);
    if (Vertical()) {
      // The rectangle's right and bottom lie just outside it, hence the - 1 for the last visible
      // column.
      c->MoveTo(r.right - 1, r.top);
      c->LineTo(r.right - 1, r.bottom);
    } else {
      c->MoveTo(r.left, r.bottom - 1);
      c->LineTo(r.right, r.bottom - 1);
    }
  }
  RECT ar = ArrowRect();
  if (arrow_backgr_) {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    // Spans the bar's whole thickness but just the mark's length, cutting a plain gap into the
    // grip.
    c->FillRect(Vertical() ? Rect(r.left, ar.top, r.right, ar.bottom)
                           : Rect(ar.left, r.top, ar.right, r.bottom));
  }
  c->Draw(ar.left, ar.top, arrow_.get());
  if (ComponentState().Contains(csDesigning)) {
    c->Pen()->SetStyle(psDot);
    c->Pen()->SetMode(pmXor);
    c->Pen()->SetColor(0xFFD8CE);
    c->Brush()->SetStyle(bsClear);
    c->Rectangle(r);
    // The pen goes back to copy mode, since a later line drawn in xor would mix with what lies
    // below it.
    c->Pen()->SetMode(pmCopy);
    c->Pen()->SetStyle(psSolid);
  }
  if (OnPaint) OnPaint(this);
}

}  // namespace qs
