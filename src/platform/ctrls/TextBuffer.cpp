/*
 * Edits and reads text stored in one vector as two runs, [0, gap_begin_) and [gap_end_,
 * buf_.size()), with unused space between them. Positions given by callers count text only, so
 * those at or past gap_begin_ have gap_len() added before they index buf_. Replace moves the gap
 * to the edit, widens it over the removed text, makes room and then fills it from the front.
 */
#include "platform/ctrls/TextBuffer.h"

#include <algorithm>
#include <cstring>

namespace qs::ctrls_internal {

std::u16string TextBuffer::Substr(size_t begin, size_t end) const {
  end = std::min(end, size());
  if (begin >= end) return {};
  std::u16string out;
  out.reserve(end - begin);
  if (begin < gap_begin_) {
    size_t e = std::min(end, gap_begin_);
    out.append(buf_.data() + begin, e - begin);
    begin = e;
  }
  if (begin < end) {
    out.append(buf_.data() + begin + gap_len(), end - begin);
  }
  return out;
}

void TextBuffer::Assign(std::u16string_view text) {
  buf_.assign(text.begin(), text.end());
  buf_.resize(text.size() + 256);
  gap_begin_ = text.size();
  gap_end_ = buf_.size();
}

void TextBuffer::MoveGap(size_t to) {
  char16_t* b = buf_.data();
  if (to < gap_begin_) {
    size_t n = gap_begin_ - to;
    std::memmove(b + gap_end_ - n, b + to, n * sizeof(char16_t));
    gap_begin_ -= n;
    gap_end_ -= n;
  } else if (to > gap_begin_) {
    size_t n = to - gap_begin_;
    std::memmove(b + gap_begin_, b + gap_end_, n * sizeof(char16_t));
    gap_begin_ += n;
    gap_end_ += n;
  }
}

void TextBuffer::Reserve(size_t extra) {
  if (gap_len() >= extra) return;
  size_t tail = buf_.size() - gap_end_;
  size_t grow = std::max(extra, buf_.size() / 2 + 256);
  // The gap grows by at least half the buffer plus 256, so 262 units gain 387 and a run of small
  // inserts seldom reallocates. The text after the gap must then slide to the new end.
  buf_.resize(buf_.size() + grow);
  char16_t* b = buf_.data();
  std::memmove(b + buf_.size() - tail, b + gap_end_, tail * sizeof(char16_t));
  gap_end_ = buf_.size() - tail;
}

void TextBuffer::Replace(size_t begin, size_t end, std::u16string_view text) {
  end = std::min(end, size());
  begin = std::min(begin, end);
  // With "abcdef" and a gap at 6, replacing [2, 4) by "X" moves "cdef" behind the gap, swallows
  // "cd" and writes X at 2, giving "abXef".
  MoveGap(begin);
  gap_end_ += end - begin;  // the replaced text joins the gap
  Reserve(text.size());
  std::copy(text.begin(), text.end(),
            buf_.begin() + std::ptrdiff_t(gap_begin_));
  gap_begin_ += text.size();
}

size_t TextBuffer::Find(char16_t c, size_t from) const {
  const char16_t* b = buf_.data();
  if (from < gap_begin_) {
    const char16_t* p = std::find(b + from, b + gap_begin_, c);
    if (p != b + gap_begin_) return size_t(p - b);
    from = gap_begin_;
  }
  const char16_t* p = std::find(b + from + gap_len(), b + buf_.size(), c);
  return size_t(p - b) - gap_len();
}

}  // namespace qs::ctrls_internal
