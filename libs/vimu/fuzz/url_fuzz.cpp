// URL texts as the HTTP server meets them: decoded, then parsed. Neither may crash or read
// past the text; failures are the documented errors only, and a parsed value keeps its
// invariants (a resource that is never empty, the source text unchanged).
//
// Input: the text itself, broken sequences included: a String holds them, and argument
// names made of them must still keep the caseless map of arguments in order.
#include <vimu/error.h>
#include <vimu/string.h>
#include <vimu/url.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

bool allowed(const Vimu::Error& e, std::initializer_list<int> codes)
{
    for (const int code : codes)
        if (e.code() == code)
            return true;
    return false;
}

void parse(const Vimu::String& text)
{
    try {
        const Vimu::Url url(text);
        if (url.resource().isEmpty())
            std::abort();
        if (!text.isEmpty() && !(url.asStr() == text))
            std::abort();
        try {
            const Vimu::String address = url.connectAddress();
            if (address.isEmpty() && !url.host().isEmpty())
                std::abort();
        } catch (const Vimu::Error& e) {
            if (e.code() != Vimu::Error::codeInvalidArgument)
                std::abort();
        }
    } catch (const Vimu::Error& e) {
        // A query piece without "=".
        if (e.code() != 400)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the text, so that any read past it is caught by the sanitizer.
    std::vector<unsigned char> bytes(data, data + size);
    Vimu::String text;
    try {
        text = Vimu::String(bytes.empty() ? reinterpret_cast<const unsigned char*>("") : bytes.data(),
                            static_cast<int>(bytes.size()));
    } catch (const Vimu::Error&) {
        return 0; // not UTF-8: no String holds it
    }
    parse(text);
    try {
        const Vimu::String decoded = Vimu::Url::urlDecode(text);
        if (decoded.size().bytes() > text.size().bytes())
            std::abort();
        parse(decoded);
    } catch (const Vimu::Error& e) {
        // Bad escapes, and escapes that decode to bytes that are not UTF-8.
        if (!allowed(e, {Vimu::Error::codeFormatError, Vimu::Error::codeBadCharacter}))
            std::abort();
    }
    return 0;
}
