// The multipart form reader over arbitrary bodies, cut into pieces at places the input
// chooses: whatever the split, the parts and their bytes are the same, and failures are
// HTTP answers.

#include "endpoints/httpupload.h"

#include <vimu/error.h>
#include <vimu/vimu.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class Collect : public Durnavel::MultipartReader {
public:
    Collect() : MultipartReader(Vimu::String("--fz")) {}
    std::string parts;

protected:
    void openPart(const Vimu::String& field, const Vimu::String& file) override
    {
        parts += "[" + std::string(field.isNull() ? "" : field.utf8()) + "|" +
                 std::string(file.isNull() ? "" : file.utf8()) + "]";
        Durnavel::uploadComponent(file);
    }
    void writePart(const char* data, std::size_t length) override { parts.append(data, length); }
    void closePart() override { parts += "<end>"; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Vimu::init(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t step = data[0] % 16 + 1;
    const char* body = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;
    Collect whole;
    Collect pieces;
    int wholeCode = -1;
    int piecesCode = -1;
    try {
        whole.feed(body, length, true);
    } catch (const Vimu::Error& e) {
        wholeCode = e.code();
    }
    try {
        std::size_t at = 0;
        while (length - at > step) {
            pieces.feed(body + at, step, false);
            at += step;
        }
        pieces.feed(body + at, length - at, true);
    } catch (const Vimu::Error& e) {
        piecesCode = e.code();
    }
    for (const int code : {wholeCode, piecesCode})
        if (code != -1 && (code < 400 || code > 599))
            __builtin_trap();
    if (wholeCode == -1 && piecesCode == -1 && whole.parts != pieces.parts)
        __builtin_trap();
    return 0;
}
