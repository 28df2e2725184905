#include "transfer/taskfile.h"

#include "platform/diskfiles.h"

#include <vimu/file.h>
#include <vimu/log.h>

namespace Durnavel {

using Vimu::Error;
using Vimu::Path;
using Vimu::String;

TaskFileWriter::TaskFileWriter() : zOut(zBytes) { zOut << std::uint32_t(0); }

void TaskFileWriter::putText(const String& text)
{
    std::int32_t counts[2] = {-1, -1};
    if (!text.isNull()) {
        counts[0] = text.size().bytes();
        counts[1] = text.size().chars();
    }
    zOut << counts[0] << counts[1];
    if (counts[0] > 0)
        zOut.zPutData(text.constData(), counts[0]);
}

void TaskFileWriter::putError(const Error& error)
{
    zOut << std::int32_t(error.code());
    putText(error.msg());
}

const char* TaskFileReader::take(int n)
{
    if (n < 0 || zIn.remainSize() < n)
        throw Vimu::errEOF();
    return zIn.zGetData(n);
}

String TaskFileReader::text()
{
    std::int32_t length = 0;
    std::int32_t count = 0;
    *this >> length >> count;
    if (length < 0)
        return String();
    if (length == 0)
        return String("");
    const char* bytes = take(length);
    // The characters are counted from the bytes, never taken from the file.
    String text(reinterpret_cast<const unsigned char*>(bytes), length);
    if (text.size().bytes() != length)
        throw Vimu::errBadCharacter("TaskFileReader: the text ends inside a character");
    return text;
}

Error TaskFileReader::error()
{
    std::int32_t code = 0;
    *this >> code;
    const String message = text();
    return Error(code, message);
}

void saveTaskFile(const Path& file, const TaskFileWriter& records, std::uint32_t magic)
{
    const Path temp(String(*file) << ".tmp");
    // What an interrupted save left is stale; a link there would redirect the write.
    if (temp.exists() || temp.isSymLink())
        temp.delFile();
    {
        Vimu::File out(temp, Vimu::File::omOverwrite | Vimu::File::omPrivate);
        const TaskFileBytes& bytes = records.bytes();
        const unsigned int length = static_cast<unsigned int>(bytes.length());
        if (out.write(bytes.constData(), length) != length)
            throw Vimu::errEOF();
        // The magic goes last: a file without it is refused, whatever stopped the writing.
        out.seek(0);
        out << magic;
        out.flush();
        out.close();
    }
    temp.move(file);
    Disk::syncFolder(file.parentDir());
}

bool readTaskFile(const Path& file, TaskFileBytes& bytes)
{
    if (!file.exists())
        return false;
    Vimu::File in(file, Vimu::File::omRead);
    bytes = in.readAll();
    return true;
}

void setRefusedFileAside(const Path& file, const Error& why, const String& prompt) noexcept
{
    try {
        const Path aside(String(*file) << ".bad");
        file.move(aside);
        Vimu::printWarning(prompt, why, String("refused file kept as ") << *aside);
    } catch (const Error& e) {
        try {
            Vimu::printWarning(prompt, e, String("refused file could not be set aside: ") << *file);
        } catch (...) {
        }
    } catch (...) {
    }
}

} // namespace Durnavel
