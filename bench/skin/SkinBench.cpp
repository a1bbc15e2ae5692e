// Skin engine speed, each beside a peer in the same run:
// - our LZHUF decoder beside a straightforward C port of the published
//   reference decoder (RefLzhuf.c, same compiler flags) on the same
//   streams: our skin's unpacked image, text, and random bytes (which keep
//   the model rebuilding);
// - loading the embedded skin (container, description, bitmaps), goal at
//   most 5 ms;
// - drawing an element nine-piece over a 1280 x 800 surface beside a plain
//   StretchBlt of the same frame to the same pixels (goal: at least 0.8x
//   its speed).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "LzhEncoder.h"
#include "RefLzhuf.h"
#include "SkinArt.h"
#include "SkinPacker.h"
#include "platform/framework/Bitmap.h"
#include "platform/framework/Canvas.h"
#include "platform/framework/Filer.h"
#include "platform/framework/Forms.h"
#include "platform/gdi/WinGdi.h"
#include "platform/session/HeadlessSession.h"
#include "platform/user/Platform.h"
#include "skin/EmbeddedSkin.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"
#include "skin/SkinReader.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Stream {
  Bytes original;
  Bytes packed;
};

Stream Make(Bytes original) {
  Stream s{std::move(original), {}};
  s.packed = qs::skinpack::LzhEncode(s.original);
  return s;
}

const Stream& SkinImage() {
  static const Stream s =
      Make(qs::skinpack::SkinImage(qs::skinpack::QuillstackSkin()));
  return s;
}

const Stream& Text() {
  static const Stream s = [] {
    std::string text;
    for (int i = 0; text.size() < (1 << 20); ++i)
      text += "第" + std::to_string(i) + "章 The quick brown fox, line " +
              std::to_string(i * 7 % 1000) + "\r\n";
    return Make(Bytes(text.begin(), text.end()));
  }();
  return s;
}

const Stream& Random() {
  static const Stream s = [] {
    std::mt19937 random(7);
    Bytes b(256 << 10);
    for (uint8_t& x : b) x = uint8_t(random());
    return Make(std::move(b));
  }();
  return s;
}

void Ours(benchmark::State& state, const Stream& (*input)()) {
  const Stream& s = input();
  Bytes out(s.original.size());
  for (auto _ : state) {
    bool ok = qs::TLZH::Decode(s.packed, out);
    benchmark::DoNotOptimize(out.data());
    if (!ok) state.SkipWithError("failed");
  }
  if (out != s.original) state.SkipWithError("wrong output");
  state.SetBytesProcessed(int64_t(state.iterations()) *
                          int64_t(s.original.size()));
}

void Reference(benchmark::State& state, const Stream& (*input)()) {
  const Stream& s = input();
  Bytes out(s.original.size());
  for (auto _ : state) {
    RefLzhufDecode(s.packed.data(), s.packed.size(), out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  if (out != s.original) state.SkipWithError("wrong output");
  state.SetBytesProcessed(int64_t(state.iterations()) *
                          int64_t(s.original.size()));
}

BENCHMARK_CAPTURE(Ours, skin_image, SkinImage);
BENCHMARK_CAPTURE(Reference, skin_image, SkinImage);
BENCHMARK_CAPTURE(Ours, text, Text);
BENCHMARK_CAPTURE(Reference, text, Text);
BENCHMARK_CAPTURE(Ours, random, Random);
BENCHMARK_CAPTURE(Reference, random, Random);

// One headless session for the component and drawing benchmarks.
qs::HeadlessSession& TheWorld() {
  // Never destroyed (thread data order).
  static auto* session = new qs::HeadlessSession;
  return *session;
}

void LoadEmbeddedSkin(benchmark::State& state) {
  TheWorld();
  qs::TSkinData data(nullptr);
  for (auto _ : state) {
    qs::ReadStoredProperty(data, "SkinStream", qs::EmbeddedSkinStream());
    if (!data.ValidSkin()) state.SkipWithError("no skin");
  }
}
BENCHMARK(LoadEmbeddedSkin)->Unit(benchmark::kMillisecond);

// The drawing pair: a 32 x 23 push-button frame of our skin (margins 3)
// over 1280 x 800.
constexpr int kW = 1280, kH = 800;
struct Drawing {
  Drawing() {
    TheWorld();
    data = std::make_unique<qs::TSkinData>(nullptr);
    qs::ReadStoredProperty(*data, "SkinStream", qs::EmbeddedSkinStream());
    dc = qs::CreateCompatibleDC(nullptr);
    bitmap = qs::CreateBitmap(kW, kH, 1, 32, nullptr);
    qs::SelectObject(dc, bitmap);
  }
  std::unique_ptr<qs::TSkinData> data;
  qs::HDC dc;
  qs::HBITMAP bitmap;
};
Drawing& TheDrawing() {
  static Drawing* d = new Drawing;
  return *d;
}

void DrawElement1280x800(benchmark::State& state) {
  Drawing& d = TheDrawing();
  qs::TDataSkinButton& button = d.data->Skin().Buttons();
  for (auto _ : state) {
    qs::DrawElement(d.dc, qs::RECT{0, 0, kW, kH}, button, 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
BENCHMARK(DrawElement1280x800)->Unit(benchmark::kMicrosecond);

void StretchBlt1280x800(benchmark::State& state) {
  Drawing& d = TheDrawing();
  qs::TDataSkinButton& button = d.data->Skin().Buttons();
  qs::RECT frame = button.FrameRect(4);
  qs::HDC src = button.Map->Canvas()->Handle();
  qs::SetStretchBltMode(d.dc, qs::COLORONCOLOR);
  for (auto _ : state) {
    qs::StretchBlt(d.dc, 0, 0, kW, kH, src, frame.left, frame.top,
                   frame.right - frame.left, frame.bottom - frame.top,
                   qs::SRCCOPY);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
BENCHMARK(StretchBlt1280x800)->Unit(benchmark::kMicrosecond);

// The same rendering into a new bitmap (what the painters that compose
// off screen use).
void RenderElement1280x800(benchmark::State& state) {
  Drawing& d = TheDrawing();
  qs::TDataSkinButton& button = d.data->Skin().Buttons();
  for (auto _ : state) {
    auto out = qs::RenderElement(qs::RECT{0, 0, kW, kH}, button.Map.get(),
                                 qs::ElementMargins(button), false, false,
                                 button.Frame, 4);
    benchmark::DoNotOptimize(out.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
BENCHMARK(RenderElement1280x800)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
