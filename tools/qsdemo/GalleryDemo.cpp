// qsdemo's gallery of the program's own controls, each in its states: the
// gradient in every shape and both directions, the styled label's caption
// styles, borders and button, the arrow splitters, the styled pop-up menu's
// items (plain, selected with a hint line, disabled, a separator heading),
// flat buttons idle, hot, focused, checked and disabled in the colour
// scheme, flat edits (embedded button, mask, aligned text, disabled) and the
// flat combo box, a header control with text and owner-drawn sections, and
// the status bar hosting labels in its panels. The headless
// run hovers a button and checks that the scheme recoloured it.
#include <cstdio>
#include <string>

#include "DemoWindows.h"
#include "controls/ALButton.h"
#include "controls/ALComboBox.h"
#include "controls/ALEdit.h"
#include "controls/ALSkin.h"
#include "controls/MMJLabel.h"
#include "controls/OfficePopupMenu.h"
#include "controls/Splites.h"
#include "controls/StatusBarPro.h"
#include "controls/mxGradient.h"
#include "platform/framework/Forms.h"
#include "platform/framework/HeaderCtrl.h"
#include "platform/framework/Label.h"
#include "platform/framework/Panel.h"

namespace qs {
namespace {

// Twelve gradient swatches in a row, the inverse direction below.
class TGradientStrip : public TCustomControl {
  QS_CLASS(TGradientStrip, TCustomControl)
 public:
  explicit TGradientStrip(TComponent* owner) : TCustomControl(owner) {
    gradient_.SetBeginColor(clWhite);
    gradient_.SetEndColor(0xB05020);
  }

 protected:
  void Paint() override {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(ClientRect());
    const int size = 40, gap = 6;
    for (int dir = 0; dir < 2; ++dir) {
      gradient_.SetDirection(dir ? gdInverse : gdNormal);
      for (int s = 0; s < 12; ++s) {
        gradient_.SetDrawStyle(TmxGradientStyle(s));
        int x = gap + s * (size + gap), y = gap + dir * (size + gap);
        gradient_.Draw(c, Bounds(x, y, size, size));
      }
    }
  }

 private:
  TmxGradient gradient_;
};

// The styled menu's items as the open menu shows them.
class TMenuSample : public TCustomControl {
  QS_CLASS(TMenuSample, TCustomControl)
 public:
  explicit TMenuSample(TComponent* owner)
      : TCustomControl(owner), menu_(new TOfficePopupMenu(this)) {
    menu_->SetStyle(msOffice2007Silver);
    open_ = Add("打开(&O)", "打开选中的书", scCtrl | 'O');
    heading_ = Add("-", "章节");
    selected_ = Add("全选(&A)", "选中全部文字", scCtrl | 'A');
    disabled_ = Add("粘贴(&P)", "", scCtrl | 'V');
    disabled_->SetEnabled(false);
    line_ = Add("-", "");
  }

 protected:
  void Paint() override {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(ClientRect());
    int y = 0;
    const int w = ClientWidth();
    for (TMenuItem* item : {open_, heading_, selected_, disabled_, line_}) {
      int iw = 0, ih = 0;
      if (item->IsLine()) {
        menu_->MeasureSeparator(item, c, iw, ih);
        menu_->DrawSeparator(item, c, RECT{0, y, w, y + ih});
      } else {
        menu_->MeasureItem(item, c, iw, ih);
        menu_->DrawItem(item, c, RECT{0, y, w, y + ih}, item == selected_);
      }
      y += ih;
      c->Font()->SetStyle({});
    }
  }

 private:
  TMenuItem* Add(const char* caption, const char* hint, TShortCut key = 0) {
    auto* item = new TMenuItem(this);
    item->SetCaption(caption);
    item->SetHint(hint);
    item->SetShortCut(key);
    menu_->Items()->Add(item);
    return item;
  }
  TOfficePopupMenu* menu_;
  TMenuItem *open_, *heading_, *selected_, *disabled_, *line_;
};

class TGalleryDemoForm : public TForm {
  QS_CLASS(TGalleryDemoForm, TForm)
 public:
  explicit TGalleryDemoForm(TComponent* owner) : TForm(owner) {
    SetCaption("Quillstack: 控件一览");
    SetBounds(80, 80, 640, 470);
    SetColor(clBtnFace);

    status_ = new TStatusBarPro(this);
    status_->SetParent(this);
    for (int i = 0; i < 2; ++i) {
      TStatusPanelPro* panel = status_->Panels()->Add();
      panel->SetStyle(psOwnerDraw);
      panel->SetBevel(pbNone);
      panel->SetWidth(300);
      auto* label = new TMMJLabel(this);
      label->SetStyle(csRaised);
      label->SetAutoSize(false);
      label->SetCaption(i == 0 ? "Tom & Jerry.jar" : "就绪");
      panel->SetControl(label);
      status_labels_[i] = label;
    }
    OnResize = [this](TObject*) {
      if (!status_) return;
      status_->Panels()->Items(0)->SetWidth(ClientWidth() / 2);
      status_->Panels()->Items(1)->SetWidth(ClientWidth() - ClientWidth() / 2);
    };

    strip_ = new TGradientStrip(this);
    strip_->SetBounds(0, 0, 560, 98);
    strip_->SetParent(this);

    // Labels: the four caption styles, a bumped and an etched border, and
    // the flat button.
    const char* names[] = {"csNormal", "csRaised", "csRecessed", "csShadow"};
    for (int i = 0; i < 4; ++i) {
      auto* l = NewLabel(names[i], 8, 104 + i * 22);
      l->SetStyle(TCaptionStyle(i));
      l->Font()->SetHeight(-15);
      l->Font()->SetColor(i == 3 ? clNavy : clWindowText);
    }
    auto* bump = NewLabel("bsBump", 110, 104);
    bump->SetBorder(true);
    auto* etched = NewLabel("bsEtched", 110, 130);
    etched->SetBorder(true);
    etched->SetBorderStyle(bsEtched);
    etched->SetBorderTop(false);
    auto* button_label = NewLabel("Button", 110, 156);
    button_label->SetButton(true);

    // Splitters: a vertical one between two panels, a horizontal one below.
    auto* box = new TPanel(this);
    box->SetBounds(200, 104, 200, 96);
    box->SetBevelOuter(bvLowered);
    box->SetParent(this);
    auto* left = new TPanel(this);
    left->SetAlign(alLeft);
    left->SetWidth(80);
    left->SetCaption("左");
    left->SetParent(box);
    auto* top = new TPanel(this);
    top->SetAlign(alTop);
    top->SetHeight(40);
    top->SetCaption("上");
    top->SetParent(box);
    auto* vertical = new TSplites(this);
    vertical->SetAlign(alLeft);
    vertical->SetLeft(80);
    vertical->SetParent(box);
    auto* horizontal = new TSplites(this);
    horizontal->SetAlign(alTop);
    horizontal->SetHeight(10);
    horizontal->SetTop(40);
    horizontal->SetArrowPlace(apLeftOrTop);
    horizontal->SetParent(box);

    menu_ = new TMenuSample(this);
    menu_->SetBounds(410, 104, 220, 150);
    menu_->SetParent(this);

    // Flat buttons in the colour scheme: idle, hot, focused, checked and
    // disabled, plus one without the scheme.
    const char* captions[] = {"空闲(&I)", "悬停(&H)", "焦点(&F)",
                              "按下(&C)", "禁用(&D)", "Plain"};
    for (int i = 0; i < 6; ++i) {
      auto* b = new TALButton(this);
      b->SetBounds(8 + i * 96, 270, 88, 26);
      b->SetCaption(captions[i]);
      b->SetParent(this);
      if (i < 5)
        b->OnPaint = [](TObject* sender, bool& cont) {
          SkinALButton(sender, cont, true);
        };
      buttons_[i] = b;
    }
    buttons_[3]->SetState(cbChecked);
    buttons_[4]->SetEnabled(false);
    buttons_[5]->SetColor(clWhite);

    auto* note = new TLabel(this);
    note->SetCaption(
        "状态栏的两个面板里各放着一个凸起样式的标签；"
        "文件名中的 & 照原样显示。");
    note->SetShowAccelChar(false);
    note->SetBounds(8, 310, 600, 16);
    note->SetParent(this);

    // Flat edits and the combo box in the scheme: with the embedded button,
    // the mask of seven digits, right-aligned, disabled, and the combo box.
    auto skin_edit = [](TObject* sender, bool& cont) {
      SkinALEdit(sender, cont, true);
    };
    auto* with_button = new TALEdit(this);
    with_button->SetBounds(8, 340, 150, 22);
    with_button->SetbtnVisible(true);
    with_button->SetbtnCaption("...");
    with_button->SetParent(this);
    with_button->SetText("三国演义");
    with_button->OnPaint = skin_edit;
    auto* mask = new TALMaskEdit(this);
    mask->SetBounds(166, 340, 100, 22);
    mask->SetEditMask("9999999");
    mask->SetParent(this);
    mask->SetText("1234567");
    mask->OnPaint = [](TObject* sender, bool& cont) {
      SkinALMaskEdit(sender, cont, true);
    };
    auto* right = new TALEdit(this);
    right->SetBounds(274, 340, 100, 22);
    right->SetAlignment(taRightJustify);
    right->SetParent(this);
    right->SetText("4,096 KB");
    right->OnPaint = skin_edit;
    auto* disabled = new TALEdit(this);
    disabled->SetBounds(382, 340, 100, 22);
    disabled->SetParent(this);
    disabled->SetText("禁用");
    disabled->SetEnabled(false);
    disabled->OnPaint = skin_edit;
    combo_ = new TALComboBox(this);
    combo_->SetBounds(490, 340, 140, 22);
    combo_->SetParent(this);
    combo_->OnPaint = [](TObject* sender, bool& cont) {
      SkinALComboBox(sender, cont, true);
    };

    // A header as the book list's: text sections, the last one owner-drawn
    // with the list's gradient.
    auto* header = new THeaderControl(this);
    header->SetBounds(8, 372, 560, 22);
    header->SetParent(this);
    const char* section_texts[] = {"书名", "作者", "日期", "大小"};
    for (int i = 0; i < 4; ++i) {
      THeaderSection* section = header->Sections()->Add();
      section->SetText(section_texts[i]);
      section->SetWidth(i == 0 ? 200 : 120);
      if (i == 3) section->SetStyle(hsOwnerDraw);
    }
    header->OnDrawSection = [this](THeaderControl* h, THeaderSection* section,
                                   const RECT& rect, bool pressed) {
      header_gradient_.SetBeginColor(clWhite);
      header_gradient_.SetEndColor(0xE7D0C4);
      header_gradient_.SetDirection(pressed ? gdInverse : gdNormal);
      header_gradient_.SetDrawStyle(gtTopToBottom);
      header_gradient_.Draw(h->Canvas(), rect);
      h->Canvas()->Brush()->SetStyle(bsClear);
      h->Canvas()->TextOut(rect.left + 4, rect.top + 3, section->Text());
    };
  }

  TALButton* Button(int i) const { return buttons_[i]; }
  TMMJLabel* StatusLabel(int i) const { return status_labels_[i]; }
  TStatusBarPro* Status() const { return status_; }

 private:
  TMMJLabel* NewLabel(const char* caption, int x, int y) {
    auto* l = new TMMJLabel(this);
    l->SetCaption(caption);
    l->SetAutoSize(false);
    l->SetBounds(x, y, 90, 20);
    l->SetParent(this);
    return l;
  }

  TStatusBarPro* status_ = nullptr;
  TMMJLabel* status_labels_[2] = {};
  TGradientStrip* strip_ = nullptr;
  TMenuSample* menu_ = nullptr;
  TALButton* buttons_[6] = {};
  TALComboBox* combo_ = nullptr;
  TmxGradient header_gradient_;

 public:
  TALComboBox* Combo() const { return combo_; }
};

TForm* CreateGalleryDemo(TApplication& application) {
  auto* form = application.CreateForm<TGalleryDemoForm>();
  form->HandleNeeded();
  for (const char* item : {"佚名", "Quillstack", "mailto:reader@example.com"})
    form->Combo()->AddItem(item);
  form->Combo()->SetItemIndex(0);
  form->Button(2)->SetFocus();
  return form;
}

bool ScriptGalleryDemo(TForm* base, Headless& headless) {
  auto* form = static_cast<TGalleryDemoForm*>(base);
  TALButton* hot = form->Button(1);
  POINT p = hot->ClientToScreen(POINT{hot->Width() / 2, hot->Height() / 2});
  headless.MouseMove(p.x, p.y);
  headless.Run(100);
  if (hot->Color() != kALSchemeFocused.face ||
      form->Button(0)->Color() != kALSchemeIdle.face ||
      form->Button(3)->Color() != kALSchemePressed.face ||
      form->Button(4)->Color() != kALSchemeDisabled.face) {
    std::fprintf(stderr, "qsdemo: the buttons are not in their colours\n");
    return false;
  }
  TMMJLabel* label = form->StatusLabel(1);
  RECT part = form->Status()->PartRect(1);
  if (label->Left() != part.left + 1) {
    std::fprintf(stderr, "qsdemo: the status label is not in its panel\n");
    return false;
  }
  return true;
}

}  // namespace

namespace demo {
const DemoWindow kGalleryDemo{"gallery",
                              "the custom controls, each in its states",
                              CreateGalleryDemo, ScriptGalleryDemo};
}  // namespace demo

}  // namespace qs
