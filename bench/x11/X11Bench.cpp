// Presenting window surfaces on an X server: a full 1280 x 800 update and a
// 100 x 20 one (a caret line, a status field), as the display does it (MIT-SHM
// for large updates, XPutImage for small ones), through XPutImage alone and
// through shared memory alone. Each iteration waits until the server has
// drawn the pixels. The floor beside them is a plain memory copy of the same
// area. Squares of growing size through either path show where shared memory
// starts to pay (X11Display::Options::shm_min_area).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "common/XvfbServer.h"
#include "platform/backend/X11Display.h"

namespace qs {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// How a presentation travels.
enum Path {
  kDisplayPath,   // as the display does it (shared memory from a size up)
  kPutImageOnly,  // XPutImage always
  kShmOnly,       // shared memory always
};

struct Screen {
  std::unique_ptr<XvfbServer> server;
  std::unique_ptr<X11Display> displays[3];
  X11WindowId windows[3] = {};
  std::vector<std::uint32_t> pixels =
      std::vector<std::uint32_t>(static_cast<size_t>(kWidth) * kHeight);
};
Screen* g_screen = nullptr;

X11WindowId ShowWindow(X11Display& display) {
  X11WindowOptions options;
  options.bounds = {0, 0, kWidth, kHeight};
  const X11WindowId w = display.CreateWindow(options);
  display.Show(w);
  display.Sync();
  return w;
}

// Each iteration presents `burst` frames and then waits until the server has
// drawn them: 1 is an update seen through, more are the frames of an
// animation sent one after another.
void Present(benchmark::State& state, Path path, const RECT& rect,
             int burst = 1) {
  X11Display& display = *g_screen->displays[path];
  const X11WindowId w = g_screen->windows[path];
  std::vector<std::uint32_t>& px = g_screen->pixels;
  const X11Pixels surface{px.data(), kWidth, kHeight, kWidth * 4};
  std::uint32_t frame = 0;
  for (auto _ : state) {
    for (int i = 0; i < burst; ++i) {
      // A changed pixel per frame, so nothing can be skipped as unchanged.
      px[static_cast<size_t>(rect.top) * kWidth + rect.left] = ++frame;
      display.Present(w, surface, {&rect, 1});
    }
    display.Sync();
  }
  // Microseconds of real time per frame.
  state.counters["frame_us"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * burst * 1e-6,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  const auto bytes = static_cast<int64_t>(rect.right - rect.left) *
                     (rect.bottom - rect.top) * 4;
  state.SetBytesProcessed(state.iterations() * burst * bytes);
}

void Copy(benchmark::State& state, const RECT& rect) {
  std::vector<std::uint32_t>& from = g_screen->pixels;
  std::vector<std::uint32_t> to(from.size());
  for (auto _ : state) {
    for (int y = rect.top; y < rect.bottom; ++y) {
      std::memcpy(&to[static_cast<size_t>(y) * kWidth + rect.left],
                  &from[static_cast<size_t>(y) * kWidth + rect.left],
                  static_cast<size_t>(rect.right - rect.left) * 4);
    }
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  const auto bytes = static_cast<int64_t>(rect.right - rect.left) *
                     (rect.bottom - rect.top) * 4;
  state.SetBytesProcessed(state.iterations() * bytes);
}

constexpr RECT kFull{0, 0, kWidth, kHeight};
constexpr RECT kSmall{200, 300, 300, 320};

void BM_PresentFull_Display(benchmark::State& s) {
  Present(s, kDisplayPath, kFull);
}
void BM_PresentFull_PutImageOnly(benchmark::State& s) {
  Present(s, kPutImageOnly, kFull);
}
void BM_PresentFull_MemcpyFloor(benchmark::State& s) { Copy(s, kFull); }
void BM_Present100x20_Display(benchmark::State& s) {
  Present(s, kDisplayPath, kSmall);
}
void BM_Present100x20_PutImageOnly(benchmark::State& s) {
  Present(s, kPutImageOnly, kSmall);
}
void BM_Present100x20_ShmOnly(benchmark::State& s) {
  Present(s, kShmOnly, kSmall);
}
void BM_Present100x20_MemcpyFloor(benchmark::State& s) { Copy(s, kSmall); }

BENCHMARK(BM_PresentFull_Display)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PresentFull_PutImageOnly)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_PresentFull_MemcpyFloor)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_Present100x20_Display)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_Present100x20_PutImageOnly)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_Present100x20_ShmOnly)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_Present100x20_MemcpyFloor)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Where shared memory starts to pay: squares of side N through each path,
// one update at a time and as a burst of 16 frames (an animation).
void BM_Square(benchmark::State& s) {
  const int side = static_cast<int>(s.range(0));
  Present(s, static_cast<Path>(s.range(1)),
          RECT{100, 100, 100 + side, 100 + side}, static_cast<int>(s.range(2)));
}
BENCHMARK(BM_Square)
    ->ArgNames({"side", "path", "burst"})
    ->ArgsProduct({{16, 32, 64, 80, 96, 112, 128, 192, 256},
                   {kPutImageOnly, kShmOnly},
                   {1, 16}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
}  // namespace qs

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  qs::Screen screen;
  try {
    screen.server = std::make_unique<qs::XvfbServer>();
    qs::X11Display::Options options;
    options.display_name = screen.server->Name();
    screen.displays[qs::kDisplayPath] =
        std::make_unique<qs::X11Display>(options);
    qs::X11Display::Options put_image = options;
    put_image.use_shm = false;
    screen.displays[qs::kPutImageOnly] =
        std::make_unique<qs::X11Display>(put_image);
    qs::X11Display::Options shm = options;
    shm.shm_min_area = 0;
    screen.displays[qs::kShmOnly] = std::make_unique<qs::X11Display>(shm);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qs_bench_x11: %s\n", e.what());
    return 1;
  }
  if (!screen.displays[qs::kShmOnly]->UsesShm()) {
    std::fprintf(stderr, "qs_bench_x11: the server has no MIT-SHM\n");
  }
  for (int path = 0; path < 3; ++path) {
    screen.windows[path] = qs::ShowWindow(*screen.displays[path]);
  }
  for (size_t i = 0; i < screen.pixels.size(); ++i) {
    screen.pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
  }
  qs::g_screen = &screen;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  qs::g_screen = nullptr;
  return 0;
}
