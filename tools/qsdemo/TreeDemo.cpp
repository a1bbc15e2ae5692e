// qsdemo's tree window: a string tree of 100,000 generated books in three
// columns (title, date, size). A click on a column header sorts by it (a
// second click turns the direction); F2 or a slow second click edits a
// title in place. The headless run scrolls, sorts by the size column with
// a header click, edits the first title and checks each step.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "DemoWindows.h"
#include "platform/framework/Forms.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

constexpr int kBooks = 100000;

struct Book {
  std::u16string title;
  int days;  // since 2000-01-01
  int64_t size;
};

// Titles from a small stock of words, so that they read like titles.
std::vector<Book> MakeBooks() {
  static const char16_t* const kWords[] = {
      u"三国", u"演义", u"红楼", u"梦",   u"西游", u"记",   u"水浒",
      u"传",   u"聊斋", u"志异", u"儒林", u"外史", u"镜花", u"缘",
      u"山海", u"经",   u"春秋", u"故事", u"新编", u"全集", u"续",
      u"江湖", u"剑",   u"侠",   u"风云", u"录",   u"长安", u"月"};
  constexpr int kWordCount = sizeof kWords / sizeof kWords[0];
  std::mt19937 rng(19);
  std::vector<Book> books(kBooks);
  for (Book& b : books) {
    int words = 2 + static_cast<int>(rng() % 3);
    for (int i = 0; i < words; ++i) b.title += kWords[rng() % kWordCount];
    b.days = static_cast<int>(rng() % 9000);
    b.size = 2000 + static_cast<int64_t>(rng() % 3000000);
  }
  return books;
}

std::u16string DateText(int days) {
  int z = days + 10957 + 719468;  // days since 1970, shifted to 0000-03-01
  int era = z / 146097, doe = z - era * 146097;
  int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int mp = (5 * doy + 2) / 153;
  int d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
  int y = yoe + era * 400 + (m <= 2);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return std::u16string(buf, buf + 10);
}

std::u16string SizeText(int64_t size) {
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%lld KB",
                        static_cast<long long>((size + 1023) / 1024));
  return std::u16string(buf, buf + n);
}

class TTreeDemoForm : public TForm {
  QS_CLASS(TTreeDemoForm, TForm)
 public:
  explicit TTreeDemoForm(TComponent* owner)
      : TForm(owner), books_(MakeBooks()) {
    SetCaption("Quillstack: 十万本书");
    SetBounds(100, 80, 640, 480);
    tree_ = new TVirtualStringTree(this);
    tree_->SetParent(this);
    tree_->SetAlign(alClient);
    tree_->SetNodeDataSize(sizeof(int));
    tree_->SetOptions(
        (tree_->Options() & ~(toShowRoot | toShowTreeLines | toShowButtons)) |
        toFullRowSelect | toMultiSelect | toEditable);
    TVTHeader* header = tree_->Header();
    const char16_t* names[] = {u"书名", u"日期", u"大小"};
    const int widths[] = {300, 140, 140};
    for (int c = 0; c < 3; ++c) {
      TVirtualTreeColumn* column = header->Columns()->Add();
      column->SetText(names[c]);
      column->SetWidth(widths[c]);
      if (c == 2) column->SetAlignment(taRightJustify);
    }
    header->SetOptions(header->Options() | hoVisible | hoShowSortGlyphs);
    tree_->OnGetText = [this](TBaseVirtualTree*, PVirtualNode node,
                              TColumnIndex column, TVSTTextType type,
                              std::u16string& text) {
      if (type != ttNormal) return;
      const Book& b = BookOf(node);
      text = column == 1   ? DateText(b.days)
             : column == 2 ? SizeText(b.size)
                           : b.title;
    };
    tree_->OnNewText = [this](TBaseVirtualTree*, PVirtualNode node,
                              TColumnIndex column, const std::u16string& t) {
      if (column <= 0) books_[Index(node)].title = t;
    };
    tree_->OnEditing = [](TBaseVirtualTree*, PVirtualNode, TColumnIndex column,
                          bool& allowed) { allowed = column <= 0; };
    // Titles compare as stored; dates and sizes as numbers. No conversion
    // happens per comparison.
    tree_->OnCompareNodes = [this](TBaseVirtualTree*, PVirtualNode a,
                                   PVirtualNode b, TColumnIndex column,
                                   int& result) {
      const Book& x = BookOf(a);
      const Book& y = BookOf(b);
      switch (column) {
        case 1:
          result = (x.days > y.days) - (x.days < y.days);
          break;
        case 2:
          result = (x.size > y.size) - (x.size < y.size);
          break;
        default:
          result = x.title.compare(y.title);
          break;
      }
    };
    tree_->OnHeaderClick = [this](TVTHeader* h, TColumnIndex column,
                                  TMouseButton button, TShiftState, int, int) {
      if (button != mbLeft || column < 0) return;
      if (h->SortColumn() == column) {
        h->SetSortDirection(h->SortDirection() == sdAscending ? sdDescending
                                                              : sdAscending);
      } else {
        h->SetSortColumn(column);
        h->SetSortDirection(sdAscending);
      }
      tree_->SortTree(h->SortColumn(), h->SortDirection(), false);
    };
    tree_->BeginUpdate();
    tree_->SetRootNodeCount(kBooks);
    int i = 0;
    for (PVirtualNode n = tree_->GetFirstNoInit(); n; n = n->NextSibling)
      *static_cast<int*>(tree_->GetNodeData(n)) = i++;
    tree_->EndUpdate();
  }

  TVirtualStringTree* Tree() const { return tree_; }
  const Book& BookOf(PVirtualNode node) { return books_[Index(node)]; }

 private:
  int Index(PVirtualNode node) {
    return *static_cast<int*>(tree_->GetNodeData(node));
  }

  std::vector<Book> books_;
  TVirtualStringTree* tree_ = nullptr;
};

TForm* CreateTreeDemo(TApplication& application) {
  return application.CreateForm<TTreeDemoForm>();
}

bool Fail(const char* what) {
  std::fprintf(stderr, "qsdemo: %s\n", what);
  return false;
}

bool ScriptTreeDemo(TForm* base, Headless& headless) {
  auto* form = static_cast<TTreeDemoForm*>(base);
  TVirtualStringTree* tree = form->Tree();
  // A click on a row gives the tree the focus (the wheel goes to the
  // focus); then three wheel notches down.
  POINT mid = tree->ClientToScreen(POINT{200, 200});
  headless.Click(mid.x, mid.y);
  for (int i = 0; i < 3; ++i) headless.Wheel(-120);
  headless.Run(100);
  if (tree->OffsetY() >= 0) return Fail("the wheel did not scroll the tree");
  // A click on the header of the size column sorts by size.
  RECT wr;
  GetWindowRect(tree->Handle(), &wr);
  int header_y = wr.top + 2 + static_cast<int>(tree->Header()->Height()) / 2;
  headless.Click(wr.left + 2 + 300 + 140 + 70, header_y);
  headless.Run(100);
  if (tree->Header()->SortColumn() != 2)
    return Fail("the header click did not choose the sort column");
  int64_t last = -1;
  for (PVirtualNode n = tree->GetFirstNoInit(); n; n = n->NextSibling) {
    if (form->BookOf(n).size < last)
      return Fail("the rows are not in the order of their sizes");
    last = form->BookOf(n).size;
  }
  // Edit the first title in place.
  tree->SetOffsetY(0);
  PVirtualNode first = tree->GetFirstNoInit();
  if (!tree->EditNode(first, 0)) return Fail("the title cannot be edited");
  headless.Type(u"新书名");
  headless.KeyDown(VK_RETURN);
  headless.KeyUp(VK_RETURN);
  headless.Run(100);
  if (tree->IsEditing() || form->BookOf(first).title != u"新书名")
    return Fail("the edited title was not stored");
  tree->SetFocusedNode(first);
  tree->SetSelected(first, true);
  return true;
}

}  // namespace

namespace demo {
const DemoWindow kTreeDemo{
    "tree", "a string tree of 100,000 books: sorted, scrolled and edited",
    CreateTreeDemo, ScriptTreeDemo};
}  // namespace demo

}  // namespace qs
