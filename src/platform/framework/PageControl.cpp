/*
 * Drives the Win32 tab control window and keeps its tabs in step with either a string list or a
 * set of pages. While a plain tab control has no window, its texts, objects and selection sit in
 * saved_ and saved_index_; CreateWnd pours them into the new window and WM_DESTROY reads them
 * back. A page control saves no tabs, since it can rebuild them from pages_. The user's changes
 * arrive as CN_NOTIFY and go through CanChange and Change. Tab numbers are counted from pages_ and
 * tab_visible_, so a tab must be deleted before these change and inserted after.
 */
#include "platform/framework/PageControl.h"

#include <algorithm>
#include <iterator>

#include "platform/core/CodePage.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/Properties.h"

namespace qs {

namespace {

bool InsertTabItem(HWND h, int index, std::string_view text, int image,
                   LPARAM param) {
  // The control copies the text while it handles the message, so this buffer only has to live
  // until SendMessageW returns. The message answers the new tab's index, or -1 on failure.
  std::u16string t = Utf8ToUtf16(text);
  TCITEMW item;
  item.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM;
  item.pszText = t.data();
  item.iImage = image;
  item.lParam = param;
  return SendMessageW(h, TCM_INSERTITEMW, WPARAM(index), LPARAM(&item)) >= 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// TTabStrings

HWND TTabStrings::Handle() const {
  // Tests HandleAllocated first, so that merely reading the tabs does not ask for a window.
  return tabs_->HandleAllocated()
             ? const_cast<TCustomTabControl*>(tabs_)->Handle()
             : nullptr;
}

int TTabStrings::Count() const {
  // saved_ decides where the list lives: non-null means it is held here, null means the window's
  // items are the list. The other accessors make the same choice.
  if (saved_) return saved_->Count();
  return int(SendMessageW(Handle(), TCM_GETITEMCOUNT, 0, 0));
}

std::string TTabStrings::Strings(int index) const {
  if (saved_) return saved_->Strings(index);
  char16_t buf[260] = {};
  TCITEMW item;
  item.mask = TCIF_TEXT;
  item.pszText = buf;
  // Counts the terminator, so buf takes up to 259 UTF-16 units of text.
  item.cchTextMax = 260;
  if (!SendMessageW(Handle(), TCM_GETITEMW, WPARAM(index), LPARAM(&item)))
    Error("List index out of bounds (%d)", index);
  // The control may point pszText at text of its own instead of filling buf, so the result is read
  // through the pointer.
  return Utf16ToUtf8(item.pszText ? item.pszText : u"");
}

void TTabStrings::SetStrings(int index, std::string_view s) {
  if (saved_) return saved_->SetStrings(index, s);
  std::u16string t = Utf8ToUtf16(s);
  TCITEMW item;
  // Only the fields named in mask are changed, so the tab keeps its image and object.
  item.mask = TCIF_TEXT;
  item.pszText = t.data();
  if (!SendMessageW(Handle(), TCM_SETITEMW, WPARAM(index), LPARAM(&item)))
    Error("List index out of bounds (%d)", index);
}

TObject* TTabStrings::Objects(int index) const {
  if (saved_) return saved_->Objects(index);
  TCITEMW item;
  item.mask = TCIF_PARAM;
  if (!SendMessageW(Handle(), TCM_GETITEMW, WPARAM(index), LPARAM(&item)))
    Error("List index out of bounds (%d)", index);
  return reinterpret_cast<TObject*>(item.lParam);
}

void TTabStrings::SetObjects(int index, TObject* object) {
  if (saved_) return saved_->SetObjects(index, object);
  TCITEMW item;
  item.mask = TCIF_PARAM;
  item.lParam = LPARAM(object);
  if (!SendMessageW(Handle(), TCM_SETITEMW, WPARAM(index), LPARAM(&item)))
    Error("List index out of bounds (%d)", index);
}

void TTabStrings::Insert(int index, std::string_view s) {
  // Creating the window moves saved_ into it, so saved_ is tested after this call. The saved list
  // takes the insert only if no window came about.
  tabs_->HandleNeeded();
  if (saved_) return saved_->Insert(index, s);
  // An index equal to Count() appends: with 3 tabs, 0 to 3 pass and 4 is refused.
  if (index < 0 || index > Count())
    Error("List index out of bounds (%d)", index);
  // The tab's position also serves as its image index, and its object starts as null.
  if (!InsertTabItem(Handle(), index, s, index, 0))
    throw EOutOfResources("Failed to insert a tab");
}

void TTabStrings::Delete(int index) {
  if (saved_) return saved_->Delete(index);
  if (!SendMessageW(Handle(), TCM_DELETEITEM, WPARAM(index), 0))
    Error("List index out of bounds (%d)", index);
}

void TTabStrings::Clear() {
  if (saved_) return saved_->Clear();
  SendMessageW(Handle(), TCM_DELETEALLITEMS, 0, 0);
}

// ---------------------------------------------------------------------------
// TCustomTabControl

TCustomTabControl::TCustomTabControl(TComponent* owner) : TWinControl(owner) {
  ControlStyle() = TControlStyle{csAcceptsControls, csDoubleClicks};
  SetBounds(0, 0, 289, 193);
  SetTabStop(true);
  color_ = clBtnFace;
  Brush()->SetColor(clBtnFace);
  image_link_.OnChange = [this](TObject*) { SendImageList(); };
}

TCustomTabControl::~TCustomTabControl() {
  // image_link_ is a member, so it has to be unregistered while it still exists. For a list freed
  // earlier, Notification has already set images_ to null.
  if (images_) images_->UnRegisterChanges(&image_link_);
}

void TCustomTabControl::PublishProperties(TPublished<TCustomTabControl>& p) {
  p.Enumeration("Style", kTabStyleNames, &TCustomTabControl::Style,
                &TCustomTabControl::SetStyle);
  p.Enumeration("TabPosition", kTabPositionNames,
                &TCustomTabControl::TabPosition,
                &TCustomTabControl::SetTabPosition);
  p.Boolean("MultiLine", &TCustomTabControl::MultiLine,
            &TCustomTabControl::SetMultiLine);
  p.Ordinal("TabIndex", &TCustomTabControl::TabIndex,
            &TCustomTabControl::SetTabIndex);
  p.Object("Images", &TCustomTabControl::Images, &TCustomTabControl::SetImages);
}

void TCustomTabControl::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, u"SysTabControl32");
  params.Style |= WS_CLIPCHILDREN;
  // TCS_FLATBUTTONS works only together with TCS_BUTTONS, so tsFlatButtons passes both tests.
  if (style_ != tsTabs) params.Style |= TCS_BUTTONS;
  if (style_ == tsFlatButtons) params.Style |= TCS_FLATBUTTONS;
  if (multi_line_) params.Style |= TCS_MULTILINE;
  if (tab_position_ == tpBottom) params.Style |= TCS_BOTTOM;
  params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TCustomTabControl::CreateWnd() {
  TWinControl::CreateWnd();
  if (!HandleAllocated()) return;
  SendImageList();
  if (OwnsTabItems() && tabs_.saved_) {
    // saved_ is emptied before the items go in, because a null saved_ sends TTabStrings to the
    // window. The items return in order with their objects, and item i again gets image i.
    std::unique_ptr<TStringList> saved = std::move(tabs_.saved_);
    for (int i = 0; i < saved->Count(); ++i)
      InsertTabItem(Handle(), i, saved->Strings(i), i,
                    LPARAM(saved->Objects(i)));
    if (saved_index_ >= 0) SetTabIndex(saved_index_);
  }
  // A list is still here when a descendant keeps its own items; it is dropped so that tabs_ reads
  // the window from now on.
  tabs_.saved_.reset();
  saved_index_ = -1;
  // The room the tabs leave depends on the items now in the window, so the children are laid out
  // again.
  Realign();
}

// CreateParams reads the style, position and multi-line settings, so each of these three setters
// rebuilds the window. The saved list carries a plain tab control's tabs and selection across.
void TCustomTabControl::SetStyle(TTabStyle v) {
  if (style_ == v) return;
  style_ = v;
  RecreateWnd();
}
void TCustomTabControl::SetTabPosition(TTabPosition v) {
  if (tab_position_ == v) return;
  tab_position_ = v;
  RecreateWnd();
}
void TCustomTabControl::SetMultiLine(bool v) {
  if (multi_line_ == v) return;
  multi_line_ = v;
  RecreateWnd();
}

int TCustomTabControl::TabIndex() const {
  if (!HandleAllocated()) return saved_index_;
  return int(SendMessageW(handle_, TCM_GETCURSEL, 0, 0));
}

void TCustomTabControl::SetTabIndex(int v) {
  if (!HandleAllocated()) {
    saved_index_ = v;
    return;
  }
  // TCM_SETCURSEL sends neither TCN_SELCHANGING nor TCN_SELCHANGE, so no event runs from here.
  SendMessageW(handle_, TCM_SETCURSEL, WPARAM(v), 0);
}

void TCustomTabControl::SendImageList() {
  if (HandleAllocated())
    SendMessageW(handle_, TCM_SETIMAGELIST, 0,
                 LPARAM(images_ ? images_->Handle() : nullptr));
}

void TCustomTabControl::SetImages(TCustomImageList* images) {
  if (WatchImageList(this, images_, image_link_, images)) SendImageList();
}

void TCustomTabControl::Notification(TComponent* component,
                                     TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == opRemove && component == images_) {
    // Cleared first, so that SendImageList passes null to the window instead of asking the dying
    // list for its handle.
    images_ = nullptr;
    SendImageList();
  }
}

RECT TCustomTabControl::DisplayRect() {
  RECT r = ClientRect();
  AdjustClientRect(r);
  return r;
}

void TCustomTabControl::AdjustClientRect(RECT& rect) const {
  // FALSE turns a window rectangle into the display area inside it; TRUE would go the other way.
  if (HandleAllocated())
    SendMessageW(handle_, TCM_ADJUSTRECT, FALSE, LPARAM(&rect));
  else
    TWinControl::AdjustClientRect(rect);
}

int TCustomTabControl::IndexOfTabAt(int x, int y) {
  if (!HandleAllocated()) return -1;
  TCHITTESTINFO ht;
  ht.pt = POINT{x, y};
  // TCM_HITTEST answers -1 when the point is on no tab, the same value as without a window.
  return int(SendMessageW(handle_, TCM_HITTEST, 0, LPARAM(&ht)));
}

RECT TCustomTabControl::TabRect(int index) {
  RECT r{};
  if (HandleAllocated() &&
      !SendMessageW(handle_, TCM_GETITEMRECT, WPARAM(index), LPARAM(&r)))
    r = RECT{};
  return r;
}

bool TCustomTabControl::CanChange() {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TCustomTabControl::Change() {
  if (OnChange) OnChange(this);
}

void TCustomTabControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CN_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(m.LParam);
      if (hdr->code == TCN_SELCHANGING) {
        // A non-zero result makes the control keep the old tab, so the consent is inverted.
        m.Result = !CanChange();
        return;
      }
      if (hdr->code == TCN_SELCHANGE) {
        Change();
        return;
      }
      m.Unhandled = true;
      return;
    }
    case WM_DESTROY:
      if (OwnsTabItems() && !ComponentState().Contains(csDestroying) &&
          !tabs_.saved_) {
        // The list is built aside and stored last: as soon as saved_ is set, Count, Strings and
        // Objects would read it instead of the window. All this comes before the base class
        // handles the message, while the items can still be read.
        auto saved = std::make_unique<TStringList>();
        for (int i = 0; i < tabs_.Count(); ++i)
          saved->AddObject(tabs_.Strings(i), tabs_.Objects(i));
        saved_index_ = TabIndex();
        tabs_.saved_ = std::move(saved);
      }
      break;
    default:
      break;
  }
  TWinControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TTabSheet

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
  ControlStyle() = TControlStyle{csAcceptsControls, csCaptureMouse,
                                 csClickEvents, csSetCaption, csDoubleClicks};
  color_ = clBtnFace;
  Brush()->SetColor(clBtnFace);
  SetAlign(alClient);
  // CreatedWithParent returns Visible(), so a hidden page gets no window along with its parent.
  // ChangeActivePage shows it later.
  SetVisible(false);
}

void TTabSheet::PublishProperties(TPublished<TTabSheet>& p) {
  p.String(
      "Caption", [](TTabSheet& t) { return t.Caption(); },
      [](TTabSheet& t, std::string v) { t.SetCaption(v); });
  p.Ordinal("ImageIndex", &TTabSheet::ImageIndex, &TTabSheet::SetImageIndex);
  p.Boolean("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible);
  p.Ordinal("PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex);
}

void TTabSheet::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.Style |= WS_CLIPCHILDREN;
}

void TTabSheet::BeforeDestruction() {
  // Leaves the control while the page is still a whole object, so that pages_ and active_page_
  // keep no pointer to it.
  SetPageControl(nullptr);
  TWinControl::BeforeDestruction();
}

void TTabSheet::SetPageControl(TPageControl* pc) {
  if (page_control_ == pc) return;
  // RemovePage needs the old link to find the page's tab, and clears page_control_ itself;
  // InsertPage then sets the new one.
  if (page_control_) page_control_->RemovePage(this);
  SetParent(pc);
  if (pc) pc->InsertPage(this);
}

int TTabSheet::PageIndex() const {
  if (!page_control_) return -1;
  // From the back: pages mostly come and go at the end.
  auto& pages = page_control_->pages_;
  auto it = std::find(pages.rbegin(), pages.rend(), this);
  // The distance to rend() counts from the front: for the last of 3 pages it is 3, giving index 2.
  // A page not in the list gives the page count.
  return it == pages.rend() ? int(pages.size()) : int(pages.rend() - it) - 1;
}

void TTabSheet::SetPageIndex(int v) {
  if (!page_control_) return;
  auto& pages = page_control_->pages_;
  // The list holds at least this page, so the upper bound is never below 0. With 3 pages, 7
  // becomes 2 and -1 becomes 0.
  v = std::clamp(v, 0, int(pages.size()) - 1);
  int old = PageIndex();
  if (old == v) return;
  // DeleteTab counts the tab's number from the old order, so it runs before the list changes. v is
  // the place in the result: moving A of A, B, C to 2 leaves B, C after the erase and then gives
  // B, C, A.
  page_control_->DeleteTab(this);
  pages.erase(pages.begin() + old);
  pages.insert(pages.begin() + v, this);
  page_control_->InsertTab(this);
}

int TTabSheet::TabIndex() const {
  if (!page_control_ || !tab_visible_) return -1;
  if (page_control_->hidden_tabs_ == 0) return PageIndex();
  // Counts the visible pages ahead of this one: with A hidden and B and C visible, C is page 2 but
  // tab 1.
  int n = 0;
  for (TTabSheet* p : page_control_->pages_) {
    if (p == this) return n;
    if (p->tab_visible_) ++n;
  }
  return -1;
}

void TTabSheet::SetTabVisible(bool v) {
  if (tab_visible_ == v) return;
  // TabIndex gives a number only while tab_visible_ is true, so the tab is removed before the flag
  // changes. Insertion waits until the flag and hidden_tabs_ are both set, because TabIndex uses
  // them to find the place.
  if (page_control_ && !v) page_control_->DeleteTab(this);
  tab_visible_ = v;
  if (page_control_) page_control_->hidden_tabs_ += v ? -1 : 1;
  if (page_control_ && v) page_control_->InsertTab(this);
  if (page_control_) page_control_->SyncTabIndex();
}

void TTabSheet::SetImageIndex(int v) {
  if (image_index_ == v) return;
  image_index_ = v;
  if (page_control_) page_control_->UpdateTab(this);
}

void TTabSheet::SetHighlighted(bool v) { highlighted_ = v; }

void TTabSheet::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_TEXTCHANGED:
      if (page_control_) page_control_->UpdateTab(this);
      break;
    case CM_VISIBLECHANGED:
      if (Visible()) {
        if (OnShow) OnShow(this);
      } else if (OnHide) {
        OnHide(this);
      }
      break;
    default:
      break;
  }
  TWinControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TPageControl

TPageControl::TPageControl(TComponent* owner) : TCustomTabControl(owner) {}

void TPageControl::PublishProperties(TPublished<TPageControl>& p) {
  p.Object("ActivePage", &TPageControl::ActivePage,
           &TPageControl::SetActivePage);
  p.Ordinal("ActivePageIndex", &TPageControl::ActivePageIndex,
            &TPageControl::SetActivePageIndex);
  p.Ordinal("PageCount", &TPageControl::PageCount);
}

void TPageControl::CreateWnd() {
  // The base class drops any saved list here because OwnsTabItems is false, and the tabs are built
  // from pages_. Going through the pages in order makes each TabIndex equal the number of tabs
  // already inserted.
  TCustomTabControl::CreateWnd();
  if (!HandleAllocated()) return;
  // The pages' tabs, when the window is new.
  if (SendMessageW(Handle(), TCM_GETITEMCOUNT, 0, 0) == 0)
    for (TTabSheet* p : pages_)
      if (p->tab_visible_)
        InsertTabItem(Handle(), p->TabIndex(), p->Caption(), p->image_index_,
                      LPARAM(p));
  SyncTabIndex();
}

// The reverse of TTabSheet::TabIndex: hidden pages are passed over, so with A hidden, tab 0 is B.
// A tab of -1 or past the end gives null.
TTabSheet* TPageControl::PageOfTab(int tab) const {
  if (tab < 0) return nullptr;
  int n = 0;
  for (TTabSheet* p : pages_) {
    if (!p->tab_visible_) continue;
    if (n++ == tab) return p;
  }
  return nullptr;
}

void TPageControl::InsertTab(TTabSheet* page) {
  // Without a window nothing is lost, since CreateWnd inserts the tabs of the visible pages later.
  if (!HandleAllocated() || !page->tab_visible_) return;
  InsertTabItem(Handle(), page->TabIndex(), page->Caption(), page->image_index_,
                LPARAM(page));
  SyncTabIndex();
}

void TPageControl::UpdateTab(TTabSheet* page) {
  int tab = page->TabIndex();
  if (!HandleAllocated() || tab < 0) return;
  std::u16string t = Utf8ToUtf16(page->Caption());
  TCITEMW item;
  // TCIF_PARAM is left out, so the page pointer stored with the tab stays.
  item.mask = TCIF_TEXT | TCIF_IMAGE;
  item.pszText = t.data();
  item.iImage = page->image_index_;
  SendMessageW(Handle(), TCM_SETITEMW, WPARAM(tab), LPARAM(&item));
}

void TPageControl::DeleteTab(TTabSheet* page) {
  int tab = page->TabIndex();
  if (!HandleAllocated() || tab < 0) return;
  SendMessageW(Handle(), TCM_DELETEITEM, WPARAM(tab), 0);
}

void TPageControl::SyncTabIndex() {
  if (active_page_ && active_page_->tab_visible_)
    SetTabIndex(active_page_->TabIndex());
}

void TPageControl::InsertPage(TTabSheet* page) {
  // The page must be in the list and linked back before InsertTab, as TabIndex reads both. It
  // joins at the end and does not become active.
  pages_.push_back(page);
  if (!page->tab_visible_) ++hidden_tabs_;
  page->page_control_ = this;
  InsertTab(page);
}

void TPageControl::RemovePage(TTabSheet* page) {
  if (page == active_page_) {
    // The search wraps round: with A, B, C all visible and C active, removing C activates A. A
    // sole page finds itself, which is turned into null.
    TTabSheet* next =
        FindNextPage(page, true, !ComponentState().Contains(csDestroying));
    if (next == page) next = nullptr;
    if (ComponentState().Contains(csDestroying)) next = nullptr;
    ChangeActivePage(next);
  }
  // Must precede the erase and the clearing of page_control_, since the tab's number is counted
  // from both.
  DeleteTab(page);
  auto it = std::find(pages_.rbegin(), pages_.rend(), page);
  // base() of a reverse iterator points one past its element, so it is advanced by one to erase
  // the element itself.
  if (it != pages_.rend()) pages_.erase(std::next(it).base());
  if (!page->tab_visible_) --hidden_tabs_;
  page->page_control_ = nullptr;
  SyncTabIndex();
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool go_forward,
                                      bool check_tab_visible) const {
  if (pages_.empty()) return nullptr;
  int n = int(pages_.size());
  auto it = std::find(pages_.begin(), pages_.end(), current);
  // A `current` that is null or not in the list starts so that going forward tries page 0 first
  // and going back tries page n - 1 first.
  int start =
      it == pages_.end() ? (go_forward ? n - 1 : 0) : int(it - pages_.begin());
  int i = start;
  // The n steps reach `current` last, so it is itself returned when no other page qualifies;
  // callers have to allow for that.
  for (int k = 0; k < n; ++k) {
    i = go_forward ? (i + 1) % n : (i + n - 1) % n;
    TTabSheet* p = pages_[size_t(i)];
    if (!check_tab_visible || p->tab_visible_) return p;
  }
  return nullptr;
}

void TPageControl::SelectNextPage(bool go_forward) {
  TTabSheet* page = FindNextPage(active_page_, go_forward, true);
  if (page && page != active_page_ && CanChange()) {
    // The focus in the page that goes moves to the page that comes, once
    // its OnChange has filled it.
    TTabSheet* old = active_page_;
    TWinControl* focus = FindControl(GetFocus());
    // Asked before the switch, because hiding the old page can take the focus out of it.
    const bool inside = old && focus && old->ContainsControl(focus);
    SetActivePage(page);
    // SetActivePage does not run OnChange, so the notification a click would bring is made here.
    Change();
    // A handler may have activated another page, and the focus is then left alone.
    if (inside && active_page_ == page) {
      if (TWinControl* first =
              page->FindNextControl(nullptr, true, true, false))
        first->SetFocus();
      else if (CanFocus())
        SetFocus();
    }
  }
}

int TPageControl::ActivePageIndex() const {
  return active_page_ ? active_page_->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int v) {
  SetActivePage(v >= 0 && v < PageCount() ? pages_[size_t(v)] : nullptr);
}

void TPageControl::SetActivePage(TTabSheet* page) {
  if (page && page->page_control_ != this) return;
  // OnShow and OnHide handlers can run inside this call and activate another page; the test below
  // then leaves that page's tab selected.
  ChangeActivePage(page);
  if (!page)
    SetTabIndex(-1);
  else if (page == active_page_)
    SetTabIndex(page->TabIndex());
}

void TPageControl::ChangeActivePage(TTabSheet* page) {
  if (active_page_ == page) return;
  TTabSheet* old = active_page_;
  // Set before any visibility changes, so that OnShow and OnHide handlers already see the new page
  // and a nested call for the same page returns at once.
  active_page_ = page;
  if (page) {
    page->BringToFront();
    page->SetVisible(true);
  }
  // The old page hides only after the new one shows. Its link is tested because a handler may have
  // moved it out of this control.
  if (old && old->page_control_ == this) old->SetVisible(false);
}

void TPageControl::Change() {
  // The page of the tab the user chose shows before OnChange.
  if (TTabSheet* page = PageOfTab(TabIndex())) ChangeActivePage(page);
  TCustomTabControl::Change();
}

void TPageControl::BeforeDestruction() {
  // An unlinked page returns at once from SetPageControl(nullptr) when it is freed later, and so
  // does not reach into this control.
  for (TTabSheet* p : pages_) p->page_control_ = nullptr;
  pages_.clear();
  hidden_tabs_ = 0;
  active_page_ = nullptr;
  TCustomTabControl::BeforeDestruction();
}

void TPageControl::Dispatch(TMessage& m) {
  // Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageDown and Ctrl+PageUp turn the pages
  // while the focus is on the control or one of its pages.
  if (m.Msg == CM_DIALOGKEY && GetKeyState(VK_CONTROL) < 0 &&
      GetKeyState(VK_MENU) >= 0 &&
      (m.WParam == VK_TAB || m.WParam == VK_NEXT || m.WParam == VK_PRIOR) &&
      HandleAllocated() &&
      (GetFocus() == Handle() || IsChild(Handle(), GetFocus()))) {
    // Tab goes forward unless Shift is held; for PageDown (forward) and PageUp (back) Shift is not
    // looked at.
    SelectNextPage(m.WParam == VK_TAB ? GetKeyState(VK_SHIFT) >= 0
                                      : m.WParam == VK_NEXT);
    m.Result = 1;
    return;
  }
  TCustomTabControl::Dispatch(m);
}

}  // namespace qs
