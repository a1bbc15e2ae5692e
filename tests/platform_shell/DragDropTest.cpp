/*
 * Runs whole drags on a headless display: input is queued first, then DoDragDrop plays it in its
 * own loop until the source says to drop or cancel. The fixture puts three windows side by side
 * and registers recording targets on two of them. Targets write what they hear to one shared log,
 * so the order of events across windows can be compared as a single list. The source logs the key
 * states it is asked about and the effects it is told. Hooks in the targets let a test choose the
 * effect or change windows in the middle of a drag.
 */
#include "common/TestDataObject.h"
#include "platform/shell/DragDrop.h"
#include "platform/user/Clipboard.h"
#include "common/UserTestSupport.h"

namespace qs {
namespace {

using Log = std::vector<std::string>;

std::string Keys(DWORD k) { return std::to_string(k); }

// Logs what it hears as "name:Event x,y keys"; takes `effect_for(keys)`
// (within what is allowed).
class RecordingTarget final : public TComObject<IDropTarget> {
 public:
  static RecordingTarget* Make(std::string name, Log* log) {
    return new RecordingTarget(std::move(name), log);
  }
  // The answer is masked into the allowed effects by the callers, so a choice outside them becomes
  // DROPEFFECT_NONE.
  std::function<DWORD(DWORD keys)> effect_for = [](DWORD) {
    return DROPEFFECT_MOVE;
  };
  // Runs inside DragEnter, after the event is logged and before the effect is chosen, so a test
  // can look at or change the state at that moment.
  std::function<void()> on_enter;

  HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL pt,
                    DWORD* effect) override {
    EXPECT_NE(data, nullptr);
    Note("Enter", keys, pt);
    if (on_enter) on_enter();
    *effect &= effect_for(keys);
    return S_OK;
  }
  HRESULT DragOver(DWORD keys, POINTL pt, DWORD* effect) override {
    Note("Over", keys, pt);
    *effect &= effect_for(keys);
    return S_OK;
  }
  HRESULT DragLeave() override {
    log_->push_back(name_ + ":Leave");
    return S_OK;
  }
  HRESULT Drop(IDataObject*, DWORD keys, POINTL pt, DWORD* effect) override {
    Note("Drop", keys, pt);
    *effect &= effect_for(keys);
    return S_OK;
  }

 private:
  RecordingTarget(std::string name, Log* log)
      : name_(std::move(name)), log_(log) {}
  void Note(const char* what, DWORD keys, POINTL pt) {
    std::string line = name_ + ":" + what + " " + std::to_string(pt.x) + "," +
                       std::to_string(pt.y) + " " + Keys(keys);
    // Rests repeat DragOver at one point: counted once here, apart in rests.
    if (!log_->empty() && log_->back() == line) {
      // How often a resting pointer repeats depends on timing. Folding equal lines keeps the log
      // exact while this count still shows that repeats came.
      ++rests;
      return;
    }
    log_->push_back(line);
  }
  std::string name_;
  Log* log_;

 public:
  int rests = 0;
};

// The drag source of a tree: both buttons or Escape cancel, a button held
// goes on, none drops; the loop's own cursors.
class TreeLikeSource final : public TComObject<IDropSource> {
 public:
  static TreeLikeSource* Make() { return new TreeLikeSource; }
  HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
    asked.push_back((escape ? "Esc " : "") + Keys(keys));
    const DWORD both = MK_LBUTTON | MK_RBUTTON;
    // Cancelling is tested before going on, since both buttons held would also satisfy the next
    // line. Keys 1 (left) goes on, 3 (left and right) cancels, 8 (Control alone) drops.
    if (escape || (keys & both) == both) return DRAGDROP_S_CANCEL;
    if (keys & both) return S_OK;
    return DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(DWORD effect) override {
    // Equal effects in a row are stored once, so the list shows changes and not the number of
    // calls.
    if (feedback.empty() || feedback.back() != effect) {
      feedback.push_back(effect);
    }
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
  Log asked;
  std::vector<DWORD> feedback;
};

// Three windows side by side: the source A, and the targets B (with an
// unregistered child) and C.
class DragDropTest : public UserTest {
 protected:
  // A covers x from 0 to 199, B from 200 to 399 and C from 400 to 599, all 200 high, so a scripted
  // x tells which window is hit. Each target ends up with two references: the fixture's and its
  // registration's.
  DragDropTest() {
    RegisterClass(u"Pane", 0, [this](HWND h, UINT m, WPARAM w, LPARAM l) {
      if (m == WM_TIMER) ++timers_;
      return DefWindowProcW(h, m, w, l);
    });
    a_ = Make(0, nullptr);
    b_ = Make(200, nullptr);
    // In screen terms the child covers 250 to 329 across and 50 to 129 down. The points used over
    // B fall in it, so the drag has to look up from the unregistered child to B.
    b_child_ = CreateWindowExW(0, u"Pane", u"", WS_CHILD | WS_VISIBLE, 50, 50,
                               80, 80, b_, nullptr, nullptr, nullptr);
    c_ = Make(400, nullptr);
    SetFocus(a_);
    target_b_ = RecordingTarget::Make("B", &log_);
    target_c_ = RecordingTarget::Make("C", &log_);
    EXPECT_EQ(RegisterDragDrop(b_, target_b_), S_OK);
    EXPECT_EQ(RegisterDragDrop(c_, target_c_), S_OK);
    source_ = TreeLikeSource::Make();
    data_ = TestDataObject::Make();
    data_->Add(CF_TEXT, "dragged");
  }
  // Registrations end before their windows go with the platform.
  void TearDown() override {
    // A test may have destroyed the window already, so it is checked first. A second revocation of
    // a live window is harmless here because its result is not looked at.
    if (IsWindow(b_)) RevokeDragDrop(b_);
    if (IsWindow(c_)) RevokeDragDrop(c_);
    UserTest::TearDown();
  }
  ~DragDropTest() override {
    // Gives back the fixture's own references; the registrations' went in TearDown.
    target_b_->Release();
    target_c_->Release();
    source_->Release();
    data_->Release();
  }

  HWND Make(int x, HWND parent) {
    return CreateWindowExW(0, u"Pane", u"", WS_POPUP | WS_VISIBLE, x, 0, 200,
                           200, parent, nullptr, nullptr, nullptr);
  }

  // The left button goes down in A, as a drag starts.
  void PressInA() {
    // The press is handled before the drag begins, so DoDragDrop starts with the left button
    // already down.
    hl().MouseMove(50, 50);
    hl().MouseDown(0);
    hl().PumpUntilIdle();
  }

  HRESULT Drag(DWORD allowed, DWORD* effect) {
    return DoDragDrop(data_, source_, allowed, effect);
  }

  HWND a_, b_, b_child_, c_;
  RecordingTarget* target_b_;
  RecordingTarget* target_c_;
  TreeLikeSource* source_;
  TestDataObject* data_;
  Log log_;
  int timers_ = 0;
};

TEST_F(DragDropTest, TargetsUnderThePointerHearTheDragInOrderAndTheDropLands) {
  const HCURSOR before = GetCursor();
  // C's answer depends on the keys, so pressing Control without moving must change the effect from
  // move to copy.
  target_c_->effect_for = [](DWORD keys) {
    return keys & MK_CONTROL ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
  };
  // Over A nothing would take the drop: the "no" cursor shows.
  HCURSOR at_b_enter = nullptr;
  target_b_->on_enter = [&] { at_b_enter = GetCursor(); };
  // Its ticks are counted by the window procedure, which shows that the drag loop goes on
  // dispatching other messages.
  SetTimer(a_, 1, 30, nullptr);
  PressInA();
  hl().MouseMove(250, 50, 10);
  hl().MouseMove(260, 60, 10);
  hl().MouseMove(300, 100, 120);  // rests first, then onto B's child
  hl().MouseMove(450, 50, 10);
  hl().KeyDown(VK_CONTROL, {}, 10);
  hl().MouseMove(455, 55, 10);
  hl().MouseUp(0, 10);
  // A value no drag gives, so the check proves that the effect was written.
  DWORD effect = 99;
  EXPECT_EQ(Drag(DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  // The last number is the key state: 1 is the left button, 9 is the button with Control (1 + 8),
  // and 8 is Control alone after the button went up. "C:Over 450,50 9" comes from the key press,
  // with no movement.
  EXPECT_EQ(log_,
            (Log{"B:Enter 250,50 1", "B:Over 260,60 1", "B:Over 300,100 1",
                 "B:Leave", "C:Enter 450,50 1", "C:Over 450,50 9",
                 "C:Over 455,55 9", "C:Drop 455,55 8"}));
  EXPECT_GE(target_b_->rests, 2);  // DragOver while the pointer rests
  // The source is asked when keys or buttons change, not on moves: once for Control going down
  // (9), once for the button going up (8).
  EXPECT_EQ(source_->asked, (Log{"9", "8"}));
  EXPECT_EQ(
      source_->feedback,
      (std::vector<DWORD>{DROPEFFECT_NONE, DROPEFFECT_MOVE, DROPEFFECT_COPY}));
  // On entering B the cursor is still the one set over A, since B has not answered yet.
  EXPECT_EQ(at_b_enter, LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_NO)));
  EXPECT_EQ(GetCursor(), before);
  EXPECT_GT(timers_, 0);  // timers ran meanwhile
  // A capture left behind would send later mouse input to the wrong window.
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DragDropTest, CancelsAndRefusedDropsLeaveTheTargetAndDropNothing) {
  // One row per way a drag can end: the input, the effect B accepts, the expected result and
  // effect, and the last line the targets should log.
  struct Case {
    const char* name;
    std::function<void(Headless&)> script;
    DWORD b_takes;
    HRESULT result;
    DWORD effect;
    std::string last;
  } cases[] = {
      {"escape",
       [](Headless& h) {
         h.MouseMove(250, 50, 10);
         h.KeyDown(VK_ESCAPE, {}, 10);
         h.MouseUp(0, 10);
       },
       DROPEFFECT_MOVE, DRAGDROP_S_CANCEL, DROPEFFECT_NONE, "B:Leave"},
      {"both buttons",
       [](Headless& h) {
         h.MouseMove(250, 50, 10);
         h.MouseDown(1, 10);
       },
       DROPEFFECT_MOVE, DRAGDROP_S_CANCEL, DROPEFFECT_NONE, "B:Leave"},
      {"target takes nothing",
       [](Headless& h) {
         h.MouseMove(250, 50, 10);
         h.MouseUp(0, 10);
       },
       DROPEFFECT_NONE, DRAGDROP_S_CANCEL, DROPEFFECT_NONE, "B:Leave"},
      {"released over no target",
       [](Headless& h) {
         h.MouseMove(250, 50, 10);
         h.MouseMove(60, 60, 10);
         h.MouseUp(0, 10);
       },
       DROPEFFECT_MOVE, DRAGDROP_S_CANCEL, DROPEFFECT_NONE, "B:Leave"},
      {"script used up: let go", [](Headless& h) { h.MouseMove(250, 50, 10); },
       DROPEFFECT_MOVE, DRAGDROP_S_DROP, DROPEFFECT_MOVE, "B:Drop 250,50 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    // Copied by value, as the hook stays in the target after this row is done.
    const DWORD takes = c.b_takes;
    target_b_->effect_for = [takes](DWORD) { return takes; };
    PressInA();
    c.script(hl());
    DWORD effect = 99;
    // Letting go is not enough for a drop: if B takes nothing, or no target lies under the
    // pointer, the result is a cancel. In the last row the script ends with the button down; the
    // drag then counts it as released, so B gets a drop with keys 0.
    EXPECT_EQ(Drag(DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), c.result);
    EXPECT_EQ(effect, c.effect);
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.back(), c.last);
    // Whatever is left of the script is played out; buttons go back up.
    hl().MouseUp(0);
    hl().MouseUp(1);
    hl().Run(100);
  }
}

TEST_F(DragDropTest, ATargetWindowDestroyedMidDragIsLeftSafely) {
  // B vanishes while its own DragEnter is still running. The expected log still has "B:Leave", so
  // the target that was entered is told even though its registration and window are gone. The
  // fixture's reference keeps the object alive to log it.
  target_b_->on_enter = [this] {
    RevokeDragDrop(b_);
    DestroyWindow(b_);
  };
  PressInA();
  hl().MouseMove(250, 50, 10);
  hl().MouseMove(450, 50, 10);
  hl().MouseUp(0, 10);
  DWORD effect = 0;
  EXPECT_EQ(Drag(DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
  EXPECT_EQ(effect, DROPEFFECT_MOVE);
  EXPECT_EQ(log_, (Log{"B:Enter 250,50 1", "B:Leave", "C:Enter 450,50 1",
                       "C:Drop 450,50 0"}));
}

TEST_F(DragDropTest, RegistrationIsCheckedAndCounted) {
  // A window holds one target at a time; the refused call must leave B's first target in place.
  EXPECT_EQ(RegisterDragDrop(b_, target_c_), DRAGDROP_E_ALREADYREGISTERED);
  EXPECT_EQ(RegisterDragDrop(a_, nullptr), E_INVALIDARG);
  EXPECT_EQ(
      RegisterDragDrop(reinterpret_cast<HWND>(uintptr_t(0x7777)), target_c_),
      DRAGDROP_E_INVALIDHWND);
  EXPECT_EQ(RevokeDragDrop(a_), DRAGDROP_E_NOTREGISTERED);
  DWORD effect = 0;
  EXPECT_EQ(DoDragDrop(nullptr, source_, DROPEFFECT_COPY, &effect),
            E_INVALIDARG);
  // The window's reference goes at revocation.
  target_c_->AddRef();
  EXPECT_EQ(target_c_->Release(), 2u);
  EXPECT_EQ(RevokeDragDrop(c_), S_OK);
  target_c_->AddRef();
  EXPECT_EQ(target_c_->Release(), 1u);
  // No helper is registered: callers draw their own drag images.
  IUnknown* helper = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_DragDropHelper, nullptr,
                             CLSCTX_INPROC_SERVER, IID_IDropTargetHelper,
                             reinterpret_cast<void**>(&helper)),
            REGDB_E_CLASSNOTREG);
  // A failed creation leaves the out pointer null, so callers can test the pointer itself.
  EXPECT_EQ(helper, nullptr);
}

}  // namespace
}  // namespace qs
