// Base16/32/64 import of arbitrary bytes in every alphabet: nothing may crash or write past
// the room given, and whatever imports must export and import back to the same bytes.
// Errors raised by design (bad characters, bad lengths, room too small) are caught.
#include <vimu/binbase.h>
#include <vimu/error.h>
#include <vimu/string.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Room of exactly `n` bytes on the heap, so that any write past it is caught.
std::unique_ptr<unsigned char[]> room(int n) { return std::unique_ptr<unsigned char[]>(new unsigned char[n > 0 ? n : 1]); }

void importAs(Vimu::BinBase base, const char* text, int length, int smallRoom)
{
    int need = -1;
    try {
        need = Vimu::binImportNeededLen(base, length);
    } catch (const Vimu::Error&) {
    }

    // Room that may be too small: refused or filled, never overrun.
    {
        auto out = room(smallRoom);
        try {
            const int n = Vimu::binImport(base, out.get(), smallRoom, text, length);
            check(n >= 0 && n <= smallRoom);
        } catch (const Vimu::Error&) {
        }
    }
    if (need < 0)
        return;

    auto out = room(need);
    int n;
    try {
        n = Vimu::binImport(base, out.get(), need, text, length);
    } catch (const Vimu::Error&) {
        return;
    }
    check(n >= 0 && n <= need);
    // What imported is text of the same group count, and comes back as the same bytes.
    const int exportRoom = Vimu::binExportNeededLen(base, n);
    std::vector<char> again(static_cast<std::size_t>(exportRoom) + 1);
    const int chars = Vimu::binExport(base, again.data(), exportRoom, out.get(), n);
    check(chars == length);
    auto back = room(need);
    const int m = Vimu::binImport(base, back.get(), need, again.data(), chars);
    check(m == n);
    for (int i = 0; i < n; ++i)
        check(back[i] == out[i]);
    const Vimu::String asString = Vimu::binExport(base, out.get(), n);
    check(asString.size().bytes() == chars);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 1 << 16)
        return 0;
    // The first byte chooses the small room; the rest is the text.
    const int smallRoom = data[0] % 16;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const int length = static_cast<int>(size - 1);
    const Vimu::BinBase bases[] = {Vimu::Base16, Vimu::Base32, Vimu::Base32Crockford, Vimu::Base64, Vimu::Base64Alt};
    for (Vimu::BinBase base : bases) {
        importAs(base, text, length, smallRoom);
        // The String form: only 7-bit text is taken.
        try {
            const Vimu::String s = Vimu::String::fromUtf8(text, length);
            auto out = room(length);
            const int n = Vimu::binImport(base, out.get(), length, s);
            check(n >= 0 && n <= length);
        } catch (const Vimu::Error&) {
        }
    }
    return 0;
}
