// TListView: rows of items, in the report view under a column header. The
// header is a THeaderControl child along the top whose sections are the
// columns; an item shows its caption in the first column and its sub-items
// in the next ones. Rows that do not fit scroll with the window's vertical
// scroll bar. The header's window answers LVM_GETHEADER, as the list
// views of the system do.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/Controls.h"
#include "platform/framework/HeaderCtrl.h"

namespace qs {

inline constexpr UINT LVM_GETHEADER = 0x101F;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
inline constexpr std::string_view kViewStyleNames[] = {"vsIcon", "vsSmallIcon",
                                                       "vsList", "vsReport"};

struct TListItem {
  std::string Caption;
  std::vector<std::string> SubItems;
};

class TListView : public TCustomControl {
  QS_CLASS(TListView, TCustomControl)
 public:
  explicit TListView(TComponent* owner);
  ~TListView() override;

  // The column header (shown in the report view with ShowColumnHeaders).
  THeaderControl* Header() const { return header_; }
  THeaderSections* Columns() { return header_->Sections(); }
  // Adds a column of `width`.
  THeaderSection* AddColumn(std::string_view caption, int width);

  int ItemCount() const { return int(items_.size()); }
  TListItem& Item(int index) { return *items_[size_t(index)]; }
  TListItem& AddItem(std::string_view caption,
                     std::vector<std::string> sub_items = {});
  void ClearItems();

  TViewStyle ViewStyle() const { return view_style_; }
  void SetViewStyle(TViewStyle v);
  bool ShowColumnHeaders() const { return show_column_headers_; }
  void SetShowColumnHeaders(bool v);
  // The first row shown.
  int TopIndex() const { return top_index_; }
  void SetTopIndex(int v);
  // The height of one row (the font's height plus 4).
  int RowHeight();
  // The rows that fit below the header.
  int VisibleRowCount();

  void Dispatch(TMessage& m) override;

 protected:
  void Paint() override;
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Resize() override;

 private:
  static void PublishProperties(TPublished<TListView>& p);
  void UpdateHeader();
  void UpdateScrollBar();
  int HeaderHeight() const;

  THeaderControl* header_;
  std::vector<std::unique_ptr<TListItem>> items_;
  TViewStyle view_style_ = vsReport;
  bool show_column_headers_ = true;
  int top_index_ = 0;
};

}  // namespace qs
