#include "ifaceDurno/hashtext.h"

#include <vimu/error.h>

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

tcrypt::Hash hashFromText(const Vimu::String& text)
{
    const int length = text.isNull() ? 0 : text.size().bytes();
    if (length == 64)
        return tcrypt::Hash(text, Vimu::Base16);
    // The length checks of the hexadecimal and the Base64 readers name the form that the
    // length cannot be.
    Vimu::binImportNeededLen(Vimu::Base16, length);
    Vimu::binImportNeededLen(Vimu::Base64Alt, length);
    // A 44-character Base64 text would decode to 33 bytes' room and was never a form the
    // server or the plug-ins send: refused with the others.
    Vimu::Error refused(Vimu::Error::codeInvalidArgument, "Invalid hash string");
    refused << text;
    throw refused;
}

Vimu::String convertHashText(const Vimu::String& text, Vimu::BinBase base)
{
    return hashFromText(text).asStr(base);
}

Vimu::String hashText(const tcrypt::Hash& hash)
{
    return hash.asStr(Vimu::Base16);
}

Vimu::String formatArg(const Vimu::String& pattern, const Vimu::String& value)
{
    return pattern.a(value, 0, Vimu::Char::Space);
}

tcrypt::Hash contentHashOfFile(const Vimu::String& path)
{
    static constexpr std::size_t chunk = 131072;
    const std::string name = path.isNull() ? std::string() : std::string(path.utf8());
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw Vimu::Error::lastSysErr(Vimu::String("content hash"), errno) << path;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Vimu::Error(Vimu::Error::codeInvalidArgument, "content hash: not a regular file")
            << path;
    }
    std::vector<char> buffer(chunk);
    tcrypt::GostHash engine;
    for (;;) {
        // Whole chunks until the end, so that only the last one can end the digest.
        std::size_t filled = 0;
        while (filled < chunk) {
            const ssize_t n = ::read(fd, buffer.data() + filled, chunk - filled);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                const int failure = errno;
                ::close(fd);
                throw Vimu::Error::lastSysErr(Vimu::String("content hash"), failure)
                    << path;
            }
            if (n == 0)
                break;
            filled += static_cast<std::size_t>(n);
        }
        if (filled % 32 == 0)
            engine.go(buffer.data(), filled / 32);
        else
            engine.finish(buffer.data(), filled, nullptr);
        if (filled < chunk)
            break;
    }
    ::close(fd);
    return tcrypt::Hash(engine);
}
