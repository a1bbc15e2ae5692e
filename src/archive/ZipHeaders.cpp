/*
 * Keeps run records and extracted entries in lists addressed by index. An index from a caller
 * passes through CheckIndex, so a bad one throws instead of reading past a list. An entry's offset
 * and size are stored as given and measured against the stream only in EntryBytes.
 */
#include "archive/ZipHeaders.h"

#include <algorithm>
#include <stdexcept>

namespace qs {

static void CheckIndex(int index, size_t count) {
  if (index < 0 || size_t(index) >= count)
    throw std::out_of_range("List index out of bounds (" +
                            std::to_string(index) + ")");
}

bool THeaderObj::Add(std::span<const uint8_t> record,
                     std::span<const uint8_t> extra) {
  std::vector<uint8_t> copy(size_t(record_size_), 0);
  std::copy_n(record.begin(), std::min(record.size(), copy.size()),
              copy.begin());
  records_.push_back(std::move(copy));
  if (!extra.empty()) extras_.emplace_back(extra.begin(), extra.end());
  return true;
}

std::span<const uint8_t> THeaderObj::GetRecord(int index) const {
  CheckIndex(index, records_.size());
  return records_[size_t(index)];
}

std::span<const uint8_t> THeaderObj::GetExtra(int index) const {
  CheckIndex(index, extras_.size());
  return extras_[size_t(index)];
}

void THeaderObj::Clear() {
  records_.clear();
  extras_.clear();
}

// Adding may move the list, so a reference obtained from Entry must not be used after the next
// AddEntry.
int TDecompMemoryStream::AddEntry(TDecompEntry entry) {
  entries_.push_back(std::move(entry));
  return int(entries_.size()) - 1;
}

const TDecompEntry& TDecompMemoryStream::Entry(int index) const {
  CheckIndex(index, entries_.size());
  return entries_[size_t(index)];
}

TDecompEntry& TDecompMemoryStream::Entry(int index) {
  CheckIndex(index, entries_.size());
  return entries_[size_t(index)];
}

int TDecompMemoryStream::FindEntry(std::string_view name) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].name == name) return int(i);
  return -1;
}

std::span<const uint8_t> TDecompMemoryStream::EntryBytes(int index) const {
  const TDecompEntry& e = Entry(index);
  // subspan does not check its bounds, so the range must lie inside the stream first: 10 bytes at
  // offset 95 of a 100-byte stream give an empty span.
  if (e.size <= 0 || e.offset < 0 ||
      e.offset + e.size > int64_t(Bytes().size()))
    return {};
  return Bytes().subspan(size_t(e.offset), size_t(e.size));
}

}  // namespace qs
