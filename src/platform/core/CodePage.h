// Text conversions between UTF-16, UTF-8 and code page 936.
//
// UTF-8 is the platform's ANSI code page (file names, settings, interface
// texts). Code page 936 appears only where bytes leave or enter the program in
// that form: zip names without the UTF-8 flag, the text export, the chapter
// length field of a book index and the name sort key.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qs {

inline constexpr char16_t kReplacementChar = 0xFFFD;

// Standard UTF-8. Decoding validates every continuation byte: an invalid or
// truncated sequence gives U+FFFD and consumes only its lead byte. Encoding a
// lone surrogate gives U+FFFD's encoding.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Code page 936 through precomputed tables. Encoding an unmappable unit gives
// "?" (0x3F); decoding a lone 0xFF, a lead byte at the end or a bad trail byte
// gives U+FFFD (the bad trail byte is then decoded on its own). 0x80 is the
// euro sign.
std::string Utf16ToCp936(std::u16string_view utf16);
std::u16string Cp936ToUtf16(std::string_view cp936);

// Byte length of Utf16ToCp936(utf16) without building it.
size_t Cp936Length(std::u16string_view utf16);

// Whether every unit of `utf16` has a code page 936 form.
bool FitsCp936(std::u16string_view utf16);

}  // namespace qs
