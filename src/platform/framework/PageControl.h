// Tab controls over "SysTabControl32": TTabControl (a row of tabs named by
// Tabs) and TPageControl, whose tabs are its TTabSheet pages, each a window
// of its own placed in the display area (TCM_ADJUSTRECT).
//
// A click or key that changes the tab runs OnChanging (which may refuse)
// and then OnChange inside the message that caused it; a page control
// shows the new page before its OnChange. Setting TabIndex or ActivePage
// tells nobody. A page's caption and image go to its tab at once, measured
// again only for that tab. Freeing a page takes its tab away; freeing the
// active page activates the next one (the previous at the end), or none
// when the control itself is going. Tabs and pages outlive the window. A
// page's window is made when the page is first shown or asked for it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Records.h"
#include "platform/ctrls/TabControl.h"
#include "platform/framework/Controls.h"
#include "platform/framework/ImageList.h"
#include "platform/framework/Strings.h"

namespace qs {

class TCustomTabControl;
class TPageControl;

enum TTabStyle { tsTabs, tsButtons, tsFlatButtons };
inline constexpr std::string_view kTabStyleNames[] = {"tsTabs", "tsButtons",
                                                      "tsFlatButtons"};
enum TTabPosition { tpTop, tpBottom, tpLeft, tpRight };
inline constexpr std::string_view kTabPositionNames[] = {"tpTop", "tpBottom",
                                                         "tpLeft", "tpRight"};
using TTabChangingEvent =
    std::function<void(TObject* sender, bool& allow_change)>;

// The tab texts of a tab control, kept by the control (or here while there
// is no window).
class TTabStrings : public TStrings {
  QS_CLASS(TTabStrings, TStrings)
 public:
  explicit TTabStrings(TCustomTabControl* tabs) : tabs_(tabs) {}
  int Count() const override;
  std::string Strings(int index) const override;
  void SetStrings(int index, std::string_view s) override;
  TObject* Objects(int index) const override;
  void SetObjects(int index, TObject* object) override;
  void Insert(int index, std::string_view s) override;
  void Delete(int index) override;
  void Clear() override;

 private:
  friend class TCustomTabControl;
  HWND Handle() const;
  TCustomTabControl* tabs_;
  std::unique_ptr<TStringList> saved_ = std::make_unique<TStringList>();
};

class TCustomTabControl : public TWinControl {
  QS_CLASS(TCustomTabControl, TWinControl)
 public:
  explicit TCustomTabControl(TComponent* owner);
  ~TCustomTabControl() override;

  // The selected tab, or -1.
  int TabIndex() const;
  void SetTabIndex(int v);
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* images);
  TTabStyle Style() const { return style_; }
  void SetStyle(TTabStyle v);
  TTabPosition TabPosition() const { return tab_position_; }
  void SetTabPosition(TTabPosition v);
  bool MultiLine() const { return multi_line_; }
  void SetMultiLine(bool v);
  // The area inside the tabs' frame, in client coordinates.
  RECT DisplayRect();
  int IndexOfTabAt(int x, int y);
  RECT TabRect(int index);

  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;

  void AdjustClientRect(RECT& rect) const override;
  void Dispatch(TMessage& m) override;

 protected:
  virtual bool CanChange();
  virtual void Change();
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Notification(TComponent* component, TOperation operation) override;
  // The tab items a descendant keeps itself (a page control's pages) are
  // not saved with the window.
  virtual bool OwnsTabItems() const { return true; }
  TTabStrings* TabStrings() { return &tabs_; }

 private:
  friend class TTabStrings;
  static void PublishProperties(TPublished<TCustomTabControl>& p);
  void SendImageList();

  TTabStrings tabs_{this};
  int saved_index_ = -1;
  TCustomImageList* images_ = nullptr;
  TChangeLink image_link_;
  TTabStyle style_ = tsTabs;
  TTabPosition tab_position_ = tpTop;
  bool multi_line_ = false;
};

class TTabControl : public TCustomTabControl {
  QS_CLASS(TTabControl, TCustomTabControl)
 public:
  explicit TTabControl(TComponent* owner) : TCustomTabControl(owner) {}
  TStrings* Tabs() { return TabStrings(); }
  void SetTabs(TStrings* tabs) { TabStrings()->Assign(tabs); }
};

class TTabSheet : public TWinControl {
  QS_CLASS(TTabSheet, TWinControl)
 public:
  explicit TTabSheet(TComponent* owner);

  TPageControl* PageControl() const { return page_control_; }
  void SetPageControl(TPageControl* pc);
  int PageIndex() const;
  void SetPageIndex(int v);
  // The page's tab, or -1 when it has none (TabVisible false).
  int TabIndex() const;
  bool TabVisible() const { return tab_visible_; }
  void SetTabVisible(bool v);
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int v);
  bool Highlighted() const { return highlighted_; }
  void SetHighlighted(bool v);

  TEventSlot<TNotifyEvent> OnShow;
  TEventSlot<TNotifyEvent> OnHide;
  void Dispatch(TMessage& m) override;
  void BeforeDestruction() override;

 protected:
  void CreateParams(TCreateParams& params) override;
  // A page gets its window when it is first shown (or asked for it): a
  // control of thousands of pages makes windows only for those seen.
  bool CreatedWithParent() const override { return Visible(); }

 private:
  friend class TPageControl;
  static void PublishProperties(TPublished<TTabSheet>& p);
  TPageControl* page_control_ = nullptr;
  bool tab_visible_ = true;
  int image_index_ = -1;
  bool highlighted_ = false;
};

class TPageControl : public TCustomTabControl {
  QS_CLASS(TPageControl, TCustomTabControl)
 public:
  explicit TPageControl(TComponent* owner);

  int PageCount() const { return int(pages_.size()); }
  TTabSheet* Pages(int index) const { return pages_.at(size_t(index)); }
  TTabSheet* ActivePage() const { return active_page_; }
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const;
  void SetActivePageIndex(int v);
  // The next page from `current` in turn (round the ends), or null.
  TTabSheet* FindNextPage(TTabSheet* current, bool go_forward,
                          bool check_tab_visible) const;
  void SelectNextPage(bool go_forward);

  void Dispatch(TMessage& m) override;
  // The pages stay (their owner frees them), without a page control.
  void BeforeDestruction() override;

 protected:
  void Change() override;
  void CreateWnd() override;
  bool OwnsTabItems() const override { return false; }

 private:
  friend class TTabSheet;
  static void PublishProperties(TPublished<TPageControl>& p);
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);
  void ChangeActivePage(TTabSheet* page);
  // Makes, updates or removes a page's tab after a change of the page.
  void InsertTab(TTabSheet* page);
  void UpdateTab(TTabSheet* page);
  void DeleteTab(TTabSheet* page);
  // Selects the active page's tab again after tabs came or went.
  void SyncTabIndex();
  TTabSheet* PageOfTab(int tab) const;

  std::vector<TTabSheet*> pages_;
  int hidden_tabs_ = 0;  // pages whose tab is not shown
  TTabSheet* active_page_ = nullptr;
};

}  // namespace qs
