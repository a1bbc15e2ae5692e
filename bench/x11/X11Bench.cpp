// Presenting window surfaces on an X server: a full 1280 x 800 update and a
// 100 x 20 one (a caret line, a status field), as the display does it (MIT-SHM
// for large updates, XPutImage for small ones) and through XPutImage alone.
// Each iteration waits until the server has drawn the pixels. The floor
// beside them is a plain memory copy of the same area.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "XvfbServer.h"
#include "platform/backend/X11Display.h"

namespace qs {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

struct Screen {
  std::unique_ptr<XvfbServer> server;
  std::unique_ptr<X11Display> shm;
  std::unique_ptr<X11Display> put_image;
  X11WindowId shm_window = 0;
  X11WindowId put_image_window = 0;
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

void Present(benchmark::State& state, bool shm, const RECT& rect) {
  X11Display& display = shm ? *g_screen->shm : *g_screen->put_image;
  const X11WindowId w = shm ? g_screen->shm_window : g_screen->put_image_window;
  std::vector<std::uint32_t>& px = g_screen->pixels;
  const X11Pixels surface{px.data(), kWidth, kHeight, kWidth * 4};
  std::uint32_t frame = 0;
  for (auto _ : state) {
    // A changed pixel per frame, so nothing can be skipped as unchanged.
    px[static_cast<size_t>(rect.top) * kWidth + rect.left] = ++frame;
    display.Present(w, surface, {&rect, 1});
    display.Sync();
  }
  const auto bytes = static_cast<int64_t>(rect.right - rect.left) *
                     (rect.bottom - rect.top) * 4;
  state.SetBytesProcessed(state.iterations() * bytes);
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

void BM_PresentFull_Display(benchmark::State& s) { Present(s, true, kFull); }
void BM_PresentFull_PutImageOnly(benchmark::State& s) {
  Present(s, false, kFull);
}
void BM_PresentFull_MemcpyFloor(benchmark::State& s) { Copy(s, kFull); }
void BM_Present100x20_Display(benchmark::State& s) { Present(s, true, kSmall); }
void BM_Present100x20_PutImageOnly(benchmark::State& s) {
  Present(s, false, kSmall);
}
void BM_Present100x20_MemcpyFloor(benchmark::State& s) { Copy(s, kSmall); }

BENCHMARK(BM_PresentFull_Display)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentFull_PutImageOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentFull_MemcpyFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Present100x20_Display)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Present100x20_PutImageOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Present100x20_MemcpyFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qs

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  qs::Screen screen;
  try {
    screen.server = std::make_unique<qs::XvfbServer>();
    qs::X11Display::Options options;
    options.display_name = screen.server->Name();
    screen.shm = std::make_unique<qs::X11Display>(options);
    options.use_shm = false;
    screen.put_image = std::make_unique<qs::X11Display>(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qs_bench_x11: %s\n", e.what());
    return 1;
  }
  if (!screen.shm->UsesShm()) {
    std::fprintf(stderr, "qs_bench_x11: the server has no MIT-SHM\n");
  }
  screen.shm_window = qs::ShowWindow(*screen.shm);
  screen.put_image_window = qs::ShowWindow(*screen.put_image);
  for (size_t i = 0; i < screen.pixels.size(); ++i) {
    screen.pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
  }
  qs::g_screen = &screen;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  qs::g_screen = nullptr;
  return 0;
}
