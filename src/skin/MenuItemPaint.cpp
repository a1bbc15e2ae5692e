// TFormSkinner: the items of skinned menus, measured and drawn by their
// owner from the skin's MenuItem element over the menu window's skinned
// background: the drop-downs of the skinned menu bar, the skinned system
// menu and the form's pop-up menus when the skin data asks for them.
#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/framework/Bitmap.h"
#include "platform/framework/Canvas.h"
#include "platform/framework/Forms.h"
#include "platform/framework/ImageList.h"
#include "platform/framework/Menus.h"
#include "platform/gdi/WinGdi.h"
#include "skin/FormSkinner.h"
#include "skin/MenuSkinner.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"
#include "skin/SkinManage.h"
#include "skin/SkinMessages.h"

namespace qs {

namespace {

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// The menu an item sits in.
HMENU MenuOfItem(TMenuItem* item) {
  // Null for a null item and for one without a parent.
  return item && item->Parent() ? item->Parent()->Handle() : nullptr;
}

// Keeps a font selected into a DC for as long as the object lives. For bold it makes a copy of the
// font and owns it; the caller's font is never deleted. The destructor restores the old font
// before deleting the copy, because a GDI object must not be deleted while it is selected into a
// DC.
class SelectedFont {
 public:
  SelectedFont(HDC dc, HFONT font, bool bold) : dc_(dc) {
    if (bold) {
      LOGFONTW lf{};
      GetObjectW(font, sizeof lf, &lf);
      lf.lfWeight = FW_BOLD;
      bold_ = CreateFontIndirectW(&lf);
      font = bold_;
    }
    old_ = SelectObject(dc, font);
  }
  ~SelectedFont() {
    SelectObject(dc_, old_);
    if (bold_) DeleteObject(bold_);
  }

 private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
  HFONT bold_ = nullptr;
};

// The item's text, image column, check mark and shortcut, left to right.
void DrawItemContent(TSkinData* data, TMenuItem* item, HDC dc, HFONT font,
                     TCanvas* canvas, const RECT& r, bool selected) {
  const TSkinColors& colors = data->Skin().Colors();
  TDataSkinObject* element = data->Skin().Element("MenuItem");
  const int h = Height(r);
  const bool line = item->IsLine();
  TCustomImageList* images = item->GetImageList();
  int column = images ? images->Width() : 16;
  // A checked item needs at least 16 pixels, so with images 12 wide the column is 12 normally and
  // 16 when checked, which also moves the text.
  if (item->Checked()) column = std::max(column, 16);
  const int col_left = r.left + 1 + (element ? element->LeftWidth : 0);
  if (!line) {
    const bool has_image = images && item->ImageIndex() >= 0 &&
                           item->ImageIndex() < images->Count();
    if (has_image) {
      // With an image in the column there is no room for a check mark, so the checked state shows
      // as a dithered, sunken square 16 pixels high behind the image. It must be painted before
      // the image.
      if (item->Checked()) {
        RECT col{col_left, r.top + (h - 16) / 2, col_left + column,
                 r.top + (h - 16) / 2 + 16};
        TBitmap pattern;
        pattern.SetSize(8, 8);
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x)
            SetPixel(pattern.Canvas()->Handle(), x, y,
                     ColorToRGB((x + y) % 2 ? clBtnHighlight : clBtnFace));
        HBRUSH checker = CreatePatternBrush(pattern.Handle());
        FillRect(dc, &col, checker);
        DeleteObject(checker);
        DrawEdge(dc, &col, BDR_SUNKENOUTER, BF_RECT);
      }
      images->Draw(canvas, col_left, r.top + (h - images->Height()) / 2,
                   item->ImageIndex(), item->Enabled());
    } else if (item->Checked()) {
      if (HBITMAP check = LoadBitmapW(nullptr, MAKEINTRESOURCEW(OBM_CHECK))) {
        BITMAP bm{};
        GetObjectW(check, sizeof bm, &bm);
        // The mark (0 bits) in the button text colour, the rest left out.
        TBitmap mark;
        mark.SetPixelFormat(pf24bit);
        mark.SetSize(bm.bmWidth, bm.bmHeight);
        HDC mdc = mark.Canvas()->Handle();
        HDC src = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(src, check);
        // When a monochrome bitmap is copied to a colour DC, its 0 bits take the destination's
        // text colour and its 1 bits the background colour. Both therefore have to be set on mdc
        // before the BitBlt, and the key colour is what DrawTransparent later leaves out.
        SetTextColor(mdc, ColorToRGB(colors.ButtonText));
        SetBkColor(mdc, kSkinKeyColor);
        BitBlt(mdc, 0, 0, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
        // The bitmap is selected out of its DC first, as GDI does not delete one that is still
        // selected.
        SelectObject(src, old);
        DeleteDC(src);
        DeleteObject(check);
        const int x = col_left + (column - bm.bmWidth) / 2 + 1;
        const int y = r.top + (h - bm.bmHeight) / 2 + 1;
        DrawTransparent(dc, RECT{x, y, x + bm.bmWidth, y + bm.bmHeight}, &mark,
                        kSkinKeyColor);
      }
    }
  }
  // Separators come here when the skin has no MenuItem element or the item was made from a raw
  // menu handle; the others go to DrawSeparatorStrip. In the 8-pixel rows that MeasureItem gives
  // to items without text, the etched line falls halfway down.
  if (line) {
    RECT edge{r.left, r.top + 4, r.right, r.bottom};
    DrawEdge(dc, &edge, EDGE_ETCHED, BF_TOP);
    return;
  }
  std::u16string caption = Utf8ToUtf16(item->Caption());
  TColor text_color = selected ? colors.HilightText : colors.MenuText;
  if (!item->Enabled()) {
    // The disabled colour overrides the selected one. If the skin's shadow colour equals its menu
    // text, a disabled item would look enabled, so the system shadow colour is taken instead.
    text_color = colors.ButtonShadow == colors.MenuText ? TColor(clBtnShadow)
                                                        : colors.ButtonShadow;
  }
  SelectedFont selected_font(dc, font, item->Default());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(text_color));
  RECT t{col_left + column + 3, r.top, r.right - 1, r.bottom};
  RECT measure = t;
  // An empty caption or a lone prefix mark has nothing to measure; a space stands in for it so
  // that the rectangle still gets the height of a text line.
  const std::u16string measured =
      caption.empty() || caption == u"&" ? std::u16string(u" ") : caption;
  // DT_CALCRECT draws nothing and only fits `measure` to the text. Its height centres the caption,
  // for example 15 in a 22-pixel item starts (22 - 15) / 2 = 3 pixels down, and its right edge
  // bounds the shortcut below.
  DrawTextW(dc, measured.c_str(), int(measured.size()), &measure,
            DT_CALCRECT | DT_NOCLIP | DT_SINGLELINE | DT_EXPANDTABS);
  const int th = Height(measure);
  t.top = r.top + (h - th) / 2;
  t.bottom = t.top + th;
  DrawTextW(dc, caption.c_str(), int(caption.size()), &t,
            DT_SINGLELINE | DT_EXPANDTABS);
  if (item->ShortCut() != scNone) {
    const std::u16string keys = Utf8ToUtf16(ShortCutToText(item->ShortCut()));
    // The shortcut is right-aligned, ending 11 pixels before the item's edge, and its rectangle
    // starts where the caption ends so that the two do not overlap.
    RECT k{measure.right, t.top, r.right - 11, t.bottom};
    DrawTextW(dc, keys.c_str(), int(keys.size()), &k, DT_SINGLELINE | DT_RIGHT);
  }
}

// The separator strip: the bottom rows of MenuItem's second frame,
// three pieces across, magenta left out.
void DrawSeparatorStrip(HDC dc, const RECT& r, const TDataSkinObject& e) {
  TBitmap* map = e.Map.get();
  if (map->Empty()) return;
  // The map holds five frames side by side. For a map of 100 x 20 and an item 8 high, fw is 20 and
  // rows is 8, so the source starts at x = 20, y = 12.
  const int fw = map->Width() / 5, fh = map->Height();
  const int w = Width(r), h = Height(r);
  if (fw <= 0 || w <= 0 || h <= 0) return;
  const int rows = std::min(h, fh);
  const int left = std::min<int>(e.LeftWidth, fw),
            right = std::min<int>(e.RightWidth, fw - left);
  TBitmap strip;
  strip.SetPixelFormat(pf24bit);
  strip.SetSize(w, rows);
  HDC sdc = strip.Canvas()->Handle();
  HDC src = map->Canvas()->Handle();
  // COLORONCOLOR drops or repeats pixels without blending them, so key-coloured pixels keep their
  // exact value and DrawTransparent can still recognise them.
  SetStretchBltMode(sdc, COLORONCOLOR);
  const int sx = fw, sy = fh - rows;
  // In an item too narrow for both ends the left one wins: with w = 5 and ends of 4 and 4, l is 4,
  // rr is 1 and the middle piece is skipped.
  const int l = std::min(left, w), rr = std::min(right, w - l);
  if (l > 0) StretchBlt(sdc, 0, 0, l, rows, src, sx, sy, left, rows, SRCCOPY);
  if (w - l - rr > 0 && fw - left - right > 0) {
    StretchBlt(sdc, l, 0, w - l - rr, rows, src, sx + left, sy,
               fw - left - right, rows, SRCCOPY);
  }
  if (rr > 0) {
    StretchBlt(sdc, w - rr, 0, rr, rows, src, sx + fw - right, sy, right, rows,
               SRCCOPY);
  }
  DrawTransparent(dc, RECT{r.left, r.bottom - rows, r.right, r.bottom}, &strip,
                  kSkinKeyColor);
}

}  // namespace

void TFormSkinner::DrawSkinnedItem(TMenuItem* item, TCanvas* canvas, RECT rect,
                                   bool selected, bool handle_item) {
  const int w = Width(rect), h = Height(rect);
  if (w <= 0 || h <= 0 || !skin_data_->ValidSkin()) return;
  TBitmap buffer;
  buffer.SetPixelFormat(pf24bit);
  buffer.SetSize(w, h);
  HDC bdc = buffer.Canvas()->Handle();
  const RECT all{0, 0, w, h};
  // The menu window's skinned background under the item (the window's
  // frame is 3 pixels wide).
  TSkinManage* m = TSkinManage::Current();
  TPopMenuSkinner* popup = m ? m->PopupFor(MenuOfItem(item)) : nullptr;
  if (handle_item && menu_skinner_ && m)
    popup = m->PopupFor(menu_skinner_->CurrentMenu());
  if (popup && popup->FrameBitmap() && !popup->FrameBitmap()->Empty()) {
    // The frame bitmap is addressed from the window's corner and `rect` from inside its border, so
    // an item at (0, 20) copies from (3, 23).
    BitBlt(bdc, 0, 0, w, h, popup->FrameBitmap()->Canvas()->Handle(),
           rect.left + 3, rect.top + 3, SRCCOPY);
  } else {
    HBRUSH b = CreateSolidBrush(ColorToRGB(skin_data_->Skin().Colors().Menu));
    FillRect(bdc, &all, b);
    DeleteObject(b);
  }
  TDataSkinObject* element = skin_data_->Skin().Element("MenuItem");
  HFONT font = canvas->Font()->Handle();
  if (element && item->IsLine() && !handle_item) {
    DrawSeparatorStrip(bdc, all, *element);
  } else {
    if (element) {
      DrawElement(bdc, all, *element, selected ? 4 : 1);
    } else if (selected) {
      HBRUSH b =
          CreateSolidBrush(ColorToRGB(skin_data_->Skin().Colors().Hilight));
      FillRect(bdc, &all, b);
      DeleteObject(b);
    }
    TCanvas content;
    content.SetHandle(bdc);
    DrawItemContent(skin_data_, item, bdc, font, &content, all, selected);
    // `content` merely borrows the buffer's DC, so it is detached before it goes out of scope.
    content.SetHandle(nullptr);
  }
  BitBlt(canvas->Handle(), rect.left, rect.top, w, h, bdc, 0, 0, SRCCOPY);
}

void TFormSkinner::MeasurePopupItem(TMenuItem* item, TCanvas* canvas,
                                    int& width, int& height) {
  // The item's own measure, then room for the skin's image column.
  TMenuMeasureItemEvent own = std::move(item->OnMeasureItem);
  // The handler installed by SetItemsOwnerDraw calls this method, and MeasureItem fires that
  // handler, so leaving it in place would recurse without end. It is cleared explicitly because a
  // moved-from function object need not be empty, and put back after the call.
  item->OnMeasureItem = nullptr;
  item->MeasureItem(canvas, width, height);
  item->OnMeasureItem = std::move(own);
  if (skin_data_ && skin_data_->ValidSkin())
    if (TDataSkinObject* e = skin_data_->Skin().Element("MenuItem"))
      width += e->LeftWidth;
  // An item measured at 100 without an image list, in a skin whose LeftWidth is 4, ends up 139
  // wide.
  width += item->GetImageList() ? 12 : 35;
}

// Works like MeasurePopupItem, with the same removal of the handler during the call, but adds 10
// instead of 12 when there is an image list and needs skin_data_ to be set. Both the handlers of
// main menu items and MeasureItem come here.
void TFormSkinner::MeasureMenuItem(TMenuItem* item, TCanvas* canvas, int& width,
                                   int& height) {
  TMenuMeasureItemEvent own = std::move(item->OnMeasureItem);
  item->OnMeasureItem = nullptr;
  item->MeasureItem(canvas, width, height);
  item->OnMeasureItem = std::move(own);
  if (TDataSkinObject* e = skin_data_->Skin().Element("MenuItem"))
    width += e->LeftWidth;
  width += item->GetImageList() ? 10 : 35;
}

// Sorts the request three ways: an item found in the form's main menu is measured by
// MeasureMenuItem, any other id from 1 to 4095 on a window with a form goes to CallOld, and the
// rest are measured from the text in the menu handle. DrawItem must sort the same way, or an item
// would be painted by different rules than it was measured by.
LRESULT TFormSkinner::MeasureItem(WPARAM wp, LPARAM lp) {
  auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
  if (!mi || mi->CtlType != ODT_MENU || !menu_skinner_)
    return CallOld(WM_MEASUREITEM, wp, lp);
  HDC dc = GetWindowDC(window_);
  TCanvas canvas;
  canvas.SetHandle(dc);
  if (Screen) canvas.Font()->Assign(Screen->MenuFont());
  LRESULT result = TRUE;
  TMenuItem* item = form_ && form_->Menu()
                        ? form_->Menu()->FindItem(mi->itemID, fkCommand)
                        : nullptr;
  if (item) {
    int w = int(mi->itemWidth), h = int(mi->itemHeight);
    MeasureMenuItem(item, &canvas, w, h);
    // Negative sizes are raised to 0 before the conversion, as -1 would become a huge unsigned
    // width.
    mi->itemWidth = UINT(std::max(w, 0));
    mi->itemHeight = UINT(std::max(h, 0));
  } else if (form_ && mi->itemID >= 1 && mi->itemID <= 4095) {
    // This early exit has to clean up for itself: the canvas lets go of the DC before the DC is
    // released.
    canvas.SetHandle(nullptr);
    ReleaseDC(window_, dc);
    return CallOld(WM_MEASUREITEM, wp, lp);
  } else {
    char16_t text[81] = {};
    HMENU menu = menu_skinner_->CurrentMenu();
    // The limit of 80 counts the terminator, so longer texts are cut to 79 characters. The zeroed
    // buffer leaves the text empty when there is no menu or the call fails.
    if (menu) GetMenuStringW(menu, mi->itemID, text, 80, MF_BYCOMMAND);
    SIZE s{};
    HGDIOBJ old = SelectObject(dc, canvas.Font()->Handle());
    const std::u16string t = text;
    GetTextExtentPoint32W(dc, t.c_str(), int(t.size()), &s);
    SelectObject(dc, old);
    int margin = 0;
    if (TDataSkinObject* e = skin_data_->Skin().Element("MenuItem"))
      margin = e->LeftWidth;
    // Without an image list, DrawItemContent starts the text 1 + 16 + 3 = 20 pixels past
    // LeftWidth, so 26 leaves 6 pixels after it.
    mi->itemWidth = UINT(s.cx + 26 + margin);
    // No text means a separator, which gets a low row; DrawItem turns the same items into "-".
    mi->itemHeight = t.empty() ? 8 : UINT(GetSystemMetrics(SM_CYMENU) + 4);
  }
  canvas.SetHandle(nullptr);
  ReleaseDC(window_, dc);
  return result;
}

LRESULT TFormSkinner::DrawItem(WPARAM wp, LPARAM lp) {
  auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
  if (!di || di->CtlType != ODT_MENU || !menu_skinner_)
    return CallOld(WM_DRAWITEM, wp, lp);
  TCanvas canvas;
  canvas.SetHandle(di->hDC);
  if (Screen) canvas.Font()->Assign(Screen->MenuFont());
  const bool selected = di->itemState & ODS_SELECTED;
  TMenuItem* item = form_ && form_->Menu()
                        ? form_->Menu()->FindItem(di->itemID, fkCommand)
                        : nullptr;
  if (item) {
    if (skin_data_->Skin().Element("MenuItem")) {
      DrawSkinnedItem(item, &canvas, di->rcItem, selected, false);
    } else {
      TOwnerDrawState state;
      if (selected) state.Include(odSelected);
      item->AdvancedDrawItem(&canvas, di->rcItem, state);
    }
  } else if (form_ && di->itemID >= 1 && di->itemID <= 4095) {
    canvas.SetHandle(nullptr);
    return CallOld(WM_DRAWITEM, wp, lp);
  } else {
    // An item of the window's own menu handle: drawn as a made-up item.
    HMENU menu = reinterpret_cast<HMENU>(di->hwndItem);
    TMenuItem temporary(nullptr);
    char16_t text[81] = {};
    GetMenuStringW(menu, di->itemID, text, 80, MF_BYCOMMAND);
    const UINT state = GetMenuState(menu, di->itemID, MF_BYCOMMAND);
    temporary.SetCaption(text[0] ? Utf16ToUtf8(text) : "-");
    // GetMenuState returns UINT(-1) when the item is not found. That value has every bit set, so
    // without the tests here and below such an item would look both greyed and checked.
    temporary.SetEnabled(state == UINT(-1) ||
                         !(state & (MF_GRAYED | MF_DISABLED)));
    temporary.SetChecked(state != UINT(-1) && (state & MF_CHECKED));
    DrawSkinnedItem(&temporary, &canvas, di->rcItem, selected, true);
  }
  canvas.SetHandle(nullptr);
  return TRUE;
}

// ---------------------------------------------------------------- handlers

void TFormSkinner::SetItemsOwnerDraw(TMenuItem* item, bool on, bool popup,
                                     int depth) {
  // Recurses through the submenus, counting levels in `depth`. In a main menu depth 0 holds the
  // titles on the bar, which are passed over, so hooking starts at depth 1; in a pop-up it starts
  // at depth 0. Submenus are visited even when their parent item is not hooked.
  for (int i = 0; i < item->Count(); ++i) {
    TMenuItem* it = item->Items(i);
    const bool mine =
        std::find(owner_drawn_items_.begin(), owner_drawn_items_.end(), it) !=
        owner_drawn_items_.end();
    // A main menu item that already has its own drawing handler keeps it, while a pop-up item's is
    // replaced. The `mine` test keeps an item from being listed twice when this runs again.
    if (on && (popup || depth + 1 >= 2) && !mine &&
        (popup || !it->OnAdvancedDrawItem)) {
      // The handlers capture `this`, so they must be switched off before the skinner is destroyed.
      it->OnAdvancedDrawItem = [this](TObject* sender, TCanvas* canvas,
                                      RECT rect, TOwnerDrawState state) {
        DrawSkinnedItem(static_cast<TMenuItem*>(sender), canvas, rect,
                        state.Contains(odSelected), false);
      };
      if (!it->OnMeasureItem) {
        it->OnMeasureItem = [this, popup](TObject* sender, TCanvas* canvas,
                                          int& w, int& h) {
          auto* mi = static_cast<TMenuItem*>(sender);
          if (popup)
            MeasurePopupItem(mi, canvas, w, h);
          else
            MeasureMenuItem(mi, canvas, w, h);
        };
      }
      owner_drawn_items_.push_back(it);
      // Asks to be told when the item is destroyed, so that Notification can take its pointer off
      // the list.
      it->FreeNotification(this);
    } else if (!on && mine) {
      it->OnAdvancedDrawItem = nullptr;
      it->OnMeasureItem = nullptr;
      std::erase(owner_drawn_items_, it);
      it->RemoveFreeNotification(this);
    }
    SetItemsOwnerDraw(it, on, popup, depth + 1);
  }
}

void TFormSkinner::SetMainMenusOwnerDraw(bool on) {
  if (!form_) return;
  // Looks just at components the form owns directly; submenus are reached through each menu's
  // items.
  for (int i = 0; i < form_->ComponentCount(); ++i) {
    auto* menu = dynamic_cast<TMainMenu*>(form_->Components(i));
    if (!menu) continue;
    menu->SetOwnerDraw(on);
    SetItemsOwnerDraw(menu->Items(), on, false, 0);
  }
}

void TFormSkinner::SetPopupMenusOwnerDraw(bool on) {
  if (!form_ || !skin_data_) return;
  const TSkinControlTypes c = skin_data_->SkinControls();
  // A std::function rather than a plain lambda, because it calls itself by name for forms owned by
  // the form.
  std::function<void(TComponent*)> walk = [&](TComponent* owner) {
    for (int i = 0; i < owner->ComponentCount(); ++i) {
      TComponent* comp = owner->Components(i);
      if (auto* f = dynamic_cast<TCustomForm*>(comp)) {
        if (f->ClassName() != "TwwRichEditForm") walk(f);
        continue;
      }
      auto* menu = dynamic_cast<TPopupMenu*>(comp);
      if (!menu) continue;
      // These filters apply when switching on only. Switching off ignores them, so menus taken
      // over earlier are released even if the skin's control set or a menu's tag has changed
      // since.
      if (on && (!c.Contains(xcPopupMenu) ||
                 menu->Tag() == skin_data_->DisableTag())) {
        continue;
      }
      const bool mine =
          std::find(owner_drawn_menus_.begin(), owner_drawn_menus_.end(),
                    menu) != owner_drawn_menus_.end();
      // Menus that were already owner-drawn are not recorded, so switching off leaves their flag
      // alone; their items are still hooked below.
      if (on && !menu->OwnerDraw()) {
        menu->SetOwnerDraw(true);
        owner_drawn_menus_.push_back(menu);
        menu->FreeNotification(this);
      } else if (!on && mine) {
        menu->SetOwnerDraw(false);
        std::erase(owner_drawn_menus_, menu);
        menu->RemoveFreeNotification(this);
      }
      SetItemsOwnerDraw(menu->Items(), on, true, 0);
    }
  };
  walk(form_);
}

// Drops pointers to menus and items that are being destroyed. If one stayed listed, a new item
// allocated at the same address would be taken for one already hooked and never get its handlers.
void TFormSkinner::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (auto* item = dynamic_cast<TMenuItem*>(component))
    std::erase(owner_drawn_items_, item);
  if (auto* menu = dynamic_cast<TMenu*>(component))
    std::erase(owner_drawn_menus_, menu);
}

}  // namespace qs
