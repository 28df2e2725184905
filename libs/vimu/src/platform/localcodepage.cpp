// The local code page through the C library's reentrant multi-byte calls.
#include "platform/localcodepage.h"

#include <clocale>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>

namespace Vimu {
namespace Platform {

const char* localCodeSetName()
{
    const char* name = nl_langinfo(CODESET);
    return name ? name : "";
}

bool localCodeSetIsPlain(const char* name)
{
    // glibc names the code set of "C" and "POSIX" this way.
    return std::strcmp(name, "ANSI_X3.4-1968") == 0 || std::strcmp(name, "ASCII") == 0
        || std::strcmp(name, "US-ASCII") == 0;
}

int localMaxCharBytes()
{
    const int n = static_cast<int>(MB_CUR_MAX);
    return n > 0 && n <= MB_LEN_MAX ? n : MB_LEN_MAX;
}

int localToCode(LocalCodeState& state, const char* text, int length, unsigned int& code)
{
    wchar_t wc = 0;
    const std::size_t n = std::mbrtowc(&wc, text, static_cast<std::size_t>(length), &state.state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
        state.state = std::mbstate_t{};
        return -1;
    }
    code = static_cast<unsigned int>(wc);
    return static_cast<int>(n);
}

int codeToLocal(LocalCodeState& state, unsigned int code, char* out)
{
    const std::size_t n = std::wcrtomb(out, static_cast<wchar_t>(code), &state.state);
    if (n == static_cast<std::size_t>(-1)) {
        state.state = std::mbstate_t{};
        return -1;
    }
    return static_cast<int>(n);
}

} // namespace Platform
} // namespace Vimu
