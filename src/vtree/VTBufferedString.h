// Append-only text buffers for the exports. The text goes into a list of
// chunks that double in size up to a few megabytes and are never moved; the
// result is then moved once into a string of its exact size. A buffer grown
// by doubling would copy the text again at each step and touch three to
// four times its size of fresh memory, which is what building a rendering
// of a million rows spent most of its time on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/LargeBlock.h"

namespace qs {

// A string of `capacity` reserved characters, its buffer advised as a large
// block: the caller is about to fill it.
template <typename Char>
std::basic_string<Char> ReservedLargeString(size_t capacity) {
  std::basic_string<Char> s;
  s.reserve(capacity);
  AdviseLargePages(s.data(), capacity * sizeof(Char));
  return s;
}

template <typename Char>
class TBasicBufferedString {
 public:
  static constexpr size_t kFirstChunk = 4096;
  static constexpr size_t kLastChunk = 4 * kLargePageSize / sizeof(Char);

  void Add(std::basic_string_view<Char> s) {
    if (size_t(end_ - next_) >= s.size()) {
      if (!s.empty()) std::memcpy(next_, s.data(), s.size() * sizeof(Char));
      next_ += s.size();
    } else {
      AddSlow(s);
    }
  }
  void Add(Char c) {
    if (next_ == end_) NewChunk();
    *next_++ = c;
  }
  // UTF-16 text as UTF-8 (a lone surrogate as U+FFFD); for the narrow
  // buffer only.
  void AddUtf8(std::u16string_view text) requires std::is_same_v<Char, char> {
    // Three bytes at most for each unit (a pair takes four for two).
    if (size_t(end_ - next_) < 3 * text.size()) {
      if (text.size() > kFirstChunk) {
        // Long texts go in pieces that never split a surrogate pair.
        while (text.size() > kFirstChunk) {
          size_t n = kFirstChunk;
          if (text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
          AddUtf8(text.substr(0, n));
          text.remove_prefix(n);
        }
        AddUtf8(text);
        return;
      }
      NewChunk(3 * text.size());
    }
    char* p = next_;
    for (size_t i = 0; i < text.size(); ++i) {
      char32_t c = text[i];
      if (c < 0x80) {
        *p++ = char(c);
        continue;
      }
      if (c >= 0xD800 && c <= 0xDFFF) {
        if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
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

  size_t Length() const {
    return full_length_ + (chunks_.empty() ? 0 : size_t(next_ - Current()));
  }
  // What fits before the next chunk is allocated.
  size_t Capacity() const { return Length() + size_t(end_ - next_); }

  // Moves the text to the end of `out`, freeing each chunk once it is
  // copied: the memory of the chunks is then what the system hands back for
  // the rest of `out`, memory that has been written before. The buffer is
  // empty afterwards.
  void MoveTo(std::basic_string<Char>& out) {
    if (!chunks_.empty()) chunks_.back().used = size_t(next_ - Current());
    for (Chunk& chunk : chunks_) {
      out.append(chunk.data.get(), chunk.used);
      chunk.data.reset();
    }
    chunks_.clear();
    full_length_ = 0;
    next_ = end_ = nullptr;
  }
  // The text as one string of its exact size; the buffer is empty
  // afterwards.
  std::basic_string<Char> AsString() {
    std::basic_string<Char> s = ReservedLargeString<Char>(Length());
    MoveTo(s);
    return s;
  }

 private:
  struct Chunk {
    LargeArray<Char> data;
    size_t size;
    size_t used;
  };

  Char* Current() const { return chunks_.back().data.get(); }

  void AddSlow(std::basic_string_view<Char> s) {
    size_t room = size_t(end_ - next_);
    if (room) {
      std::memcpy(next_, s.data(), room * sizeof(Char));
      next_ += room;
      s.remove_prefix(room);
    }
    NewChunk(s.size());
    std::memcpy(next_, s.data(), s.size() * sizeof(Char));
    next_ += s.size();
  }

  // Closes the current chunk and opens one with room for at least `needed`.
  void NewChunk(size_t needed = 1) {
    size_t size = chunks_.empty()
                      ? kFirstChunk
                      : std::min(2 * chunks_.back().size, kLastChunk);
    size = std::max(size, needed);
    LargeArray<Char> data = NewLargeArray<Char>(size);
    chunks_.push_back({std::move(data), size, 0});
    if (chunks_.size() > 1) {
      Chunk& closed = chunks_[chunks_.size() - 2];
      closed.used = size_t(next_ - closed.data.get());
      full_length_ += closed.used;
    }
    next_ = chunks_.back().data.get();
    end_ = next_ + size;
  }

  std::vector<Chunk> chunks_;
  size_t full_length_ = 0;  // the characters of every chunk but the last
  Char* next_ = nullptr;
  Char* end_ = nullptr;
};

using TBufferedString = TBasicBufferedString<char>;
using TWideBufferedString = TBasicBufferedString<char16_t>;

}  // namespace qs
