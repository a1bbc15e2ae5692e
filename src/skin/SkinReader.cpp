// The LZHUF decoder and the container reader.
//
// Decoder organisation: one loop decodes a symbol by walking the adaptive
// Huffman tree a bit at a time from the root, updates the model, and either
// stores a literal or decodes a position and copies a match. The whole
// output is in memory, so the decoder keeps no ring buffer: a match copies
// from the output itself, and only positions before the first byte (the
// ring's initial contents) are synthesised.
//
// Bits are read most significant first from a 64-bit buffer filled a word
// at a time. Past the end of the input the buffer fills with zeros, which
// are counted: a complete stream never reads more than 8 of them (the
// 16-bit reader the format was made for buffers at most 2 bytes ahead, and
// an encoder flushes its last partial byte), so more means truncation.
#include "skin/SkinReader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/ctrls/MessageBox.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Streams.h"
#include "skin/LzhModel.h"

namespace qs {

namespace {

using lzh::F;
using lzh::kPosition;
using lzh::N;
using lzh::R;
using lzh::T;

inline uint64_t LoadBe64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

inline uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
         uint32_t(p[3]) << 24;
}

// The ring buffer's contents before anything was written, seen from output
// index s < 0 (the byte s places before the first output byte): the ring
// starts at 4036 with bytes 0..4035 blank and the rest zero.
inline uint8_t InitialRing(int64_t s) { return s >= -(N - F) ? 0x20 : 0; }

// The size check made before anything is allocated.
bool PlausibleSize(uint64_t size, uint64_t input) {
  return size <= uint64_t(TSkinReader::kMaxExpansion) * (input + 2);
}

}  // namespace

const std::array<uint8_t, 256> TLZH::d_code = kPosition.d_code;
const std::array<uint8_t, 256> TLZH::d_len = kPosition.d_len;

bool TLZH::Decode(std::span<const uint8_t> input, std::span<uint8_t> output) {
  lzh::Model m;
  m.Start();
  const uint8_t* p = input.data();
  const uint8_t* const end = p + input.size();
  uint64_t buf = 0;    // next bits, most significant first
  int bits = 0;        // how many of them are valid
  uint64_t zeros = 0;  // zero bits supplied past the input's end
  const uint64_t allowed = 8 * (uint64_t(input.size()) + 1);

  // Tops the buffer up to at least 56 valid bits. Bits below the valid ones
  // may already hold the stream's next bits from a wider load; loading them
  // again ORs in the same values.
  auto refill = [&] {
    if (end - p >= 8) {
      buf |= LoadBe64(p) >> bits;
      p += (63 - bits) >> 3;
      bits |= 56;
      return;
    }
    while (bits <= 56) {
      if (p < end)
        buf |= uint64_t(*p++) << (56 - bits);
      else
        zeros += 8;
      bits += 8;
    }
  };
  // Bits consumed so far: loaded less still buffered.
  auto consumed = [&] {
    return 8 * uint64_t(p - input.data()) + zeros - uint64_t(bits);
  };

  uint8_t* out = output.data();
  const size_t n = output.size();
  size_t o = 0;
  while (o < n) {
    if (bits < 40) {
      refill();
      if (zeros && consumed() > allowed) return false;
    }
    // Symbol: walk from the root; a leaf holds T + symbol. No code is
    // longer than 22 bits: the counts sum to at most 0x8000 and none is
    // below 1, and a Huffman leaf that deep would need a sum of at least
    // the 24th Fibonacci number, 46368. The 40 bits buffered suffice.
    unsigned c = m.son[R];
    while (c < unsigned(T)) {
      c = m.son[c + unsigned(buf >> 63)];
      buf <<= 1;
      --bits;
    }
    c -= T;
    m.Update(int(c));
    if (c < 256) {
      out[o++] = uint8_t(c);
      continue;
    }
    // Position: 8 bits select the upper six bits and the code length;
    // the code's remaining bits and the lower six follow.
    if (bits < 16) refill();
    const unsigned first = unsigned(buf >> 56);
    buf <<= 8;
    bits -= 8;
    const unsigned extra = kPosition.d_len[first] - 2u;  // 1..6
    const unsigned low = (first << extra) | unsigned(buf >> (64 - extra));
    buf <<= extra;
    bits -= int(extra);
    const int64_t pos = int64_t(kPosition.d_code[first]) << 6 | (low & 0x3F);
    size_t len = std::min<size_t>(c - 253, n - o);
    int64_t s = int64_t(o) - pos - 1;
    if (s >= 0 && size_t(pos) + 1 >= len) {
      std::memcpy(out + o, out + s, len);
      o += len;
    } else {
      for (size_t k = 0; k < len; ++k, ++s)
        out[o++] = s >= 0 ? out[s] : InitialRing(s);
    }
  }
  return consumed() <= allowed;
}

bool TLZH::LzhDecode(uint32_t size, const WriteRoutine& write,
                     const ReadRoutine& read) {
  std::vector<uint8_t> input;
  uint8_t block[65536];
  for (;;) {
    int64_t got = read(block, int64_t(sizeof block));
    if (got <= 0) break;
    input.insert(input.end(), block, block + got);
  }
  if (!PlausibleSize(size, input.size())) return false;
  std::vector<uint8_t> output(size);
  if (!Decode(input, output)) return false;
  if (size) write(output.data(), int64_t(size));
  return true;
}

// ---------------------------------------------------------------- reader

void TSkinReader::Clear() {
  names_.clear();
  sizes_.clear();
  offsets_.clear();
  image_.clear();
  image_.shrink_to_fit();
  version_ = 0;
}

bool TSkinReader::LoadSkinContainer(TStream& container) {
  container.SetPosition(0);
  int64_t size = container.Size();
  if (size < 4) {
    Clear();
    return false;
  }
  // The compressed bytes cannot exceed what the stream holds, and the
  // declared size is checked against them before the image is allocated.
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  bytes.resize(size_t(container.Read(bytes.data(), size)));
  return LoadSkinContainer(bytes);
}

bool TSkinReader::LoadSkinContainer(std::span<const uint8_t> container) {
  Clear();
  if (container.size() < 4) return false;
  const uint32_t unpacked = Le32(container.data());
  std::span<const uint8_t> packed = container.subspan(4);
  if (unpacked < 16 || unpacked > kMaxUnpackedSize ||
      !PlausibleSize(unpacked, packed.size()))
    return false;
  std::vector<uint8_t> image(unpacked);
  if (!TLZH::Decode(packed, image)) return false;

  const uint32_t version = Le32(image.data());
  size_t at;
  if (version == kVersion20000) {
    at = 16;
  } else if (version == kVersion30000) {
    at = 272;  // after the 256-byte block nobody reads
    if (image.size() < at) return false;
  } else {
    std::string title = Application ? Application->Title() : std::string();
    if (Application)
      Application->MessageBox(kOlderSkinMessage, title);
    else
      MessageBoxA(nullptr, kOlderSkinMessage, title.c_str(), MB_OK);
    return false;
  }
  const uint32_t name_length = Le32(image.data() + 4);
  if (name_length > image.size() - at) return false;

  // One name a line, split as a string list splits its text (CR LF, CR or
  // LF; a final line break adds no line), stopping once there are too many.
  std::string_view text(reinterpret_cast<const char*>(image.data() + at),
                        name_length);
  std::vector<std::string> names;
  for (size_t i = 0; i < text.size();) {
    if (names.size() == size_t(kMaxMembers)) return false;
    size_t stop = text.find_first_of("\r\n", i);
    if (stop == text.npos) stop = text.size();
    std::string name(text.substr(i, stop - i));
    for (char& ch : name)
      if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    names.push_back(std::move(name));
    i = stop;
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  }
  at += name_length;
  const size_t count = names.size();
  if (4 * count > image.size() - at) return false;
  std::vector<uint32_t> sizes(count);
  for (size_t k = 0; k < count; ++k) sizes[k] = Le32(image.data() + at + 4 * k);
  at += 4 * count;
  std::vector<uint64_t> offsets(count);
  uint64_t offset = at;
  for (size_t k = 0; k < count; ++k) {
    offsets[k] = offset;
    offset += sizes[k];
  }
  if (offset > image.size()) return false;

  names_ = std::move(names);
  sizes_ = std::move(sizes);
  offsets_ = std::move(offsets);
  image_ = std::move(image);
  version_ = version;
  return true;
}

std::span<const uint8_t> TSkinReader::MemberBytes(int index) const {
  if (index < 0 || index >= MemberCount()) return {};
  return std::span<const uint8_t>(image_).subspan(
      size_t(offsets_[size_t(index)]), sizes_[size_t(index)]);
}

int TSkinReader::IndexOfMember(std::string_view name) const {
  std::string lower(name);
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  for (size_t k = 0; k < names_.size(); ++k)
    if (names_[k] == lower) return int(k);
  return -1;
}

namespace {
void CopyInto(std::span<const uint8_t> bytes, TStream& destination) {
  destination.SetSize(0);
  destination.SetPosition(0);
  if (!bytes.empty()) destination.WriteBuffer(bytes);
  destination.SetPosition(0);
}
}  // namespace

void TSkinReader::ExtractMember(std::string_view name,
                                TStream& destination) const {
  CopyInto(MemberBytes(IndexOfMember(name)), destination);
}

void TSkinReader::ExtractMemberLike(std::string_view part, TStream& destination,
                                    std::string& found_name) const {
  for (size_t k = 0; k < names_.size(); ++k) {
    if (names_[k].find(part) != std::string::npos) {
      found_name = names_[k];
      CopyInto(MemberBytes(int(k)), destination);
      return;
    }
  }
  CopyInto({}, destination);
}

}  // namespace qs
