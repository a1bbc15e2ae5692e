// Shared by the skin engine's tests: a fresh headless platform per test,
// fixture skins built by our packer from bitmaps whose frames are each one
// flat colour (so that a pixel read names the frame drawn), pixel reads of
// the drawing layer tests' canvas, and a watch on message boxes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SkinPacker.h"
#include "common/GdiTestUtil.h"
#include "platform/framework/Forms.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/WinGdi.h"
#include "platform/session/HeadlessSession.h"
#include "platform/user/Platform.h"
#include "platform/user/WinUser.h"

namespace qs {

class SkinTest : public ::testing::Test {
 protected:
  Headless& hl() { return session_.headless(); }
  Platform& platform() { return session_.platform(); }

  HeadlessSession session_;
};

// 0x00RRGGBB pixels of a strip of `frames` frames of w x h, frame k (from
// 0) filled with colours[k]; side by side unless `stacked`.
inline std::vector<uint8_t> FlatStrip(int w, int h,
                                      const std::vector<uint32_t>& colours,
                                      bool stacked = false) {
  int n = int(colours.size());
  int sw = stacked ? w : w * n, sh = stacked ? h * n : h;
  std::vector<uint32_t> px(size_t(sw) * size_t(sh));
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x)
      px[size_t(y) * size_t(sw) + size_t(x)] =
          colours[size_t(stacked ? y / h : x / w)];
  return skinpack::Bmp24(sw, sh, px);
}

// A bitmap of w x h from a function of the pixel.
template <class F>
std::vector<uint8_t> PaintedBmp(int w, int h, F colour_at) {
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[size_t(y) * size_t(w) + size_t(x)] = colour_at(x, y);
  return skinpack::Bmp24(w, h, px);
}

inline skinpack::SkinMember Member(std::string name, std::string_view text) {
  return {std::move(name), std::vector<uint8_t>(text.begin(), text.end())};
}

// A container of an INI text and bitmaps.
inline std::vector<uint8_t> FixtureContainer(
    std::string_view ini,
    const std::map<std::string, std::vector<uint8_t>>& bitmaps = {},
    uint32_t version = 20000) {
  std::vector<skinpack::SkinMember> members{Member("skin.ini", ini)};
  for (const auto& [name, bytes] : bitmaps) members.push_back({name, bytes});
  return skinpack::SkinContainer(members, version);
}

// Pixels of a drawing layer test canvas as 0x00RRGGBB, the way the
// fixtures name their colours.
inline uint32_t Px(const Canvas& c, int x, int y) {
  return c.bits[y * c.width + x] & 0xFFFFFF;
}
// One letter a pixel, from `names` (colour to letter); '?' for others.
inline std::string Letters(const Canvas& c,
                           const std::map<uint32_t, char>& names) {
  std::string s;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      auto it = names.find(Px(c, x, y));
      s += it == names.end() ? '?' : it->second;
    }
    s += '\n';
  }
  return s;
}

// Records the texts of every dialog ("#32770") activated while it lives,
// as a message box's static text.
class DialogWatch {
 public:
  DialogWatch() {
    current_ = this;
    hook_ = SetWindowsHookExW(WH_CBT, &Hook, nullptr, GetCurrentThreadId());
  }
  ~DialogWatch() {
    UnhookWindowsHookEx(hook_);
    current_ = nullptr;
  }
  const std::vector<std::u16string>& Texts() const { return texts_; }
  int Dialogs() const { return dialogs_; }

 private:
  static LRESULT Hook(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_ACTIVATE && current_) {
      HWND w = reinterpret_cast<HWND>(wp);
      char16_t cls[64] = {};
      GetClassNameW(w, cls, 64);
      if (std::u16string(cls) == u"#32770") {
        ++current_->dialogs_;
        for (HWND c = GetWindow(w, GW_CHILD); c;
             c = GetWindow(c, GW_HWNDNEXT)) {
          char16_t text[256] = {};
          GetWindowTextW(c, text, 256);
          current_->texts_.push_back(text);
        }
      }
    }
    return CallNextHookEx(current_ ? current_->hook_ : nullptr, code, wp, lp);
  }

  static inline DialogWatch* current_ = nullptr;
  HHOOK hook_ = nullptr;
  std::vector<std::u16string> texts_;
  int dialogs_ = 0;
};

}  // namespace qs
