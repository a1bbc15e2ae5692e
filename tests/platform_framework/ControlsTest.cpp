// Controls: the destroying phase, the WindowProc chain, reflection,
// re-entrant handlers, windows of framework controls, painting and keys.
#include <algorithm>
#include <regex>

#include "common/FrameworkTestSupport.h"
#include "platform/core/CodePage.h"
#include "platform/framework/Label.h"
#include "platform/framework/Panel.h"

namespace qs {
namespace {

// A windowed control that logs the messages it gets (by its own Dispatch,
// so an entry proves the whole object handled it) and its destructor.
class LoggedControl : public TCustomControl {
  QS_CLASS(LoggedControl, TCustomControl)
 public:
  LoggedControl(TComponent* owner, std::string tag,
                std::vector<std::string>* log)
      : TCustomControl(owner), tag_(std::move(tag)), log_(log) {
    SetBounds(0, 0, 50, 40);
  }
  // The leading '~' is how the destroying phase test tells destructor entries from message
  // entries, so a tag must not start with that character.
  ~LoggedControl() override { log_->push_back("~" + tag_); }
  // Each entry is logged before the message goes on to the base class. Whatever the default
  // handling sends to other controls is therefore logged after it: a host's COMMAND stands before
  // its child's CN_COMMAND.
  void Dispatch(TMessage& m) override {
    switch (m.Msg) {
      case WM_DESTROY:
        log_->push_back(tag_ + " DESTROY");
        break;
      case WM_NCDESTROY:
        log_->push_back(tag_ + " NCDESTROY");
        break;
      case WM_COMMAND:
        log_->push_back(tag_ + " COMMAND");
        break;
      case CN_COMMAND:
        log_->push_back(tag_ + " CN_COMMAND");
        break;
      default:
        break;
    }
    TCustomControl::Dispatch(m);
  }

 private:
  std::string tag_;
  std::vector<std::string>* log_;
};

// A graphic control that fills itself with one colour.
class Swatch : public TGraphicControl {
  QS_CLASS(Swatch, TGraphicControl)
 public:
  Swatch(TComponent* owner, COLORREF color)
      : TGraphicControl(owner), color_(color) {}

 protected:
  // Paints in the control's own coordinates, so a swatch with bounds (20, 10, 10, 10) colours its
  // parent's pixels 20 to 29 across and 10 to 19 down.
  void Paint() override {
    Canvas()->Brush()->SetColor(TColor(color_));
    Canvas()->FillRect(ClientRect());
  }

 private:
  COLORREF color_;
};

// Installs a function in front of a control's WindowProc that records the
// messages it sees, keeping the previous value as a caller would.
struct Spy {
  // The previous function is kept before the new one is installed, or the spy would forward to
  // itself. The installed function captures this, so a Spy must stay where it is and, like the
  // vector, outlive every message the control still gets through it.
  Spy(TControl* c, std::vector<UINT>* seen)
      : control(c), kept(c->WindowProc()) {
    control->SetWindowProc([this, seen](TMessage& m) {
      seen->push_back(m.Msg);
      kept(m);
    });
  }
  // Must run while the control still exists, since it writes to it.
  void Remove() { control->SetWindowProc(kept); }
  TControl* control;
  TWndMethod kept;
};

// Tells only that a message came at least once; order and repeats are not looked at.
bool Has(const std::vector<UINT>& v, UINT m) {
  return std::find(v.begin(), v.end(), m) != v.end();
}

using ControlsTest = FrameworkTest;

// Deletes a form with two nested controls and splits the log at the first destructor entry. Window
// messages may stand only before that point, because a message arriving later would reach a
// control that is already partly destroyed.
TEST_F(ControlsTest, WindowsGoInTheDestroyingPhaseBeforeAnyDestructor) {
  std::vector<std::string> log;
  TForm* form = NewForm(300, 200);
  auto* outer = new LoggedControl(form, "outer", &log);
  outer->SetParent(form);
  auto* inner = new LoggedControl(form, "inner", &log);
  inner->SetParent(outer);
  // The handles are copied now because the controls cannot be asked for them after the delete,
  // when IsWindow needs the values.
  HWND outer_hwnd = outer->Handle(), inner_hwnd = inner->Handle();
  ASSERT_TRUE(IsWindow(inner_hwnd));
  ASSERT_EQ(GetParent(inner_hwnd), outer_hwnd);

  delete form;

  // Every window message came while the controls were whole (their own
  // Dispatch logged it), and none after a destructor began.
  auto first_dtor =
      std::find_if(log.begin(), log.end(), [](auto& s) { return s[0] == '~'; });
  // With no destructor entry at all, the loop over the second part would have nothing to check, so
  // the test stops here.
  ASSERT_NE(first_dtor, log.end());
  for (auto it = log.begin(); it != first_dtor; ++it) EXPECT_NE((*it)[0], '~');
  for (auto it = first_dtor; it != log.end(); ++it)
    EXPECT_EQ((*it)[0], '~') << *it;
  // These searches end at first_dtor, so getting first_dtor back means that the message did not
  // come before the destructors.
  EXPECT_NE(std::find(log.begin(), first_dtor, "inner NCDESTROY"), first_dtor);
  EXPECT_NE(std::find(log.begin(), first_dtor, "outer NCDESTROY"), first_dtor);
  EXPECT_FALSE(IsWindow(outer_hwnd));
  EXPECT_FALSE(IsWindow(inner_hwnd));
}

TEST_F(ControlsTest, DeleteThroughABasePointerStillRunsTheDestroyingPhase) {
  std::vector<std::string> log;
  TForm* form = NewForm(300, 200);
  // With no owner, the panel is tied to the form by its parent alone. Deleting it must still take
  // it out of the form's controls, which the ControlCount check shows.
  auto* panel = new LoggedControl(nullptr, "panel", &log);
  panel->SetParent(form);
  HWND h = panel->Handle();
  TComponent* as_component = panel;
  delete as_component;
  EXPECT_EQ(log, (std::vector<std::string>{"panel DESTROY", "panel NCDESTROY",
                                           "~panel"}));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(form->ControlCount(), 0);
  delete form;
}

TEST_F(ControlsTest, EveryMessageOfAControlPassesThroughItsWindowProc) {
  std::vector<std::string> log;
  TForm* form = NewForm(300, 200);
  auto* child = new LoggedControl(form, "child", &log);
  child->SetParent(form);
  auto* swatch = new Swatch(form, RGB(0, 0, 255));
  swatch->SetParent(form);
  swatch->SetBounds(100, 10, 40, 40);
  Pump();
  std::vector<UINT> child_seen, swatch_seen;
  // Installed after the first Pump, so the messages handled up to there are not recorded and the
  // checks rest on the steps below.
  Spy child_spy(child, &child_seen), swatch_spy(swatch, &swatch_seen);

  // Reflected notification, framework message, window message.
  SendMessageW(form->Handle(), WM_COMMAND, 0, LPARAM(child->Handle()));
  // Changing the colour sends a framework message straight to the control; it has to pass the
  // installed function just like one sent to the window.
  child->SetColor(TColor(RGB(255, 0, 0)));
  SendMessageW(child->Handle(), WM_SETTEXT, 0, LPARAM(u"x"));
  EXPECT_TRUE(Has(child_seen, CN_COMMAND));
  EXPECT_TRUE(Has(child_seen, CM_COLORCHANGED));
  EXPECT_TRUE(Has(child_seen, WM_SETTEXT));

  // A graphic control's mouse messages and its paint come through its
  // parent, and through its own WindowProc.
  POINT p = OnScreen(swatch, 5, 5);
  hl().Click(p.x, p.y);
  // Invalidate only asks for a repaint; it is carried out while Pump runs, and WM_PAINT is
  // recorded then.
  swatch->Invalidate();
  Pump();
  EXPECT_TRUE(Has(swatch_seen, WM_LBUTTONDOWN));
  EXPECT_TRUE(Has(swatch_seen, WM_LBUTTONUP));
  EXPECT_TRUE(Has(swatch_seen, WM_PAINT));
  EXPECT_TRUE(Has(swatch_seen, CM_MOUSEENTER));
  // The spies are still installed here. They and their vectors are locals that live until the test
  // returns, so messages sent during the destruction find them intact.
  delete form;
}

// Installs A, then B in front of it, and takes them out in the order A, B. Each puts back only the
// value it kept itself, as independent callers would, and the control must still drop exactly the
// function that is leaving.
TEST_F(ControlsTest, WindowProcRestoredOutOfOrderKeepsTheChainWorking) {
  std::vector<std::string> log;
  TForm* form = NewForm(300, 200);
  auto* c = new LoggedControl(form, "c", &log);
  c->SetParent(form);
  std::vector<std::string> calls;
  auto a_alive = std::make_shared<bool>(true);

  // Taken before anything is installed, so this value stands for the control's own handling.
  TWndMethod kept_by_a = c->WindowProc();
  c->SetWindowProc([&, a_alive](TMessage& m) {
    EXPECT_TRUE(*a_alive) << "a removed function was called";
    if (m.Msg == WM_USER) calls.push_back("a");
    kept_by_a(m);
  });
  // Taken while A is in front, so this value leads to A at first. After A has left, calling it
  // must skip A and go on to the control's own handling.
  TWndMethod kept_by_b = c->WindowProc();
  c->SetWindowProc([&](TMessage& m) {
    if (m.Msg == WM_USER) calls.push_back("b");
    kept_by_b(m);
  });
  c->Perform(WM_USER, 0, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"b", "a"}));

  // A leaves first (out of order) and is gone; B stays in front.
  c->SetWindowProc(kept_by_a);
  *a_alive = false;
  // From here a call to A fails the test through a_alive, even if it adds nothing to calls.
  calls.clear();
  SendMessageW(c->Handle(), WM_USER, 0, 0);
  SendMessageW(form->Handle(), WM_COMMAND, 0, LPARAM(c->Handle()));
  EXPECT_EQ(calls, (std::vector<std::string>{"b"}));
  EXPECT_EQ(log.back(), "c CN_COMMAND");  // the default handling still runs

  // B leaves too: the control's own handling alone.
  c->SetWindowProc(kept_by_b);
  // The value just put back was taken while A was installed. Restoring it must not bring A back,
  // so WM_USER now leaves calls empty.
  calls.clear();
  c->Perform(WM_USER, 0, 0);
  EXPECT_TRUE(calls.empty());
  log.clear();
  SendMessageW(form->Handle(), WM_COMMAND, 0, LPARAM(c->Handle()));
  EXPECT_EQ(log, (std::vector<std::string>{"c CN_COMMAND"}));
  delete form;
}

// A function that puts its kept value back while it runs goes out of the
// chain at once, yet finishes with everything it holds.
TEST_F(ControlsTest, AFunctionTakingItselfOutWhileItRunsFinishesWhole) {
  TForm* form = NewForm(300, 200);
  auto* c = new TPanel(form);
  std::vector<std::string> calls;
  TWndMethod kept = c->WindowProc();
  // The string serves as a lifetime probe. The function holds a copy of the pointer, and once the
  // test resets its own, watch expires only when the last copy of the function is gone.
  auto state = std::make_shared<std::string>("held by the function");
  c->SetWindowProc([&, state](TMessage& m) {
    if (m.Msg != WM_USER) return kept(m);
    // This drops the function that is running. The captured state is still read two lines further
    // down, so the function object has to stay alive until the call returns.
    c->SetWindowProc(kept);
    kept(m);
    calls.push_back(*state);
  });
  std::weak_ptr<std::string> watch = state;
  state.reset();
  c->Perform(WM_USER, 0, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"held by the function"}));
  // The other half of the rule: the function is kept for the length of its call and no longer.
  EXPECT_TRUE(watch.expired()) << "the function outlived its call";
  c->Perform(WM_USER, 0, 0);
  EXPECT_EQ(calls.size(), 1u);
  delete form;
}

// A control's own font and constraints reach the control, whether or not
// someone also set their OnChange; a child follows its parent's font until
// its own is changed.
TEST_F(ControlsTest, FontAndConstraintChangesReachTheControlBesideOnChange) {
  // The child is parented to the panel, so it starts out following the panel's font. The spy shows
  // what the control hears and the counters show what the OnChange handlers hear; both must be
  // told of a change.
  TForm* form = NewForm(300, 200);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  auto* child = new TPanel(form);
  child->SetParent(panel);
  child->SetBounds(0, 0, 200, 100);
  std::vector<UINT> seen;
  Spy spy(child, &seen);
  int font_events = 0, constraint_events = 0;
  child->Font()->OnChange = [&](TObject*) { ++font_events; };
  child->Constraints().OnChange = [&](TObject*) { ++constraint_events; };

  panel->Font()->SetHeight(-20);
  EXPECT_TRUE(child->ParentFont());
  EXPECT_EQ(child->Font()->Height(), -20);
  EXPECT_TRUE(Has(seen, CM_FONTCHANGED));

  seen.clear();
  child->Font()->SetHeight(-30);
  // Setting a height of its own switched ParentFont off, so the panel's next change to -16 leaves
  // the child at -30.
  EXPECT_FALSE(child->ParentFont());
  EXPECT_TRUE(Has(seen, CM_FONTCHANGED));
  panel->Font()->SetHeight(-16);
  EXPECT_EQ(child->Font()->Height(), -30);
  // One event came from the panel's change to -20 and one from the child's own change to -30. The
  // panel's change to -16 adds none.
  EXPECT_EQ(font_events, 2);

  child->Constraints().SetMaxWidth(120);
  // The limit applies at once: the width of 200 set above is cut to 120 without another SetBounds.
  EXPECT_EQ(child->Width(), 120);
  EXPECT_EQ(constraint_events, 1);
  spy.Remove();
  delete form;
}

TEST_F(ControlsTest, ReflectedNotificationsLeftAloneReachTheParent) {
  std::vector<std::string> log;
  TForm* form = NewForm(300, 200);
  auto* host = new LoggedControl(form, "host", &log);
  host->SetParent(form);
  host->SetBounds(0, 0, 200, 100);
  auto* child = new LoggedControl(form, "child", &log);
  child->SetParent(host);

  // Unhandled: the child sees CN_COMMAND, then the parent its WM_COMMAND.
  SendMessageW(host->Handle(), WM_COMMAND, 7, LPARAM(child->Handle()));
  EXPECT_EQ(log,
            (std::vector<std::string>{"host COMMAND", "child CN_COMMAND"}));

  // Handled by the child: its result comes back, the parent sees no more.
  TWndMethod kept = child->WindowProc();
  // Returning without calling kept hides CN_COMMAND from the child's Dispatch. The child therefore
  // logs nothing, and the 5 set here must come back as the result of the host's WM_COMMAND.
  child->SetWindowProc([&](TMessage& m) {
    if (m.Msg == CN_COMMAND) {
      m.Result = 5;
      return;
    }
    kept(m);
  });
  log.clear();
  EXPECT_EQ(
      SendMessageW(host->Handle(), WM_COMMAND, 7, LPARAM(child->Handle())), 5);
  EXPECT_EQ(log, (std::vector<std::string>{"host COMMAND"}));
  delete form;
}

// Release asks for the form to be freed later. Here the request is met by a message loop running
// inside a click handler of the form's own panel, where freeing at once would destroy the panel
// under its handler.
TEST_F(ControlsTest, ReleaseInsideANestedMessageLoopWaitsForTheHandler) {
  TForm* form = NewForm(300, 200);
  bool destroyed = false;
  form->OnDestroy = [&](TObject*) { destroyed = true; };
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBounds(10, 10, 100, 50);
  bool still_there = false;
  panel->OnClick = [&](TObject* sender) {
    form->Release();
    Application->ProcessMessages();  // handles CM_RELEASE meanwhile
    // Noted inside the handler, because by the end of the test destroyed is true in either case.
    still_there = !destroyed;
    static_cast<TPanel*>(sender)->SetCaption("after");  // touches the panel
  };
  POINT p = OnScreen(panel, 5, 5);
  hl().Click(p.x, p.y);
  Pump();
  EXPECT_TRUE(still_there);
  // The release has freed the form by now, so this test must not delete it as the others do.
  EXPECT_TRUE(destroyed);
}

TEST_F(ControlsTest, ModalLoopInsideANotification) {
  TForm* form = NewForm(300, 200);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBounds(10, 10, 100, 50);
  // Starts at a value other than mrCancel, so the final check fails if the click never ran the
  // dialog.
  TModalResult result = -1;
  panel->OnClick = [&](TObject*) {
    auto* dialog = new TForm(nullptr);
    dialog->SetBounds(150, 150, 200, 100);
    dialog->OnShow = [dialog](TObject*) {
      // Posted rather than sent, so that the close waits in the queue until the dialog's modal
      // loop picks it up.
      PostMessageW(dialog->Handle(), WM_CLOSE, 0, 0);
    };
    result = dialog->ShowModal();
    // The form is disabled while the dialog is modal and has to be usable again by the time
    // ShowModal returns.
    EXPECT_TRUE(IsWindowEnabled(form->Handle()));
    delete dialog;
  };
  POINT p = OnScreen(panel, 5, 5);
  hl().Click(p.x, p.y);
  Pump();
  EXPECT_EQ(result, mrCancel);
  delete form;
}

TEST_F(ControlsTest, WindowClassControlAtomAndSuperclassing) {
  TForm* form = NewForm(300, 200);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  HWND h = panel->Handle();
  char16_t cls[64];
  GetClassNameW(h, cls, 64);
  EXPECT_EQ(std::u16string(cls), u"TPanel");
  LONG style = GetWindowLongW(h, GWL_STYLE);
  EXPECT_TRUE(style & WS_CLIPSIBLINGS);
  EXPECT_TRUE(style & WS_CHILD);

  std::string atom_name = Utf16ToUtf8(ControlAtomName());
  EXPECT_TRUE(std::regex_match(atom_name,
                               std::regex("ControlOfs[0-9A-F]{8}[0-9A-F]{8}")))
      << atom_name;
  // GlobalFindAtomW only looks a name up and never adds it, so a result other than zero shows that
  // the framework had registered the atom.
  ATOM atom = GlobalFindAtomW(ControlAtomName().c_str());
  ASSERT_NE(atom, 0);
  // The property holds the address as a TWinControl pointer. The cast matters because a base class
  // part may lie at another address than the whole object.
  EXPECT_EQ(GetPropW(h, MAKEINTATOM(atom)), static_cast<TWinControl*>(panel));
  EXPECT_EQ(FindControl(h), panel);
  // Registering the same string again gives the same message number, so the name is enough to ask
  // a window for its control.
  UINT msg = RegisterWindowMessageW(ControlAtomName().c_str());
  EXPECT_EQ(SendMessageW(h, msg, 0, 0),
            LRESULT(static_cast<TWinControl*>(panel)));

  // A control wrapping a standard class: a class of its own name whose
  // default handling is the standard procedure.
  WNDCLASSW std_class;
  // The answer 77 marks this procedure: seeing it from the wrapper's window proves that unhandled
  // messages end up here.
  std_class.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER + 5) return 77;
    return DefWindowProcW(w, m, wp, lp);
  };
  std_class.lpszClassName = u"QsStandard";
  ASSERT_NE(RegisterClassW(&std_class), 0);
  class Wrapper : public TWinControl {
    QS_CLASS(Wrapper, TWinControl)
   public:
    using TWinControl::TWinControl;

   protected:
    // The base class fills in the parameters first; CreateSubClass then builds on them, naming the
    // standard class to wrap.
    void CreateParams(TCreateParams& params) override {
      TWinControl::CreateParams(params);
      CreateSubClass(params, u"QsStandard");
    }
  };
  auto* wrapper = new Wrapper(form);
  wrapper->SetParent(form);
  GetClassNameW(wrapper->Handle(), cls, 64);
  EXPECT_EQ(std::u16string(cls), u"Wrapper");
  EXPECT_EQ(SendMessageW(wrapper->Handle(), WM_USER + 5, 0, 0), 77);
  EXPECT_EQ(FindControl(wrapper->Handle()), wrapper);
  delete form;
}

TEST_F(ControlsTest, PaintIntoADcCarriedByWmPaint) {
  TForm* form = NewForm(300, 200);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  // A bevel would draw over the edge of the panel, while the pixels read below should show plain
  // colours only.
  panel->SetBevelOuter(bvNone);
  panel->SetColor(TColor(RGB(255, 0, 0)));
  panel->SetBounds(0, 0, 60, 40);
  auto* swatch = new Swatch(form, RGB(0, 0, 255));
  swatch->SetParent(panel);
  swatch->SetBounds(20, 10, 10, 10);

  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen's DC, because a new memory DC holds a monochrome bitmap and a bitmap
  // compatible with it would lose the colours.
  HBITMAP bmp = CreateCompatibleBitmap(screen, 60, 40);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bmp);
  panel->Perform(WM_PAINT, WPARAM(dc), 0);
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 25, 15), RGB(0, 0, 255));
  // The swatch covers columns 20 to 29, so column 25 is blue and column 31 shows the panel again.
  EXPECT_EQ(GetPixel(dc, 31, 15), RGB(255, 0, 0));
  // The old bitmap goes back first, since a bitmap still selected into a DC cannot be deleted.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  delete form;
}

TEST_F(ControlsTest, BorderWidthAndBevelLieInTheNonClientArea) {
  TForm* form = NewForm(300, 200);
  auto* box = new TCustomControl(form);
  box->SetParent(form);
  box->SetBounds(10, 10, 100, 80);
  box->SetBorderWidth(3);
  box->SetBevelKind(bkTile);
  box->SetBevelOuter(bvRaised);
  box->SetBevelInner(bvLowered);
  auto* fill = new TPanel(form);
  fill->SetParent(box);
  fill->SetAlign(alClient);
  RECT cr;
  GetClientRect(box->Handle(), &cr);
  // Each side loses the border of 3 and two bevels of 1, that is 5, so 100 by 80 leaves a client
  // area of 90 by 70.
  EXPECT_EQ(cr.right, 100 - 2 * (3 + 2));
  EXPECT_EQ(cr.bottom, 80 - 2 * (3 + 2));
  EXPECT_EQ(Bounds(fill), (std::vector<int>{0, 0, 90, 70}));
  POINT origin{0, 0};
  ClientToScreen(box->Handle(), &origin);
  RECT wr;
  GetWindowRect(box->Handle(), &wr);
  // The client area starts 5 pixels inside the window, yet the aligned panel above sits at 0, 0,
  // as positions are counted from the client area.
  EXPECT_EQ(origin.x - wr.left, 5);
  delete form;
}

TEST_F(ControlsTest, TabMovesTheFocusAndKeyEventsCanSwallowKeys) {
  TForm* form = NewForm(300, 200);
  TCustomControl* boxes[3];
  for (int i = 0; i < 3; ++i) {
    boxes[i] = new TCustomControl(form);
    boxes[i]->SetParent(form);
    boxes[i]->SetBounds(10 + 60 * i, 10, 50, 30);
    boxes[i]->SetTabStop(i != 1);
  }
  // From boxes[2] the first Tab goes to boxes[0]; the second passes over boxes[1] and wraps round
  // to boxes[2].
  boxes[2]->SetTabOrder(0);  // tab order: 2, 0, 1
  boxes[2]->SetFocus();
  hl().KeyDown(VK_TAB);
  hl().KeyUp(VK_TAB);
  Pump();
  EXPECT_TRUE(boxes[0]->Focused());
  EXPECT_EQ(form->ActiveControl(), boxes[0]);
  hl().KeyDown(VK_TAB);  // skips boxes[1], which is no tab stop
  hl().KeyUp(VK_TAB);
  Pump();
  EXPECT_TRUE(boxes[2]->Focused());

  // OnKeyDown setting the key to 0 keeps it from the control and the form.
  boxes[2]->OnKeyDown = [](TObject*, WORD& key, TShiftState) {
    // The key comes by reference, so clearing it stops the focus move that would otherwise go to
    // boxes[0].
    if (key == VK_TAB) key = 0;
  };
  hl().KeyDown(VK_TAB);
  hl().KeyUp(VK_TAB);
  Pump();
  EXPECT_TRUE(boxes[2]->Focused());

  std::u16string typed;
  boxes[2]->OnKeyPress = [&](TObject*, char16_t& key) { typed += key; };
  hl().Type(u"ok");
  Pump();
  EXPECT_EQ(typed, u"ok");
  delete form;
}

TEST_F(ControlsTest, UnhandledAcceleratorCharactersGoToTheFormAsDialogChar) {
  TForm* form = NewForm(300, 200);
  auto* target = new TCustomControl(form);
  target->SetParent(form);
  target->SetBounds(100, 10, 50, 30);
  auto* other = new TCustomControl(form);
  other->SetParent(form);
  other->SetBounds(160, 10, 50, 30);
  auto* label = new TLabel(form);
  label->SetParent(form);
  label->SetCaption("&Name");
  label->SetFocusControl(target);
  std::vector<std::pair<WPARAM, LPARAM>> dialog_chars;
  TWndMethod kept = form->WindowProc();
  // Records the message and still passes it on, because the label can only answer it through the
  // form's own handling.
  form->SetWindowProc([&](TMessage& m) {
    if (m.Msg == CM_DIALOGCHAR) dialog_chars.emplace_back(m.WParam, m.LParam);
    kept(m);
  });
  other->SetFocus();
  SendMessageW(other->Handle(), WM_SYSCHAR, 'n', 0x20000001);
  ASSERT_EQ(dialog_chars.size(), 1u);
  EXPECT_EQ(dialog_chars[0].first, WPARAM('n'));
  EXPECT_EQ(dialog_chars[0].second, LPARAM(0x20000001));
  // The label's caption marks N as its accelerator, and a lower case n matches it. The focus goes
  // to the label's FocusControl, as a label cannot take it itself.
  EXPECT_TRUE(target->Focused());
  form->SetWindowProc(kept);
  delete form;
}

// A label given its caption before its parent is sized in the font it
// shows, its parent's, not in the one it had alone.
TEST_F(ControlsTest, AutoSizedLabelIsMeasuredInTheFontOfItsParent) {
  TForm* form = NewForm(300, 200);
  form->Font()->SetHeight(-24);
  auto* parent_first = new TLabel(form);
  parent_first->SetParent(form);
  parent_first->SetCaption("书名");
  auto* caption_first = new TLabel(form);
  caption_first->SetCaption("书名");
  caption_first->SetParent(form);
  // Comparing the two labels alone would also pass if both were measured in a wrong font; the
  // height of 24 ties them to the form's.
  EXPECT_GE(parent_first->Height(), 24);
  EXPECT_EQ(caption_first->Width(), parent_first->Width());
  EXPECT_EQ(caption_first->Height(), parent_first->Height());
  delete form;
}

TEST_F(ControlsTest, MouseLeaveOfTheOldControlComesBeforeTheEnterOfTheNew) {
  TForm* form = NewForm(300, 200);
  std::vector<std::string> log;
  Swatch* swatches[2];
  // Sized up front, because the functions refer to its elements by reference; i is captured by
  // value since the loop variable is gone when they run.
  std::vector<TWndMethod> kept(2);
  for (int i = 0; i < 2; ++i) {
    swatches[i] = new Swatch(form, RGB(0, 0, 0));
    swatches[i]->SetParent(form);
    swatches[i]->SetBounds(10 + 50 * i, 10, 40, 40);
    kept[i] = swatches[i]->WindowProc();
    swatches[i]->SetWindowProc([&, i](TMessage& m) {
      if (m.Msg == CM_MOUSEENTER) log.push_back("enter " + std::to_string(i));
      if (m.Msg == CM_MOUSELEAVE) log.push_back("leave " + std::to_string(i));
      kept[i](m);
    });
  }
  POINT a = OnScreen(swatches[0], 5, 5), b = OnScreen(swatches[1], 5, 5);
  hl().MouseMove(a.x, a.y);
  hl().MouseMove(b.x, b.y);
  // No control is entered here, so the last swatch must get its leave without another's enter to
  // set it off.
  hl().MouseMove(1000, 700);  // off the program's windows
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"enter 0", "leave 0", "enter 1",
                                           "leave 1"}));
  for (int i = 0; i < 2; ++i) swatches[i]->SetWindowProc(kept[i]);
  delete form;
}

}  // namespace
}  // namespace qs
