/* The benchmark's peer: a straightforward C port of the published LZHUF
 * decoder, written from the algorithm's description as it is usually
 * distributed: one global state, a getc-like byte reader, GetBit and GetByte
 * on a 16-bit buffer, a ring buffer of N + F - 1 bytes, and the model update
 * and rebuild as described. Only input and output go to memory buffers
 * instead of files. */
#include "RefLzhuf.h"

#include <string.h>

/* Decodes LZSS data whose symbols are coded with an adaptive Huffman tree. RefLzhufDecode resets
   the reader and the tree, then takes symbols from DecodeChar: those below 256 are literal bytes,
   the others are match lengths followed by a distance from DecodePosition. Each symbol reshapes
   the tree for the next, so decoding is strictly sequential. The state is static, so one call must
   finish before another starts. */
#define N 4096
#define F 60
#define THRESHOLD 2
/* 256 - 2 + 60 = 314 symbols: 256 bytes and the match lengths 3 to 60. T is then 627 nodes, with
   the root at 626. */
#define N_CHAR (256 - THRESHOLD + F)
#define T (N_CHAR * 2 - 1)
#define R (T - 1)
#define MAX_FREQ 0x8000

static unsigned char text_buf[N + F - 1];
static unsigned freq[T + 1];
static int prnt[T + N_CHAR];
/* A value of T or more marks a leaf for symbol son - T; a smaller one is the first of two adjacent
   children. */
static int son[T];
static unsigned getbuf;
static unsigned char getlen;

static const unsigned char *in_p, *in_end;
static unsigned char* out_p;

static unsigned char d_code[256], d_len[256];

static int ref_getc(void) { return in_p < in_end ? *in_p++ : -1; }

static void MakeTables(void) {
  static const int lengths[6] = {3, 4, 5, 6, 7, 8};
  static const int codes[6] = {1, 3, 8, 12, 24, 16};
  static const int entries[6] = {32, 16, 8, 4, 2, 1};
  int g, c, e, index = 0, value = 0;
  /* A code of n bits fills 2^(8 - n) slots, one for each ending of the byte; the six groups fill
     all 256. Byte 32 gets value 1, length 4. */
  for (g = 0; g < 6; g++)
    for (c = 0; c < codes[g]; c++, value++)
      for (e = 0; e < entries[g]; e++, index++) {
        d_code[index] = (unsigned char)value;
        d_len[index] = (unsigned char)lengths[g];
      }
}

static int GetBit(void) {
  int i;
  while (getlen <= 8) {
    /* Past the end of input the reader supplies zero bits. */
    if ((i = ref_getc()) < 0) i = 0;
    getbuf |= (unsigned)i << (8 - getlen);
    getlen += 8;
  }
  i = (int)getbuf;
  getbuf = (getbuf << 1) & 0xFFFF;
  getlen--;
  return (i >> 15) & 1;
}

static int GetByte(void) {
  unsigned i;
  while (getlen <= 8) {
    int c;
    if ((c = ref_getc()) < 0) c = 0;
    getbuf |= (unsigned)c << (8 - getlen);
    getlen += 8;
  }
  i = getbuf;
  getbuf = (getbuf << 8) & 0xFFFF;
  getlen -= 8;
  return (int)((i >> 8) & 0xFF);
}

static void StartHuff(void) {
  int i, j;
  for (i = 0; i < N_CHAR; i++) {
    freq[i] = 1;
    son[i] = i + T;
    prnt[i + T] = i;
  }
  i = 0;
  j = N_CHAR;
  while (j <= R) {
    freq[j] = freq[i] + freq[i + 1];
    son[j] = i;
    prnt[i] = prnt[i + 1] = j;
    i += 2;
    j++;
  }
  /* A sentinel above any real count, which stops the search in update at the root. */
  freq[T] = 0xFFFF;
  prnt[R] = 0;
}

static void reconst(void) {
  int i, j, k;
  unsigned f, l;
  j = 0;
  for (i = 0; i < T; i++) {
    if (son[i] >= T) {
      /* Halving rounds up, so no leaf drops to zero. */
      freq[j] = (freq[i] + 1) / 2;
      son[j] = son[i];
      j++;
    }
  }
  for (i = 0, j = N_CHAR; j < T; i += 2, j++) {
    k = i + 1;
    f = freq[j] = freq[i] + freq[k];
    /* Finds the slot that keeps freq ascending. It stops at i + 1 at the latest, since f exceeds
       that child's count. */
    for (k = j - 1; f < freq[k]; k--)
      ;
    k++;
    l = (unsigned)(j - k) * sizeof freq[0];
    memmove(&freq[k + 1], &freq[k], l);
    freq[k] = f;
    l = (unsigned)(j - k) * sizeof son[0];
    memmove(&son[k + 1], &son[k], l);
    son[k] = i;
  }
  for (i = 0; i < T; i++) {
    if ((k = son[i]) >= T)
      prnt[k] = i;
    else
      prnt[k] = prnt[k + 1] = i;
  }
}

static void update(int c) {
  int i, j, l;
  unsigned k;
  /* Must come before the leaf lookup, because rebuilding moves leaves. */
  if (freq[R] == MAX_FREQ) reconst();
  c = prnt[c + T];
  do {
    k = ++freq[c];
    if (k > freq[l = c + 1]) {
      /* Finds the last node still below k, to swap with. With counts 3, 3, 3, 5 and the first
         raised to 4, it swaps with the third, and the order holds. */
      while (k > freq[++l])
        ;
      l--;
      freq[c] = freq[l];
      freq[l] = k;
      i = son[c];
      prnt[i] = l;
      if (i < T) prnt[i + 1] = l;
      j = son[l];
      son[l] = i;
      prnt[j] = c;
      if (j < T) prnt[j + 1] = c;
      son[c] = j;
      c = l;
    }
  } while ((c = prnt[c]) != 0);
}

static int DecodeChar(void) {
  unsigned c = (unsigned)son[R];
  while (c < T) {
    c += (unsigned)GetBit();
    c = (unsigned)son[c];
  }
  c -= T;
  update((int)c);
  return (int)c;
}

static int DecodePosition(void) {
  unsigned i, j, c;
  i = (unsigned)GetByte();
  c = (unsigned)d_code[i] << 6;
  j = d_len[i];
  /* The byte already holds 8 - n of the six low bits, so n - 2 more are read. Byte 21 has n = 3; a
     further 1 bit gives 43. */
  j -= 2;
  while (j--) i = (i << 1) + (unsigned)GetBit();
  return (int)(c | (i & 0x3f));
}

void RefLzhufDecode(const unsigned char* input, size_t input_size,
                    unsigned char* output, size_t textsize) {
  int i, j, k, r, c;
  size_t count;
  if (!d_len[0]) MakeTables();
  in_p = input;
  in_end = input + input_size;
  out_p = output;
  getbuf = 0;
  getlen = 0;
  if (textsize == 0) return;
  StartHuff();
  for (i = 0; i < N - F; i++) text_buf[i] = ' ';
  r = N - F;
  for (count = 0; count < textsize;) {
    c = DecodeChar();
    if (c < 256) {
      *out_p++ = (unsigned char)c;
      text_buf[r++] = (unsigned char)c;
      r &= (N - 1);
      count++;
    } else {
      /* Position 0 means the byte written last; the mask wraps negative results. */
      i = (r - DecodePosition() - 1) & (N - 1);
      j = c - 255 + THRESHOLD;
      /* Copying one byte at a time lets a match repeat bytes it has just written. The count test
         cuts a match off at textsize. */
      for (k = 0; k < j && count < textsize; k++) {
        c = text_buf[(i + k) & (N - 1)];
        *out_p++ = (unsigned char)c;
        text_buf[r++] = (unsigned char)c;
        r &= (N - 1);
        count++;
      }
    }
  }
}
