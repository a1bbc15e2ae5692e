// BMP files read and written at every depth the drawing layer keeps (1, 4,
// 8, 24 and 32 bits), and PNG written for inspection.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace qs {

// A BMP file's bytes as a DIB section of the file's depth and palette (null
// when the data is not a BMP this layer reads: BI_RGB at 1, 4, 8, 24 or 32
// bits, or BI_BITFIELDS at 32 bits).
HBITMAP LoadBmp(std::span<const uint8_t> bytes);
HBITMAP LoadBmpFile(const std::string& path);

// A bitmap as BMP bytes at its own depth (device bitmaps: 32 bits, or 1 bit
// for monochrome ones), rows bottom-up; empty on a stale handle.
std::vector<uint8_t> SaveBmp(HBITMAP bitmap);
bool SaveBmpFile(HBITMAP bitmap, const std::string& path);

// 8-bit RGB PNG of a surface or bitmap, for looking at test output.
bool WritePng(const Surface& surface, const std::string& path);
bool WritePngFile(HBITMAP bitmap, const std::string& path);

}  // namespace qs
