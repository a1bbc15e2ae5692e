/* The benchmark's reference LZHUF decoder (RefLzhuf.c). */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Decodes `textsize` bytes of the LZHUF stream `input` into `output`. */
void RefLzhufDecode(const unsigned char* input, size_t input_size,
                    unsigned char* output, size_t textsize);

#ifdef __cplusplus
}
#endif
