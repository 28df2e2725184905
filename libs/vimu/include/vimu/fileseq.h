// Vimu::FileSeq: a run of numbered files (rendered frames, scans: shot.0001.exr,
// shot.0002.exr ...) described as one object; Vimu::MergedFileSeq: several such runs of
// one name pattern, with gaps between them.
//
// A run is found from any one of its members: the folder is listed, the last digits of
// the picked name become a printf-style conversion (shot.0042.exr gives shot.%04d.exr; a
// "%" of the name itself is doubled), and the numbers next to the picked one are taken
// while their files exist. Runs of fewer than 3 files are refused.
//
//     Vimu::FileSeq seq = Vimu::FileSeq::seqByPick(dir / "shot.0042.exr");
//     seq.start(), seq.stop();                    // 1, 100
//     seq.fullFileName(7);                        // dir/shot.0007.exr
//     seq.formatShake(true);                      // "shot.@@@@1-100.exr"
//
//     std::list<Vimu::FileSeq> found;
//     int loose = Vimu::FileSeq::seqAllInDir(found, dir);   // files in no run
//     std::list<Vimu::MergedFileSeq> merged;
//     Vimu::MergedFileSeq::mergeSequences(merged, found);   // "shot.@@@@1-10,20-30.exr"
//
// Failures are Vimu::Error values: 6303 (errSeqFindFormatInvalid) for a name without a
// usable number, 6302 (errSeqFindOnlyOneFile) for a run too short, 2 when the picked file
// is not in the folder, and the listing's own errors.
#pragma once

#include <vimu/global.h>
#include <vimu/path.h>
#include <vimu/string.h>

#include <cstdint>
#include <list>
#include <utility>
#include <vector>

namespace Vimu {

class ScanDir;

class VIMU_EXPORT FileSeq {
public:
    FileSeq(const FileSeq&) = default;
    FileSeq(FileSeq&&) noexcept = default;
    FileSeq& operator=(const FileSeq&) = default;
    FileSeq& operator=(FileSeq&&) noexcept = default;
    virtual ~FileSeq();

    // The run that holds the picked file.
    static FileSeq seqByPick(const Path& pick);
    // Appends every run of the folder (or of a listing made by the caller, whose files
    // that belong to a run are taken out) to `found`; returns the number of files that
    // belong to none.
    static int seqAllInDir(std::list<FileSeq>& found, const Path& folder);
    static int seqAllInDir(std::list<FileSeq>& found, ScanDir& listing);

    const Path& dir() const noexcept { return zDir; }
    // The name with its number as one conversion ("%04d") and every other "%" doubled.
    const String& format() const noexcept { return zFormat; }
    int start() const noexcept { return zStart; }
    int stop() const noexcept { return zStop; }
    // The latest write time of the members, as a file time (100 ns units since 1601).
    const std::int64_t& modifyTime() const noexcept { return zModifyTime; }
    // The members' bytes together.
    const std::int64_t& fileSize() const noexcept { return zFileSize; }
    void setModifyTime(std::int64_t time) noexcept { zModifyTime = time; }
    void setFileSize(std::int64_t size) noexcept { zFileSize = size; }

    // Frames from start to stop.
    virtual int count() const;
    // The member name of a number; errBufferTooSmall "getFileName" beyond 4095 bytes.
    String fileName(int number) const;
    Path fullFileName(int number) const;
    Path fullFormatPath() const;
    // The format with the number written as "@" characters, one per digit of its width,
    // followed (withNumbers) by the frame ranges: "shot.@@@@1-100.exr".
    String formatShake(bool withNumbers) const;
    Path fullShakeFormatPath(bool withNumbers) const;
    // The width of the number's conversion (4 for "%04d"); errFormatError "paddingCount"
    // when it has none.
    int paddingCount() const;

protected:
    // The frame ranges of formatShake: "1-100".
    virtual String xGetShakeNumbers() const;
    // The run of the picked file within a listing that the caller made; the run's files
    // leave the listing. A refused run leaves the listing as it was.
    static FileSeq xSeqByPick(ScanDir& listing, const Path& pick);
    // The run of a known format around a number, likewise.
    static FileSeq xSeqWithFormat(ScanDir& listing, const String& format, int number);

private:
    friend class MergedFileSeq;

    FileSeq() = default;

    // The format of a picked name and the number it holds.
    static String zFormatOfName(const Path& pick, int& number);
    // xSeqWithFormat, telling which listing positions (before removal) the run took.
    static FileSeq zTake(ScanDir& listing, const String& format, int number, std::vector<std::size_t>* taken);

    Path zDir;
    String zFormat;
    int zStart = 0;
    int zStop = 0;
    std::int64_t zModifyTime = 0;
    std::int64_t zFileSize = 0;
};

class VIMU_EXPORT MergedFileSeq : public FileSeq {
public:
    // First and last frame of one joined run.
    using Range = std::pair<int, int>;

    MergedFileSeq(const MergedFileSeq&) = default;
    MergedFileSeq(MergedFileSeq&&) noexcept = default;
    MergedFileSeq& operator=(const MergedFileSeq&) = default;
    MergedFileSeq& operator=(MergedFileSeq&&) noexcept = default;
    ~MergedFileSeq() override;

    // Joins each run into the first entry of `merged` with the same format and folder, or
    // appends a new entry for it; returns how many runs joined an entry already there.
    static int mergeSequences(std::list<MergedFileSeq>& merged, const std::list<FileSeq>& seqs);

    // The number of ranges, not of frames.
    int count() const override;
    // In ascending order of their first frame; not joined where they touch or overlap.
    const std::vector<Range>& ranges() const noexcept { return zRanges; }

protected:
    // Every range, "1-10,20-30"; null when there is none.
    String xGetShakeNumbers() const override;
    void xMergeSeq(const FileSeq& seq);

private:
    explicit MergedFileSeq(const FileSeq& seq);

    std::vector<Range> zRanges;
};

} // namespace Vimu
