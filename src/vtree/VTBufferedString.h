// Append-only text buffers for the exports. The text is written straight
// into the string that becomes the result: its capacity is reserved ahead
// (address space only) once the first rows show how long the rendering will
// be, and its size is advanced a step at a time just ahead of the writes, so
// that a rendering of a million rows touches about its own size of fresh
// memory once and is never copied. Growing a buffer by doubling and copying
// it out at the end touched three to four times that, which is what such a
// rendering used to spend most of its time on. A large reserve is faulted
// in ahead of the writes on a thread of its own (FaultAhead).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/core/LargeBlock.h"

namespace qs {

template <typename Char>
class TBasicBufferedString {
 public:
  static constexpr size_t kFirstCapacity = 4096;
  // How far ahead of the writes the string's size is advanced.
  static constexpr size_t kStep = 65536;
  static constexpr size_t kPiece = 4096;

  void Add(std::basic_string_view<Char> s) {
    if (size_t(end_ - next_) < s.size()) Extend(s.size());
    if (!s.empty()) std::memcpy(next_, s.data(), s.size() * sizeof(Char));
    next_ += s.size();
  }
  void Add(Char c) {
    if (next_ == end_) Extend(1);
    *next_++ = c;
  }
  // UTF-16 text as UTF-8 (a lone surrogate as U+FFFD); for the narrow
  // buffer only.
  void AddUtf8(std::u16string_view text) requires std::is_same_v<Char, char> {
    // Three bytes at most for each unit (a pair takes four for two).
    if (size_t(end_ - next_) < 3 * text.size()) {
      if (text.size() > kPiece) {
        // Long texts go in pieces that never split a surrogate pair.
        while (text.size() > kPiece) {
          size_t n = kPiece;
          if (text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
          AddUtf8(text.substr(0, n));
          text.remove_prefix(n);
        }
        AddUtf8(text);
        return;
      }
      Extend(3 * text.size());
    }
    char* p = next_;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
      char32_t c = text[i];
      if (c < 0x80) {
        // Runs of ASCII go eight units at a time.
        uint64_t a, b;
        if (n - i >= 8) {
          std::memcpy(&a, text.data() + i, 8);
          std::memcpy(&b, text.data() + i + 4, 8);
          if (((a | b) & 0xFF80FF80FF80FF80u) == 0) {
            for (size_t k = 0; k < 8; ++k) p[k] = char(text[i + k]);
            p += 8;
            i += 7;
            continue;
          }
        }
        *p++ = char(c);
        continue;
      }
      if (c >= 0xD800 && c <= 0xDFFF) {
        if (c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
          ++i;
        } else {
          c = 0xFFFD;
        }
      }
      if (c < 0x800) {
        *p++ = char(0xC0 | (c >> 6));
      } else {
        if (c < 0x10000) {
          *p++ = char(0xE0 | (c >> 12));
        } else {
          *p++ = char(0xF0 | (c >> 18));
          *p++ = char(0x80 | ((c >> 12) & 0x3F));
        }
        *p++ = char(0x80 | ((c >> 6) & 0x3F));
      }
      *p++ = char(0x80 | (c & 0x3F));
    }
    next_ = p;
  }
  // A number in decimal.
  void AddInt(long long value) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    unsigned long long magnitude =
        value < 0 ? 0ull - static_cast<unsigned long long>(value)
                  : static_cast<unsigned long long>(value);
    do {
      *--p = char('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude);
    if (value < 0) *--p = '-';
    for (; p != end; ++p) Add(Char(*p));
  }
  void AddNewLine() {
    Add(Char('\r'));
    Add(Char('\n'));
  }
  // Inserts `s` before everything added so far.
  void Prepend(std::basic_string_view<Char> s) {
    fault_ahead_.Stop();
    size_t length = Length();
    text_.resize(length);
    text_.insert(0, s.data(), s.size());
    Point(length + s.size());
  }

  size_t Length() const { return text_.empty() ? 0 : size_t(next_ - Begin()); }
  // What fits before the string is next extended.
  size_t Capacity() const { return Length() + size_t(end_ - next_); }

  // Reserves room for `total` characters in all: a hint, taken when there
  // is address space for it.
  void ReserveAhead(size_t total) {
    if (total <= text_.capacity() || total > text_.max_size()) return;
    size_t length = Length();
    try {
      Regrow(total);
    } catch (const std::bad_alloc&) {
      Point(length);  // left to grow as it goes
    }
  }
  // The text; the buffer is empty afterwards.
  std::basic_string<Char> AsString() {
    fault_ahead_.Stop();
    text_.resize(Length());
    next_ = end_ = nullptr;
    return std::move(text_);
  }

 private:
  Char* Begin() const { return const_cast<Char*>(text_.data()); }

  // Sizes the string to `length` characters plus a step ahead, within its
  // capacity, and puts the write position at `length`.
  void Point(size_t length) {
    text_.resize(std::min(text_.capacity(), length + kStep));
    next_ = Begin() + length;
    end_ = Begin() + text_.size();
  }
  // A buffer of at least `capacity`: the text so far is copied into it. A
  // large one fills whole large pages, its first megabytes included (a
  // small page costs a fault of its own on first write).
  void Regrow(size_t capacity) {
    fault_ahead_.Stop();
    size_t length = Length();
    text_.resize(length);
    // The string allocates room for its terminator too.
    if ((capacity + 1) * sizeof(Char) >= kLargePageSize / 2)
      capacity =
          WholeLargePagesBytes((capacity + 1) * sizeof(Char)) / sizeof(Char) -
          1;
    text_.reserve(capacity);
    AdviseLargePagesOfBlock(Begin(), (text_.capacity() + 1) * sizeof(Char));
    fault_ahead_.Start(Begin(), text_.capacity() * sizeof(Char));
    fault_ahead_.Written(length * sizeof(Char));
    Point(length);
  }
  // Room for `more` characters at the write position.
  void Extend(size_t more) {
    size_t length = Length();
    if (length + more > text_.capacity())
      Regrow(std::max({length + more, 2 * text_.capacity(), kFirstCapacity}));
    size_t size = std::min(text_.capacity(), length + more + kStep);
    text_.resize(size);  // the first write of the new part
    fault_ahead_.Written(size * sizeof(Char));
    next_ = Begin() + length;
    end_ = Begin() + size;
  }

  std::basic_string<Char> text_;
  Char* next_ = nullptr;
  Char* end_ = nullptr;
  // Declared after the text, so that it stops before the text is freed.
  FaultAhead fault_ahead_;
};

using TBufferedString = TBasicBufferedString<char>;
using TWideBufferedString = TBasicBufferedString<char16_t>;

}  // namespace qs
