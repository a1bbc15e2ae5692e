// The parts of LZHUF that its decoder (SkinReader.cpp) and our packer
// (tools/skinpack) share: the parameters, the static prefix code of match
// positions and the adaptive Huffman model. Header-only, so that the
// packer, which the build runs to make the skin engine's embedded skin,
// needs none of the engine's library.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace qs::lzh {

inline constexpr int N = 4096;       // ring buffer size
inline constexpr int F = 60;         // longest match
inline constexpr int THRESHOLD = 2;  // matches are longer than this
inline constexpr int N_CHAR = 256 - THRESHOLD + F;  // 314 symbols
inline constexpr int T = N_CHAR * 2 - 1;            // 627 tree nodes
inline constexpr int R = T - 1;                     // the root
inline constexpr unsigned MAX_FREQ = 0x8000;        // rebuild at this

// Match positions: the upper 6 bits take a prefix code of 3 to 8 bits (the
// shortest for the nearest positions), the lower 6 follow verbatim. The
// decoder reads 8 bits as a window and looks the code up: for the code
// lengths 3, 4, 5, 6, 7, 8 the codes 0 / 1-3 / 4-11 / 12-23 / 24-47 / 48-63
// take 32 / 16 / 8 / 4 / 2 / 1 consecutive windows each.
struct PositionCode {
  std::array<uint8_t, 256> d_code{};  // window -> upper 6 bits
  std::array<uint8_t, 256> d_len{};   // window -> code length
  std::array<uint8_t, 64> p_code{};   // upper 6 bits -> code, left-aligned
  std::array<uint8_t, 64> p_len{};    // upper 6 bits -> code length
};
constexpr PositionCode MakePositionCode() {
  PositionCode p;
  struct Group {
    int length, codes, windows;
  };
  constexpr Group kGroups[] = {{3, 1, 32}, {4, 3, 16}, {5, 8, 8},
                               {6, 12, 4}, {7, 24, 2}, {8, 16, 1}};
  int window = 0, value = 0;
  for (const Group& g : kGroups)
    for (int c = 0; c < g.codes; ++c, ++value) {
      p.p_code[size_t(value)] = uint8_t(window);
      p.p_len[size_t(value)] = uint8_t(g.length);
      for (int w = 0; w < g.windows; ++w, ++window) {
        p.d_code[size_t(window)] = uint8_t(value);
        p.d_len[size_t(window)] = uint8_t(g.length);
      }
    }
  return p;
}
inline constexpr PositionCode kPosition = MakePositionCode();
static_assert(kPosition.d_code[255] == 63 && kPosition.d_len[255] == 8);
static_assert(kPosition.d_code[31] == 0 && kPosition.d_code[32] == 1);
static_assert(kPosition.p_code[1] == 0x20 && kPosition.p_code[63] == 0xFF);

// The adaptive Huffman model. Leaves are the nodes whose son is T + symbol;
// the two children of an inner node n are son[n] and son[n] + 1, so a
// node's bit on the way down is its index's parity. freq[T] is a sentinel
// above any count, so that the update's search stops.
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
    if (freq[R] == MAX_FREQ) Rebuild();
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

}  // namespace qs::lzh
