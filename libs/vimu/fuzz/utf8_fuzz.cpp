// UTF-8 stepping and String construction over arbitrary bytes: nothing may crash or read
// outside the input, and what the steps agree on must stay consistent. Errors raised by
// design (bytes that are not text) are caught.
#include <vimu/error.h>
#include <vimu/strcur.h>
#include <vimu/string.h>

#include <cstddef>
#include <cstdint>
#include <vector>

using Vimu::Char;
using Vimu::StrCur;
using Vimu::String;

namespace {

constexpr unsigned kEnd = Char::EndOfString;

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void stepForwardAndBack(const unsigned char* p, int n)
{
    std::vector<StrCur> positions;
    StrCur pos;
    try {
        for (;;) {
            positions.push_back(pos);
            if (pos.next(p, n, false).ucs() == kEnd)
                break;
        }
    } catch (const Vimu::Error&) {
        return;
    }
    check(pos.bytes() <= n);
    // Without a 0 byte inside, counting reaches the same place, less the broken lead bytes
    // at the end that only the bytes behind them broke.
    bool hasZero = false;
    for (int i = 0; i < pos.bytes(); ++i)
        hasZero |= p[i] == 0;
    if (!hasZero) {
        StrCur expected = pos;
        while (expected.bytes() > 0 && p[expected.bytes() - 1] >= 0xC0)
            expected -= StrCur(1);
        check(StrCur::size(p, n) == expected);
    }
    // Winding from the start by k characters lands where stepping did.
    for (std::size_t k = 0; k + 1 < positions.size(); k += 7) {
        const StrCur wound = StrCur().winded(p, static_cast<int>(k), n, false);
        check(wound == positions[k]);
        check(StrCur(static_cast<int>(k), p, n) == positions[k]);
    }
    // Back from the end: no step leaves the text.
    StrCur back = pos;
    try {
        for (int steps = 0; steps <= n; ++steps) {
            if (back.prev(p, 0, false).ucs() == kEnd)
                break;
            check(back.bytes() >= 0 && back.bytes() < n);
        }
    } catch (const Vimu::Error&) {
    }
    try {
        const StrCur unwound = pos.unwinded(p, static_cast<int>(positions.size()) - 1, false);
        check(!unwound || unwound.bytes() >= 0);
    } catch (const Vimu::Error&) {
    }
}

void useString(const unsigned char* p, int n)
{
    String s;
    try {
        s = String(p, n);
    } catch (const Vimu::Error&) {
        return;
    }
    check(s.size().bytes() <= n);
    // Counting a counted text again gives the same size.
    check(StrCur::size(s.constData(), s.size().bytes()) == s.size());
    const String copy = s;
    const String half = s.mid(s.size().chars() / 2);
    check(half.isNull() || half.size().chars() <= s.size().chars());
    if (~half)
        check(s.contains(half));
    String edited = copy;
    edited.append(half).prepend(s.left(3));
    edited.erase(StrCur(0), s.left(1).size());
    edited.insert(StrCur(1), edited);
    // A text whose broken sequences make its byte and character counts equal passes for
    // 7-bit text; reading it as such raises the Latin error.
    try {
        for (int i = 0; i < s.size().chars(); i += 5)
            check(s.at(i).ucs() != kEnd);
    } catch (const Vimu::Error& e) {
        check(s.isLatin() && e.code() == 6001);
    }
    if (s.size().chars() > 0) {
        String changed = s;
        changed.setCh(StrCur(0), Char(0x20AC));
        check(changed.size().chars() == s.size().chars());
    }
    const char* terminated = half.utf8();
    check(!terminated || terminated[half.size().bytes()] == 0);
    check(s.size() == copy.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int n = static_cast<int>(size > (1u << 20) ? (1u << 20) : size);
    stepForwardAndBack(data, n);
    useString(data, n);
    try {
        Vimu::Internal::checkUTf8(data, n);
    } catch (const Vimu::Error&) {
    }

    // The unbounded forms read up to a terminator only.
    std::vector<char> terminated(data, data + n);
    terminated.push_back(0);
    bool latin = false;
    const int length = Vimu::Internal::strlen(terminated.data(), latin);
    check(length <= n);
    check(latin == Vimu::Internal::isStrLatin(terminated.data(), length));
    try {
        const String s(terminated.data());
        check(s.size().bytes() <= length);
    } catch (const Vimu::Error&) {
    }
    try {
        Vimu::StrCur().get(reinterpret_cast<const unsigned char*>(terminated.data()));
        StrCur::size(reinterpret_cast<const unsigned char*>(terminated.data()), -1);
    } catch (const Vimu::Error&) {
    }
    return 0;
}
