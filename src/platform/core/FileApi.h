// File calls with the ANSI (UTF-8) path boundary: attributes, finding files
// by wildcard mask, the current folder, the executable's path, the command
// line and the error mode.
#pragma once

#include <string>

#include "platform/core/WinBase.h"

namespace qs {

// Attributes as the personality maps them: a folder is
// FILE_ATTRIBUTE_DIRECTORY, every regular file FILE_ATTRIBUTE_ARCHIVE,
// read-only means the owner cannot write, hidden means a name starting
// with "." (but "." and ".."), and a symbolic link adds
// FILE_ATTRIBUTE_REPARSE_POINT to what it points at.
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;

// The attributes of `path`, or INVALID_FILE_ATTRIBUTES with the last error
// (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND ...) at once. A link whose
// target is missing answers FILE_ATTRIBUTE_REPARSE_POINT alone.
DWORD GetFileAttributesA(LPCSTR path);

// 100-nanosecond intervals since 1601-01-01 (UTC).
struct FILETIME {
  DWORD dwLowDateTime = 0;
  DWORD dwHighDateTime = 0;
};

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes = 0;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
  DWORD dwReserved0 = 0;
  DWORD dwReserved1 = 0;
  char cFileName[MAX_PATH] = {};
  char cAlternateFileName[14] = {};
};

// Finds the entries of a folder whose names match the mask that ends
// `pattern` ("folder/*.jar"; a pattern without "/" looks in the current
// folder), in the order the folder lists them, "." and ".." included when
// the mask matches them. Masks are those of MatchesMask: "*" and "?", ASCII
// case ignored. INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when nothing
// matches, ERROR_PATH_NOT_FOUND when the folder cannot be read. A name that
// does not fit cFileName is skipped.
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
// FALSE with ERROR_NO_MORE_FILES after the last one.
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

// The current folder without a trailing "/" (but "/" itself), with its zero
// when it fits in `size` bytes: the length without the zero; otherwise
// the size needed with the zero.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);

// The full path of the running executable (its real path, links resolved)
// for the program's module (null or the program's instance) and the
// layer's. At most `size` - 1 bytes and a zero; a path that does not fit is
// cut, `size` is returned and the last error is ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
// The executable's real path.
std::string ExecutablePath();

// The command line as one text, made from the process's arguments: each
// argument that is empty or holds a blank, tab or double quote is enclosed
// in double quotes with inner quotes doubled, and the program's path always
// is. The text lives as long as the process.
LPCSTR GetCommandLineA();

inline constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
inline constexpr UINT SEM_NOGPFAULTERRORBOX = 0x0002;
inline constexpr UINT SEM_NOALIGNMENTFAULTEXCEPT = 0x0004;
inline constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;
// Sets the process's error mode and returns the previous one; nothing else
// (no call of the layer ever shows a prompt).
UINT SetErrorMode(UINT mode);

}  // namespace qs
