// Vimu::FileSeq and Vimu::MergedFileSeq: numbered runs of files found in folder listings.
#include <vimu/fileseq.h>

#include <vimu/dirscan.h>
#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/strnumber.h>

#include "text/strutil_p.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <unordered_map>

namespace Vimu {

namespace {

// Names are made in a buffer of this size, its last byte kept for the terminator.
constexpr std::size_t kNameBuffer = 4096;

// "%%" as the single "%" that printf writes for it.
std::string undoubled(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
            ++i;
    }
    return out;
}

// A name format cut at its number conversion: the text before the "%" and after the "d"
// (both still with their "%%" pairs) and what stands between them ("04" of "%04d").
struct FormatParts {
    std::string before;
    std::string spec;
    std::string after;
};

// The conversion is the first "%" that does not start a "%%" pair. Formats are made from
// file names, so only the shape "%[0-9]*d" with nothing but "%%" pairs elsewhere is
// accepted: whatever else a name holds can never reach printf as a conversion.
bool splitFormat(const String& format, FormatParts& parts)
{
    const std::string bytes = Internal::toStdString(format);
    std::size_t conversion = std::string::npos;
    std::size_t specEnd = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%')
            continue;
        if (i + 1 < bytes.size() && bytes[i + 1] == '%') {
            ++i;
            continue;
        }
        if (conversion != std::string::npos)
            return false;
        std::size_t j = i + 1;
        while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9')
            ++j;
        if (j >= bytes.size() || bytes[j] != 'd')
            return false;
        conversion = i;
        specEnd = j;
        i = j;
    }
    if (conversion == std::string::npos)
        return false;
    parts.before = bytes.substr(0, conversion);
    parts.spec = bytes.substr(conversion + 1, specEnd - conversion - 1);
    parts.after = bytes.substr(specEnd + 1);
    return true;
}

} // namespace

// ---- FileSeq ----

FileSeq::~FileSeq() = default;

int FileSeq::count() const { return zStop - zStart + 1; }

String FileSeq::fileName(int number) const
{
    FormatParts parts;
    if (!splitFormat(zFormat, parts))
        throw errFormatError("getFileName") << zFormat;
    // "%04d" pads with zeros, "%4d" with spaces, as printf does.
    const bool zeros = !parts.spec.empty() && parts.spec[0] == '0';
    const std::size_t widthAt = parts.spec.find_first_not_of('0');
    const std::string widthText = widthAt == std::string::npos ? std::string() : parts.spec.substr(widthAt);
    // Wider than the buffer already.
    if (widthText.size() > 4)
        throw errBufferTooSmall("getFileName");
    const int width = widthText.empty() ? 0 : std::stoi(widthText);
    char digits[kNameBuffer];
    const int written = std::snprintf(digits, sizeof digits, zeros ? "%0*d" : "%*d", width, number);
    const std::string before = undoubled(parts.before);
    const std::string after = undoubled(parts.after);
    if (written < 0 || before.size() + static_cast<std::size_t>(written) + after.size() >= kNameBuffer)
        throw errBufferTooSmall("getFileName");
    return Internal::fromStdString(before + std::string(digits, static_cast<std::size_t>(written)) + after);
}

Path FileSeq::fullFileName(int number) const { return zDir / fileName(number); }

Path FileSeq::fullFormatPath() const { return zDir / zFormat; }

int FileSeq::paddingCount() const
{
    // The width is read from the conversion itself, so a "%%" after it (a name such as
    // "take_0001_100%.png") does not hide it.
    FormatParts parts;
    if (splitFormat(zFormat, parts) && !parts.spec.empty()) {
        bool ok = false;
        const String spec = Internal::fromStdString(parts.spec);
        const int width = Internal::toInt(spec.constData(), spec.size(), 10, &ok, false);
        if (ok && width > 0)
            return width;
    }
    throw errFormatError("paddingCount") << zFormat;
}

String FileSeq::formatShake(bool withNumbers) const
{
    const int width = paddingCount();
    FormatParts parts;
    splitFormat(zFormat, parts);
    String result = Internal::fromStdString(parts.before);
    result.append(String(Char('@'), width));
    if (withNumbers)
        result.append(xGetShakeNumbers());
    result.append(Internal::fromStdString(parts.after));
    return result.replace(String(LatinConst(2, "%%")), String(LatinConst(1, "%")));
}

Path FileSeq::fullShakeFormatPath(bool withNumbers) const { return zDir / formatShake(withNumbers); }

String FileSeq::xGetShakeNumbers() const
{
    return String(LatinConst(5, "%1-%2")).a(zStart, "d").a(zStop, "d");
}

String FileSeq::zFormatOfName(const Path& pick, int& number)
{
    String name = pick.fileName();
    if (!name.isEmpty())
        name.replace(String(LatinConst(1, "%")), String(LatinConst(2, "%%")));
    // The last digits of the whole name, extension included.
    const int chars = name.isNull() ? 0 : name.size().chars();
    int last = chars - 1;
    while (last >= 0 && !name.at(last).isDigit())
        --last;
    if (last < 0)
        throw Error(Error::codeSeqFindFormatInvalid, "Can't determine sequence format");
    int first = last;
    while (first > 0 && name.at(first - 1).isDigit())
        --first;
    const int length = last - first + 1;
    const String run = name.mid(first, length);
    bool ok = false;
    number = Internal::toInt(run.constData(), run.size(), 10, &ok, false);
    if (!ok)
        throw Error(Error::codeSeqFindFormatInvalid, "Can't convert file sequence index to number") << name;
    String format = name.left(first);
    format << String(LatinConst(2, "%0")) << String::number(length) << 'd';
    if (last + 1 < chars)
        format << name.mid(last + 1);
    return format;
}

FileSeq FileSeq::xSeqByPick(ScanDir& listing, const Path& pick)
{
    int number = 0;
    const String format = zFormatOfName(pick, number);
    return xSeqWithFormat(listing, format, number);
}

FileSeq FileSeq::xSeqWithFormat(ScanDir& listing, const String& format, int number)
{
    return zTake(listing, format, number, nullptr);
}

FileSeq FileSeq::zTake(ScanDir& listing, const String& format, int number, std::vector<std::size_t>* taken)
{
    FileSeq seq;
    seq.zDir = listing.fullPath();
    seq.zFormat = format;
    // Also proves the format before anything is looked up.
    seq.fileName(number);

    // Only names with the format's text around the number can be members; the walk looks
    // its names up among those instead of reading the whole listing for every number.
    FormatParts parts;
    splitFormat(format, parts);
    const std::string prefix = undoubled(parts.before);
    const std::string suffix = undoubled(parts.after);
    std::vector<ScanFile>& files = listing.files;
    std::unordered_map<std::string, std::size_t> candidates;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string name = Internal::toStdString(files[i].name());
        if (name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0
            && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            candidates.emplace(std::move(name), i); // the first of a name in listing order
    }

    // Members stay in the listing until the run is accepted, so a refused run leaves the
    // listing whole: its files may belong to no run and are counted as such.
    std::vector<std::size_t> members;
    auto take = [&](int k) {
        const auto found = candidates.find(Internal::toStdString(seq.fileName(k)));
        if (found == candidates.end())
            return false;
        const ScanFile& file = files[found->second];
        members.push_back(found->second);
        seq.zFileSize += file.size();
        if (file.ftWrite() > seq.zModifyTime)
            seq.zModifyTime = file.ftWrite();
        return true;
    };
    if (!take(number))
        throw Error(Error::codeFileNotFound, "Can't find original sequence file");
    seq.zStart = seq.zStop = number;
    while (seq.zStart > INT_MIN && take(seq.zStart - 1))
        --seq.zStart;
    while (seq.zStop < INT_MAX && take(seq.zStop + 1))
        ++seq.zStop;
    if (static_cast<long long>(seq.zStop) - seq.zStart + 1 < 3)
        throw Error(Error::codeSeqFindOnlyOneFile, "Sequence with less than 3 frames is discarded");

    std::sort(members.begin(), members.end());
    for (std::size_t k = members.size(); k-- > 0;)
        files.erase(files.begin() + static_cast<std::ptrdiff_t>(members[k]));
    if (taken)
        *taken = std::move(members);
    return seq;
}

FileSeq FileSeq::seqByPick(const Path& pick)
{
    ScanDir listing(pick.filePath(), false, String());
    return xSeqByPick(listing, pick);
}

int FileSeq::seqAllInDir(std::list<FileSeq>& found, const Path& folder)
{
    ScanDir listing(folder, false, String());
    return seqAllInDir(found, listing);
}

int FileSeq::seqAllInDir(std::list<FileSeq>& found, ScanDir& listing)
{
    std::size_t i = 0;
    while (i < listing.files.size()) {
        const Path pick = listing.files[i].fullName(listing);
        try {
            int number = 0;
            const String format = zFormatOfName(pick, number);
            std::vector<std::size_t> taken;
            found.push_back(zTake(listing, format, number, &taken));
            // A run may take files that an earlier pick left in place (a100.png is refused
            // with three digits, then a98.png runs on into it); i keeps naming the first
            // entry not yet tried.
            i -= static_cast<std::size_t>(
                std::count_if(taken.begin(), taken.end(), [i](std::size_t k) { return k < i; }));
        } catch (const Error& error) {
            // The usual answer for a file that is in no run.
            printDebug(3, String("FileSeq"), error.formatMsg(*pick));
            ++i;
        }
    }
    return static_cast<int>(i);
}

// ---- MergedFileSeq ----

MergedFileSeq::MergedFileSeq(const FileSeq& seq) : FileSeq(seq), zRanges{Range(seq.start(), seq.stop())} {}

MergedFileSeq::~MergedFileSeq() = default;

int MergedFileSeq::count() const { return static_cast<int>(zRanges.size()); }

String MergedFileSeq::xGetShakeNumbers() const
{
    String result;
    for (const Range& range : zRanges) {
        if (!result.isNull())
            result << ',';
        result << String(LatinConst(5, "%1-%2")).a(range.first, "d").a(range.second, "d");
    }
    return result;
}

void MergedFileSeq::xMergeSeq(const FileSeq& seq)
{
    zStart = std::min(zStart, seq.zStart);
    zStop = std::max(zStop, seq.zStop);
    zFileSize += seq.zFileSize;
    zModifyTime = std::max(zModifyTime, seq.zModifyTime);
    // After the last range that begins earlier; touching or overlapping ranges stay apart.
    std::size_t at = 0;
    for (std::size_t k = 0; k < zRanges.size(); ++k) {
        if (zRanges[k].first < seq.zStart)
            at = k + 1;
    }
    zRanges.insert(zRanges.begin() + static_cast<std::ptrdiff_t>(at), Range(seq.zStart, seq.zStop));
}

int MergedFileSeq::mergeSequences(std::list<MergedFileSeq>& merged, const std::list<FileSeq>& seqs)
{
    int joined = 0;
    for (const FileSeq& seq : seqs) {
        const auto same = std::find_if(merged.begin(), merged.end(), [&](const MergedFileSeq& entry) {
            return entry.format() == seq.format() && *entry.dir() == *seq.dir();
        });
        if (same != merged.end()) {
            same->xMergeSeq(seq);
            ++joined;
        } else {
            merged.push_back(MergedFileSeq(seq));
        }
    }
    return joined;
}

} // namespace Vimu
