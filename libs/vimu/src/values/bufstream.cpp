// Reading the payload encoding. Every byte here comes from a peer or a file, so lengths are
// checked against what remains before anything is allocated, and text must be well-formed
// UTF-8 with the character count it claims: a String whose size lies about its bytes would
// mislead every later step through it.
#include <vimu/bufstream.h>

namespace Vimu {
namespace Internal {

namespace {

// A payload that breaks the encoding; the position stays at the start of the broken item.
[[noreturn]] void violated(const char* what)
{
    errNetProtocolViolated error;
    error << what;
    throw error;
}

std::int32_t takeInt32(const char* data, int length, int& pos)
{
    std::int32_t value;
    std::memcpy(&value, payloadTake(data, length, pos, sizeof(value)), sizeof(value));
    return value;
}

// The characters of well-formed UTF-8 (one for every byte that does not continue a
// sequence); -1 when the bytes are not well-formed.
int countUtf8(const unsigned char* text, int length)
{
    bool ok;
    try {
        ok = checkUTf8(text, length);
    } catch (const Error&) {
        // A byte that cannot start a sequence.
        ok = false;
    }
    if (!ok)
        return -1;
    int chars = 0;
    for (int i = 0; i < length; ++i)
        chars += (text[i] & 0xC0) != 0x80;
    return chars;
}

} // namespace

const char* payloadTake(const char* data, int length, int& pos, int n)
{
    if (length <= 0 || n < 0 || n > length - pos)
        throw errNetProtocolViolated("");
    const char* at = data + pos;
    pos += n;
    return at;
}

String payloadString(const char* data, int length, int& pos)
{
    int at = pos;
    const std::int32_t first = takeInt32(data, length, at);
    if (first > 0) {
        // Zero-terminated form: the text ends at the first 0 byte of the first - 1 bytes.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(payloadTake(data, length, at, first));
        const int textBytes = static_cast<int>(::strnlen(reinterpret_cast<const char*>(bytes), first - 1));
        const int chars = countUtf8(bytes, textBytes);
        if (chars < 0)
            violated("payload text is not UTF-8");
        pos = at;
        return String(bytes, StrCur(chars, textBytes));
    }
    const std::int32_t count = takeInt32(data, length, at);
    if (first == -1 && count == 0) {
        pos = at;
        return String(LatinConst(0, ""));
    }
    if (first == -1 && count == -1) {
        pos = at;
        return String();
    }
    // Counted form. The count is checked before the bytes are taken so that a bad count is
    // reported as such; both have to fit what is left.
    const long long bytes = -static_cast<long long>(first);
    if (bytes > length - at)
        violated("payload string longer than the data");
    if (count < 0 || count > bytes)
        violated("payload string with a bad character count");
    if (bytes == 0) {
        // Never written (an empty string is -1, 0), read as a text of no bytes.
        pos = at;
        return String();
    }
    const unsigned char* text =
        reinterpret_cast<const unsigned char*>(payloadTake(data, length, at, static_cast<int>(bytes)));
    const int chars = countUtf8(text, static_cast<int>(bytes));
    if (chars < 0)
        violated("payload text is not UTF-8");
    if (chars != count)
        violated("payload string with a bad character count");
    pos = at;
    return String(text, StrCur(count, static_cast<int>(bytes)));
}

Error payloadError(const char* data, int length, int& pos)
{
    int at = pos;
    const std::int32_t code = takeInt32(data, length, at);
    String text = payloadString(data, length, at);
    pos = at;
    return Error(code, text);
}

String stringFromBytes(const char* data, int length, const StrCur* size)
{
    if (!data || length <= 0)
        return String();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    if (!size)
        return String(bytes, StrCur::size(bytes, length, -1));
    if (size->bytes() < 0 || size->bytes() > length)
        return String();
    return String(bytes, *size);
}

} // namespace Internal
} // namespace Vimu
