// Append-only text buffers for the exports: one allocation grows
// geometrically, so building a rendering of a million cells copies each
// character a constant number of times.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace qs {

template <typename Char>
class TBasicBufferedString {
 public:
  static constexpr size_t kGrowStep = 4096;

  void Add(std::basic_string_view<Char> s) {
    Reserve(s.size());
    if (!s.empty())
      std::memcpy(start_.get() + position_, s.data(), s.size() * sizeof(Char));
    position_ += s.size();
  }
  void Add(Char c) {
    Reserve(1);
    start_[position_++] = c;
  }
  void AddNewLine() {
    Reserve(2);
    start_[position_++] = Char('\r');
    start_[position_++] = Char('\n');
  }
  std::basic_string<Char> AsString() const {
    return std::basic_string<Char>(start_.get(), position_);
  }
  std::basic_string_view<Char> View() const {
    return {start_.get(), position_};
  }
  size_t Length() const { return position_; }
  size_t Capacity() const { return end_; }

 private:
  // Room for `more` characters after the position: at least the step, at
  // least what is needed, and at least double the present size.
  void Reserve(size_t more) {
    if (end_ - position_ > more) return;
    size_t wanted =
        std::max({position_ + more + 1, end_ + kGrowStep, 2 * end_});
    auto bigger = std::make_unique_for_overwrite<Char[]>(wanted);
    if (position_)
      std::memcpy(bigger.get(), start_.get(), position_ * sizeof(Char));
    start_ = std::move(bigger);
    end_ = wanted;
  }

  std::unique_ptr<Char[]> start_;
  size_t position_ = 0;
  size_t end_ = 0;
};

using TBufferedString = TBasicBufferedString<char>;
using TWideBufferedString = TBasicBufferedString<char16_t>;

}  // namespace qs
