// A tree whose cell content is a solid block of a chosen width: the
// geometry, paint and click tests see exactly where content lies.
#pragma once

#include <functional>

#include "TreeTestSupport.h"

namespace qs {

inline constexpr COLORREF kInk = RGB(10, 20, 30);

class TBlockTree : public TBaseVirtualTree {
  QS_CLASS(TBlockTree, TBaseVirtualTree)
 public:
  explicit TBlockTree(TComponent* owner) : TBaseVirtualTree(owner) {}
  // Content width of a cell (30 when unset).
  std::function<int(PVirtualNode, TColumnIndex)> ContentWidth;

 protected:
  int DoGetNodeWidth(PVirtualNode node, TColumnIndex column,
                     TCanvas*) override {
    return ContentWidth ? ContentWidth(node, column) : 30;
  }
  void DoPaintNode(TVTPaintInfo& info) override {
    RECT r = info.ContentRect;
    r.right = r.left + DoGetNodeWidth(info.Node, info.Column, nullptr);
    r.top += 2;
    r.bottom -= 2;
    info.Canvas->Brush()->SetStyle(bsSolid);
    info.Canvas->Brush()->SetColor(TColor(kInk));
    info.Canvas->FillRect(r);
  }
};

class BlockTreeTest : public TreeTest {
 protected:
  // A tree filling a form's client area of the given size.
  TBlockTree* NewBlockTree(int width = 400, int height = 300) {
    form_ = NewForm(width, height);
    auto* tree = new TBlockTree(form_);
    tree->SetParent(form_);
    tree->SetBounds(0, 0, width, height);
    tree->HandleNeeded();
    return tree;
  }
  static void AddColumns(TBaseVirtualTree* tree,
                         std::initializer_list<int> widths) {
    for (int w : widths) tree->Header()->Columns()->Add()->SetWidth(w);
  }
};

// The client area of a control painted into a memory bitmap.
class Snapshot {
 public:
  explicit Snapshot(TWinControl* control)
      : width_(control->ClientWidth()), height_(control->ClientHeight()) {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, width_, height_);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_);
    control->Perform(WM_PAINT, WPARAM(dc_), 0);
  }
  ~Snapshot() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
  // Whether any pixel of the rectangle has `color`.
  bool Any(const RECT& r, COLORREF color) const {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (At(x, y) == color) return true;
    return false;
  }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

}  // namespace qs
