// The files of the transfer engine (saved queues, the tasks archive): a u32 magic word,
// then records in Vimu::File's byte form (integers little-endian; a text as i32 byte
// length, -1 for the null text, i32 character count and the UTF-8 bytes; an error as its
// i32 code and its text). Records are built and read in memory, so a file goes to disk in
// one write and a damaged one is never read past its end.
//
//     Durnavel::TaskFileWriter out;
//     out << std::uint32_t(count);
//     out.putText(task.user);
//     Durnavel::saveTaskFile(path, out, 0xED739203);     // "<path>.tmp", then renamed
//
//     Durnavel::TaskFileReader in(bytes);
//     std::uint32_t magic;
//     in >> magic;                                        // errEOF when the bytes end
//
// A file is never rewritten in place: it is written as "<file>.tmp" with a 0 where the
// magic goes, the magic last, made durable and renamed over the old file, so the old file
// stays whole until the new one is. The files hold site certificates and keys: they are
// created owner-only (0600) in the catalog's owner-only system folder.
#pragma once

#include <vimu/bufstream.h>
#include <vimu/cowbuffer.h>
#include <vimu/error.h>
#include <vimu/path.h>
#include <vimu/string.h>
#include <vimu/tcrypt.h>

#include <cstdint>
#include <cstring>

namespace Durnavel {

// The bytes of a whole file, as Vimu::File::readAll gives them.
using TaskFileBytes = Vimu::Buffer<char, 2048>;

class TaskFileWriter {
public:
    // Starts with the 4 bytes of the magic word, 0 until the file is complete.
    TaskFileWriter();

    template <typename V> TaskFileWriter& operator<<(const V& value)
    {
        zOut << value;
        return *this;
    }
    void putText(const Vimu::String& text);
    void putError(const Vimu::Error& error);
    void putHash(const tcrypt::Hash& hash) { zOut.zPutData(hash.words, 32); }

    const TaskFileBytes& bytes() const { return zBytes; }

private:
    TaskFileBytes zBytes;
    Vimu::BufIn<2048> zOut;
};

class TaskFileReader {
public:
    explicit TaskFileReader(const TaskFileBytes& bytes) : zIn(bytes) {}
    TaskFileReader(const TaskFileBytes&&) = delete;

    // Every short read raises errEOF, as a short file read does.
    template <typename V> TaskFileReader& operator>>(V& value)
    {
        std::memcpy(&value, take(static_cast<int>(sizeof(V))), sizeof(V));
        return *this;
    }
    Vimu::String text();
    Vimu::Error error();
    tcrypt::Hash hash() { return tcrypt::Hash::fromBin(take(32)); }
    bool atEnd() const { return zIn.remainSize() == 0; }

private:
    const char* take(int n);

    Vimu::BufOut<2048> zIn;
};

// Writes the records with `magic` in front as described above. Any failure is raised and
// leaves the old file as it was.
void saveTaskFile(const Vimu::Path& file, const TaskFileWriter& records, std::uint32_t magic);
// The whole file; false when there is none.
bool readTaskFile(const Vimu::Path& file, TaskFileBytes& bytes);
// A file that was refused when loaded keeps its bytes as "<file>.bad" (an older one there
// is replaced), with a warning under `prompt`, so that the next save does not bury them.
void setRefusedFileAside(const Vimu::Path& file, const Vimu::Error& why, const Vimu::String& prompt) noexcept;

} // namespace Durnavel
