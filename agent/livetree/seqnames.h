// Numbered sequences: runs of frames such as shot_0001.exr ... shot_0250.exr, which the
// live tree keeps as one node named by its frame-name format, "shot_%04d.exr".
//
// A format is a file name whose last run of digits (three or more) became "%0Nd", N being
// the run's length; a "%" of the name itself is written "%%". Formats come from the names
// of scanned files, so they are never handed to printf: formatFrameName accepts exactly one
// "%0Nd" and "%%" pairs, and refuses anything else.
//
//     formatFrameName(String("shot_%04d.exr"), 7);          // "shot_0007.exr"
//     validateSequenceFormat(String("shot_%02d.exr"));      // 6008: two digits are no run
//
// Five files or more of one format in a folder, of an extension the configuration lists
// (media "seqFileExtensions"), form a sequence; gaps between the numbers are allowed.
#pragma once

#include "livetree/ltnode.h"

#include <vimu/dirscan.h>
#include <vimu/strcur.h>
#include <vimu/string.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <vector>

namespace Durnavel {

class LiveTree;

// One file that may belong to a sequence.
struct SequenceCandidate {
    Vimu::String name;
    std::int64_t time = 0;
    std::int64_t size = 0;
    std::int32_t number = 0;
};
using SequenceCandidates = std::list<SequenceCandidate, MosaicAllocator<SequenceCandidate>>;
// Candidates by their format, in the string's own order.
using SequenceGroups = std::map<Vimu::String, SequenceCandidates, std::less<Vimu::String>,
                                MosaicAllocator<std::pair<const Vimu::String, SequenceCandidates>>>;

// The fewest files that form a sequence.
inline constexpr std::size_t minSequenceFrames = 5;

// The frame's file name: the format with its "%0Nd" written as the number padded with
// zeros to N digits and each "%%" as "%". errBufferTooSmall for a format that is not one,
// and for a name of 4096 bytes or more.
Vimu::String formatFrameName(const Vimu::String& format, std::int32_t number);
// Whether the text's last run of digits holds three digits or more; the run's start and
// length (in the text's own positions).
bool findLastDigitRun(const Vimu::String& text, Vimu::StrCur& start, Vimu::StrCur& length);
// The length in bytes of the format's frame names; errFormatError when the format holds
// "/", "\" or ":", makes names without a run of three digits, or names of several lengths.
int validateSequenceFormat(const Vimu::String& format);
// The format of a file name (its last run of digits, three or more, as "%0Nd", other "%"
// doubled) and the run's number; false when the name has none or the number does not fit.
bool sequenceFormatOf(const Vimu::String& fileName, Vimu::String& format, std::int32_t& number);

// Puts the files that may belong to a sequence into the groups by format, in the order
// read, and marks them in `candidate` (false: a plain file). The files' numbers are not
// read.
void collectSequenceCandidates(const std::vector<SequenceCandidate>& files,
                               const std::function<bool(const Vimu::String&)>& isSequenceExtension,
                               SequenceGroups& groups, std::vector<bool>& candidate);
// Brings a scanned folder's sequences and plain files in line with the files read.
void groupSequences(LTDir& folder, LiveTree& tree, const std::vector<Vimu::ScanFile>& files);

} // namespace Durnavel
