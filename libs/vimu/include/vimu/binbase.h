// Bytes as text and back: Base16, Base32 (RFC 4648 and Crockford's) and Base64 (RFC 4648
// and its URL and file-name safe alphabet).
//
// Content hashes become file names and URL parts, binary configuration values go into XML
// files, byte dumps go into error texts: all of them through these functions. The raw forms
// write into room the caller provides and size it with the NeededLen functions first;
// export writes upper-case Base16 and pads the last group RFC 4648 style, import accepts
// either case where the alphabet allows.
//
//     char text[64];
//     int n = Vimu::binExport(Vimu::Base64, text, sizeof text, hash, 32);   // 44 characters
//     unsigned char back[32];
//     Vimu::binImport(Vimu::Base64, back, sizeof back, text, n);            // 32 bytes
//     Vimu::String name = Vimu::binExport(Vimu::Base32Crockford, hash, 32);
//
// Failures are Vimu::Error values: 6002 when the room is too small, 6005 for a character
// outside the alphabet or a text that is not a whole number of groups.
#pragma once

#include <vimu/cowbuffer.h>
#include <vimu/global.h>
#include <vimu/string.h>

namespace Vimu {

// The numbering is kept by callers and configuration files.
enum BinBase : int {
    Base16 = 0,
    Base32 = 1,
    Base32Crockford = 2,
    Base64 = 3,
    Base64Alt = 4
};

// Room in characters for the text of `length` bytes; an upper bound (Base32 and Base64
// leave room for a 0 byte behind a text whose last group is padded).
VIMU_EXPORT int binExportNeededLen(BinBase base, int length);
// Writes the text of `length` bytes and returns its length; a 0 byte follows when there is
// room for it. Throws 6002 when `capacity` is below binExportNeededLen.
VIMU_EXPORT int binExport(BinBase base, char* out, int capacity, const void* data, int length);
VIMU_EXPORT String binExport(BinBase base, const void* data, int length);

// Room in bytes for a text of `length` characters (an upper bound: padding gives fewer).
// Throws 6005 when the length is not a whole number of groups.
VIMU_EXPORT int binImportNeededLen(BinBase base, int length);
// Decodes `length` characters and returns the number of bytes written. A length that is not
// a whole number of groups, padding anywhere but at the end of the last group or a
// character outside the alphabet throws 6005; room that runs out throws 6002.
VIMU_EXPORT int binImport(BinBase base, void* out, int capacity, const char* text, int length);
// The same over a 7-bit String; a null or empty String gives 0.
VIMU_EXPORT int binImport(BinBase base, void* out, int capacity, const String& text);

} // namespace Vimu

namespace Vimu {

template <typename T, int N> String Buffer<T, N>::asStr(int base) const
{
    static_assert(sizeof(T) == 1, "only byte buffers have a text form");
    return binExport(static_cast<BinBase>(base), constData(), zLength > 0 ? zLength : 0);
}

} // namespace Vimu
