// The chapter editors' side of the main window that needs no window: the
// line breaks a chapter is edited with and written back with, the text files
// a user may drop onto a chapter, and the links an editor may open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qs {

// The line break a chapter was stored with.
enum class TLineBreak { kLf, kCrLf, kCr };

// The line break of `text`: the first one it holds, `fallback` when it holds
// none.
TLineBreak DetectLineBreak(std::u16string_view text, TLineBreak fallback);
// Whether `text` holds a line break at all.
bool HasLineBreak(std::u16string_view text);

// A chapter's stored UTF-16LE units as text, written over `out` (a
// trailing odd byte is not part of it).
void UnitsToText(std::string_view units, std::u16string& out);

// The text as an editor holds it: every LF, CR and CR LF becomes CR LF.
std::u16string ToEditorText(std::u16string_view text);
// ToEditorText's result in UTF-8 (a lone surrogate as U+FFFD), written
// over `out`: one buffer serves a whole book's chapters in turn.
void ToEditorTextUtf8(std::u16string_view text, std::string& out);
// The editor's text as the chapter stores it: every line break becomes
// `line_break`, so that a chapter stored with LF stays LF-only.
std::u16string ToChapterText(std::u16string_view editor_text,
                             TLineBreak line_break);

// Dropped text files larger than this are refused.
inline constexpr int64_t kMaxDroppedTextBytes = int64_t(16) << 20;

// The text of a dropped file's bytes: by its byte-order mark (UTF-8,
// UTF-16LE, UTF-16BE), else as UTF-8 when valid, else as GB18030. Nothing
// for bytes that are no text: a NUL, or bytes no decoding takes.
std::optional<std::u16string> DecodeDroppedText(std::string_view bytes);

// Reads a file dropped onto a chapter: a regular file of at most
// kMaxDroppedTextBytes, opened without blocking (a FIFO or device never
// hangs the program), decoded as DecodeDroppedText. Nothing otherwise.
std::optional<std::u16string> ReadDroppedTextFile(const std::string& path);

// The address a link text clicked in an editor opens: "http://",
// "https://" and "mailto:" as they stand, "www." as "http://www."; empty
// for anything else.
std::string LinkTarget(std::string_view text);

}  // namespace qs
