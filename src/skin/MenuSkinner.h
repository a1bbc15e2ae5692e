// Menus of skinned windows: the skinned menu bar of a form (TMenuSkinner
// with one TMenuBtn per top-level item, drop-downs tracked through a
// message filter so that the keyboard and the mouse move between them), and
// the skinned frame of every pop-up menu window the hook manager lets it
// take (TPopMenuSkinner).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "skin/FormSkinner.h"
#include "skin/SkinSubclass.h"

namespace qs {

class TBitmap;
class TMainMenu;
class TMenuItem;
class TSkinData;

// One top-level item of a skinned menu bar.
class TMenuBtn : public TNCObject {
 public:
  TMenuBtn(TFormSkinner* owner, TSkinData* data, int index);
  void Paint() override;

  TMenuItem* Item = nullptr;
  int Index = 0;
  std::u16string Caption;
  HMENU DropDown = nullptr;
  UINT Command = 0;

 private:
  TSkinData* skin_data_;
};

class TMenuSkinner {
 public:
  TMenuSkinner(TFormSkinner* skinner, TSkinData* data);
  ~TMenuSkinner();
  TMenuSkinner(const TMenuSkinner&) = delete;
  TMenuSkinner& operator=(const TMenuSkinner&) = delete;

  // The buttons from the window's menu; the window's own bar goes.
  void BuildButtons();
  // Lays the buttons out (window coordinates) without painting.
  void Layout();
  // Paints the bar band `rect` (window coordinates) onto `dc`.
  void Paint(HDC dc, const RECT& rect);
  // Opens the button's drop-down (returns once it closed); false for a
  // button without one.
  bool OpenMenuButton(TMenuBtn* button);
  // Posts the press that opens the button.
  void ClickMenuButton(TMenuBtn* button);
  TMenuBtn* FindAccelButton(char16_t ch) const;
  TMenuBtn* ButtonAt(POINT pt) const;
  // The window's own menu the bar shows (given back when unskinned).
  HMENU Menu() const { return menu_; }
  const std::vector<std::unique_ptr<TMenuBtn>>& Buttons() const {
    return buttons_;
  }
  TMenuBtn* Button(int index) const {
    return index >= 0 && size_t(index) < buttons_.size()
               ? buttons_[size_t(index)].get()
               : nullptr;
  }
  RECT BarRect() const { return bar_rect_; }
  // Puts the owner-draw flags it set on the drop-downs' items back.
  void RestoreItemTypes();
  // The first button's left edge: the menu-bar element's left margin + 4,
  // or 12 when the bar is narrower; 6 without the element.
  int FirstButtonLeft(int bar_width) const;
  TFormSkinner* Skinner() const { return skinner_; }
  // The bar as last painted (what a button's normal look shows).
  TBitmap* BarBitmap() const { return bar_bitmap_.get(); }
  // The drop-down being tracked, or null.
  HMENU CurrentMenu() const { return current_menu_; }

 private:
  void MakeOwnerDrawn(HMENU menu);
  int ButtonWidth(HDC dc, const std::u16string& caption) const;

  TFormSkinner* skinner_;
  TSkinData* skin_data_;
  HMENU menu_ = nullptr;
  RECT bar_rect_{};
  std::unique_ptr<TBitmap> bar_bitmap_;
  HMENU current_menu_ = nullptr;
  std::vector<std::unique_ptr<TMenuBtn>> buttons_;
  // Items whose type the drop-downs got MFT_OWNERDRAW added to.
  std::vector<std::pair<HMENU, UINT>> owner_drawn_;
};

// The skinned frame of one pop-up menu window ("#32768").
class TPopMenuSkinner {
 public:
  TPopMenuSkinner(HWND hwnd, TSkinData* data, bool flag);
  ~TPopMenuSkinner();
  TPopMenuSkinner(const TPopMenuSkinner&) = delete;
  TPopMenuSkinner& operator=(const TPopMenuSkinner&) = delete;

  HWND Window() const { return window_; }
  HMENU Menu() const { return menu_; }
  TSkinData* SkinData() const { return skin_data_; }
  // The MenuBackground element drawn at the window's size (empty until the
  // first frame paint).
  TBitmap* FrameBitmap() const { return frame_.get(); }

 private:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);
  bool PaintFrame(HDC dc);

  HWND window_;
  TSkinData* skin_data_;
  HMENU menu_ = nullptr;
  std::unique_ptr<TBitmap> frame_;
  TWindowSubclass subclass_;
  bool flag_;
};

}  // namespace qs
