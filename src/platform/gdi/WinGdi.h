// The drawing interface of the platform layer: constants, records and calls
// with their documented names and values. Every call works on the current
// `Gdi` object (see Gdi.h), whose handle tables own all objects.
//
// Coordinates are MM_TEXT: logical = device + window origin - viewport origin.
// Colours are COLORREF (0x00BBGGRR); surfaces hold 32-bit BGRX pixels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/WinTypes.h"

namespace qs {

using LPCWSTR = const char16_t*;
using LPWSTR = char16_t*;
using LPCSTR = const char*;

// ---------------------------------------------------------------- objects
inline constexpr int OBJ_PEN = 1;
// The numbers have gaps (4 and 9 are absent here), so they cannot index a dense table. A memory DC
// has its own number, 10, apart from OBJ_DC at 3, so a check for "is this a DC" has to accept
// both.
inline constexpr int OBJ_BRUSH = 2;
inline constexpr int OBJ_DC = 3;
inline constexpr int OBJ_PAL = 5;
inline constexpr int OBJ_FONT = 6;
inline constexpr int OBJ_BITMAP = 7;
inline constexpr int OBJ_REGION = 8;
inline constexpr int OBJ_MEMDC = 10;

// These are arguments for GetStockObject, not handles. HOLLOW_BRUSH is the same number as
// NULL_BRUSH, so a switch that lists both as cases will not compile. DC_BRUSH and DC_PEN stand for
// objects whose colour comes from the DC (SetDCBrushColor, SetDCPenColor), not from the object
// itself.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int OEM_FIXED_FONT = 10;
inline constexpr int ANSI_FIXED_FONT = 11;
inline constexpr int ANSI_VAR_FONT = 12;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEVICE_DEFAULT_FONT = 14;
inline constexpr int DEFAULT_PALETTE = 15;
inline constexpr int SYSTEM_FIXED_FONT = 16;
inline constexpr int DEFAULT_GUI_FONT = 17;
inline constexpr int DC_BRUSH = 18;
inline constexpr int DC_PEN = 19;

inline constexpr int CLR_INVALID = -1;
// The same 32 bits as CLR_INVALID (-1 converted to unsigned is 0xFFFFFFFF), but typed as a colour,
// so comparing it with a COLORREF mixes no signs. A real colour has a zero top byte and cannot
// equal it.
inline constexpr COLORREF kClrInvalid = 0xFFFFFFFF;

// ---------------------------------------------------------------- DC state
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// A code less one is a four-entry truth table, with the result for pen bit P and destination bit D
// held in bit 2*P + D. R2_COPYPEN is 13, and 12 is binary 1100: set where P is 1, whatever D is.
// R2_XORPEN is 7, and 6 is 0110: set where P and D differ. An evaluator can work from the bits and
// needs no sixteen cases.
inline constexpr int R2_BLACK = 1;
inline constexpr int R2_NOTMERGEPEN = 2;
inline constexpr int R2_MASKNOTPEN = 3;
inline constexpr int R2_NOTCOPYPEN = 4;
inline constexpr int R2_MASKPENNOT = 5;
inline constexpr int R2_NOT = 6;
inline constexpr int R2_XORPEN = 7;
inline constexpr int R2_NOTMASKPEN = 8;
inline constexpr int R2_MASKPEN = 9;
inline constexpr int R2_NOTXORPEN = 10;
inline constexpr int R2_NOP = 11;
inline constexpr int R2_MERGENOTPEN = 12;
inline constexpr int R2_COPYPEN = 13;
inline constexpr int R2_MERGEPENNOT = 14;
inline constexpr int R2_MERGEPEN = 15;
inline constexpr int R2_WHITE = 16;

// The modes say what happens to rows and columns lost in shrinking: BLACKONWHITE combines them
// with AND, so black survives; WHITEONBLACK uses OR, so white survives; COLORONCOLOR drops them;
// HALFTONE averages. The first two suit monochrome images and distort colours.
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;
inline constexpr int STRETCH_DELETESCANS = COLORONCOLOR;

// The two modes differ where an outline crosses itself. The centre of a five-pointed star drawn in
// one stroke is crossed twice on the way out: ALTERNATE counts an even number and leaves a hole,
// while WINDING sees a winding number of two, which is not zero, and fills it.
inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;

// One logical unit is one pixel and y grows downwards, so only the two origins shift a point. With
// window origin x 10 and viewport origin x 3, device x 5 is logical 5 + 10 - 3 = 12.
inline constexpr int MM_TEXT = 1;

// The zero values are defaults and cannot be found with a bit test. The others overlap: TA_CENTER
// (6) contains the TA_RIGHT bit (2), and TA_BASELINE (24) contains the TA_BOTTOM bit (8). Mask
// with the larger value and compare for equality, or centred text will be taken for right-aligned.
inline constexpr UINT TA_NOUPDATECP = 0;
inline constexpr UINT TA_UPDATECP = 1;
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;
inline constexpr UINT TA_RTLREADING = 256;

// These are the indices GetDeviceCaps takes, not the answers. LOGPIXELSY is the one used to turn
// points into a font height: 9 points at 96 pixels per inch is 9 * 96 / 72 = 12 pixels.
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int NUMCOLORS = 24;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int RASTERCAPS = 38;

// ---------------------------------------------------------------- raster ops
inline constexpr DWORD SRCCOPY = 0x00CC0020;
// Bits 16-23 of a code are a truth table: the result for pattern P, source S and destination D is
// bit 4*P + 2*S + D. SRCCOPY has 0xCC (bits 7, 6, 3, 2), set where S is 1; SRCPAINT has 0xEE,
// which adds the places where D is 1. The low word belongs to the documented code and takes no
// part in the table.
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
// S AND NOT D: table 0x44 has bits 6 and 2, the two entries where the source is 1 and the
// destination 0.
inline constexpr DWORD SRCERASE = 0x00440328;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD NOTSRCERASE = 0x001100A6;
// P AND S: table 0xC0 has bits 7 and 6, so the old destination does not matter, but both a brush
// and a source are needed.
inline constexpr DWORD MERGECOPY = 0x00C000CA;
inline constexpr DWORD MERGEPAINT = 0x00BB0226;
// Table 0xF0 gives the same result for S = 0 and S = 1, so no source is needed, which is what lets
// PatBlt take it. The same holds for PATINVERT, DSTINVERT, BLACKNESS and WHITENESS, but not for
// PATPAINT, whose table 0xFB is P OR NOT S OR D.
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD PATPAINT = 0x00FB0A09;
inline constexpr DWORD PATINVERT = 0x005A0049;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;
// This and CAPTUREBLT are flags ORed onto a raster operation, at bits 31 and 30. Mask them off
// before comparing a code with the constants above. They occupy the byte that MAKEROP4 uses for
// the background operation, so the two uses do not mix.
inline constexpr DWORD NOMIRRORBITMAP = 0x80000000;
inline constexpr DWORD CAPTUREBLT = 0x40000000;
// MaskBlt: foreground operation in the low 24 bits, background in bits 24-31.
constexpr DWORD MAKEROP4(DWORD fore, DWORD back) {
  // Moves the truth table byte of `back` from bits 16-23 to 24-31; the mask then drops what is
  // left of its low word. MAKEROP4(SRCCOPY, PATCOPY): 0x00F00021 shifted is 0xF0002100, masked
  // 0xF0000000, and with the foreground 0xF0CC0020. `fore` goes in unmasked, so its top byte must
  // be zero.
  return ((back << 8) & 0xFF000000) | fore;
}

// ---------------------------------------------------------------- pens
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;
// For shapes with a bounding rectangle, a wide pen of this style is drawn wholly inside the
// rectangle; other styles centre the line on the edge, so half its width falls outside.
inline constexpr int PS_INSIDEFRAME = 6;
// The dash and gap lengths come from the `styles` array of ExtCreatePen, so CreatePen, which has
// no such argument, cannot describe this style.
inline constexpr int PS_USERSTYLE = 7;
inline constexpr int PS_ALTERNATE = 8;
// An extended style packs several fields: line style in the low four bits, end cap at 0xF00, join
// at 0xF000, type at 0xF0000. PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_DOT is 0x10202, and masking gives
// 2, PS_DOT. Round caps, round joins and PS_COSMETIC are zero, so find them by comparing the
// masked field, not by a bit test.
inline constexpr int PS_STYLE_MASK = 0xF;
inline constexpr int PS_ENDCAP_ROUND = 0x0;
inline constexpr int PS_ENDCAP_SQUARE = 0x100;
inline constexpr int PS_ENDCAP_FLAT = 0x200;
inline constexpr int PS_JOIN_ROUND = 0x0;
inline constexpr int PS_JOIN_BEVEL = 0x1000;
inline constexpr int PS_JOIN_MITER = 0x2000;
inline constexpr int PS_COSMETIC = 0x0;
inline constexpr int PS_GEOMETRIC = 0x10000;

// ---------------------------------------------------------------- brushes
inline constexpr UINT BS_SOLID = 0;
inline constexpr UINT BS_NULL = 1;
inline constexpr UINT BS_HOLLOW = BS_NULL;
inline constexpr UINT BS_HATCHED = 2;
inline constexpr UINT BS_PATTERN = 3;
inline constexpr UINT BS_DIBPATTERN = 5;

// Values for lbHatch when lbStyle is BS_HATCHED, and for CreateHatchBrush. HS_FDIAGONAL falls from
// left to right and HS_BDIAGONAL rises.
inline constexpr int HS_HORIZONTAL = 0;
inline constexpr int HS_VERTICAL = 1;
inline constexpr int HS_FDIAGONAL = 2;
inline constexpr int HS_BDIAGONAL = 3;
inline constexpr int HS_CROSS = 4;
inline constexpr int HS_DIAGCROSS = 5;

// The defaults describe a solid black brush, since BS_SOLID and the colour black are both zero.
struct LOGBRUSH {
  UINT lbStyle = 0;
  COLORREF lbColor = 0;
  // What this holds depends on lbStyle: an HS_ number for BS_HATCHED, a bitmap handle for
  // BS_PATTERN, and nothing of use for a solid or null brush. It is pointer-sized so that a handle
  // fits.
  ULONG_PTR lbHatch = 0;
};

struct LOGPEN {
  UINT lopnStyle = 0;
  // The pen width is in x; y is not used. The field is a POINT because the documented record has
  // one.
  POINT lopnWidth;
  COLORREF lopnColor = 0;
};

// ---------------------------------------------------------------- bitmaps
struct BITMAP {
  LONG bmType = 0;
  LONG bmWidth = 0;
  LONG bmHeight = 0;
  // The distance in bytes from one row to the next, padding included. Step through rows with this
  // and not with bmWidth times the pixel size; the two agree for 32-bit pixels but can differ for
  // narrower ones.
  LONG bmWidthBytes = 0;
  WORD bmPlanes = 0;
  WORD bmBitsPixel = 0;
  // A borrowed pointer to the bitmap's pixels when set. It is not the reader's to free and must
  // not be used after the bitmap is deleted.
  void* bmBits = nullptr;
};

#pragma pack(push, 1)
// Laid out exactly as in BMP files and packed DIBs (40 bytes).
struct BITMAPINFOHEADER {
  // Doubles as a version mark: a reader tells header layouts apart by this size, so it has to be
  // 40 before the record is passed on.
  DWORD biSize = 40;
  LONG biWidth = 0;
  // The sign gives the row order. A positive height means the first row in memory is the bottom
  // one; -16 means sixteen rows with the top one first. Take the absolute value before working out
  // sizes or loops.
  LONG biHeight = 0;
  WORD biPlanes = 1;
  WORD biBitCount = 0;
  DWORD biCompression = 0;
  // May be 0 for BI_RGB, in which case the size has to be computed. Rows are padded to four bytes:
  // 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 gives 16 bytes a row, to be
  // multiplied by the absolute height.
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  // For 8 bits per pixel or fewer, 0 means a full table, so a 4-bit image has 16 entries. Code
  // that finds the pixels behind the table must handle this, or it will take the table for pixels.
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};
// The bytes run blue, green, red, while a COLORREF (0x00BBGGRR) has red in its lowest byte.
// Copying the 32 bits from one to the other swaps red and blue, so convert channel by channel.
struct RGBQUAD {
  BYTE rgbBlue = 0;
  BYTE rgbGreen = 0;
  BYTE rgbRed = 0;
  BYTE rgbReserved = 0;
};
struct BITMAPFILEHEADER {
  // The file signature "BM": stored low byte first, 0x42 is 'B' and 0x4D is 'M'.
  WORD bfType = 0x4D42;
  DWORD bfSize = 0;
  WORD bfReserved1 = 0;
  WORD bfReserved2 = 0;
  // Counted from the start of the file, not from the end of the headers. With no colour table it
  // is 14 + 40 = 54; with 256 entries of four bytes it is 1078.
  DWORD bfOffBits = 0;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40);
// Holds only because of the one-byte packing above. With normal alignment bfSize would move from
// offset 2 to offset 4 and the record would grow to 16 bytes, so headers read straight from a file
// would be wrong.
static_assert(sizeof(BITMAPFILEHEADER) == 14);

// A header followed by its colour table (up to 256 entries, or three masks
// for BI_BITFIELDS).
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // Room for a full table makes this record 40 + 1024 = 1064 bytes, though a packed DIB may have
  // fewer entries or none. Given a pointer to someone else's DIB, read just the entries its header
  // announces; copying the whole record could run past the end. The three BI_BITFIELDS masks take
  // the first 12 bytes, one DWORD in place of one entry.
  RGBQUAD bmiColors[256];
};

struct DIBSECTION {
  // Comes first so that the start of a DIBSECTION is a valid BITMAP. GetObjectW can thus serve
  // callers that ask for either, told apart by the size they pass.
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3] = {};
  HANDLE dshSection = nullptr;
  DWORD dsOffset = 0;
};

inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr UINT DIB_RGB_COLORS = 0;
// With this usage the colour table holds 16-bit palette indices in place of RGBQUADs, so it is
// half as long and the pixels behind it start earlier.
inline constexpr UINT DIB_PAL_COLORS = 1;
// For the `init` argument of CreateDIBitmap: it asks for the new bitmap to be filled from `bits`.
// Without it the pixels are not initialised from there.
inline constexpr DWORD CBM_INIT = 4;

// ---------------------------------------------------------------- regions
inline constexpr int ERROR = 0;
// An empty region is a successful result, and only ERROR is zero. Code that wants to know whether
// there is anything to paint has to compare with NULLREGION, as a test for nonzero passes for an
// empty region too.
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
inline constexpr int RGN_ERROR = ERROR;

// RGN_DIFF is the one mode where operand order matters: it keeps the part of the first region
// outside the second. RGN_COPY takes the first region and ignores the second. In ExtSelectClipRgn
// the first operand of a combination is the DC's current clip region.
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;

// A selector for GetRandomRgn. It has the same number as RGN_DIFF but nothing to do with the
// combine modes.
inline constexpr int SYSRGN = 4;
inline constexpr DWORD RDH_RECTANGLES = 1;

struct RGNDATAHEADER {
  DWORD dwSize = 32;
  DWORD iType = RDH_RECTANGLES;
  DWORD nCount = 0;
  // The size in bytes of the rectangles alone, without this header. A RECT takes 16 bytes, so
  // three rectangles give 48 here and 80 for the whole block.
  DWORD nRgnSize = 0;
  RECT rcBound;
};
static_assert(sizeof(RGNDATAHEADER) == 32);
// The header followed by nCount RECTs.
struct RGNDATA {
  RGNDATAHEADER rdh;
  // A placeholder for the first byte of the rectangles, which start at offset 32. Allocate 32 +
  // nCount * 16 bytes. sizeof(RGNDATA) is no help in that sum, because alignment rounds 33 up to
  // 36.
  char Buffer[1];
};

struct XFORM {
  // A point maps to x' = x*eM11 + y*eM21 + eDx and y' = x*eM12 + y*eM22 + eDy, so the identity is
  // 1, 0, 0, 1, 0, 0. The members have no initialisers: a local XFORM holds undefined values until
  // all six are set.
  float eM11, eM12, eM21, eM22, eDx, eDy;
};

// ---------------------------------------------------------------- fonts
inline constexpr int LF_FACESIZE = 32;
inline constexpr LONG FW_DONTCARE = 0;
inline constexpr LONG FW_THIN = 100;
inline constexpr LONG FW_LIGHT = 300;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_MEDIUM = 500;
inline constexpr LONG FW_SEMIBOLD = 600;
inline constexpr LONG FW_BOLD = 700;
inline constexpr LONG FW_HEAVY = 900;

// Zero is a real character set and not "unspecified"; that is DEFAULT_CHARSET, 1. A LOGFONTW left
// at its defaults therefore asks for ANSI_CHARSET.
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SYMBOL_CHARSET = 2;
inline constexpr BYTE SHIFTJIS_CHARSET = 128;
inline constexpr BYTE HANGUL_CHARSET = 129;
inline constexpr BYTE GB2312_CHARSET = 134;
inline constexpr BYTE CHINESEBIG5_CHARSET = 136;
inline constexpr BYTE OEM_CHARSET = 255;

inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr BYTE VARIABLE_PITCH = 2;
// The family takes the high four bits and the pitch the low two, so they are ORed into one byte:
// FIXED_PITCH | FF_MODERN is 0x31.
inline constexpr BYTE FF_DONTCARE = 0x00;
inline constexpr BYTE FF_ROMAN = 0x10;
inline constexpr BYTE FF_SWISS = 0x20;
inline constexpr BYTE FF_MODERN = 0x30;
inline constexpr BYTE FF_SCRIPT = 0x40;
inline constexpr BYTE FF_DECORATIVE = 0x50;

// The bit has the opposite sense to FIXED_PITCH, though both are 1: in a LOGFONTW it asks for
// fixed pitch, and in a TEXTMETRICW it reports variable pitch. Copying the low bits from one
// record to the other would reverse the meaning.
inline constexpr BYTE TMPF_FIXED_PITCH = 0x01;  // set means variable pitch
inline constexpr BYTE TMPF_VECTOR = 0x02;
inline constexpr BYTE TMPF_TRUETYPE = 0x04;
inline constexpr BYTE TMPF_DEVICE = 0x08;

inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE NONANTIALIASED_QUALITY = 3;
inline constexpr BYTE ANTIALIASED_QUALITY = 4;

struct LOGFONTW {
  // The sign chooses what is measured. A negative value is the height of the characters, a
  // positive one the height of the whole cell including internal leading, and 0 asks for a
  // default. So -12 gives a larger face than 12 in a font with internal leading.
  LONG lfHeight = 0;
  // Zero lets the font's own proportions decide the width; another value asks for that average
  // character width and may stretch the letters.
  LONG lfWidth = 0;
  // In tenths of a degree, counter-clockwise from the x axis: 900 makes a line of text run
  // straight up.
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  // The terminating null counts, which leaves 31 UTF-16 units for a name.
  char16_t lfFaceName[LF_FACESIZE] = {};
};

// The face name holds ANSI (UTF-8) bytes.
struct LOGFONTA {
  // The fields before the face name match LOGFONTW in type and order, with the name at offset 28
  // in both. The total sizes differ, 60 bytes here against 92, so the two records are not
  // interchangeable and the name has to be converted.
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  // The limit is in bytes: 31 plus the null. A name in a script that takes three bytes a character
  // in UTF-8 fits ten characters, and a cut has to fall between characters.
  char lfFaceName[LF_FACESIZE] = {};
};

struct TEXTMETRICW {
  // Ascent plus descent. This is the height of the cell, so it suits stacking lines but is not the
  // size the font was asked for with a negative lfHeight; that is tmHeight - tmInternalLeading. A
  // cell of 16 with 3 of internal leading has characters of 13.
  LONG tmHeight = 0;
  LONG tmAscent = 0;
  LONG tmDescent = 0;
  LONG tmInternalLeading = 0;
  // Extra space the font suggests between lines. It is not part of tmHeight and has to be added
  // for line spacing that uses it.
  LONG tmExternalLeading = 0;
  // The unit for tab lengths in DrawTextExW and for the default tab stops of TabbedTextOutW.
  LONG tmAveCharWidth = 0;
  LONG tmMaxCharWidth = 0;
  LONG tmWeight = 0;
  LONG tmOverhang = 0;
  LONG tmDigitizedAspectX = 96;
  LONG tmDigitizedAspectY = 96;
  char16_t tmFirstChar = 0;
  char16_t tmLastChar = 0;
  char16_t tmDefaultChar = 0;
  char16_t tmBreakChar = 0;
  BYTE tmItalic = 0;
  BYTE tmUnderlined = 0;
  BYTE tmStruckOut = 0;
  BYTE tmPitchAndFamily = 0;
  BYTE tmCharSet = 0;
};

struct TEXTMETRICA {
  LONG tmHeight = 0;
  LONG tmAscent = 0;
  LONG tmDescent = 0;
  LONG tmInternalLeading = 0;
  LONG tmExternalLeading = 0;
  LONG tmAveCharWidth = 0;
  LONG tmMaxCharWidth = 0;
  LONG tmWeight = 0;
  LONG tmOverhang = 0;
  LONG tmDigitizedAspectX = 96;
  LONG tmDigitizedAspectY = 96;
  // The four character fields are one byte here and two in TEXTMETRICW. The records agree up to
  // this point, offset 44, and then part: tmItalic is at 48 here and at 52 there. Copy field by
  // field; a cast would misread everything after this.
  BYTE tmFirstChar = 0;
  BYTE tmLastChar = 0;
  BYTE tmDefaultChar = 0;
  BYTE tmBreakChar = 0;
  BYTE tmItalic = 0;
  BYTE tmUnderlined = 0;
  BYTE tmStruckOut = 0;
  BYTE tmPitchAndFamily = 0;
  BYTE tmCharSet = 0;
};

// ---------------------------------------------------------------- text
inline constexpr UINT ETO_OPAQUE = 0x0002;
// This and ETO_OPAQUE act through the `rect` argument of ExtTextOutW: one limits the text to it
// and the other fills it with the background colour. Both need a rectangle to have an effect.
inline constexpr UINT ETO_CLIPPED = 0x0004;
// The "text" is then an array of glyph numbers of the selected font, so it must not be converted,
// measured or searched as characters.
inline constexpr UINT ETO_GLYPH_INDEX = 0x0010;
inline constexpr UINT ETO_RTLREADING = 0x0080;

inline constexpr UINT DT_TOP = 0x00000000;
inline constexpr UINT DT_LEFT = 0x00000000;
inline constexpr UINT DT_CENTER = 0x00000001;
inline constexpr UINT DT_RIGHT = 0x00000002;
// This and DT_BOTTOM take effect together with DT_SINGLELINE. Text of several lines has to be
// measured with DT_CALCRECT first and its rectangle moved.
inline constexpr UINT DT_VCENTER = 0x00000004;
inline constexpr UINT DT_BOTTOM = 0x00000008;
inline constexpr UINT DT_WORDBREAK = 0x00000010;
inline constexpr UINT DT_SINGLELINE = 0x00000020;
inline constexpr UINT DT_EXPANDTABS = 0x00000040;
// Takes the tab length from bits 8-15 of the format, the same bits as the flags from DT_NOCLIP to
// DT_END_ELLIPSIS. A length of 4 is 0x0400, which is also DT_CALCRECT, so those flags cannot be
// combined with this one. DRAWTEXTPARAMS carries a tab length without the clash.
inline constexpr UINT DT_TABSTOP = 0x00000080;
inline constexpr UINT DT_NOCLIP = 0x00000100;
inline constexpr UINT DT_EXTERNALLEADING = 0x00000200;
// Measures without drawing and writes the result into the caller's rectangle, so pass a copy if
// the original is needed later. With DT_WORDBREAK the width of the rectangle is an input, as it
// decides where lines break.
inline constexpr UINT DT_CALCRECT = 0x00000400;
// Without it an '&' is dropped and the next character underlined, and "&&" shows one '&'. Set it
// for text from users or files, such as names, or their ampersands disappear.
inline constexpr UINT DT_NOPREFIX = 0x00000800;
inline constexpr UINT DT_INTERNAL = 0x00001000;
inline constexpr UINT DT_EDITCONTROL = 0x00002000;
inline constexpr UINT DT_PATH_ELLIPSIS = 0x00004000;
inline constexpr UINT DT_END_ELLIPSIS = 0x00008000;
inline constexpr UINT DT_MODIFYSTRING = 0x00010000;
inline constexpr UINT DT_RTLREADING = 0x00020000;
inline constexpr UINT DT_WORD_ELLIPSIS = 0x00040000;
inline constexpr UINT DT_NOFULLWIDTHCHARBREAK = 0x00080000;
inline constexpr UINT DT_HIDEPREFIX = 0x00100000;
inline constexpr UINT DT_PREFIXONLY = 0x00200000;

// ---------------------------------------------------------------- edges
inline constexpr UINT BDR_RAISEDOUTER = 0x0001;
inline constexpr UINT BDR_SUNKENOUTER = 0x0002;
inline constexpr UINT BDR_RAISEDINNER = 0x0004;
inline constexpr UINT BDR_SUNKENINNER = 0x0008;
// This and BDR_INNER are masks that split an edge into its two lines. EDGE_ETCHED is 2 | 4 = 6:
// masked with 0x3 it leaves 2, a sunken outer line, and with 0xC it leaves 4, a raised inner one.
inline constexpr UINT BDR_OUTER = 0x0003;
inline constexpr UINT BDR_INNER = 0x000C;
inline constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
inline constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
inline constexpr UINT BF_LEFT = 0x0001;
inline constexpr UINT BF_TOP = 0x0002;
inline constexpr UINT BF_RIGHT = 0x0004;
inline constexpr UINT BF_BOTTOM = 0x0008;
inline constexpr UINT BF_TOPLEFT = BF_TOP | BF_LEFT;
inline constexpr UINT BF_TOPRIGHT = BF_TOP | BF_RIGHT;
inline constexpr UINT BF_BOTTOMLEFT = BF_BOTTOM | BF_LEFT;
inline constexpr UINT BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT;
inline constexpr UINT BF_RECT = 0x000F;
// Changes what the side flags mean: a diagonal line is drawn in place of the sides, and the flags
// give its direction.
inline constexpr UINT BF_DIAGONAL = 0x0010;
inline constexpr UINT BF_MIDDLE = 0x0800;
inline constexpr UINT BF_SOFT = 0x1000;
// Asks DrawEdge to shrink the caller's rectangle to the space inside the edge, which is why that
// call takes a RECT it can write to.
inline constexpr UINT BF_ADJUST = 0x2000;
inline constexpr UINT BF_FLAT = 0x4000;
inline constexpr UINT BF_MONO = 0x8000;

inline constexpr UINT DFC_CAPTION = 1;
inline constexpr UINT DFC_MENU = 2;
inline constexpr UINT DFC_SCROLL = 3;
inline constexpr UINT DFC_BUTTON = 4;
// The low values are reused from one control type to the next: 0x0001 is a minimise button, a menu
// check mark, a down arrow or a radio image. A state means something only with the DFC_ type
// passed beside it.
inline constexpr UINT DFCS_CAPTIONCLOSE = 0x0000;
inline constexpr UINT DFCS_CAPTIONMIN = 0x0001;
inline constexpr UINT DFCS_CAPTIONMAX = 0x0002;
inline constexpr UINT DFCS_CAPTIONRESTORE = 0x0003;
inline constexpr UINT DFCS_CAPTIONHELP = 0x0004;
inline constexpr UINT DFCS_MENUARROW = 0x0000;
inline constexpr UINT DFCS_MENUCHECK = 0x0001;
inline constexpr UINT DFCS_MENUBULLET = 0x0002;
inline constexpr UINT DFCS_SCROLLUP = 0x0000;
inline constexpr UINT DFCS_SCROLLDOWN = 0x0001;
inline constexpr UINT DFCS_SCROLLLEFT = 0x0002;
inline constexpr UINT DFCS_SCROLLRIGHT = 0x0003;
// The scroll values are an enumeration and not separate bits: 5 is a value of its own, though it
// contains the bit of DFCS_SCROLLDOWN (1). Compare the masked number and do not test bits.
inline constexpr UINT DFCS_SCROLLCOMBOBOX = 0x0005;
inline constexpr UINT DFCS_SCROLLSIZEGRIP = 0x0008;
inline constexpr UINT DFCS_BUTTONCHECK = 0x0000;
inline constexpr UINT DFCS_BUTTONRADIOIMAGE = 0x0001;
inline constexpr UINT DFCS_BUTTONRADIOMASK = 0x0002;
inline constexpr UINT DFCS_BUTTONRADIO = 0x0004;
inline constexpr UINT DFCS_BUTTON3STATE = 0x0008;
inline constexpr UINT DFCS_BUTTONPUSH = 0x0010;
// From here up the values are modifiers shared by the control types, to be ORed onto a kind from
// above, as in DFCS_BUTTONPUSH | DFCS_PUSHED, 0x0210.
inline constexpr UINT DFCS_INACTIVE = 0x0100;
inline constexpr UINT DFCS_PUSHED = 0x0200;
inline constexpr UINT DFCS_CHECKED = 0x0400;
inline constexpr UINT DFCS_TRANSPARENT = 0x0800;
inline constexpr UINT DFCS_HOT = 0x1000;
inline constexpr UINT DFCS_ADJUSTRECT = 0x2000;
inline constexpr UINT DFCS_FLAT = 0x4000;
inline constexpr UINT DFCS_MONO = 0x8000;

// ---------------------------------------------------------------- colours
// The classic system colours of this platform's one personality.
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_ACTIVEBORDER = 10;
inline constexpr int COLOR_INACTIVEBORDER = 11;
inline constexpr int COLOR_APPWORKSPACE = 12;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;
// Number 25 has no name here, so the list is not continuous even though the count below covers it.
inline constexpr int COLOR_HOTLIGHT = 26;
inline constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
inline constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
inline constexpr int COLOR_MENUHILIGHT = 29;
inline constexpr int COLOR_MENUBAR = 30;
// One more than the highest index, 30, which is the size a table indexed by these numbers needs.
// It is not the number of names, since 25 is skipped.
inline constexpr int kSysColorCount = 31;

// The classic value of a system colour (black for an unknown index). The user
// layer's GetSysColor answers from here.
COLORREF ClassicSysColor(int index);
// A stock solid brush of a system colour (never deleted).
HBRUSH GetSysColorBrush(int index);

// ---------------------------------------------------------------- gradients
struct TRIVERTEX {
  LONG x = 0;
  LONG y = 0;
  // Channels are 16 bits wide with the usual 8-bit value in the high byte: 0x80 becomes 0x8000.
  // Storing the 8-bit value unshifted gives a colour that is nearly black.
  uint16_t Red = 0;
  uint16_t Green = 0;
  uint16_t Blue = 0;
  uint16_t Alpha = 0;
};
struct GRADIENT_RECT {
  // An index into the vertex array given to GradientFill, not a coordinate. The two vertices
  // supply both the corners and the colours.
  ULONG UpperLeft = 0;
  ULONG LowerRight = 0;
};
struct GRADIENT_TRIANGLE {
  ULONG Vertex1 = 0, Vertex2 = 0, Vertex3 = 0;
};
// The mode also decides how the untyped `mesh` pointer of GradientFill is read: as GRADIENT_RECTs
// for this and the vertical mode, as GRADIENT_TRIANGLEs for GRADIENT_FILL_TRIANGLE. The compiler
// cannot catch a mismatch.
inline constexpr ULONG GRADIENT_FILL_RECT_H = 0;
inline constexpr ULONG GRADIENT_FILL_RECT_V = 1;
inline constexpr ULONG GRADIENT_FILL_TRIANGLE = 2;

struct BLENDFUNCTION {
  BYTE BlendOp = 0;
  BYTE BlendFlags = 0;
  // Scales the whole source: 255 is opaque and 0 leaves the destination as it was. At 128 a source
  // value of 200 over 100 gives about (200 * 128 + 100 * 127) / 255 = 150.
  BYTE SourceConstantAlpha = 255;
  // AC_SRC_ALPHA uses the alpha of the source pixels and expects their colours to be multiplied by
  // it beforehand: pure red at alpha 128 is stored as red 128, not 255. With 0 the fourth byte is
  // ignored.
  BYTE AlphaFormat = 0;
};
inline constexpr BYTE AC_SRC_OVER = 0;
inline constexpr BYTE AC_SRC_ALPHA = 1;

// ---------------------------------------------------------------- icons
struct ICONINFO {
  BOOL fIcon = TRUE;
  // The hotspot matters for cursors (fIcon FALSE); an icon's hotspot is taken to be its centre.
  DWORD xHotspot = 0;
  DWORD yHotspot = 0;
  // When hbmColor is null the mask carries both parts, one above the other: the AND mask in the
  // upper half and the XOR mask in the lower. A 32 x 32 monochrome image then has a mask 64 rows
  // high, so halve the height before using it as the size.
  HBITMAP hbmMask = nullptr;
  HBITMAP hbmColor = nullptr;
};
inline constexpr UINT DI_MASK = 1;
inline constexpr UINT DI_IMAGE = 2;
inline constexpr UINT DI_NORMAL = 3;
inline constexpr UINT DI_COMPAT = 4;
inline constexpr UINT DI_DEFAULTSIZE = 8;

inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT IMAGE_CURSOR = 2;
inline constexpr UINT LR_DEFAULTCOLOR = 0x0000;
inline constexpr UINT LR_MONOCHROME = 0x0001;
inline constexpr UINT LR_COPYRETURNORG = 0x0004;
inline constexpr UINT LR_COPYDELETEORG = 0x0008;
inline constexpr UINT LR_LOADFROMFILE = 0x0010;
inline constexpr UINT LR_CREATEDIBSECTION = 0x2000;
inline constexpr UINT LR_COPYFROMRESOURCE = 0x4000;
inline constexpr UINT LR_SHARED = 0x8000;

// Resource identifiers: a small integer carried in a name pointer.
inline LPCWSTR MAKEINTRESOURCEW(int id) {
  // Narrowing to WORD first keeps the result below 0x10000 for any int, which is what
  // IS_INTRESOURCE tests. Without it a negative id would be sign-extended into something that
  // looks like a real address. IDC_ARROW, 32512, becomes the pointer value 0x7F00; it must not be
  // dereferenced.
  return reinterpret_cast<LPCWSTR>(
      static_cast<uintptr_t>(static_cast<WORD>(id)));
}
inline bool IS_INTRESOURCE(const void* p) {
  // Call this before reading a name as a string. Null passes the test as well, as the number 0, so
  // a caller that treats a null name differently has to check for it separately.
  return (reinterpret_cast<uintptr_t>(p) >> 16) == 0;
}

inline constexpr int OBM_CLOSE = 32754;
inline constexpr int OBM_UPARROW = 32753;
inline constexpr int OBM_DNARROW = 32752;
inline constexpr int OBM_RGARROW = 32751;
inline constexpr int OBM_LFARROW = 32750;
inline constexpr int OBM_REDUCE = 32749;
inline constexpr int OBM_ZOOM = 32748;
inline constexpr int OBM_RESTORE = 32747;
inline constexpr int OBM_REDUCED = 32746;
inline constexpr int OBM_ZOOMD = 32745;
inline constexpr int OBM_RESTORED = 32744;
// The pressed arrows are 10 below the normal ones (32753 to 32743 for up) and the inactive ones 16
// below (32737), in the same order up, down, right, left. The caption buttons differ: their
// pressed forms are 3 below.
inline constexpr int OBM_UPARROWD = 32743;
inline constexpr int OBM_DNARROWD = 32742;
inline constexpr int OBM_RGARROWD = 32741;
inline constexpr int OBM_LFARROWD = 32740;
inline constexpr int OBM_MNARROW = 32739;
inline constexpr int OBM_COMBO = 32738;
inline constexpr int OBM_UPARROWI = 32737;
inline constexpr int OBM_DNARROWI = 32736;
inline constexpr int OBM_RGARROWI = 32735;
inline constexpr int OBM_LFARROWI = 32734;
inline constexpr int OBM_SIZE = 32766;
inline constexpr int OBM_BTSIZE = 32761;
inline constexpr int OBM_CHECK = 32760;
inline constexpr int OBM_CHECKBOXES = 32759;
inline constexpr int OBM_BTNCORNERS = 32758;

inline constexpr int IDC_ARROW = 32512;
inline constexpr int IDC_IBEAM = 32513;
inline constexpr int IDC_WAIT = 32514;
inline constexpr int IDC_CROSS = 32515;
inline constexpr int IDC_UPARROW = 32516;
inline constexpr int IDC_SIZENWSE = 32642;
inline constexpr int IDC_SIZENESW = 32643;
inline constexpr int IDC_SIZEWE = 32644;
inline constexpr int IDC_SIZENS = 32645;
inline constexpr int IDC_SIZEALL = 32646;
inline constexpr int IDC_NO = 32648;
inline constexpr int IDC_HAND = 32649;
inline constexpr int IDC_APPSTARTING = 32650;
inline constexpr int IDC_HELP = 32651;

// These numbers overlap the cursor ones: 32512 is both IDI_APPLICATION and IDC_ARROW. Only the
// call, LoadIconW or LoadCursorW, or the type given to LoadImageW, tells them apart.
inline constexpr int IDI_APPLICATION = 32512;
inline constexpr int IDI_HAND = 32513;
inline constexpr int IDI_QUESTION = 32514;
inline constexpr int IDI_EXCLAMATION = 32515;
inline constexpr int IDI_ASTERISK = 32516;
inline constexpr int IDI_WINLOGO = 32517;
inline constexpr int IDI_ERROR = IDI_HAND;
inline constexpr int IDI_WARNING = IDI_EXCLAMATION;
inline constexpr int IDI_INFORMATION = IDI_ASTERISK;

// ---------------------------------------------------------------- image lists
inline constexpr UINT ILC_MASK = 0x0001;
inline constexpr UINT ILC_COLOR = 0x0000;
// All the colour depth bits set, so it also serves as the mask for the depth field. ILC_COLOR32 |
// ILC_MASK is 0x21; masked with 0xFE it leaves 0x20, which is 32, the bits per pixel.
inline constexpr UINT ILC_COLORDDB = 0x00FE;
inline constexpr UINT ILC_COLOR4 = 0x0004;
inline constexpr UINT ILC_COLOR8 = 0x0008;
inline constexpr UINT ILC_COLOR16 = 0x0010;
inline constexpr UINT ILC_COLOR24 = 0x0018;
inline constexpr UINT ILC_COLOR32 = 0x0020;

inline constexpr UINT ILD_NORMAL = 0x0000;
inline constexpr UINT ILD_TRANSPARENT = 0x0001;
inline constexpr UINT ILD_MASK = 0x0010;
inline constexpr UINT ILD_IMAGE = 0x0020;
inline constexpr UINT ILD_BLEND25 = 0x0002;
inline constexpr UINT ILD_BLEND50 = 0x0004;
inline constexpr UINT ILD_FOCUS = ILD_BLEND25;
inline constexpr UINT ILD_SELECTED = ILD_BLEND50;
inline constexpr UINT ILD_BLEND = ILD_BLEND50;
inline constexpr UINT ILD_OVERLAYMASK = 0x0F00;
// Puts an overlay number into the bits of ILD_OVERLAYMASK: overlay 2 gives 0x0200. Numbers run
// from 1 to 15, as 0 means no overlay and 16 would fall outside the mask. They are the overlay
// numbers given to ImageList_SetOverlayImage, not image indices.
constexpr UINT INDEXTOOVERLAYMASK(UINT i) { return i << 8; }
inline constexpr UINT ILD_ROP = 0x0040;
// Not a documented value: draws the image in the disabled (embossed grey)
// look of this platform's framework.
inline constexpr UINT ILD_DISABLED_QS = 0x01000000;

// As an image list background it means "no background", so images are drawn through their mask. It
// has the same bits as kClrInvalid, so the meaning depends on where the value is used.
inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
// Asks ImageList_DrawEx for the default colour, such as the list's own background. Its nonzero top
// byte keeps it apart from real colours, including black.
inline constexpr COLORREF CLR_DEFAULT = 0xFF000000;

struct IMAGEINFO {
  // Both bitmaps belong to the image list and must not be deleted by the caller. They may hold
  // many images, and rcImage says where the requested one lies.
  HBITMAP hbmImage = nullptr;
  HBITMAP hbmMask = nullptr;
  int Unused1 = 0;
  int Unused2 = 0;
  RECT rcImage;
};

// ================================================================ calls
// Objects
HGDIOBJ GetStockObject(int index);
// Select the object out of its DC first, by selecting back the one SelectObject returned.
BOOL DeleteObject(HGDIOBJ obj);
// Returns the object it replaces. Keep that handle and select it again when done, so that the new
// object can be deleted and the DC is left as it was found.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
DWORD GetObjectType(HGDIOBJ obj);
// Fills `out` with BITMAP, DIBSECTION, LOGBRUSH, LOGPEN, LOGFONTW or an int
// (a palette's entry count); returns the bytes written (or needed when `out`
// is null).
int GetObjectW(HGDIOBJ obj, int size, void* out);
int GetObjectA(HGDIOBJ obj, int size, void* out);
BOOL GdiFlush();
// Palettes: every DC is a 32-bit true-colour one, so selecting and realising
// a palette changes nothing.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL background);
UINT RealizePalette(HDC dc);

// Device contexts
HDC CreateCompatibleDC(HDC dc);
HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* init);
BOOL DeleteDC(HDC dc);
int SaveDC(HDC dc);
// A positive `saved` is a number returned by SaveDC, a negative one counts back from the latest,
// so -1 undoes the last save. Restoring also discards later saves: after saves 1, 2 and 3,
// restoring 1 leaves none of the three to restore again.
BOOL RestoreDC(HDC dc, int saved);
int GetDeviceCaps(HDC dc, int index);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old);
BOOL GetWindowOrgEx(HDC dc, POINT* out);
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* old);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
BOOL GetViewportOrgEx(HDC dc, POINT* out);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* old);
BOOL GetDCOrgEx(HDC dc, POINT* out);
// Converts the array in place, undoing the formula at the top: device = logical - window origin +
// viewport origin. With origins 10 and 3, logical 12 goes back to device 5.
BOOL LPtoDP(HDC dc, POINT* points, int count);
BOOL DPtoLP(HDC dc, POINT* points, int count);
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
int GetPolyFillMode(HDC dc);
// Sets where the tiles of a pattern or hatch brush begin. Areas painted in separate steps join
// without a seam only if their brush origins agree.
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old);
BOOL GetBrushOrgEx(HDC dc, POINT* out);
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
int SetTextCharacterExtra(HDC dc, int extra);
int GetTextCharacterExtra(HDC dc);
COLORREF SetDCBrushColor(HDC dc, COLORREF color);
COLORREF GetDCBrushColor(HDC dc);
COLORREF SetDCPenColor(HDC dc, COLORREF color);
COLORREF GetDCPenColor(HDC dc);
BOOL GetCurrentPositionEx(HDC dc, POINT* out);

// Pens and brushes
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush,
                  DWORD style_count, const DWORD* styles);
// As with the other Create calls here, the caller has to release the handle with DeleteObject.
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);

// Bitmaps
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel,
                     const void* bits);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Hands back a pointer through `bits` for direct access to the pixels. The memory belongs to the
// bitmap, so the pointer dies with it. Call GdiFlush before touching the pixels after drawing.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage,
                         void** bits, HANDLE section, DWORD offset);
// `header` gives the size of the new bitmap, while `info` and `usage` describe the layout of
// `bits`; the two need not have the same format.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init,
                       const void* bits, const BITMAPINFO* info, UINT usage);
// With null `bits` it fills in the header of `info`, so callers usually call twice: once to learn
// the size, then with a buffer. On the second call the sign of biHeight in `info` chooses the row
// order.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits,
              BITMAPINFO* info, UINT usage);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage);
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD w, DWORD h, int src_x,
                      int src_y, UINT start, UINT lines, const void* bits,
                      const BITMAPINFO* info, UINT usage);
int StretchDIBits(HDC dc, int x, int y, int w, int h, int src_x, int src_y,
                  int src_w, int src_h, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop);
LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits);
LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits);
// Takes a DC and not a bitmap: the table read is that of the DIB section selected into it at the
// time.
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors);
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colors);
BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size);

// Regions
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
// `width` and `height` are the full axes of the corner ellipse, so a corner radius of 4 needs 8.
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width,
                        int height);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgnIndirect(const RECT* rect);
HRGN CreatePolygonRgn(const POINT* points, int count, int fill_mode);
// `points` holds the polygons one after another and `counts` the length of each: counts of 4 and 3
// make points 0-3 the first polygon and 4-6 the second.
HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons,
                          int fill_mode);
// Only identity transforms (or none) are supported; the rectangles need not
// be sorted or disjoint.
HRGN ExtCreateRegion(const XFORM* xform, DWORD size, const RGNDATA* data);
// `dest` must already be a region, as the call replaces its contents and creates no handle. It may
// be the same region as a source.
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
int OffsetRgn(HRGN rgn, int dx, int dy);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* rect);
int GetRgnBox(HRGN rgn, RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);
// With null `data` it returns the bytes needed, 32 + 16 per rectangle, so 48 for a single one.
// Allocate that much and call again.
DWORD GetRegionData(HRGN rgn, DWORD size, RGNDATA* data);
BOOL FillRgn(HDC dc, HRGN rgn, HBRUSH brush);
BOOL PaintRgn(HDC dc, HRGN rgn);
// `width` is the thickness of the vertical sides and `height` that of the horizontal ones.
BOOL FrameRgn(HDC dc, HRGN rgn, HBRUSH brush, int width, int height);
BOOL InvertRgn(HDC dc, HRGN rgn);

// Clipping
int SelectClipRgn(HDC dc, HRGN rgn);
// The region is in device coordinates and is copied, so the caller still owns it.
// IntersectClipRect and ExcludeClipRect take logical coordinates; with a shifted origin the same
// numbers mean different places.
int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC dc, int dx, int dy);
int GetClipBox(HDC dc, RECT* rect);
// 1 when the DC has a clip region (copied into `rgn`), 0 when it has none.
int GetClipRgn(HDC dc, HRGN rgn);
int GetMetaRgn(HDC dc, HRGN rgn);
int SetMetaRgn(HDC dc);
// SYSRGN: the DC's visible region in screen coordinates.
int GetRandomRgn(HDC dc, HRGN rgn, INT which);
BOOL RectVisible(HDC dc, const RECT* rect);
BOOL PtVisible(HDC dc, int x, int y);

// Drawing
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* rect);
// The right and bottom edges are excluded: 0, 0, 10, 10 covers pixels 0 to 9. The outline uses the
// current pen and the inside the current brush; select NULL_BRUSH for an outline alone.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width,
               int height);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons);
BOOL Polyline(HDC dc, const POINT* points, int count);
// Starts at the current position and moves it to the last point. Polyline neither uses nor changes
// the position.
BOOL PolylineTo(HDC dc, const POINT* points, DWORD count);
BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
// Stops short of the end point but moves the current position there. From (0, 0) to (5, 0) it
// paints pixels 0 to 4, so joined segments do not paint the shared pixel twice, and a lone line
// needs one more unit.
BOOL LineTo(HDC dc, int x, int y);
BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
BOOL SetPixelV(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);
BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state);
// Drawn by XOR, so a second call with the same rectangle removes it. Calls have to come in pairs
// with equal coordinates, or traces stay behind.
BOOL DrawFocusRect(HDC dc, const RECT* rect);
BOOL GradientFill(HDC dc, const TRIVERTEX* vertices, ULONG vertex_count,
                  const void* mesh, ULONG mesh_count, ULONG mode);

// Blits
BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int src_x, int src_y,
            DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int w, int h, HDC src, int src_x,
                int src_y, int src_w, int src_h, DWORD rop);
// Where the mask bit is 1 the foreground operation of `rop4` applies, where it is 0 the background
// one; build the code with MAKEROP4.
BOOL MaskBlt(HDC dest, int x, int y, int w, int h, HDC src, int src_x,
             int src_y, HBITMAP mask, int mask_x, int mask_y, DWORD rop4);
BOOL TransparentBlt(HDC dest, int x, int y, int w, int h, HDC src, int src_x,
                    int src_y, int src_w, int src_h, UINT transparent);
BOOL AlphaBlend(HDC dest, int x, int y, int w, int h, HDC src, int src_x,
                int src_y, int src_w, int src_h, BLENDFUNCTION blend);
// Moves the pixels of `scroll` (or the whole DC) by dx, dy inside `clip` and
// the DC's clipping. The uncovered strip keeps its pixels; nothing is
// invalidated here (the window system adds that).
BOOL ScrollDC(HDC dc, int dx, int dy, const RECT* scroll, const RECT* clip,
              HRGN update, RECT* update_rect);

// Fonts and text
HFONT CreateFontIndirectW(const LOGFONTW* font);
HFONT CreateFontIndirectA(const LOGFONTA* font);
HFONT CreateFontW(int height, int width, int escapement, int orientation,
                  int weight, DWORD italic, DWORD underline, DWORD strike_out,
                  DWORD charset, DWORD out_precision, DWORD clip_precision,
                  DWORD quality, DWORD pitch_and_family, LPCWSTR face);
// The face name in UTF-8.
HFONT CreateFontA(int height, int width, int escapement, int orientation,
                  int weight, DWORD italic, DWORD underline, DWORD strike_out,
                  DWORD charset, DWORD out_precision, DWORD clip_precision,
                  DWORD quality, DWORD pitch_and_family, LPCSTR face);
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
BOOL GetTextExtentPoint32W(HDC dc, const char16_t* text, int count, SIZE* size);
BOOL GetTextExtentPoint32A(HDC dc, const char* text, int count, SIZE* size);
// `dx` receives running totals, not single widths, and `fit` the number of characters within
// `max_extent`. Widths 5, 6 and 7 give 5, 11 and 18, and with a limit of 12 two characters fit.
BOOL GetTextExtentExPointW(HDC dc, const char16_t* text, int count,
                           int max_extent, INT* fit, INT* dx, SIZE* size);
// `last` is included, so `widths` needs last - first + 1 entries: 26 for 'A' to 'Z'.
BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, INT* widths);
int GetTextFaceW(HDC dc, int count, char16_t* name);
BOOL TextOutW(HDC dc, int x, int y, const char16_t* text, int count);
BOOL TextOutA(HDC dc, int x, int y, const char* text, int count);
// `dx` here is the advance from one character to the next, unlike the running totals from
// GetTextExtentExPointW; convert by taking differences. Null uses the font's own widths.
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect,
                 const char16_t* text, UINT count, const INT* dx);
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect,
                 const char* text, UINT count, const INT* dx);
// `count` -1 means a null-terminated string.
int DrawTextW(HDC dc, const char16_t* text, int count, RECT* rect, UINT format);
int DrawTextA(HDC dc, const char* text, int count, RECT* rect, UINT format);

// DrawTextW with a tab length in average character widths (DT_EXPANDTABS),
// margins taken off the rectangle's sides, and the number of characters
// processed handed back. `params` may be null; its cbSize must be set.
struct DRAWTEXTPARAMS {
  UINT cbSize = sizeof(DRAWTEXTPARAMS);
  int iTabLength = 0;
  int iLeftMargin = 0;
  int iRightMargin = 0;
  UINT uiLengthDrawn = 0;
};
int DrawTextExW(HDC dc, const char16_t* text, int count, RECT* rect,
                UINT format, DRAWTEXTPARAMS* params);
// The same for UTF-8 text; uiLengthDrawn counts bytes.
int DrawTextExA(HDC dc, const char* text, int count, RECT* rect, UINT format,
                DRAWTEXTPARAMS* params);

// Text whose tabs go to the given stops (pixels from `tab_origin`): none,
// every 8 average character widths; one, every that many pixels; more, at
// each in turn and past the last as with none. Returns the width in the low
// and the height in the high word.
LONG TabbedTextOutW(HDC dc, int x, int y, const char16_t* text, int count,
                    int tab_count, const INT* tab_stops, int tab_origin);
// A result 120 wide and 16 high comes back as 0x00100078.
DWORD GetTabbedTextExtentW(HDC dc, const char16_t* text, int count,
                           int tab_count, const INT* tab_stops);

// DrawStateW: an image drawn normally or in a state, at (x, y) in cx x cy
// (0: the image's own size).
inline constexpr UINT DST_COMPLEX = 0x0000;
// The kind of image sits in the low four bits and the DSS_ states start above them, so one value
// of each is ORed into `flags`: a disabled icon is 0x0003 | 0x0020 = 0x0023. The kinds are numbers
// and not bits, so mask before comparing.
inline constexpr UINT DST_TEXT = 0x0001;
inline constexpr UINT DST_PREFIXTEXT = 0x0002;
inline constexpr UINT DST_ICON = 0x0003;
inline constexpr UINT DST_BITMAP = 0x0004;
inline constexpr UINT DSS_NORMAL = 0x0000;
inline constexpr UINT DSS_UNION = 0x0010;     // dithered
inline constexpr UINT DSS_DISABLED = 0x0020;  // embossed
inline constexpr UINT DSS_MONO = 0x0080;      // in the brush's colour
inline constexpr UINT DSS_HIDEPREFIX = 0x0200;
inline constexpr UINT DSS_PREFIXONLY = 0x0400;
inline constexpr UINT DSS_RIGHT = 0x8000;
// DST_COMPLEX: draws the image into `dc` at (0, 0) in cx x cy.
using DRAWSTATEPROC = BOOL (*)(HDC dc, LPARAM data, WPARAM wdata, int cx,
                               int cy);
// DST_TEXT/DST_PREFIXTEXT: `data` points to the text, `wdata` its length (0:
// null-terminated); DST_ICON/DST_BITMAP: `data` is the handle.
BOOL DrawStateW(HDC dc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM data,
                WPARAM wdata, int x, int y, int cx, int cy, UINT flags);

// Named artwork, icons and cursors. `instance` null asks for the platform's
// own set (OBM_, IDC_, IDI_ numbers); otherwise names registered by the
// program (RegisterNamedBitmap) are searched, then the built-in names: the
// skin's "DEDUVUREROV", "TRACK", "TRACKVERT", "SBLEFT".."SBDOWNDIS", the
// tree's "VT_..." bitmaps and cursors. Named icons for the shell and the
// program: "QS_COMPUTER", "QS_DRIVE", "QS_REMOVABLE", "QS_FOLDER",
// "QS_FOLDEROPEN", "QS_FILE", "QS_BOOK" (also "MAINICON"). Icons and cursors
// are shared: loading a name again gives the same handle, and destroying it
// does nothing.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
// IMAGE_BITMAP (a named bitmap, or a BMP file with LR_LOADFROMFILE),
// IMAGE_ICON and IMAGE_CURSOR (the platform's artwork at cx x cy; 0 = the
// default 32 x 32).
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy,
                  UINT flags);
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy,
                  UINT flags);
HICON CreateIconIndirect(const ICONINFO* info);
// By the documented contract the two bitmaps in `info` are new copies, which the caller deletes
// with DeleteObject.
BOOL GetIconInfo(HICON icon, ICONINFO* info);
BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);
HICON CopyIcon(HICON icon);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int w, int h, UINT step,
                HBRUSH flicker_free, UINT flags);
// IMAGE_BITMAP and IMAGE_ICON/IMAGE_CURSOR copies at a new size (0 = same).
HANDLE CopyImage(HANDLE image, UINT type, int w, int h, UINT flags);

// Image lists
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy);
// The bitmap may be a strip: at an image width of 16, one 64 pixels wide adds four images. The
// result is the index of the first one added, or -1 on failure.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask_color);
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
inline int ImageList_AddIcon(HIMAGELIST list, HICON icon) {
  // Index -1 makes the call append the icon in place of overwriting an image, and the new index is
  // returned.
  return ImageList_ReplaceIcon(list, -1, icon);
}
BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask);
BOOL ImageList_Remove(HIMAGELIST list, int index);
inline BOOL ImageList_RemoveAll(HIMAGELIST list) {
  // Index -1 stands for the whole list. Removing a single image instead moves the later ones down
  // by one, so remove several from the highest index to the lowest.
  return ImageList_Remove(list, -1);
}
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color);
COLORREF ImageList_GetBkColor(HIMAGELIST list);
BOOL ImageList_SetOverlayImage(HIMAGELIST list, int image, int overlay);
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y,
                    UINT style);
BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx,
                      int dy, COLORREF bk, COLORREF fg, UINT style);
// Makes a new icon from the image, which the caller has to destroy.
HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT flags);
BOOL ImageList_GetImageInfo(HIMAGELIST list, int index, IMAGEINFO* info);
// The copy is a list of its own and needs its own ImageList_Destroy.
HIMAGELIST ImageList_Duplicate(HIMAGELIST list);

}  // namespace qs
