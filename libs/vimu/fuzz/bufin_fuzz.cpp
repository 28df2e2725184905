// Arbitrary bytes as a received payload: every type is read in turn, as a peer's packet is,
// until the bytes run out. Reads may fail by design (6106, 6013); they must never crash,
// never move the position outside the payload, and every string they accept must be one that
// the writer gives back byte for byte.
#include <vimu/bufstream.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using Payload = Vimu::Buffer<char, 1024>;

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// A string read from a payload is well-formed and written back as the bytes it came from
// (the zero-terminated form may stop early at a 0 byte, so the counted form is compared).
void checkString(const Vimu::String& text)
{
    if (text.isNull())
        return;
    check(Vimu::Internal::checkUTf8(text.constData(), text.size().bytes()));
    Payload again;
    Vimu::BufIn<1024>(again) << text;
    Vimu::BufOut<1024> reader(again);
    const Vimu::String back = reader.string();
    check(!reader);
    check(back.size() == text.size());
    check(std::memcmp(back.constData(), text.constData(), static_cast<std::size_t>(text.size().bytes())) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    const Payload payload(reinterpret_cast<const char*>(data), static_cast<int>(size));
    Vimu::BufOut<1024> out(payload);
    // Backward seeks could run in circles; the bound ends every input.
    const std::size_t steps = 8 * size + 8;
    for (std::size_t step = 0; out && step < steps; ++step) {
        const int before = out.pos();
        try {
            switch (step % 8) {
            case 0:
                checkString(out.string());
                break;
            case 1: {
                const Vimu::Error error = out.error();
                checkString(error.msg());
                break;
            }
            case 2: {
                std::int32_t value;
                out >> value;
                break;
            }
            case 3: {
                std::int64_t value;
                double number;
                out >> value >> number;
                break;
            }
            case 4: {
                std::uint8_t n;
                out >> n;
                const Payload part = out.partData(n);
                check(part.length() == n);
                break;
            }
            case 5: {
                std::int8_t delta;
                out >> delta;
                out.seek(delta);
                break;
            }
            case 6:
                // Not a peer-checked read: only counted, so it only has to survive.
                Vimu::stringFromBuffer(out.remainData(false));
                out += 1;
                break;
            default:
                out += 1;
                break;
            }
        } catch (const Vimu::Error& e) {
            check(e.code() == Vimu::Error::codeNetProtocolViolated || e.code() == Vimu::Error::codeOutOfRange ||
                  e.code() == Vimu::Error::codeBadCharacter);
            // Past a broken item the rest is read from the next byte on.
            if (out.pos() == before)
                out.seek(1);
        }
        check(out.pos() >= 0 && out.pos() <= payload.length());
    }
    return 0;
}
