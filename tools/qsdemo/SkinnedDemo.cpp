// qsdemo's skinned fixture form: one form carrying our own skin, on which
// every control the skin engine paints stands at least once, each in the
// states worth seeing (checked, grey, disabled, empty, full, vertical,
// with a hot item). The program itself shows few of these controls; this
// form is where they are looked at. The headless run checks that the form
// was skinned and that each control got the skinner meant for it.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "DemoWindows.h"
#include "platform/ctrls/Controls.h"
#include "platform/framework/Bitmap.h"
#include "platform/framework/Buttons.h"
#include "platform/framework/Canvas.h"
#include "platform/framework/ComCtrls.h"
#include "platform/framework/ComboBoxCtrl.h"
#include "platform/framework/Filer.h"
#include "platform/framework/HeaderCtrl.h"
#include "platform/framework/Label.h"
#include "platform/framework/ListViewCtrl.h"
#include "platform/framework/MPlayer.h"
#include "platform/framework/PageControl.h"
#include "platform/framework/Panel.h"
#include "platform/framework/RangeCtrls.h"
#include "platform/framework/StatusBarCtrl.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/Tabs.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/WinGdi.h"
#include "skin/EmbeddedSkin.h"
#include "skin/FormSkinner.h"
#include "skin/SkinControl.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinManage.h"

namespace qs {
namespace {

// A group box of radio buttons, which the form's class map names a radio
// group: its buttons and its frame are skinned together.
class TRadioGroupBox : public TGroupBox {
  QS_CLASS(TRadioGroupBox, TGroupBox)
 public:
  explicit TRadioGroupBox(TComponent* owner) : TGroupBox(owner) {}
};

// A check box of the kind other control libraries make: it draws itself
// from a glyph strip of its own (nine cells: unchecked, checked, grey,
// then pressed and disabled rows), which the skin engine may replace
// through its published properties. Without custom glyphs it draws a
// plain box. A click toggles it.
class TRzCheckBox : public TCustomControl {
  QS_CLASS(TRzCheckBox, TCustomControl)
 public:
  explicit TRzCheckBox(TComponent* owner) : TCustomControl(owner) {}
  TBitmap* CustomGlyphs() { return &glyphs_; }
  bool UseCustomGlyphs() const { return use_glyphs_; }
  void SetUseCustomGlyphs(bool v) {
    use_glyphs_ = v;
    Invalidate();
  }
  TColor TransparentColor() const { return transparent_; }
  void SetTransparentColor(TColor c) { transparent_ = c; }
  bool Checked() const { return checked_; }
  void SetChecked(bool v) {
    checked_ = v;
    Invalidate();
  }
  const std::string& Text() const { return text_; }
  void SetText(std::string_view v) { text_ = std::string(v); }

 protected:
  void Paint() override {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(Color());
    c->FillRect(ClientRect());
    const int cells = 9, w = glyphs_.Width() / cells, h = glyphs_.Height();
    const int top = (Height() - 13) / 2;
    if (use_glyphs_ && w > 0) {
      const int cell = (checked_ ? 1 : 0) + (Enabled() ? 0 : 6);
      TransparentBlt(c->Handle(), 0, (Height() - h) / 2, w, h,
                     glyphs_.Canvas()->Handle(), cell * w, 0, w, h,
                     ColorToRGB(transparent_));
    } else {
      c->Brush()->SetColor(clWindow);
      c->Pen()->SetColor(clBtnShadow);
      c->Rectangle(Bounds(0, top, 13, 13));
      if (checked_) c->TextOut(2, top - 1, "x");
    }
    c->Brush()->SetStyle(bsClear);
    c->TextOut(18, (Height() - c->TextHeight(text_)) / 2, text_);
  }
  void Click() override {
    SetChecked(!checked_);
    TCustomControl::Click();
  }

 private:
  static void PublishProperties(TPublished<TRzCheckBox>& p) {
    p.Object("CustomGlyphs", &TRzCheckBox::CustomGlyphs);
    p.Boolean("UseCustomGlyphs", &TRzCheckBox::UseCustomGlyphs,
              &TRzCheckBox::SetUseCustomGlyphs);
    p.Ordinal("TransparentColor", &TRzCheckBox::TransparentColor,
              &TRzCheckBox::SetTransparentColor);
  }
  TBitmap glyphs_;
  bool use_glyphs_ = false;
  TColor transparent_ = clNone;
  bool checked_ = false;
  std::string text_;
};

// A push button with a drop-down arrow, which the class map names a menu
// button.
class TDropDownButton : public TButton {
  QS_CLASS(TDropDownButton, TButton)
 public:
  explicit TDropDownButton(TComponent* owner) : TButton(owner) {}
};

// A glyph of `cells` 16 x 16 cells: a disc in `colour` (the second cell
// grey, the disabled look) on the key colour of its bottom-left pixel.
void DrawGlyph(TBitmap* glyph, int cells, TColor colour) {
  glyph->SetPixelFormat(pf24bit);
  glyph->SetSize(16 * cells, 16);
  TCanvas* c = glyph->Canvas();
  c->Brush()->SetColor(clFuchsia);
  c->FillRect(Rect(0, 0, 16 * cells, 16));
  for (int i = 0; i < cells; ++i) {
    const TColor ink = i == 1 ? TColor(clGray) : colour;
    c->Brush()->SetColor(ink);
    c->Pen()->SetColor(ink);
    c->Ellipse(16 * i + 2, 2, 16 * i + 14, 14);
  }
}

class TSkinnedDemoForm : public TForm {
  QS_CLASS(TSkinnedDemoForm, TForm)
 public:
  explicit TSkinnedDemoForm(TComponent* owner) : TForm(owner) {
    InitCommonControls();
    // The skin component is made as a stored form would make it, so that
    // its Loaded runs and the skin engine watches the form.
    LoadComponents(*this, [this] {
      SetCaption("Quillstack: 皮肤控件");
      SetBounds(60, 40, 800, 560);
      skin_ = new TSkinData(this);
      skin_->SetName("Skin");
      skin_->SetSkinControls(TSkinControlTypes{
          xcMainMenu, xcControlbar, xcCombo, xcCheckBox, xcRadioButton,
          xcProgress, xcScrollbar, xcEdit, xcButton, xcBitBtn, xcSpeedButton,
          xcSpin, xcPanel, xcGroupBox, xcStatusBar, xcTab, xcTrackBar,
          xcSystemMenu});
      skin_->Skin3rd()->Add("TRadioGroupBox=radiogroup");
      skin_->Skin3rd()->Add("TDropDownButton=menubtn");
      ReadStoredProperty(*skin_, "SkinStream", EmbeddedSkinStream());
      skin_->SetActive(true);
    });
  }

  TSkinData* Skin() const { return skin_; }
  TPageControl* Pages() const { return pages_; }
  // The controls the skin must reach, with the skinner each is meant to
  // get.
  const std::vector<std::pair<TControl*, TSkinnerKind>>& Expected() const {
    return expected_;
  }

  // The controls, made once the form has its window.
  void AddControls() {
    AddButtonsAndEdits();
    AddChoices();
    AddRanges();
    AddListsAndBars();
    AddGlyphButtons();
  }

 private:
  void Place(TControl* c, TWinControl* parent, int x, int y, int w, int h) {
    c->SetParent(parent);
    c->SetBounds(x, y, w, h);
  }
  // The skin's face, which the panels take as the main window's do.
  TColor Face() const {
    return skin_->ValidSkin() ? skin_->Skin().Colors().ButtonFace : clBtnFace;
  }
  void Expect(TControl* c, TSkinnerKind kind) {
    expected_.push_back({c, kind});
  }

  // Left column: push buttons, edits, a memo with its bars, a combo box,
  // an up-down, all on a panel.
  void AddButtonsAndEdits() {
    auto* panel = new TPanel(this);
    panel->SetCaption("");
    panel->SetColor(Face());
    Place(panel, this, 8, 8, 240, 330);
    Expect(panel, TSkinnerKind::Box);
    const char* captions[] = {"确定", "取消"};
    for (int i = 0; i < 2; ++i) {
      auto* button = new TButton(this);
      button->SetCaption(captions[i]);
      button->SetDefault(i == 0);
      Place(button, panel, 10 + 85 * i, 10, 75, 25);
      Expect(button, TSkinnerKind::Button);
    }
    auto* disabled = new TButton(this);
    disabled->SetCaption("不可用");
    disabled->SetEnabled(false);
    Place(disabled, panel, 10, 42, 160, 25);
    Expect(disabled, TSkinnerKind::Button);
    auto* edit = new TEdit(this);
    edit->SetText("测试之书");
    Place(edit, panel, 10, 76, 220, 21);
    Expect(edit, TSkinnerKind::Edit);
    auto* memo = new TMemo(this);
    std::string lines;
    for (int i = 1; i <= 12; ++i) lines += "第" + std::to_string(i) + "行\n";
    memo->Lines()->SetText(lines);
    memo->SetScrollBars(ssVertical);
    Place(memo, panel, 10, 106, 220, 90);
    Expect(memo, TSkinnerKind::Scrollbar);
    auto* combo = new TComboBox(this);
    for (const char* s : {"小说", "散文", "诗歌"}) combo->Items()->Add(s);
    combo->SetItemIndex(0);
    Place(combo, panel, 10, 206, 220, 21);
    Expect(combo, TSkinnerKind::ComBox);
    auto* spin_edit = new TEdit(this);
    spin_edit->SetText("3");
    Place(spin_edit, panel, 10, 238, 60, 21);
    auto* spin = new TUpDown(this);
    spin->SetParent(panel);
    spin->SetPosition(3);
    spin->SetAssociate(spin_edit);
    Expect(spin, TSkinnerKind::UpDown);
    auto* image_check = new TRzCheckBox(this);
    image_check->SetText("图像复选框");
    image_check->SetChecked(true);
    image_check->SetColor(Face());
    Place(image_check, panel, 10, 272, 220, 19);
    Expect(image_check, TSkinnerKind::ObjImageCheck);
  }

  // Middle column: check boxes in their states on a panel, and radio
  // buttons in a group the class map names a radio group.
  void AddChoices() {
    auto* panel = new TPanel(this);
    panel->SetCaption("");
    panel->SetColor(Face());
    Place(panel, this, 256, 8, 250, 104);
    Expect(panel, TSkinnerKind::Box);
    const struct {
      const char* caption;
      TCheckBoxState state;
      bool enabled;
    } checks[] = {{"未选", cbUnchecked, true},
                  {"已选", cbChecked, true},
                  {"不确定", cbGrayed, true},
                  {"已选，不可用", cbChecked, false}};
    int y = 6;
    for (const auto& c : checks) {
      auto* check = new TCheckBox(this);
      check->SetCaption(c.caption);
      check->SetAllowGrayed(true);
      check->SetState(c.state);
      check->SetEnabled(c.enabled);
      Place(check, panel, 10, y, 230, 19);
      Expect(check, TSkinnerKind::CheckBox);
      y += 23;
    }
    auto* group = new TRadioGroupBox(this);
    group->SetCaption("编码");
    Place(group, this, 256, 116, 250, 94);
    Expect(group, TSkinnerKind::GroupBox);
    const struct {
      const char* caption;
      bool checked, enabled;
    } radios[] = {{"UTF-8", true, true},
                  {"GB2312", false, true},
                  {"Big5（不可用）", false, false}};
    y = 20;
    for (const auto& r : radios) {
      auto* radio = new TRadioButton(this);
      radio->SetCaption(r.caption);
      radio->SetChecked(r.checked);
      radio->SetEnabled(r.enabled);
      Place(radio, group, 12, y, 226, 19);
      Expect(radio, TSkinnerKind::RadioButton);
      y += 23;
    }
  }

  // Right column: progress bars (empty, part, full, vertical) and track
  // bars, then a page control.
  void AddRanges() {
    const int positions[] = {0, 40, 100};
    for (int i = 0; i < 3; ++i) {
      auto* bar = new TProgressBar(this);
      bar->SetPosition(positions[i]);
      Place(bar, this, 514, 12 + 24 * i, 230, 17);
      Expect(bar, TSkinnerKind::Progress);
    }
    auto* upright = new TProgressBar(this);
    upright->SetOrientation(pbVertical);
    upright->SetPosition(70);
    Place(upright, this, 752, 12, 17, 130);
    Expect(upright, TSkinnerKind::Progress);
    auto* track = new TTrackBar(this);
    track->SetPosition(4);
    track->SetColor(Face());
    Place(track, this, 514, 84, 230, 40);
    Expect(track, TSkinnerKind::TrackBar);
    auto* vtrack = new TTrackBar(this);
    vtrack->SetOrientation(trVertical);
    vtrack->SetPosition(7);
    vtrack->SetColor(Face());
    Place(vtrack, this, 514, 130, 40, 120);
    Expect(vtrack, TSkinnerKind::TrackBar);

    auto* pages = new TPageControl(this);
    pages_ = pages;
    Place(pages, this, 256, 216, 250, 122);
    for (const char* caption : {"第一章", "第二章", "第三章"}) {
      auto* sheet = new TTabSheet(this);
      sheet->SetPageControl(pages);
      sheet->SetCaption(caption);
      Expect(sheet, TSkinnerKind::TabSheet);
    }
    pages->SetActivePageIndex(0);
    Expect(pages, TSkinnerKind::Tab);
  }

  // Bottom: a header over a list box, and the status bar with panels of
  // each bevel and a label on it.
  void AddListsAndBars() {
    header_ = new THeaderControl(this);
    header_->SetAlign(alNone);
    Place(header_, this, 8, 346, 498, 22);
    const struct {
      const char* text;
      int width;
      TAlignment alignment;
    } sections[] = {{"书名", 200, taLeftJustify},
                    {"作者", 100, taCenter},
                    {"大小", 90, taRightJustify}};
    for (const auto& s : sections) {
      THeaderSection* section = header_->Sections()->Add();
      section->SetText(s.text);
      section->SetWidth(s.width);
      section->SetAlignment(s.alignment);
    }
    Expect(header_, TSkinnerKind::Header);
    auto* list = new TListBox(this);
    for (const char* s : {"三国演义", "水浒传", "西游记", "红楼梦"})
      list->Items()->Add(s);
    list->SetItemIndex(1);
    Place(list, this, 8, 368, 498, 96);
    Expect(list, TSkinnerKind::Scrollbar);

    auto* status = new TStatusBar(this);
    status->SetParent(this);
    const struct {
      const char* text;
      TStatusPanelBevel bevel;
      int width;
    } panels[] = {{"就绪", pbLowered, 160},
                  {"凸起", pbRaised, 160},
                  {"无边", pbNone, 160},
                  {"", pbLowered, 100}};
    for (const auto& p : panels) {
      TStatusPanel* panel = status->Panels()->Add();
      panel->SetText(p.text);
      panel->SetBevel(p.bevel);
      panel->SetWidth(p.width);
    }
    Expect(status, TSkinnerKind::StatusBar);
    // A label lying on the bar paints over its last panel.
    auto* page = new TLabel(this);
    page->SetCaption("第 3 页");
    page->SetTransparent(true);
    page->SetParent(status);
    page->SetLeft(490);
    page->SetTop((status->Height() - page->Height()) / 2);
  }

  // Lower right: bitmap buttons (one disabled, its glyph grey), a menu
  // button, speed buttons in a group with one down and a flat one, the
  // media player's row, a tab set, and a list view with its header.
  void AddGlyphButtons() {
    TBitmap glyph;
    DrawGlyph(&glyph, 2, clGreen);
    auto* open = new TBitBtn(this);
    open->SetCaption("打开");
    open->SetGlyph(&glyph);
    Place(open, this, 562, 136, 100, 28);
    Expect(open, TSkinnerKind::BitButton);
    auto* top = new TBitBtn(this);
    top->SetCaption("上图下文");
    top->SetGlyph(&glyph);
    top->SetLayout(blGlyphTop);
    top->SetSpacing(-1);
    top->SetEnabled(false);
    Place(top, this, 670, 136, 100, 58);
    Expect(top, TSkinnerKind::BitButton);
    auto* menu = new TDropDownButton(this);
    menu->SetCaption("更多");
    Place(menu, this, 562, 168, 100, 26);
    Expect(menu, TSkinnerKind::MenuButton);

    TBitmap small;
    DrawGlyph(&small, 1, clNavy);
    const char* captions[] = {"左", "中", "右"};
    for (int i = 0; i < 3; ++i) {
      auto* speed = new TSpeedButton(this);
      speed->SetCaption(captions[i]);
      speed->SetGroupIndex(1);
      speed->SetDown(i == 1);
      Place(speed, this, 562 + 34 * i, 200, 32, 26);
      Expect(speed, TSkinnerKind::SpeedButton);
    }
    auto* flat = new TSpeedButton(this);
    flat->SetFlat(true);
    flat->SetGlyph(&small);
    Place(flat, this, 670, 200, 26, 26);
    Expect(flat, TSkinnerKind::SpeedButton);

    auto* player = new TMediaPlayer(this);
    player->SetVisibleButtons({TMPBtnType::btPlay, TMPBtnType::btPause,
                               TMPBtnType::btStop, TMPBtnType::btPrev,
                               TMPBtnType::btNext});
    player->SetEnabledButtons(
        {TMPBtnType::btPlay, TMPBtnType::btStop, TMPBtnType::btNext});
    Place(player, this, 562, 234, 208, 28);
    Expect(player, TSkinnerKind::MediaPlayer);

    auto* tabs = new TTabSet(this);
    for (const char* t : {"目录", "书签", "笔记"}) tabs->Tabs()->Add(t);
    tabs->SetTabIndex(0);
    Place(tabs, this, 514, 268, 256, 21);
    Expect(tabs, TSkinnerKind::Tab31);

    auto* books = new TListView(this);
    Place(books, this, 514, 296, 256, 168);
    books->AddColumn("书名", 130);
    books->AddColumn("作者", 100);
    const char* rows[][2] = {{"三国演义", "罗贯中"},
                             {"水浒传", "施耐庵"},
                             {"西游记", "吴承恩"},
                             {"红楼梦", "曹雪芹"}};
    for (int i = 0; i < 12; ++i)
      books->AddItem(rows[i % 4][0], {rows[i % 4][1]});
    Expect(books, TSkinnerKind::ListView);
  }

  TSkinData* skin_ = nullptr;
  THeaderControl* header_ = nullptr;
  TPageControl* pages_ = nullptr;
  std::vector<std::pair<TControl*, TSkinnerKind>> expected_;
};

TForm* CreateSkinnedDemo(TApplication& application) {
  auto* form = application.CreateForm<TSkinnedDemoForm>();
  form->HandleNeeded();
  form->AddControls();
  return form;
}

constexpr int kSkinChanges = 100;

bool ScriptSkinnedDemo(TForm* base, Headless& headless) {
  auto* form = static_cast<TSkinnedDemoForm*>(base);
  headless.Run(300);  // skinning completes
  if (!form->Skin()->ValidSkin()) {
    std::fprintf(stderr, "qsdemo: the embedded skin did not load\n");
    return false;
  }
  TSkinManage* manage = TSkinManage::Current();
  TFormSkinner* skinner =
      manage ? manage->FindSkinner(form->Handle()) : nullptr;
  if (!skinner) {
    std::fprintf(stderr, "qsdemo: the form was not skinned\n");
    return false;
  }
  // A page gets its window when first shown, and its skinner with it: show
  // each page once, as a user leafing through them would, then the first.
  TPageControl* pages = form->Pages();
  for (int i = pages->PageCount() - 1; i >= 0; --i) {
    pages->SetActivePageIndex(i);
    headless.Run(50);
  }
  bool all = true;
  for (const auto& [control, kind] : form->Expected()) {
    TSkinControl* s = skinner->FindSkinControl(control);
    if (!s || s->SkinnerKind() != kind) {
      std::fprintf(stderr, "qsdemo: %s has %s\n",
                   std::string(control->ClassName()).c_str(),
                   s ? "another skinner" : "no skinner");
      all = false;
    }
  }
  if (!all) return false;
  // The skin changes again and again (the same skin read anew each time):
  // every skinner builds its images afresh, and no GDI object may be left
  // behind.
  auto change = [&] {
    ReadStoredProperty(*form->Skin(), "SkinStream", EmbeddedSkinStream());
    form->Skin()->ApplySkin();
    headless.Run(300);
  };
  change();
  const size_t before = Gdi::Current()->LiveObjects();
  for (int i = 0; i < kSkinChanges; ++i) change();
  const size_t after = Gdi::Current()->LiveObjects();
  if (after != before) {
    std::fprintf(stderr,
                 "qsdemo: %zu GDI objects before %d skin changes, %zu after\n",
                 before, kSkinChanges, after);
    return false;
  }
  return true;
}

}  // namespace

namespace demo {
const DemoWindow kSkinnedDemo{
    "skinned", "every control the skin engine paints, on one skinned form",
    CreateSkinnedDemo, ScriptSkinnedDemo};
}  // namespace demo

}  // namespace qs
