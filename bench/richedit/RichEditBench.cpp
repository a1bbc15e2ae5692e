// The rich edit with 2 MB of Chinese text (1,000,000 UTF-16 units in
// paragraphs of 40 to 400 characters, CR LF between them), wrapped at the
// width of an 800 x 600 window: loading it until the first page is painted,
// scrolling down a page until repainted, and typing one character in the
// middle of the text until repainted. Beside Qt's QPlainTextEdit (offscreen
// platform) doing the same, when Qt is found.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "common/QtRuntimeDir.h"
#include "platform/backend/Headless.h"
#include "platform/ctrls/Controls.h"
#include "platform/ctrls/RichEdit.h"
#include "platform/user/Platform.h"

#ifdef QS_BENCH_QT
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#endif

namespace qs {
namespace {

// Runs the same three operations on our edit and on Qt's, with the same text and window size.
// Text() builds the sample once and both scenes use it; a scene's constructor makes the control,
// and Load leaves it filled and painted. The scroll and typing kernels call Load before their
// loop, so they measure only the small change and its repaint. Repaints are forced synchronously,
// since a queued one would fall outside the timing.
constexpr size_t kUnits = 1000000;
constexpr int kWidth = 800, kHeight = 600;

// Common characters of running Chinese text, with its punctuation.
const std::u16string& Text() {
  // Built on the first call and shared by later ones; the fixed seed gives the same text in each
  // run.
  static const std::u16string text = [] {
    const std::u16string pool =
        u"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成"
        u"会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着"
        u"等"
        u"书章节读者故事山水风月春秋雨雪花草，。、；：“”！？";
    std::u16string out;
    // The two spare units hold the last CR LF, which is added even when the text has just reached
    // kUnits, so the final size lies between kUnits and kUnits + 2.
    out.reserve(kUnits + 2);
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      // The low bits of this kind of generator repeat with short periods, so the lowest eight are
      // dropped before callers take a modulo.
      return seed >> 8;
    };
    while (out.size() < kUnits) {
      // The modulo gives 0 to 360, hence 40 to 400 characters; the last paragraph may be cut short
      // at kUnits.
      size_t length = 40 + next() % 361;
      for (size_t i = 0; i < length && out.size() < kUnits; ++i)
        out += pool[next() % pool.size()];
      out += u"\r\n";
    }
    return out;
  }();
  return text;
}

struct Scene {
  Scene() : platform(std::make_unique<Headless>()) {
    InitCommonControls();
    edit =
        CreateWindowExW(0, kRichEditClass, u"",
                        WS_POPUP | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE, 0, 0,
                        kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
  }
  // The body runs before the members are destroyed, so the platform still exists when the window
  // goes.
  ~Scene() { DestroyWindow(edit); }
  void Load() {
    SetWindowTextW(edit, Text().c_str());
    UpdateWindow(edit);
  }
  Platform platform;
  HWND edit = nullptr;
};

void BM_RichEditLoad_Ours(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) scene.Load();
}
BENCHMARK(BM_RichEditLoad_Ours)->Unit(benchmark::kMillisecond);

void BM_RichEditScrollPage_Ours(benchmark::State& state) {
  Scene scene;
  scene.Load();
  int pages = 0;
  for (auto _ : state) {
    // Every 200th iteration first returns to the top with the clock stopped, then does its page
    // down like the others. This keeps the kernel on one bounded stretch of text however many
    // iterations are run.
    if (++pages == 200) {
      state.PauseTiming();
      SendMessageW(scene.edit, WM_VSCROLL, SB_TOP, 0);
      UpdateWindow(scene.edit);
      pages = 0;
      state.ResumeTiming();
    }
    SendMessageW(scene.edit, WM_VSCROLL, SB_PAGEDOWN, 0);
    UpdateWindow(scene.edit);
  }
}
BENCHMARK(BM_RichEditScrollPage_Ours)->Unit(benchmark::kMicrosecond);

void BM_RichEditTypeInTheMiddle_Ours(benchmark::State& state) {
  Scene scene;
  scene.Load();
  LPARAM middle = LPARAM(Text().size() / 2);
  // Equal ends place the caret without selecting anything, so typing inserts and replaces nothing.
  SendMessageW(scene.edit, EM_SETSEL, middle, middle);
  SendMessageW(scene.edit, EM_SCROLLCARET, 0, 0);
  // The caret's line in the middle of the window, as the peer's is.
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_PAGE;
  GetScrollInfo(scene.edit, SB_VERT, &si);
  LRESULT line = SendMessageW(scene.edit, EM_LINEFROMCHAR, WPARAM(middle), 0);
  LRESULT first = SendMessageW(scene.edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  SendMessageW(scene.edit, EM_LINESCROLL, 0,
               LPARAM(line - first - LRESULT(si.nPage / 2)));
  UpdateWindow(scene.edit);
  for (auto _ : state) {
    SendMessageW(scene.edit, WM_CHAR, u'字', 1);
    UpdateWindow(scene.edit);
  }
}
BENCHMARK(BM_RichEditTypeInTheMiddle_Ours)->Unit(benchmark::kMicrosecond);

#ifdef QS_BENCH_QT
struct QtScene {
  QtScene() {
    bench::UseOwnQtRuntimeDir();
    // Must be set before the QApplication is constructed, which is when Qt chooses its platform
    // plugin.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // One application for the whole run, as a program has.
    static int argc = 1;
    // QApplication keeps using argc and argv after construction, so they are static and last as
    // long as it does.
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    edit = std::make_unique<QPlainTextEdit>();
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit->resize(kWidth, kHeight);
    edit->show();
    // Delivers the events pending from show() and resize() now, so that they do not land in a
    // timed loop.
    QApplication::processEvents();
    // Converted once here, which keeps the conversion out of the time Load takes.
    text = QString::fromUtf16(Text().data(), int(Text().size()));
  }
  void Load() {
    edit->setPlainText(text);
    edit->repaint();
  }
  std::unique_ptr<QPlainTextEdit> edit;
  QString text;
};

void BM_RichEditLoad_QPlainTextEdit(benchmark::State& state) {
  QtScene scene;
  for (auto _ : state) scene.Load();
}
BENCHMARK(BM_RichEditLoad_QPlainTextEdit)->Unit(benchmark::kMillisecond);

void BM_RichEditScrollPage_QPlainTextEdit(benchmark::State& state) {
  QtScene scene;
  scene.Load();
  QScrollBar* bar = scene.edit->verticalScrollBar();
  int pages = 0;
  for (auto _ : state) {
    // The same reset rhythm as in our kernel, so both controls scroll the same number of pages
    // between returns to the top.
    if (++pages == 200) {
      state.PauseTiming();
      bar->triggerAction(QAbstractSlider::SliderToMinimum);
      scene.edit->repaint();
      pages = 0;
      state.ResumeTiming();
    }
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    scene.edit->repaint();
  }
}
BENCHMARK(BM_RichEditScrollPage_QPlainTextEdit)->Unit(benchmark::kMicrosecond);

void BM_RichEditTypeInTheMiddle_QPlainTextEdit(benchmark::State& state) {
  QtScene scene;
  scene.Load();
  QTextCursor cursor = scene.edit->textCursor();
  cursor.setPosition(int(Text().size() / 2));
  scene.edit->setTextCursor(cursor);
  scene.edit->centerCursor();
  scene.edit->setFocus();
  scene.edit->repaint();
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(u'字'));
    // sendEvent handles the event before it returns, so press can live on the stack. Its key code
    // is 0; the character to insert comes from its text.
    QApplication::sendEvent(scene.edit.get(), &press);
    scene.edit->repaint();
  }
}
BENCHMARK(BM_RichEditTypeInTheMiddle_QPlainTextEdit)
    ->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
}  // namespace qs

BENCHMARK_MAIN();
