#include "livetree/seqnames.h"

#include "livetree/livetree.h"

#include <vimu/error.h>
#include <vimu/stringreader.h>

#include <algorithm>
#include <string>

namespace Durnavel {

using Vimu::String;

namespace {

constexpr std::size_t nameBuffer = 4096;

// The stop request is looked at once per this many items.
constexpr unsigned stopCheckEvery = 1024;

void stopCheck(LiveTree& tree, unsigned& counted)
{
    if (++counted % stopCheckEvery == 0 && tree.isStopRequested())
        throw Vimu::errInterrupted();
}

String extensionOf(const String& name)
{
    const auto dot = name.lastIndexOf(Vimu::Char('.'));
    if (!dot.is())
        return String("");
    return name.mid(dot.chars() + 1);
}

} // namespace

String formatFrameName(const String& format, std::int32_t number)
{
    const char* bytes = reinterpret_cast<const char*>(format.constData());
    const std::size_t length = bytes ? static_cast<std::size_t>(format.size().bytes()) : 0;
    std::string out;
    bool converted = false;
    for (std::size_t i = 0; i < length; ++i) {
        if (bytes[i] != '%') {
            out.push_back(bytes[i]);
            continue;
        }
        if (i + 1 < length && bytes[i + 1] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        // The one conversion: "%0", the width, "d".
        std::size_t j = i + 1;
        if (converted || j >= length || bytes[j] != '0')
            throw Vimu::errBufferTooSmall("formatFrameName: not a frame name format");
        std::size_t width = 0;
        while (j < length && bytes[j] >= '0' && bytes[j] <= '9') {
            width = width * 10 + static_cast<std::size_t>(bytes[j] - '0');
            if (width >= nameBuffer)
                throw Vimu::errBufferTooSmall("formatFrameName");
            ++j;
        }
        if (j >= length || bytes[j] != 'd')
            throw Vimu::errBufferTooSmall("formatFrameName: not a frame name format");
        const long long value = number;
        std::string digits = std::to_string(value < 0 ? -value : value);
        if (value < 0) {
            if (digits.size() + 1 < width)
                digits.insert(0, width - 1 - digits.size(), '0');
            digits.insert(0, 1, '-');
        } else if (digits.size() < width) {
            digits.insert(0, width - digits.size(), '0');
        }
        out += digits;
        converted = true;
        i = j;
    }
    if (!converted)
        throw Vimu::errBufferTooSmall("formatFrameName: not a frame name format");
    if (out.size() >= nameBuffer)
        throw Vimu::errBufferTooSmall("formatFrameName");
    return String::fromUtf8(out.data(), static_cast<int>(out.size()));
}

bool findLastDigitRun(const String& text, Vimu::StrCur& start, Vimu::StrCur& length)
{
    bool inRun = false;
    bool found = false;
    Vimu::StrCur runStart;
    for (Vimu::StringReader at = text.begin(); at.is(); ++at) {
        if (at.get().isDigit()) {
            if (!inRun) {
                runStart = at.cur();
                inRun = true;
            }
            start = runStart;
            length = at.cur() - runStart + Vimu::StrCur(1, at.get().chnum());
            found = true;
        } else {
            inRun = false;
        }
    }
    return found && length.chars() >= 3;
}

bool sequenceFormatOf(const String& fileName, String& format, std::int32_t& number)
{
    Vimu::StrCur start, length;
    if (!findLastDigitRun(fileName, start, length))
        return false;
    bool ok = false;
    number = fileName.part(start, length).asInt(&ok, 10);
    if (!ok)
        return false;
    const String percent("%");
    const String doubled("%%");
    format = String(fileName.part(Vimu::StrCur(), start)).replace(percent, doubled);
    format << "%0" << length.chars() << 'd';
    format << String(fileName.part(start + length, fileName.size() - start - length)).replace(percent, doubled);
    return true;
}

int validateSequenceFormat(const String& format)
{
    if (format.contains(Vimu::Char('/')) || format.contains(Vimu::Char('\\')) || format.contains(Vimu::Char(':')))
        throw Vimu::errFormatError("Format contains invalid character");
    int common = -1;
    for (const std::int32_t number : {0, 1, 10, 999}) {
        String name;
        try {
            name = formatFrameName(format, number);
        } catch (const Vimu::Error&) {
            throw Vimu::errFormatError();
        }
        Vimu::StrCur start, length;
        if (!findLastDigitRun(name, start, length))
            throw Vimu::errFormatError();
        bool ok = false;
        if (name.part(start, length).asInt(&ok, 10) != number || !ok)
            throw Vimu::errFormatError("Can not validate sequence name");
        const int bytes = name.size().bytes();
        if (common >= 0 && bytes != common)
            throw Vimu::errFormatError("Format has invalid (too small?) padding");
        common = bytes;
    }
    return common;
}

void collectSequenceCandidates(const std::vector<SequenceCandidate>& files,
                               const std::function<bool(const String&)>& isSequenceExtension, SequenceGroups& groups,
                               std::vector<bool>& candidate)
{
    candidate.assign(files.size(), false);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const SequenceCandidate& file = files[i];
        if (!isSequenceExtension(extensionOf(file.name)))
            continue;
        String format;
        std::int32_t number = 0;
        if (!sequenceFormatOf(file.name, format, number))
            continue;
        candidate[i] = true;
        groups[format].push_back(SequenceCandidate{file.name, file.time, file.size, number});
    }
}

void groupSequences(LTDir& folder, LiveTree& tree, const std::vector<Vimu::ScanFile>& files)
{
    std::vector<SequenceCandidate> entries;
    entries.reserve(files.size());
    for (const Vimu::ScanFile& file : files)
        entries.push_back(SequenceCandidate{file.name(), file.ftWrite(), file.size(), 0});
    SequenceGroups groups;
    std::vector<bool> candidate;
    collectSequenceCandidates(
        entries, [&tree](const String& ext) { return tree.isSequenceExtension(ext); }, groups, candidate);

    unsigned counted = 0;
    for (auto& [format, candidates] : groups) {
        stopCheck(tree, counted);
        if (candidates.size() < minSequenceFrames) {
            for (const SequenceCandidate& c : candidates)
                tree.updateFile(folder, c.name, c.time, c.size);
            continue;
        }
        std::uint64_t latest = 0;
        std::int64_t bytes = 0;
        std::int32_t first = candidates.front().number;
        std::int32_t last = first;
        for (const SequenceCandidate& c : candidates) {
            latest = std::max(latest, static_cast<std::uint64_t>(c.time));
            bytes += c.size;
            first = std::min(first, c.number);
            last = std::max(last, c.number);
        }
        const std::int64_t time = static_cast<std::int64_t>(latest);
        if (LTSeq* seq = folder.findSeq(format)) {
            seq->flags &= ~LTNode::flagUnseen;
            const bool changed = seq->setTimes(time, bytes);
            if (!changed && seq->first == first && seq->last == last)
                continue;
            seq->first = first;
            seq->last = last;
            seq->markDirty();
        } else {
            LTSeq& created = tree.newSequence(format, folder);
            created.setTimes(time, bytes);
            created.first = first;
            created.last = last;
            created.markDirty();
        }
    }

    counted = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        stopCheck(tree, counted);
        if (candidate[i])
            continue;
        if (LTFile* known = folder.findFile(entries[i].name))
            known->flags &= ~LTNode::flagUnseen;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        stopCheck(tree, counted);
        if (!candidate[i])
            tree.updateFile(folder, entries[i].name, entries[i].time, entries[i].size);
    }
}

} // namespace Durnavel
