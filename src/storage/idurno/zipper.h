// Zipper: packs files below one folder into a ZIP archive and hands the archive out as a
// stream of blocks while it produces it, never seeking back (the records: zipformat.h).
//
// It works in steps so that its owner can interleave it with other work; where the blocks
// go is the one virtual operation:
//
//     class ToFile : public IDurno::Zipper {
//         using Zipper::Zipper;
//         void write(const void* data, int length) override { file.write(data, length); }
//     };
//     ToFile zip(base, {"a.txt", "dir/b.bin"}, 6);
//     while (zip.produce(Vimu::Timer(0.25), &percent)) {}
//     zip.finishArchive();
//
// Every block but the last is exactly blockSize bytes, so a receiver that hashes in 32-byte
// units gets whole units until the end. Memory is fixed: three blocks, the compressor and
// one open file.
#pragma once

#include "transfer/zipformat.h"

#include <vimu/file.h>
#include <vimu/path.h>
#include <vimu/string.h>
#include <vimu/tcrypt.h>
#include <vimu/timer.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace IDurno {

// How exports open their sources: reading, beside other readers, writers and deleters, front
// to back.
inline constexpr int sourceReadMode = Vimu::File::omRead | Vimu::File::omShareRead | Vimu::File::omShareWrite |
                                      Vimu::File::omShareDelete | Vimu::File::omSequentialScan;

class Zipper {
public:
    static constexpr int blockSize = 32768;

    // Reads each listed file's size and time; raises the system error for a missing one.
    Zipper(const Vimu::Path& base, const std::vector<Vimu::String>& names, int level);
    virtual ~Zipper();
    Zipper(const Zipper&) = delete;
    Zipper& operator=(const Zipper&) = delete;

    // Produces archive data until the slice is used up or every entry is written: true
    // while more is to come. The percentage is of the input taken so far.
    bool produce(const Vimu::Timer& slice, int* percent = nullptr);
    // The central directory and the end records, then the rest of the staged bytes. Once,
    // after produce returned false. The storage cannot file content whose digest is the
    // null one, and an end record closing on its zero comment length gives that digest to
    // about one small archive in ten thousand: such an archive gets a one-byte comment.
    void finishArchive();

    std::int64_t totalInput() const { return zTotalInput; }
    std::int64_t streamOffset() const { return zStreamOffset; }
    // The content digest of everything handed to write so far.
    const tcrypt::Hash& digest() const { return zDigest; }

protected:
    // Receives each full block and, at the very end, the last partial one.
    virtual void write(const void* data, int length) = 0;

private:
    struct Entry {
        Vimu::Path path;
        Vimu::String name;
        std::int64_t time = 0;
        std::int64_t size = 0;
    };
    struct Kept {
        Durnavel::Zip::Entry head;
        Vimu::String name;
    };
    struct Deflater;

    void zStage(const void* data, int length);
    void zHandOn(int length);
    bool zNextEntry();
    bool zPump();
    int zPercent() const;

    const int zLevel;
    std::vector<unsigned char> zStaging;
    std::vector<unsigned char> zInput;
    std::vector<unsigned char> zOutput;
    int zStaged = 0;
    int zInputUsed = 0;
    std::int64_t zStreamOffset = 0;
    tcrypt::Hash zDigest;
    Vimu::File zFile;
    int zCurrent = -1;
    Durnavel::Zip::Entry zHead;
    std::unique_ptr<Deflater> zDeflater;
    std::vector<Entry> zEntries;
    std::vector<Kept> zKept;
    std::int64_t zTotalInput = 0;
    std::int64_t zConsumed = 0;
    bool zZip64 = false;
};

} // namespace IDurno
