// A gap buffer of UTF-16 text: inserting and deleting at the caret moves only
// the text between the old and the new place of the gap, so typing into the
// middle of megabytes of text costs little.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qs::ctrls_internal {

class TextBuffer {
 public:
  size_t size() const { return buf_.size() - gap_len(); }
  char16_t operator[](size_t i) const {
    return i < gap_begin_ ? buf_[i] : buf_[i + gap_len()];
  }
  // Characters [begin, end) as one string.
  std::u16string Substr(size_t begin, size_t end) const;
  std::u16string Text() const { return Substr(0, size()); }
  void Assign(std::u16string_view text);
  // Replaces [begin, end) with `text`.
  void Replace(size_t begin, size_t end, std::u16string_view text);
  // First position at or after `from` holding `c`, or size().
  size_t Find(char16_t c, size_t from) const;

 private:
  size_t gap_len() const { return gap_end_ - gap_begin_; }
  void MoveGap(size_t to);
  void Reserve(size_t extra);

  std::vector<char16_t> buf_;
  size_t gap_begin_ = 0;
  size_t gap_end_ = 0;
};

}  // namespace qs::ctrls_internal
