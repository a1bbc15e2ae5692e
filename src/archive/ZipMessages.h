// The archive engine's numbered messages. Every failure of the engine is one
// of these ids; the id handed to OnError and the exception's text agree.
#pragma once

#include <string_view>

namespace qs {

// Ids used by the engine's own code.
enum : int {
  kErrFileReadOnly = 25106,
  kErrBadFileHeader = 25114,
  kErrBadLocalOffset = 25115,
  // The central directory does not agree with itself or with the end
  // record: the archive is damaged, and whatever it lists may be partial.
  kErrEntryCount = 25117,
  kErrDirectoryBounds = 25118,
  kErrOverlap = 25119,
  // The archive was replaced or made by another writer during an update,
  // or another writer holds it too long.
  kErrArchiveChanged = 25124,
  kErrArchiveInUse = 25125,
  kErrWriteFile = 25136,
  kErrCrc = 25151,
  kErrDecompression = 25153,
  kErrSpanLabel = 25154,
  kErrDiskFull = 25160,
  kErrNotAccessible = 25170,
  kErrWriteProtected = 25171,
  kErrDeleteFile = 25180,
  kErrFileNotFound = 25192,
  kErrOpenFile = 25235,
  kErrReadFile = 25236,
  kErrCreateFile = 25237,
  kErrUnsupportedType = 25244,
  kErrInvalidFileName = 25245,
  kErrLocalHeader = 25249,  // a local header that is not its entry's
  kErrOutOfMemory = 25253,
  kErrMemStreamGrow = 25254,
  kErrNilMemoryStream = 25255,
  kErrMaxFileSize = 25256,
  kErrHeaderNotFound = 25259,
  kErrNothingToDo = 25268,
  kErrEventNotAssigned = 25270,
  kErrPropertyNotAssigned = 25271,
  kErrUnsupportedMethod = 25326,
  kErrUnknown = 25355,
  kErrUserCanceled = 25443,
  kErrInvalidPassword = 26517,
  kErrNothingToDoNew = 26859,
};

// The text of message `id`; empty for an id the table does not hold.
std::string_view ZipErrorText(int id);

// Maps the errno of a failed write or create to the engine's message: a
// full disk is 25160, a read-only file system 25171, anything else
// `fallback`.
int WriteErrorId(int os_error, int fallback);
// Whether `id` tells that writing failed (as opposed to reading).
bool IsWriteErrorId(int id);

}  // namespace qs
