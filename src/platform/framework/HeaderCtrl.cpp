/*
 * Keeps a native header control in step with a collection of sections, in both directions. The
 * collection's Update leads to UpdateSections, which resends one item or rebuilds them all; before
 * the window exists nothing is sent, and CreateWnd later sends the whole state. The other way,
 * Dispatch passes the control's notifications to Notify, which limits widths, stores a width the
 * user changed and calls the events. The setting_ flag separates the two, so that an item the
 * wrapper sends is not mistaken for a user's change.
 */
#include "platform/framework/HeaderCtrl.h"

#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/framework/Properties.h"

namespace qs {

namespace {

// The W forms of the header's notifications lie 20 below the A forms.
bool IsHeaderCodeW(UINT code) {
  // The codes are negative numbers held in a UINT and count downwards, so HDN_ITEMCHANGINGW is the
  // upper bound and HDN_TRACKW the lower.
  return code <= HDN_ITEMCHANGINGW && code >= HDN_TRACKW;
}

}  // namespace

// ---------------------------------------------------------------------------
// THeaderSection

THeaderSection::THeaderSection(TCollection* collection)
    : TCollectionItem(collection) {}

void THeaderSection::PublishProperties(TPublished<THeaderSection>& p) {
  p.String("Text", &THeaderSection::Text,
           [](THeaderSection& s, std::string v) { s.SetText(v); });
  p.Ordinal("Width", &THeaderSection::Width, &THeaderSection::SetWidth);
  p.Ordinal("MinWidth", &THeaderSection::MinWidth,
            &THeaderSection::SetMinWidth);
  p.Ordinal("MaxWidth", &THeaderSection::MaxWidth,
            &THeaderSection::SetMaxWidth);
  p.Enumeration("Alignment", kAlignmentNames, &THeaderSection::Alignment,
                &THeaderSection::SetAlignment);
  p.Boolean("AllowClick", &THeaderSection::AllowClick,
            &THeaderSection::SetAllowClick);
  p.Enumeration("Style", kHeaderSectionStyleNames, &THeaderSection::Style,
                &THeaderSection::SetStyle);
  p.Ordinal("ImageIndex", &THeaderSection::ImageIndex,
            &THeaderSection::SetImageIndex);
}

// With a minimum of 50 and a maximum of 30, a width of 40 is first cut to 30 and then raised to
// 50. A negative minimum counts as 0.
int THeaderSection::Clamp(int width) const {
  // A maximum below the minimum gives way to the minimum.
  return std::max(std::min(width, max_width_), std::max(min_width_, 0));
}

void THeaderSection::SetText(std::string_view v) {
  if (text_ == v) return;
  text_ = v;
  Changed(false);
}
void THeaderSection::SetWidth(int v) {
  v = Clamp(v);
  if (width_ == v) return;
  width_ = v;
  Changed(false);
}
// The limits are not sent to the control. Setting the width again applies the new one, and a
// message follows only if the width has to move: raising the minimum to 60 turns 50 into 60.
void THeaderSection::SetMinWidth(int v) {
  min_width_ = std::max(v, 0);
  SetWidth(width_);
}
void THeaderSection::SetMaxWidth(int v) {
  max_width_ = std::max(v, 0);
  SetWidth(width_);
}
void THeaderSection::SetAlignment(TAlignment v) {
  if (alignment_ == v) return;
  alignment_ = v;
  Changed(false);
}
// Nothing is reported to the collection, because the flag is not part of the native item; Notify
// reads it when a click arrives.
void THeaderSection::SetAllowClick(bool v) { allow_click_ = v; }
void THeaderSection::SetStyle(THeaderSectionStyle v) {
  if (style_ == v) return;
  style_ = v;
  Changed(false);
}
void THeaderSection::SetImageIndex(int v) {
  if (image_index_ == v) return;
  image_index_ = v;
  Changed(false);
}

// Adds up the widths of the sections before this one: after sections of 50 and 80 the third starts
// at 130. The cast requires the owning collection to be a THeaderSections.
int THeaderSection::Left() const {
  auto* sections = static_cast<THeaderSections*>(Collection());
  int x = 0;
  for (int i = 0; i < Index(); ++i) x += sections->Items(i)->Width();
  return x;
}

void THeaderSection::Assign(TPersistent* source) {
  auto* s = dynamic_cast<THeaderSection*>(source);
  if (!s) {
    TCollectionItem::Assign(source);
    return;
  }
  // The fields are copied past the setters: SetWidth would clamp to this section's old limits, and
  // each setter would report separately instead of once at the end.
  text_ = s->text_;
  width_ = s->width_;
  min_width_ = s->min_width_;
  max_width_ = s->max_width_;
  alignment_ = s->alignment_;
  allow_click_ = s->allow_click_;
  style_ = s->style_;
  image_index_ = s->image_index_;
  Changed(false);
}

// ---------------------------------------------------------------------------
// THeaderSections

THeaderSections::THeaderSections(THeaderControl* header)
    : TCollection(THeaderSection::StaticClass()), header_(header) {}

TPersistent* THeaderSections::GetOwner() { return header_; }

// A null item means that the set as a whole changed, which makes UpdateSections rebuild every
// item.
void THeaderSections::Update(TCollectionItem* item) {
  header_->UpdateSections(static_cast<THeaderSection*>(item));
}

// ---------------------------------------------------------------------------
// THeaderControl

THeaderControl::THeaderControl(TComponent* owner) : TWinControl(owner) {
  ControlStyle() = TControlStyle{csCaptureMouse, csClickEvents, csOpaque};
  color_ = clBtnFace;
  Brush()->SetColor(clBtnFace);
  SetBounds(0, 0, 170, 17);
  SetAlign(alTop);
  canvas_.SetControl(this);
  // The link calls back when the image list changes, so the control is given the list's handle
  // afresh.
  image_link_.OnChange = [this](TObject*) { SendImageList(); };
}

THeaderControl::~THeaderControl() {
  // The link is a member of this control; an image list that lives longer must not keep a pointer
  // to it.
  if (images_) images_->UnRegisterChanges(&image_link_);
}

void THeaderControl::PublishProperties(TPublished<THeaderControl>& p) {
  p.Boolean("HotTrack", &THeaderControl::HotTrack,
            &THeaderControl::SetHotTrack);
  p.Object("Images", &THeaderControl::Images, &THeaderControl::SetImages);
}

void THeaderControl::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, u"SysHeader32");
  params.Style |= HDS_BUTTONS | HDS_FULLDRAG;
  // The style is read only when the window is made, which is why SetHotTrack recreates it.
  if (hot_track_) params.Style |= HDS_HOTTRACK;
}

void THeaderControl::CreateWnd() {
  TWinControl::CreateWnd();
  if (!HandleAllocated()) return;
  // A new window holds no items. A count left from the previous one would make UpdateSections
  // delete items that are not there.
  sent_count_ = 0;
  SendImageList();
  UpdateSections(nullptr);
}

void THeaderControl::SetHotTrack(bool v) {
  if (hot_track_ == v) return;
  hot_track_ = v;
  RecreateWnd();
}

void THeaderControl::SendImageList() {
  if (HandleAllocated())
    SendMessageW(handle_, HDM_SETIMAGELIST, 0,
                 LPARAM(images_ ? images_->Handle() : nullptr));
  Invalidate();
}

void THeaderControl::SetImages(TCustomImageList* images) {
  if (WatchImageList(this, images_, image_link_, images)) SendImageList();
}

void THeaderControl::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == opRemove && component == images_) {
    // Cleared before sending, so the control receives a null list and not the handle of the one
    // being removed.
    images_ = nullptr;
    SendImageList();
  }
}

void THeaderControl::SendSection(int index, bool insert) {
  THeaderSection* section = sections_.Items(index);
  // Must stay alive until SendMessageW returns, since the item only points into it.
  std::u16string text = Utf8ToUtf16(section->Text());
  HDITEMW item;
  item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_LPARAM | HDI_IMAGE;
  item.cxy = section->Width();
  item.pszText = reinterpret_cast<LPWSTR>(text.data());
  item.cchTextMax = int(text.size());
  item.fmt = section->Alignment() == taCenter         ? HDF_CENTER
             : section->Alignment() == taRightJustify ? HDF_RIGHT
                                                      : HDF_LEFT;
  item.fmt |= section->Style() == hsOwnerDraw ? HDF_OWNERDRAW : HDF_STRING;
  // An index of -1 leaves the flag off, so the section shows no image.
  if (section->ImageIndex() >= 0) item.fmt |= HDF_IMAGE;
  item.iImage = section->ImageIndex();
  item.lParam = LPARAM(section);
  // The control sends its change notifications from inside SendMessageW. With the flag up, Notify
  // does not take the width for a user's change and OnSectionResize stays quiet.
  setting_ = true;
  SendMessageW(handle_, insert ? HDM_INSERTITEMW : HDM_SETITEMW, WPARAM(index),
               LPARAM(&item));
  setting_ = false;
}

void THeaderControl::UpdateSections(THeaderSection* section) {
  if (!HandleAllocated()) return;
  if (section) {
    SendSection(section->Index(), false);
    return;
  }
  // Sections came or went: the items are made again in order.
  for (; sent_count_ > 0; --sent_count_)
    SendMessageW(handle_, HDM_DELETEITEM, WPARAM(sent_count_ - 1), 0);
  // Deletion above goes by the number sent, not by the collection's present count. If one of three
  // sections was removed, items 2, 1 and 0 are deleted and two are inserted.
  for (int i = 0; i < sections_.Count(); ++i) SendSection(i, true);
  sent_count_ = sections_.Count();
  Invalidate();
}

int THeaderControl::Track(THeaderSection* section, int width,
                          TSectionTrackState state) {
  // Clamped before the event so the handler sees a legal width, and again after it because the
  // handler may alter it. With limits 20 to 100, a drag to 150 is shown as 100, and a handler's 5
  // becomes 20.
  width = section->Clamp(width);
  if (OnSectionTrack) {
    OnSectionTrack(this, section, width, state);
    width = section->Clamp(width);
  }
  return width;
}

LRESULT THeaderControl::Notify(const NMHEADERW& nm) {
  // The codes come in the parent's character set: both forms are taken.
  UINT code = nm.hdr.code + (IsHeaderCodeW(nm.hdr.code) ? 20 : 0);
  auto is = [code](UINT code_a) { return code == code_a; };
  THeaderSection* section = nm.iItem >= 0 && nm.iItem < sections_.Count()
                                ? sections_.Items(nm.iItem)
                                : nullptr;
  // An index outside the collection is answered with 0 and no event.
  if (!section) return 0;
  if (is(HDN_ITEMCLICKA)) {
    if (section->AllowClick() && OnSectionClick) OnSectionClick(this, section);
    return 0;
  }
  // Clicks are handled above this test because they need no item data; everything below reads or
  // writes the width.
  if (!nm.pitem || !(nm.pitem->mask & HDI_WIDTH)) return 0;
  if (is(HDN_BEGINTRACKA)) {
    // The start of a drag is only reported: the width returned is not written back, unlike in the
    // move and end cases.
    Track(section, nm.pitem->cxy, tsTrackBegin);
  } else if (is(HDN_TRACKA)) {
    nm.pitem->cxy = Track(section, nm.pitem->cxy, tsTrackMove);
  } else if (is(HDN_ENDTRACKA)) {
    nm.pitem->cxy = Track(section, nm.pitem->cxy, tsTrackEnd);
  } else if (is(HDN_ITEMCHANGINGA)) {
    // Writing to the item makes the control adopt the limited width before the change takes
    // effect. No event is called here.
    nm.pitem->cxy = section->Clamp(nm.pitem->cxy);
  } else if (is(HDN_ITEMCHANGEDA) && !setting_) {
    // The user changed the width: the section takes it without sending it
    // back, then hears of it.
    if (section->width_ == nm.pitem->cxy) return 0;
    // Stored before the event, so the handler reads the new width from the section.
    section->width_ = nm.pitem->cxy;
    if (OnSectionResize) OnSectionResize(this, section);
  }
  return 0;
}

void THeaderControl::DrawSection(THeaderSection* section, const RECT& rect,
                                 bool pressed) {
  if (OnDrawSection) {
    OnDrawSection(this, section, rect, pressed);
    return;
  }
  // Without a handler an owner-drawn section gets only its background; its text is not drawn here.
  canvas_.Brush()->SetColor(Color());
  canvas_.FillRect(rect);
}

void THeaderControl::Dispatch(TMessage& m) {
  if (m.Msg == CN_NOTIFY) {
    auto& nm = *reinterpret_cast<NMHEADERW*>(m.LParam);
    UINT code = nm.hdr.code + (IsHeaderCodeW(nm.hdr.code) ? 20 : 0);
    // After the shift to the A form, only codes from HDN_ITEMCHANGINGA down to HDN_TRACKA belong
    // to Notify.
    if (code <= HDN_ITEMCHANGINGA && code >= HDN_TRACKA) {
      m.Result = Notify(nm);
      return;
    }
    // Other notifications are marked as not handled here instead of being answered with a result.
    m.Unhandled = true;
    return;
  }
  if (m.Msg == CN_DRAWITEM) {
    auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
    int index = int(di->itemID);
    // An itemID of all one bits becomes -1 in the cast and fails this test, so nothing is painted,
    // though the message is still answered.
    if (index >= 0 && index < sections_.Count()) {
      // The canvas is bound to the DC of this paint while the callback runs, so DrawSection and
      // its handler must draw within it.
      canvas_.PaintOn(di->hDC, [&] {
        DrawSection(sections_.Items(index), di->rcItem,
                    (di->itemState & ODS_SELECTED) != 0);
      });
    }
    m.Result = 1;
    return;
  }
  TWinControl::Dispatch(m);
}

}  // namespace qs
