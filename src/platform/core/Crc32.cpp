// CRC-32 (reflected polynomial 0xEDB88320), the kernel behind every checksum
// of the program: zip entries (Crc32Zip) and the book model's edit check.
//
// Two implementations give identical results:
//  - carry-less multiplication folding 256 bytes per step on 512-bit
//    vectors (VPCLMULQDQ) or 64 bytes per step on 128-bit ones (PCLMULQDQ),
//    whichever the processor has (checked once at run time);
//  - slicing-by-8 tables, for other processors, for short inputs and for
//    the tail after the last whole 16-byte block.
#include "platform/core/Crc32.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QS_CRC32_CLMUL 1
#endif

namespace qs {
namespace {

// Slicing-by-8 tables: kTables[0] is the classic byte table; kTables[k][b] is
// the CRC of byte b followed by k zero bytes.
struct Tables {
  std::array<std::array<uint32_t, 256>, 8> t{};
  constexpr Tables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
      for (int k = 1; k < 8; ++k)
        t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
};
constexpr Tables kTables;
static_assert(kTables.t[0][1] == 0x77073096u);

uint32_t Crc32Table(uint32_t crc, const uint8_t* p, size_t n) noexcept {
  const auto& t = kTables.t;
  while (n >= 8) {
    uint32_t lo = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 |
                         uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^
          t[4][lo >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    p += 8;
    n -= 8;
  }
  while (n--) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
  return crc;
}

#ifdef QS_CRC32_CLMUL

// Folding constants for the bit-reflected domain. With P the polynomial
// 0x104C11DB7 and all values bit-reflected (shifted by one, as the reflected
// product of two 32-bit values has 63 significant bits):
//   k1 = x^(4*128+32) mod P, k2 = x^(4*128-32) mod P  fold 512 bits ahead
//   k3 = x^(128+32) mod P,   k4 = x^(128-32) mod P    fold 128 bits ahead
//   k5 = x^64 mod P                                   fold 64 -> 32 bits
//   mu = x^64 / P, p = P                              Barrett reduction
// Each pair is one 128-bit operand: low qword for the low half of a block,
// high qword for the high half.
constexpr uint64_t kK1 = 0x154442bd4, kK2 = 0x1c6e41596;
constexpr uint64_t kK3 = 0x1751997d0, kK4 = 0x0ccaa009e;
constexpr uint64_t kK5 = 0x163cd6124;
constexpr uint64_t kPoly = 0x1db710641, kMu = 0x1f7011641;

// Multiplies the low and high halves of `x` by the two halves of `k` and adds
// both products to `next`: one fold of a 128-bit block 128*n bits ahead.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x,
                                                             __m128i k,
                                                             __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load128(
    const uint8_t* q) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// Folds four 128-bit lanes (the 64 bytes before p) into one, then the
// remaining whole 16-byte blocks, and reduces to the 32-bit CRC.
__attribute__((target("pclmul,sse4.1"))) uint32_t FinishLanes(
    __m128i x0, __m128i x1, __m128i x2, __m128i x3, const uint8_t* p,
    size_t n) noexcept {
  const __m128i k34 = _mm_set_epi64x(int64_t(kK4), int64_t(kK3));
  __m128i x = Fold(x0, k34, x1);
  x = Fold(x, k34, x2);
  x = Fold(x, k34, x3);
  while (n >= 16) {
    x = Fold(x, k34, Load128(p));
    p += 16;
    n -= 16;
  }

  // 128 -> 64 bits: the low qword times k4 added to the high qword (this
  // also appends the 32 zero bits that a CRC's remainder implies).
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  x = _mm_xor_si128(_mm_clmulepi64_si128(k34, x, 0x01), _mm_srli_si128(x, 8));
  // 64 -> 32 bits with k5.
  const __m128i k5 = _mm_set_epi64x(0, int64_t(kK5));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), k5, 0x00),
                    _mm_srli_si128(x, 4));
  // Barrett reduction to the 32-bit remainder.
  const __m128i poly_mu = _mm_set_epi64x(int64_t(kMu), int64_t(kPoly));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), poly_mu, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly_mu, 0x00);
  return uint32_t(_mm_extract_epi32(_mm_xor_si128(t, x), 1));
}

// CRC of the first n & ~15 bytes (n >= 64); the caller does the tail.
__attribute__((target("pclmul,sse4.1"))) uint32_t Crc32Clmul(
    uint32_t crc, const uint8_t* p, size_t n) noexcept {
  // Four 128-bit lanes fold independently, hiding the multiplier latency;
  // the running CRC enters as the first 32 bits of the message.
  __m128i x0 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(int(crc)));
  __m128i x1 = Load128(p + 16);
  __m128i x2 = Load128(p + 32);
  __m128i x3 = Load128(p + 48);
  p += 64;
  n -= 64;

  const __m128i k12 = _mm_set_epi64x(int64_t(kK2), int64_t(kK1));
  while (n >= 64) {
    x0 = Fold(x0, k12, Load128(p));
    x1 = Fold(x1, k12, Load128(p + 16));
    x2 = Fold(x2, k12, Load128(p + 32));
    x3 = Fold(x3, k12, Load128(p + 48));
    p += 64;
    n -= 64;
  }
  return FinishLanes(x0, x1, x2, x3, p, n);
}

// The same folding four 512-bit registers wide (256 bytes per step), for
// processors with carry-less multiplication on 512-bit vectors. The
// constants fold 4*512 bits ahead: x^(2048+32) and x^(2048-32) mod P.
constexpr uint64_t kK2048Hi = 0x11542778a, kK2048Lo = 0x1322d1430;

#define QS_CRC32_WIDE_TARGET \
  __attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul,sse4.1")))

QS_CRC32_WIDE_TARGET inline __m512i Fold512(__m512i x, __m512i k,
                                            __m512i next) {
  const __m512i lo = _mm512_clmulepi64_epi128(x, k, 0x00);
  const __m512i hi = _mm512_clmulepi64_epi128(x, k, 0x11);
  return _mm512_ternarylogic_epi64(lo, hi, next, 0x96);  // lo ^ hi ^ next
}

QS_CRC32_WIDE_TARGET inline __m512i Load512(const uint8_t* q) {
  return _mm512_loadu_si512(q);
}

// CRC of the first n & ~15 bytes (n >= 256); the caller does the tail.
QS_CRC32_WIDE_TARGET uint32_t Crc32Wide(uint32_t crc, const uint8_t* p,
                                        size_t n) noexcept {
  __m512i z0 =
      _mm512_xor_si512(Load512(p), _mm512_maskz_set1_epi32(1, int(crc)));
  __m512i z1 = Load512(p + 64);
  __m512i z2 = Load512(p + 128);
  __m512i z3 = Load512(p + 192);
  p += 256;
  n -= 256;

  const __m512i k_far =
      _mm512_set_epi64(int64_t(kK2048Lo), int64_t(kK2048Hi), int64_t(kK2048Lo),
                       int64_t(kK2048Hi), int64_t(kK2048Lo), int64_t(kK2048Hi),
                       int64_t(kK2048Lo), int64_t(kK2048Hi));
  while (n >= 256) {
    z0 = Fold512(z0, k_far, Load512(p));
    z1 = Fold512(z1, k_far, Load512(p + 64));
    z2 = Fold512(z2, k_far, Load512(p + 128));
    z3 = Fold512(z3, k_far, Load512(p + 192));
    p += 256;
    n -= 256;
  }

  // Four registers into one (each 512 bits ahead of the next), then the
  // remaining whole 64-byte blocks; its four lanes finish as above.
  const __m512i k_near =
      _mm512_set_epi64(int64_t(kK2), int64_t(kK1), int64_t(kK2), int64_t(kK1),
                       int64_t(kK2), int64_t(kK1), int64_t(kK2), int64_t(kK1));
  __m512i z = Fold512(z0, k_near, z1);
  z = Fold512(z, k_near, z2);
  z = Fold512(z, k_near, z3);
  while (n >= 64) {
    z = Fold512(z, k_near, Load512(p));
    p += 64;
    n -= 64;
  }
  alignas(64) uint8_t lanes[64];
  _mm512_store_si512(lanes, z);
  return FinishLanes(Load128(lanes), Load128(lanes + 16), Load128(lanes + 32),
                     Load128(lanes + 48), p, n);
}

bool HasWideClmul() {
  static const bool has =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("vpclmulqdq") &&
      __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}

bool HasClmul() {
  static const bool has =
      __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}

#endif  // QS_CRC32_CLMUL

}  // namespace

uint32_t Crc32Raw(uint32_t crc, std::span<const uint8_t> data) noexcept {
  const uint8_t* p = data.data();
  size_t n = data.size();
#ifdef QS_CRC32_CLMUL
  if (n >= 256 && HasWideClmul()) {
    crc = Crc32Wide(crc, p, n);
    p += n & ~size_t(15);
    n &= 15;
  } else if (n >= 64 && HasClmul()) {
    crc = Crc32Clmul(crc, p, n);
    p += n & ~size_t(15);
    n &= 15;
  }
#endif
  return Crc32Table(crc, p, n);
}

uint32_t Crc32RawPortable(uint32_t crc,
                          std::span<const uint8_t> data) noexcept {
  return Crc32Table(crc, data.data(), data.size());
}

}  // namespace qs
