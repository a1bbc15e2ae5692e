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

namespace qs {

namespace {

// d_code / d_len: for the code lengths 3, 4, 5, 6, 7, 8 the upper-position
// codes 0 / 1-3 / 4-11 / 12-23 / 24-47 / 48-63 take 32 / 16 / 8 / 4 / 2 / 1
// consecutive entries each (an 8-bit window whose top bits are the code).
struct PositionTables {
  std::array<uint8_t, 256> code{};
  std::array<uint8_t, 256> len{};
};
constexpr PositionTables MakePositionTables() {
  PositionTables t;
  struct Group {
    int length, codes, entries;
  };
  constexpr Group kGroups[] = {{3, 1, 32}, {4, 3, 16}, {5, 8, 8},
                               {6, 12, 4}, {7, 24, 2}, {8, 16, 1}};
  int index = 0, value = 0;
  for (const Group& g : kGroups)
    for (int c = 0; c < g.codes; ++c, ++value)
      for (int e = 0; e < g.entries; ++e, ++index) {
        t.code[size_t(index)] = uint8_t(value);
        t.len[size_t(index)] = uint8_t(g.length);
      }
  return t;
}
constexpr PositionTables kPositions = MakePositionTables();
static_assert(kPositions.code[255] == 63 && kPositions.len[255] == 8);
static_assert(kPositions.code[31] == 0 && kPositions.code[32] == 1);

constexpr int N = TLZH::N, F = TLZH::F, T = TLZH::T, R = TLZH::R,
              N_CHAR = TLZH::N_CHAR;
static_assert(N_CHAR == 314 && T == 627);

// The adaptive Huffman model. Leaves are the nodes whose son is T + symbol;
// the two children of an inner node n are son[n] and son[n] + 1. freq[T] is
// a sentinel above any count, so that the update's search stops.
struct Model {
  uint16_t freq[T + 1];
  uint16_t prnt[T + N_CHAR];
  uint16_t son[T];

  void Start() {
    for (int i = 0; i < N_CHAR; ++i) {
      freq[i] = 1;
      son[i] = uint16_t(i + T);
      prnt[i + T] = uint16_t(i);
    }
    for (int i = 0, j = N_CHAR; j <= R; i += 2, ++j) {
      freq[j] = uint16_t(freq[i] + freq[i + 1]);
      son[j] = uint16_t(i);
      prnt[i] = prnt[i + 1] = uint16_t(j);
    }
    freq[T] = 0xFFFF;
    prnt[R] = 0;
  }

  // Halves the counts and rebuilds the tree from the leaves.
  void Rebuild() {
    int j = 0;
    for (int i = 0; i < T; ++i) {
      if (son[i] >= T) {
        freq[j] = uint16_t((freq[i] + 1) / 2);
        son[j] = son[i];
        ++j;
      }
    }
    for (int i = 0, k = N_CHAR; k < T; i += 2, ++k) {
      unsigned f = unsigned(freq[i]) + freq[i + 1];
      int l = k - 1;
      while (f < freq[l]) --l;
      ++l;
      std::memmove(&freq[l + 1], &freq[l], sizeof freq[0] * size_t(k - l));
      freq[l] = uint16_t(f);
      std::memmove(&son[l + 1], &son[l], sizeof son[0] * size_t(k - l));
      son[l] = uint16_t(i);
    }
    for (int i = 0; i < T; ++i) {
      int k = son[i];
      prnt[k] = uint16_t(i);
      if (k < T) prnt[k + 1] = uint16_t(i);
    }
  }

  // Counts symbol c once more from its leaf up to the root. The counts never
  // decrease with the node index (the tree's sibling property): a node whose
  // count passes its successor's trades places with the last node still
  // below it, children and all.
  void Update(int c) {
    if (freq[R] == TLZH::MAX_FREQ) Rebuild();
    c = prnt[c + T];
    do {
      unsigned k = ++freq[c];
      int l = c + 1;
      if (k > freq[l]) {
        while (k > freq[++l]) {
        }
        --l;
        freq[c] = freq[l];
        freq[l] = uint16_t(k);
        int i = son[c];
        prnt[i] = uint16_t(l);
        if (i < T) prnt[i + 1] = uint16_t(l);
        int j = son[l];
        son[l] = uint16_t(i);
        prnt[j] = uint16_t(c);
        if (j < T) prnt[j + 1] = uint16_t(c);
        son[c] = uint16_t(j);
        c = l;
      }
    } while ((c = prnt[c]) != 0);
  }
};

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

const std::array<uint8_t, 256> TLZH::d_code = kPositions.code;
const std::array<uint8_t, 256> TLZH::d_len = kPositions.len;

bool TLZH::Decode(std::span<const uint8_t> input, std::span<uint8_t> output) {
  Model m;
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
    const unsigned extra = kPositions.len[first] - 2u;  // 1..6
    const unsigned low = (first << extra) | unsigned(buf >> (64 - extra));
    buf <<= extra;
    bits -= int(extra);
    const int64_t pos = int64_t(kPositions.code[first]) << 6 | (low & 0x3F);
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
