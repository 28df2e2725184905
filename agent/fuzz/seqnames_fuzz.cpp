// Sequence grouping over arbitrary file names (one a line), and the frame-name formats it
// makes: every format validates or is refused with 6008, formats its own frames back to the
// names they came from, and no text reaches printf. The input is also taken as a format.

#include "livetree/seqnames.h"

#include <vimu/error.h>
#include <vimu/vimu.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Vimu::init(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<Durnavel::SequenceCandidate> files;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(from, end - from);
        from = end + 1;
        // File names are text: a folder listing leaves out the ones that are not.
        Vimu::String name;
        try {
            name = Vimu::String::fromUtf8(line.data(), static_cast<int>(line.size()));
        } catch (const Vimu::Error&) {
            continue;
        }
        files.push_back(Durnavel::SequenceCandidate{name, static_cast<std::int64_t>(from),
                                                    static_cast<std::int64_t>(end), 0});
    }
    Durnavel::SequenceGroups groups;
    std::vector<bool> candidate;
    Durnavel::collectSequenceCandidates(files, [](const Vimu::String&) { return true; }, groups, candidate);
    for (const auto& [format, members] : groups) {
        for (const Durnavel::SequenceCandidate& member : members) {
            // A format is made so that it gives its names back.
            if (Durnavel::formatFrameName(format, member.number) != member.name)
                __builtin_trap();
        }
        try {
            Durnavel::validateSequenceFormat(format);
        } catch (const Vimu::Error& e) {
            if (e.code() != Vimu::Error::codeFormatError)
                __builtin_trap();
        }
    }
    Vimu::String format;
    try {
        format = Vimu::String::fromUtf8(text.data(), static_cast<int>(text.size()));
    } catch (const Vimu::Error&) {
        return 0;
    }
    try {
        Durnavel::formatFrameName(format, -12345);
    } catch (const Vimu::Error& e) {
        if (e.code() != Vimu::Error::codeBufferTooSmall)
            __builtin_trap();
    }
    return 0;
}
