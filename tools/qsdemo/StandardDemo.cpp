// qsdemo's window of the framework's wrappers of the standard controls, one
// of each: buttons, a check box, radio buttons in a group box, a static
// text, an edit, a masked edit, a memo, a list box, a combo box, a tree
// view, a page control with a rich edit on each page, a scroll bar, an
// up-down with its edit, a progress bar, a track bar, a header control and
// a status bar. The headless run expands the tree, chooses the second page
// by its tab, clicks a header section and checks that the page, the tree
// and the header followed.
#include <cstdio>
#include <string>

#include "DemoWindows.h"
#include "platform/ctrls/Controls.h"
#include "platform/framework/ComCtrls.h"
#include "platform/framework/ComboBoxCtrl.h"
#include "platform/framework/HeaderCtrl.h"
#include "platform/framework/Mask.h"
#include "platform/framework/RangeCtrls.h"
#include "platform/framework/RichEditCtrl.h"
#include "platform/framework/StdCtrls.h"

namespace qs {
namespace {

// The window is built in two steps: the constructor sets only the form's own caption, bounds and
// colour, and AddControls makes the children after CreateStandardDemo has called HandleNeeded. The
// tree, the page control and the header are kept in members because ScriptStandardDemo reads them
// back; the other controls are reached only through their owner and parent.
class TStandardDemoForm : public TForm {
  QS_CLASS(TStandardDemoForm, TForm)
 public:
  explicit TStandardDemoForm(TComponent* owner) : TForm(owner) {
    InitCommonControls();
    SetCaption("Quillstack: 标准控件");
    SetBounds(80, 60, 760, 520);
    color_ = clBtnFace;
    Brush()->SetColor(clBtnFace);
  }

  // The controls, made once the form has its window.
  void AddControls() {
    // Sets the parent before the bounds, which are relative to that parent. It serves only direct
    // children of the form; the radio buttons, tab sheets and rich edits belong inside other
    // controls and are parented by hand.
    auto place = [this](TControl* c, int x, int y, int w, int h) {
      c->SetParent(this);
      c->SetBounds(x, y, w, h);
    };
    auto* button = new TButton(this);
    button->SetCaption("确定");
    button->SetDefault(true);
    place(button, 10, 10, 75, 25);
    auto* check = new TCheckBox(this);
    check->SetCaption("自动保存");
    check->SetChecked(true);
    place(check, 95, 14, 100, 17);
    auto* group = new TGroupBox(this);
    group->SetCaption("编码");
    place(group, 10, 44, 185, 70);
    // The group box is the parent, so positions count from its corner: the buttons sit at y 20 and
    // 42. The form is still their owner. Only the first one is checked.
    for (int i = 0; i < 2; ++i) {
      auto* radio = new TRadioButton(this);
      radio->SetCaption(i == 0 ? "UTF-8" : "GB2312");
      radio->SetParent(group);
      radio->SetBounds(10, 20 + 22 * i, 150, 17);
      radio->SetChecked(i == 0);
    }
    auto* stat = new TStaticText(this);
    stat->SetCaption("书名：");
    place(stat, 10, 124, 50, 17);
    auto* edit = new TEdit(this);
    edit->SetText("测试之书");
    place(edit, 60, 120, 135, 21);
    auto* mask = new TMaskEdit(this);
    mask->SetEditMask("9999999");
    mask->SetText("2008");
    place(mask, 10, 150, 185, 21);
    auto* memo = new TMemo(this);
    memo->Lines()->SetText("第一行\n第二行\n第三行");
    memo->SetScrollBars(ssVertical);
    place(memo, 10, 180, 185, 70);
    auto* list = new TListBox(this);
    // The items go in before the index is set, since index 1 names the second string and needs it
    // to be there. The combo box below follows the same order.
    for (const char* s : {"作者", "制作", "联系"}) list->Items()->Add(s);
    list->SetItemIndex(1);
    place(list, 10, 260, 185, 60);
    auto* combo = new TComboBox(this);
    for (const char* s : {"小说", "散文", "诗歌"}) combo->Items()->Add(s);
    combo->SetItemIndex(0);
    place(combo, 10, 330, 185, 21);

    tree_ = new TTreeView(this);
    place(tree_, 205, 10, 200, 250);
    TTreeNode* root = tree_->Items()->AddChild(nullptr, "我的电脑");
    for (const char* s : {"主文件夹", "文件系统"}) {
      TTreeNode* n = tree_->Items()->AddChild(root, s);
      // Marks the node as having children while it has none, so that it can be expanded and
      // OnExpanding gets the chance to fill it.
      n->SetHasChildren(true);
    }
    // Fills a folder when it is first opened. The GetFirstChild test keeps a second expansion from
    // adding the same two children again, and the Parent test leaves out the root, which
    // AddControls fills itself. The bool is not touched, so the expansion goes ahead.
    tree_->OnExpanding = [this](TObject*, TTreeNode* node, bool&) {
      if (!node->GetFirstChild() && node->Parent())
        for (const char* s : {"书", "文档"}) tree_->Items()->AddChild(node, s);
    };
    // Shows the two folders. The handler is already set by now but adds nothing here, as the root
    // has children and no parent.
    root->Expand(false);

    pages_ = new TPageControl(this);
    place(pages_, 415, 10, 330, 250);
    // Each sheet joins the page control first and then becomes the parent of its rich edit, which
    // takes its size from alClient and so needs no bounds.
    for (int i = 0; i < 2; ++i) {
      auto* sheet = new TTabSheet(this);
      sheet->SetPageControl(pages_);
      sheet->SetCaption(i == 0 ? "第一章" : "第二章");
      auto* rich = new TRichEdit(this);
      rich->SetParent(sheet);
      rich->SetAlign(alClient);
      rich->SetBorderStyle(bsNone);
      rich->SetScrollBars(ssVertical);
      rich->SetText(i == 0 ? "第一章的正文。链接：http://example.com/"
                           : "第二章的正文。");
    }
    // Starts on the first page, so that an active index of 1 in the script can only come from the
    // later click on the tab.
    pages_->SetActivePageIndex(0);

    auto* scroll = new TScrollBar(this);
    scroll->SetPosition(30);
    scroll->SetPageSize(20);
    place(scroll, 205, 270, 200, 17);
    auto* spin_edit = new TEdit(this);
    place(spin_edit, 205, 297, 60, 21);
    // The up-down is given no bounds here; it is tied to spin_edit, which has been placed already.
    auto* spin = new TUpDown(this);
    spin->SetParent(this);
    spin->SetPosition(3);
    spin->SetAssociate(spin_edit);
    auto* progress = new TProgressBar(this);
    progress->SetPosition(60);
    place(progress, 415, 270, 330, 17);
    auto* track = new TTrackBar(this);
    track->SetPosition(4);
    place(track, 415, 297, 330, 45);

    header_ = new THeaderControl(this);
    place(header_, 205, 352, 540, 22);
    // The widths add up to the header's own: 200 + 100 + 140 + 100 = 540. Changing one leaves a
    // gap or an overhang unless the bounds above change too.
    const struct {
      const char* text;
      int width;
      TAlignment alignment;
    } sections[] = {{"书名", 200, taLeftJustify},
                    {"作者", 100, taLeftJustify},
                    {"日期", 140, taCenter},
                    {"大小", 100, taRightJustify}};
    for (const auto& s : sections) {
      THeaderSection* section = header_->Sections()->Add();
      section->SetText(s.text);
      section->SetWidth(s.width);
      section->SetMinWidth(40);
      section->SetAlignment(s.alignment);
    }
    // Only records which section was clicked, for the script to read through ClickedSection.
    header_->OnSectionClick = [this](THeaderControl*, THeaderSection* s) {
      clicked_section_ = s->Index();
    };

    auto* status = new TStatusBar(this);
    status->SetParent(this);
    for (const char* s : {"就绪", "标准控件"}) {
      TStatusPanel* p = status->Panels()->Add();
      p->SetText(s);
      p->SetWidth(200);
    }
  }

  TTreeView* Tree() const { return tree_; }
  TPageControl* Pages() const { return pages_; }
  THeaderControl* Header() const { return header_; }
  int ClickedSection() const { return clicked_section_; }

 private:
  TTreeView* tree_ = nullptr;
  TPageControl* pages_ = nullptr;
  THeaderControl* header_ = nullptr;
  // No section has the index -1, so this value means that no click has arrived yet.
  int clicked_section_ = -1;
};

TForm* CreateStandardDemo(TApplication& application) {
  auto* form = application.CreateForm<TStandardDemoForm>();
  // The window must exist before AddControls runs, so this call comes first.
  form->HandleNeeded();
  form->AddControls();
  return form;
}

// The cast holds because kStandardDemo pairs this script with CreateStandardDemo, which makes
// exactly this form. All input is sent before the first check, and the first check that fails ends
// the run with its message.
bool ScriptStandardDemo(TForm* base, Headless& headless) {
  auto* form = static_cast<TStandardDemoForm*>(base);
  // The first folder under the root, one of the two marked as having children but left empty.
  // Expanding it runs the OnExpanding handler.
  TTreeNode* home = form->Tree()->Items()->GetFirstNode()->GetFirstChild();
  home->Expand(false);
  // TabRect is relative to the page control while the click is sent in screen coordinates, so the
  // tab's middle is converted first.
  RECT tab = form->Pages()->TabRect(1);
  POINT p = form->Pages()->ClientToScreen(
      POINT{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2});
  headless.Click(p.x, p.y);
  headless.Run(200);
  // The third section, the date. With the widths as set it spans 300 to 440, so the click lands at
  // x 370 and, in a header 22 high, at y 11.
  THeaderSection* date = form->Header()->Sections()->Items(2);
  p = form->Header()->ClientToScreen(
      POINT{(date->Left() + date->Right()) / 2, form->Header()->Height() / 2});
  headless.Click(p.x, p.y);
  headless.Run(200);
  if (form->ClickedSection() != 2) {
    std::fprintf(stderr, "qsdemo: the header section click was not told\n");
    return false;
  }
  // A count of two shows that the handler filled the folder once and only once; four would mean
  // that it had added the pair twice.
  if (home->Count() != 2 || !home->Expanded()) {
    std::fprintf(stderr, "qsdemo: the tree did not expand its lazy node\n");
    return false;
  }
  if (form->Pages()->ActivePageIndex() != 1) {
    std::fprintf(stderr, "qsdemo: the second page did not show\n");
    return false;
  }
  return true;
}

}  // namespace

namespace demo {
const DemoWindow kStandardDemo{
    "standard", "the framework's wrappers of the standard controls",
    CreateStandardDemo, ScriptStandardDemo};
}  // namespace demo

}  // namespace qs
