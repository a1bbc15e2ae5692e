// The program's start: the one option "EditJar", the command line the parser
// reads (made from argv), and the book to open at start.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace qs {

inline constexpr std::string_view kEditJarOption = "EditJar";
inline constexpr std::string_view kProgramTitle = "Quillstack";
inline constexpr std::string_view kProgramVersion = "1.00.20080314";

// A path made absolute against `cwd` and lexically normalised ("." and ".."
// steps and doubled "/" removed); links are not resolved.
std::string AbsolutePath(std::string_view path, std::string_view cwd);

// The parser's command-line text for `argv` (argv[0] the program): the
// program path first, quoted; option items ("--name[=value]", "-x...", and
// "/name[:value]" when the name is declared or a help name) keep their head
// and get their value quoted, a relative EditJar value made absolute against
// `cwd`; every other item becomes one quoted word. A word is quoted in
// double quotes with inner ones doubled. When no item gives EditJar, the
// first bare item naming an existing file becomes its value (file managers
// pass a bare path).
std::string CommandLineFromArgv(std::span<const std::string> argv,
                                std::string_view cwd);

// The book to open at start, or empty: the EditJar value when it was given
// and is not empty, with ".jar" appended unless it already ends in ".jar"
// (any case), when that file exists. A command line the parser rejects is
// reported on `errors` and counts as no book given.
std::string StartupBookPath(std::span<const std::string> argv,
                            std::string_view cwd, std::FILE* errors = stderr);

}  // namespace qs
