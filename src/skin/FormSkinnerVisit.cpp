// TFormSkinner: which control gets which skinner. A framework control goes
// through the host's event, the skin data's class map and the built-in
// tests by class; a window without a framework control through its window
// class. Controls made after skinning completed (and windows made again)
// arrive as posted visits.
#include <algorithm>

#include "platform/ctrls/Button.h"
#include "platform/ctrls/ComboBox.h"
#include "platform/ctrls/TabControl.h"
#include "platform/framework/Buttons.h"
#include "platform/framework/ComCtrls.h"
#include "platform/framework/ComboBoxCtrl.h"
#include "platform/framework/DateTimePicker.h"
#include "platform/framework/Forms.h"
#include "platform/framework/HeaderCtrl.h"
#include "platform/framework/ListViewCtrl.h"
#include "platform/framework/PageControl.h"
#include "platform/framework/Panel.h"
#include "platform/framework/Properties.h"
#include "platform/framework/RangeCtrls.h"
#include "platform/framework/StatusBarCtrl.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/Strings.h"
#include "platform/framework/SysUtils.h"
#include "skin/FormSkinner.h"
#include "skin/SkinControl.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinManage.h"
#include "skin/SkinMessages.h"

namespace qs {

namespace {

using K = TSkinnerKind;

// Names longer than 100 characters are cut. If the call fails, the zeroed buffer gives an empty
// string, which matches no class.
std::string ClassOf(HWND hwnd) {
  char name[101] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

bool Contains(const std::string& s, std::string_view part) {
  return s.find(part) != std::string::npos;
}

// Controls the skin engine made for itself (overlays, arrows) belong to a
// skinner and are not skinned in turn.
bool MadeBySkinner(const TComponent* c) {
  // Walks the whole chain of owners, so a control nested several levels below a skinner counts
  // too. The component itself is not tested.
  for (const TComponent* o = c->Owner(); o; o = o->Owner())
    if (dynamic_cast<const TSkinControl*>(o) ||
        dynamic_cast<const TFormSkinner*>(o))
      return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------- the list

void TFormSkinner::AddSkinControl(TSkinControl* skinner) {
  // A skinner is listed once. A second entry would survive UnskinControls popping the first and
  // point to a deleted object.
  if (std::find(skin_controls_.begin(), skin_controls_.end(), skinner) ==
      skin_controls_.end())
    skin_controls_.push_back(skinner);
}

// The mouse control goes too, so that no pointer to a departing skinner is left behind.
void TFormSkinner::RemoveSkinControl(TSkinControl* skinner) {
  std::erase(skin_controls_, skinner);
  if (mouse_control_ == skinner) mouse_control_ = nullptr;
}

void TFormSkinner::PurgeControls() {
  // Freeing one may free others it owns: the list is read anew each time.
  for (;;) {
    // State 6 marks a skinner that is finished and waits to be freed. The loop ends only because
    // deleting a skinner also takes it off this list.
    auto it = std::find_if(skin_controls_.begin(), skin_controls_.end(),
                           [](TSkinControl* c) { return c->State() == 6; });
    if (it == skin_controls_.end()) break;
    delete *it;
  }
}

// Unlike PurgeControls, this takes each skinner off the list and makes it forget the form before
// deleting it. The back of the list is read anew each round, so a deletion that removes further
// entries does no harm.
void TFormSkinner::UnskinControls() {
  mouse_control_ = nullptr;
  while (!skin_controls_.empty()) {
    TSkinControl* c = skin_controls_.back();
    skin_controls_.pop_back();
    c->ForgetFormSkinner();
    if (c->State() != 6) c->RestoreColor();
    delete c;
  }
}

// Finished skinners are passed over, since Windows can give the handle of a destroyed window to a
// new one.
TSkinControl* TFormSkinner::FindSkinControl(HWND hwnd) const {
  for (TSkinControl* c : skin_controls_)
    if (c->Window() == hwnd && c->State() != 6) return c;
  return nullptr;
}

// Finds finished skinners as well, unlike the lookup by window. VisitLate has to free those before
// it calls SkinControl, which would otherwise take the control for skinned.
TSkinControl* TFormSkinner::FindSkinControl(const TControl* control) const {
  for (TSkinControl* c : skin_controls_)
    if (c->Control() == control) return c;
  return nullptr;
}

// ---------------------------------------------------------------- attaching

TSkinControl* TFormSkinner::Attach(TSkinnerKind kind, TControl* control,
                                   bool recolour) {
  TSkinControl* s = NewSkinner(kind, control);
  s->AttachControl(this, skin_data_, recolour, window_kind_);
  return s;
}

// For a window without a framework control: the skinner is made with a null control and knows its
// window by the handle alone.
TSkinControl* TFormSkinner::AttachBare(TSkinnerKind kind, HWND hwnd) {
  TSkinControl* s = NewSkinner(kind, nullptr);
  s->AttachWindow(hwnd, skin_data_, this, window_kind_);
  return s;
}

void TFormSkinner::VisitChildren(TControl* control) {
  auto* w = dynamic_cast<TWinControl*>(control);
  if (!w) return;
  // The count is read again at each step, because skinning a child may change the list being
  // walked.
  for (int i = 0; i < w->ControlCount(); ++i)
    if (i < w->ControlCount()) SkinControl(w->Controls(i));
}

// ---------------------------------------------------------------- the rules

void TFormSkinner::SkinControl(TControl* control) {
  if (!control || state_ == 6) return;
  // A skinner's own windows (the media player's panel) are not skinned.
  if (MadeBySkinner(control)) return;
  const TSkinControlTypes gates = skin_data_->SkinControls();
  if (control->Tag() == skin_data_->DisableTag()) {
    // The buttons of a disabled radio or check group stay unskinned too.
    const std::string lower = LowerCase(control->ClassName());
    // Marking the children with the same tag makes a later visit to one of them stop at this very
    // test, even when it does not come through the group.
    if (auto* w = dynamic_cast<TWinControl*>(control);
        w && (Contains(lower, "radiogroup") || Contains(lower, "checkgroup"))) {
      for (int i = 0; i < w->ControlCount(); ++i)
        w->Controls(i)->SetTag(skin_data_->DisableTag());
    }
    return;
  }
  auto* w = dynamic_cast<TWinControl*>(control);
  if (!w) {
    // Of the window-less controls the speed buttons are painted.
    if (gates.Contains(xcSpeedButton) &&
        control->InheritsFrom(TSpeedButton::StaticClass()) &&
        !FindSkinControl(control))
      Attach(K::SpeedButton, control, false);
    return;
  }
  // Asked before Handle() is used below: a control whose window does not exist yet is left alone.
  if (!w->HandleAllocated()) return;
  // The window itself is asked as well as the list, so one whose skinner is not on this form's
  // list is also recognised by its answer of 1.
  if (SendMessageW(w->Handle(), kSkinnedQueryMsg, 0, 0) == 1) return;
  // A control that has its skinner ends the visit here, and its children are not reached through
  // it again.
  if (FindSkinControl(control)) return;
  const std::string upper = UpperCase(control->ClassName());
  // The host may hand back a skinner of its own, which is attached in place of a built-in one.
  // Anything that is not a TSkinControl is ignored and the rules below go on. Children are then
  // visited just for panels.
  if (skin_data_->OnSkinControl) {
    TComponent* skinned = nullptr;
    skin_data_->OnSkinControl(skin_data_, skin_data_, form_, control, upper,
                              skinned);
    if (auto* s = dynamic_cast<TSkinControl*>(skinned)) {
      s->AttachControl(this, skin_data_, s->Recolour(), window_kind_);
      if (control->InheritsFrom(TCustomPanel::StaticClass()))
        VisitChildren(control);
      return;
    }
  }
  // True means the class map has decided, even if it attached nothing; the built-in tests are then
  // not tried.
  if (SkinByKeyword(std::string(control->ClassName()), control)) return;
  if (upper == "TDBCOMBOBOXEH" || upper == "TFRDESIGNERPAGE" ||
      upper == "TFRPBOX") {
    return;
  }
  // A control no test claims gets no skinner, but what it holds is still visited.
  if (!ChooseBuiltIn(control, upper)) VisitChildren(control);
}

// The first match wins, so narrower tests must stay ahead of wider ones. Each answers true once it
// has attached a skinner and, for containers, visited the children; false sends SkinControl on to
// the children.
bool TFormSkinner::ChooseBuiltIn(TControl* control, const std::string& upper) {
  const TSkinControlTypes c = skin_data_->SkinControls();
  // Tabs need both the gate and a "Tabs" element in the skin. If either is missing, tab controls
  // fall through to the later tests.
  const bool tabs = c.Contains(xcTab) && skin_data_->Skin().Element("Tabs");
  auto is = [&](TClass cls) { return control->InheritsFrom(cls); };
  // A page control drawn as buttons instead of tabs gets the TabBtn skinner.
  auto page_style_tabs = [&] {
    auto* p = dynamic_cast<TPageControl*>(control);
    return !p || p->Style() == tsTabs;
  };
  if (tabs && is(TCustomTabControl::StaticClass())) {
    if (!is(TPageControl::StaticClass())) {
      Attach(K::Tab, control, false);
    } else {
      Attach(page_style_tabs() ? K::Tab : K::TabBtn, control, false);
      // Pages made before skinning completed, and what they hold, are not
      // visited again later.
      VisitChildren(control);
    }
    return true;
  }
  if (tabs && upper == "TTABSET") {
    Attach(K::Tab31, control, false);
    return true;
  }
  if (tabs && is(TTabSheet::StaticClass())) {
    Attach(K::TabSheet, control, false);
    VisitChildren(control);
    return true;
  }
  if (tabs && upper == "TTABBEDNOTEBOOK") {
    Attach(K::Tab, control, false);
    return true;
  }
  if (c.Contains(xcSpin) && (upper == "TUPDOWN" || upper == "TSPINBUTTON")) {
    Attach(K::UpDown, control, false);
    return true;
  }
  if (c.Contains(xcButton) && upper == "TMEDIAPLAYER") {
    Attach(K::MediaPlayer, control, false);
    return true;
  }
  if (c.Contains(xcPanel) && upper == "TDBNAVIGATOR") {
    Attach(K::Box, control, false);
    VisitChildren(control);
    return true;
  }
  if (c.Contains(xcCheckBox) &&
      (upper == "TRZDBCHECKBOX" || upper == "TRZCHECKBOX" ||
       upper == "TCXDBCHECKBOX" || upper == "TCXCHECKBOX")) {
    Attach(K::ObjImageCheck, control, false);
    return true;
  }
  if (c.Contains(xcRadioButton) &&
      (upper == "TRZRADIOBUTTON" || upper == "TRZDBRADIOBUTTON")) {
    Attach(K::ObjImageRadio, control, false);
    return true;
  }
  if (c.Contains(xcCombo) &&
      (upper == "TTNTCOMBOBOX" || is(TCustomComboBox::StaticClass()))) {
    Attach(K::ComBox, control, false);
    return true;
  }
  if (c.Contains(xcEdit) && is(TDateTimePicker::StaticClass())) {
    // A value of 1 in either property selects the DateTime skinner, any other the one for edits.
    // Both come under the edit gate.
    const bool updown = GetOrdProp(*control, "DateMode") == 1 ||
                        GetOrdProp(*control, "Kind") == 1;
    Attach(updown ? K::DateTime : K::Edit, control, false);
    return true;
  }
  if (c.Contains(xcScrollbar) &&
      (upper == "TRICHEDIT" || upper == "TWWDBRICHEDIT" ||
       upper == "TDXDBMEMO")) {
    Attach(K::Scrollbar, control, false);
    return true;
  }
  if (c.Contains(xcPanel) && is(TCustomPanel::StaticClass())) {
    // A panel in the system's face takes the skin's; one the program
    // coloured on purpose keeps its colour.
    Attach(K::Box, control, TColor(GetOrdProp(*control, "Color")) == clBtnFace);
    VisitChildren(control);
    return true;
  }
  // No gate is asked here: these classes get scroll bars whatever the set of skinned types holds.
  if (upper == "TDXTREELIST" || upper == "TDXDBTREELIST" ||
      upper == "TDXDBGRID") {
    Attach(K::Scrollbar, control, false);
    return true;
  }
  // List views have a skinner kind of their own, which ReplaceWithScrollbar also respects.
  if (c.Contains(xcScrollbar) && is(TListView::StaticClass())) {
    Attach(K::ListView, control, false);
    return true;
  }
  // By the control's kind, not by the bars it happens to show now: bars
  // come and go with the contents, and the overlays follow them.
  if (c.Contains(xcScrollbar) &&
      (is(TCustomMemo::StaticClass()) || is(TCustomTreeView::StaticClass()) ||
       is(TCustomListBox::StaticClass()))) {
    Attach(K::Scrollbar, control, false);
    return true;
  }
  // The framework's own check boxes, radio buttons, range controls, status
  // bars and headers, by class.
  if (c.Contains(xcCheckBox) && is(TCustomCheckBox::StaticClass())) {
    Attach(K::CheckBox, control, false);
    return true;
  }
  if (c.Contains(xcRadioButton) && is(TRadioButton::StaticClass())) {
    Attach(K::RadioButton, control, false);
    return true;
  }
  if (c.Contains(xcProgress) && is(TProgressBar::StaticClass())) {
    Attach(K::Progress, control, false);
    return true;
  }
  if (c.Contains(xcTrackBar) && is(TTrackBar::StaticClass())) {
    Attach(K::TrackBar, control, false);
    return true;
  }
  if (c.Contains(xcStatusBar) && is(TStatusBar::StaticClass())) {
    Attach(K::StatusBar, control, false);
    return true;
  }
  if (c.Contains(xcPanel) && is(THeaderControl::StaticClass())) {
    Attach(K::Header, control, false);
    return true;
  }
  // Stands before the plain button test, because a bit button that derives from TButton would
  // match there too. With xcBitBtn off, such a button falls through to that test and is skinned as
  // an ordinary one.
  if (c.Contains(xcBitBtn) && is(TBitBtn::StaticClass())) {
    Attach(K::BitButton, control, false);
    return true;
  }
  if (c.Contains(xcButton) && is(TButton::StaticClass())) {
    Attach(K::Button, control, false);
    return true;
  }
  // Comes after the memo test, so that a memo deriving from TCustomEdit gets its scroll bars
  // rather than an edit's frame. With the scroll bar gate off it can still end up here.
  if (c.Contains(xcEdit) && is(TCustomEdit::StaticClass())) {
    Attach(K::Edit, control, false);
    return true;
  }
  // A form placed inside another is treated as a box, without asking a gate, and its controls are
  // visited in turn. The two excluded classes fall through to the plain visit of children.
  if (is(TCustomForm::StaticClass()) && upper != "TDCEDIT" &&
      upper != "TDCDBEDIT") {
    Attach(K::Box, control, false);
    VisitChildren(control);
    return true;
  }
  return false;
}

// Returns false just when the class map has no entry for the class. A class mapped to "button"
// while xcButton is off gets no skinner, yet the answer is true and ChooseBuiltIn is not asked.
bool TFormSkinner::SkinByKeyword(const std::string& class_name,
                                 TControl* control) {
  std::string kind;
  if (!skin_data_->ClassKind(class_name, kind)) return false;
  // The kind "nil" keeps a class out of skinning altogether, its children included.
  if (kind == "nil") return true;
  const TSkinControlTypes c = skin_data_->SkinControls();
  auto set_transparent = [&] { SetPropValue(*control, "Transparent", "True"); };
  auto each_child = [&](auto&& fn) {
    if (auto* w = dynamic_cast<TWinControl*>(control))
      for (int i = 0; i < w->ControlCount(); ++i) fn(w->Controls(i));
  };
  if (kind == "combobox") {
    if (c.Contains(xcCombo)) Attach(K::ComBox, control, false);
  } else if (kind == "edit") {
    if (c.Contains(xcEdit)) {
      // Only an edit with a border of its own.
      const HWND h = static_cast<TWinControl*>(control)->Handle();
      // A window larger than its client area has a border: 100 by 21 outside against 96 by 17
      // inside is skinned, equal sizes are not. The cast above holds because SkinControl has
      // already turned away controls that are not TWinControls.
      RECT wr, cr;
      GetWindowRect(h, &wr);
      GetClientRect(h, &cr);
      if (wr.right - wr.left > cr.right - cr.left ||
          wr.bottom - wr.top > cr.bottom - cr.top) {
        Attach(K::Edit, control, false);
      }
    }
  } else if (kind == "radiobutton") {
    if (c.Contains(xcRadioButton)) Attach(K::RadioButton, control, false);
  } else if (kind == "panel") {
    if (c.Contains(xcPanel)) {
      set_transparent();
      Attach(K::Box, control, true);
    }
  } else if (kind == "trackbar") {
    if (c.Contains(xcButton)) {
      set_transparent();
      Attach(K::TrackBar, control, false);
    }
  } else if (kind == "button") {
    if (c.Contains(xcButton)) Attach(K::Button, control, false);
  } else if (kind == "datetimepicker") {
    if (c.Contains(xcCombo)) Attach(K::DateTime, control, false);
  } else if (kind == "mediaplayer") {
    if (c.Contains(xcButton)) Attach(K::MediaPlayer, control, false);
  } else if (kind == "bitbtn") {
    if (c.Contains(xcButton)) {
      // The Kind property is read just for this one class; the && keeps other classes from being
      // asked for it.
      const bool drop_down =
          LowerCase(class_name) == "tcxbutton" &&
          GetPropValue(*control, "Kind") == "cxbkDropDownButton";
      Attach(drop_down ? K::MenuButton : K::BitButton, control, false);
    }
  } else if (kind == "pngbitbtn") {
    if (c.Contains(xcButton)) Attach(K::PngBitButton, control, false);
  } else if (kind == "menubtn") {
    if (c.Contains(xcButton)) Attach(K::MenuButton, control, false);
  } else if (kind == "speedbutton") {
    if (c.Contains(xcSpeedButton)) Attach(K::SpeedButton, control, false);
  } else if (kind == "tab") {
    if (c.Contains(xcTab) && skin_data_->Skin().Element("Tabs"))
      Attach(K::Tab, control, false);
  } else if (kind == "progress") {
    if (c.Contains(xcProgress)) Attach(K::Progress, control, false);
  } else if (kind == "scrollbar") {
    if (c.Contains(xcScrollbar)) {
      Attach(K::Scrollbar, control, false);
      VisitChildren(control);
    }
  } else if (kind == "singlescrollbar") {
    if (c.Contains(xcScrollbar)) Attach(K::SingleScrollbar, control, false);
  } else if (kind == "embedscrollbar") {
    if (c.Contains(xcScrollbar)) {
      // The control itself gets no skinner, just its direct children. Those showing a scroll bar
      // style at this moment get Scrollbar, the others ScControl, and children already skinned are
      // passed over.
      each_child([&](TControl* child) {
        auto* w = dynamic_cast<TWinControl*>(child);
        if (!w || !w->HandleAllocated() || FindSkinControl(child)) return;
        const bool bars =
            GetWindowLongW(w->Handle(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL);
        Attach(bars ? K::Scrollbar : K::ScControl, child, false);
      });
    }
  } else if (kind == "container") {
    VisitChildren(control);
  } else if (kind == "groupbox") {
    if (c.Contains(xcGroupBox)) Attach(K::GroupBox, control, true);
  } else if (kind == "advpagecontrol") {
    if (c.Contains(xcTab)) Attach(K::AdvPage, control, false);
  } else if (kind == "radiogroup") {
    if (c.Contains(xcGroupBox)) {
      if (c.Contains(xcRadioButton)) {
        // The buttons come before the group box around them. They need the radio button gate as
        // well as the group box one, and classes with "TRZ" in their name get the image variant.
        each_child([&](TControl* child) {
          if (!dynamic_cast<TWinControl*>(child) || FindSkinControl(child))
            return;
          const bool rz = Contains(UpperCase(child->ClassName()), "TRZ");
          Attach(rz ? K::ObjImageRadio : K::RadioButton, child, false);
        });
      }
      Attach(K::GroupBox, control, false);
    }
  } else if (kind == "checkgroup") {
    // The panel gate rules the whole group. Inside it the check boxes depend on the radio button
    // gate and the surrounding box on the group box gate, so either can be skinned without the
    // other.
    if (c.Contains(xcPanel)) {
      if (c.Contains(xcRadioButton)) {
        each_child([&](TControl* child) {
          if (!dynamic_cast<TWinControl*>(child) || FindSkinControl(child))
            return;
          const bool rz = Contains(UpperCase(child->ClassName()), "TRZ");
          Attach(rz ? K::ObjImageCheck : K::CheckBox, child, false);
        });
      }
      if (c.Contains(xcGroupBox)) Attach(K::GroupBox, control, false);
    }
  } else if (kind == "checkbox") {
    if (c.Contains(xcCheckBox)) Attach(K::CheckBox, control, false);
  }
  // Any other kind ("statusbar" among them) is handled without a skinner.
  return true;
}

// Decides by window class and style alone. Classes not named below are left as they are.
void TFormSkinner::SkinByWindowClass(HWND hwnd) {
  if (FindSkinControl(hwnd) || TSkinManage::FindControl(hwnd)) return;
  // Windows treats class names without regard to case, so they are compared in lower case.
  const std::string name = LowerCase(ClassOf(hwnd));
  const DWORD style = DWORD(GetWindowLongW(hwnd, GWL_STYLE));
  if (name == "button") {
    // The low bits of a button's style hold one number, not separate flags, so they are masked and
    // compared whole. Group boxes and owner-drawn buttons end in the default branch and stay
    // unskinned.
    switch (style & BS_TYPEMASK) {
      case BS_PUSHBUTTON:
      case BS_DEFPUSHBUTTON:
      case BS_USERBUTTON:
        AttachBare(K::Button, hwnd);
        break;
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        AttachBare(K::RadioButton, hwnd);
        break;
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE:
        AttachBare(K::CheckBox, hwnd);
        break;
      default:
        break;
    }
  } else if (name == "combobox") {
    // The low two bits hold the combo box type. A simple one has no drop-down button and is passed
    // over.
    if ((style & 0x3) != CBS_SIMPLE) AttachBare(K::ComBox, hwnd);
  } else if (name == "comboboxex32") {
    // The extended combo box is a wrapper; the combo box to be skinned is its first child.
    if (HWND combo = GetWindow(hwnd, GW_CHILD)) AttachBare(K::ComBox, combo);
  } else if (name == "scrollbar") {
    if (!(style & WS_TABSTOP)) AttachBare(K::Sizer, hwnd);
  } else if (name == "systreeview32") {
    // Keeps its own look.
  } else if (name == "#32770") {
    if (!(style & WS_TABSTOP)) {
      // The children are collected before the first is skinned, because skinning may create, move
      // or destroy windows and upset a walk by GW_HWNDNEXT. IsWindow then drops those that have
      // gone meanwhile. The dialog itself comes last.
      std::vector<HWND> children;
      for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        children.push_back(c);
      for (HWND c : children)
        if (IsWindow(c)) SkinByWindowClass(c);
      AttachBare(K::BoxH, hwnd);
    }
  } else if (name == "tpanel" || name == "ttntpanel.unicodeclass" ||
             name == "ttntsilentpaintpanel.unicodeclass" ||
             name == "tsilentpaintpanel") {
    // The silent paint panel keeps its children unvisited, but takes the face colour below like
    // the other panels.
    if (name != "tsilentpaintpanel") {
      for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        SkinByWindowClass(c);
    }
    // The qualified name picks the namespace's function. A panel without a framework control keeps
    // its colour.
    if (TControl* c = qs::FindControl(hwnd))
      c->SetColor(skin_data_->Skin().Colors().ButtonFace);
  } else if (name == "tcheckbox") {
    AttachBare(K::CheckBox, hwnd);
  } else if (name == "tcombobox") {
    AttachBare(K::ComBox, hwnd);
  } else if (name == "tbutton") {
    AttachBare(K::Button, hwnd);
  } else if (name == "tprogressbar") {
    AttachBare(K::Progress, hwnd);
  } else if (name == "systabcontrol32") {
    // Tabs the program draws itself are left to it.
    if (!(style & TCS_OWNERDRAWFIXED)) AttachBare(K::Tab, hwnd);
  } else if (name == "edit") {
    AttachBare(K::Edit, hwnd);
  }
}

// ---------------------------------------------------------------- late ones

void TFormSkinner::VisitLate(HWND hwnd) {
  // The visit was posted, so by now the window may be gone or the form no longer in the skinned
  // state; either ends it.
  if (state_ != 1 || !IsWindow(hwnd)) return;
  TControl* control = qs::FindControl(hwnd);
  if (!control) {
    // Of windows without a framework control only the size grip is taken
    // after completion.
    if (LowerCase(ClassOf(hwnd)) == "scrollbar" && GetParent(hwnd) == window_) {
      SkinByWindowClass(hwnd);
    }
    return;
  }
  if (MadeBySkinner(control)) return;
  // A skinner left behind by the control's previous window goes first.
  // (Freeing one may free others it owns: the list is read anew each time.)
  for (;;) {
    auto it = std::find_if(skin_controls_.begin(), skin_controls_.end(),
                           [&](TSkinControl* s) {
                             // Matches by control, not by window, since a control made again has a
                             // new handle while its old skinner holds the former one. A skinner
                             // still in use is kept, and SkinControl then stops at it.
                             return s->Control() == control && s->State() == 6;
                           });
    if (it == skin_controls_.end()) break;
    delete *it;
  }
  SkinControl(control);
}

// Reaches the direct children of one parent and leaves those with a window of their own alone. A
// parent without a framework control gives a null cast and ends the call.
void TFormSkinner::VisitWindowless(HWND parent) {
  if (state_ != 1 || !IsWindow(parent)) return;
  auto* w = dynamic_cast<TWinControl*>(qs::FindControl(parent));
  if (!w || MadeBySkinner(w)) return;
  // Visiting skips the window-less ones that already have their skinner.
  for (int i = 0; i < w->ControlCount(); ++i)
    if (!dynamic_cast<TWinControl*>(w->Controls(i)))
      SkinControl(w->Controls(i));
}

// Exchanges the skinner on a window for one that handles scroll bars. Bare windows are left alone,
// because Attach needs a control.
void TFormSkinner::ReplaceWithScrollbar(HWND hwnd) {
  TSkinControl* old = FindSkinControl(hwnd);
  if (!old || !old->Control()) return;
  TControl* control = old->Control();
  // Kind and control are read before the delete, as the old skinner cannot be asked afterwards. It
  // goes before the new one is attached, so the two do not serve the same window at once.
  const bool list_view = old->SkinnerKind() == K::ListView;
  delete old;
  Attach(list_view ? K::ListView : K::Scrollbar, control, false);
}

}  // namespace qs
