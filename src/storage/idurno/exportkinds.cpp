#include "idurno/exportkinds.h"

#include "idurno/clientinternal.h"

#include <vimu/datetime.h>
#include <vimu/error.h>

#include <cstring>
#include <string>
#include <vector>

namespace IDurno {

using Vimu::Error;
using Vimu::String;

// ---- ExportSingle ----

ExportSingle::ExportSingle(ClientInternal* client, const Vimu::Ref<ExportDelegate>& delegate, const String& name,
                           const Vimu::Path& source, const String& clientName, bool placement, int unid)
    : ExportInternal(client, delegate, name, *source, clientName, placement, unid), zPath(source)
{
    setTotalSize(source.fileSize());
}

ExportSingle::~ExportSingle() { cancel(); }

void ExportSingle::onDetach()
{
    if (zFile.isOpen())
        zFile.close();
}

namespace {

// Whether `full` names something below the folder `base`, as the agent reads it.
bool liesUnder(const String& base, const String& full)
{
    const auto bytes = [](const String& s) {
        return std::string(reinterpret_cast<const char*>(s.constData()),
                           s.isNull() ? 0 : static_cast<std::size_t>(s.size().bytes()));
    };
    const std::string b = bytes(base);
    const std::string f = bytes(full);
    if (b.empty() || f.size() <= b.size() || f.compare(0, b.size(), b) != 0)
        return false;
    return b.back() == '/' || f[b.size()] == '/';
}

} // namespace

String ExportSingle::sourceText() const
{
    // A remote agent files an export by its path only when the path lies under the storage
    // it shares with this computer (it then takes the file as it stands there); what it
    // needs otherwise is the name, not where this computer keeps the file.
    if (agentIsLocal() || liesUnder(agentNetworkPath(), *zPath))
        return *zPath;
    return zPath.fileName(true);
}

void ExportSingle::describe(unsigned char* descriptor)
{
    zChunk = minChunk;
    if (zFile.isOpen())
        zFile.close();
    zFile.open(zPath, sourceReadMode);
    std::uint64_t access = 0;
    std::uint64_t write = 0;
    zPath.getTime(&access, &write);
    fillDescriptor(descriptor, totalSize(), Vimu::File::fromFTime(write));
}

bool ExportSingle::seekTo(std::int64_t offset)
{
    zFile.seek(offset);
    setPosition(offset);
    return true;
}

bool ExportSingle::sendSlice(const Vimu::Timer& slice, int& percent)
{
    std::vector<char> buffer(maxChunk);
    const std::int64_t size = totalSize();
    while (!slice.expired()) {
        zChunk &= ~31;
        const Vimu::Timer watch;
        const std::int64_t offset = zFile.tell();
        const int n = static_cast<int>(zFile.read(buffer.data(), static_cast<unsigned>(zChunk)));
        if (n > 0) {
            // The local agent hashes what it stores itself.
            if (hashMode() && !agentIsLocal())
                runningHash().go(buffer.data(), static_cast<std::uint64_t>(n));
            sendData(buffer.data(), static_cast<std::uint32_t>(n), offset);
        }
        if (n != zChunk) {
            setPosition(offset + n);
            if (offset + n == size) {
                percent = 100;
                return false;
            }
            throw Error(Error::codeDefault, "file read error");
        }
        const double took = watch.elapsedSec();
        if (took > 0.5)
            zChunk = std::max(zChunk / 2, minChunk);
        else if (took < 0.05)
            zChunk = std::min(zChunk * 2, maxChunk);
    }
    const std::int64_t at = zFile.tell();
    setPosition(at);
    percent = size > 0 ? static_cast<int>(at * 100 / size) : 100;
    return true;
}

// ---- ExportMulti ----

class ExportMulti::NetZipper : public Zipper {
public:
    NetZipper(ExportMulti& owner, const Vimu::Path& base, const std::vector<String>& names, int level)
        : Zipper(base, names, level), zOwner(owner)
    {
    }

protected:
    void write(const void* data, int length) override
    {
        // The writer keeps the archive's digest: the running hash is that digest.
        if (zOwner.hashMode())
            zOwner.runningHash() = digest();
        zOwner.sendData(data, static_cast<std::uint32_t>(length), zOwner.position());
        zOwner.setPosition(zOwner.position() + length);
    }

private:
    ExportMulti& zOwner;
};

ExportMulti::ExportMulti(ClientInternal* client, const Vimu::Ref<ExportDelegate>& delegate, const String& name,
                         const String& source, const String& clientName, int unid, const std::vector<String>& files,
                         const Vimu::Path& base, int level)
    : ExportInternal(client, delegate, name, source, clientName, false, unid),
      zBase(base),
      zFiles(files),
      zLevel(level),
      zZipper(std::make_unique<NetZipper>(*this, base, files, level))
{
    setTotalSize(zZipper->totalInput());
}

ExportMulti::~ExportMulti() { cancel(); }

void ExportMulti::onAttach()
{
    if (!zZipper)
        zZipper = std::make_unique<NetZipper>(*this, zBase, zFiles, zLevel);
}

void ExportMulti::onDetach() { zZipper.reset(); }

void ExportMulti::prepareRun()
{
    // The agent resumes an import by its upload id, and an archive made again cannot give
    // the bytes it would ask for: every run after the first is a new upload.
    if (!zFirstRun)
        newUploadId();
    zFirstRun = false;
}

void ExportMulti::describe(unsigned char* descriptor)
{
    fillDescriptor(descriptor, -1, Vimu::TimeStamp::now().asTime_t());
}

bool ExportMulti::seekTo(std::int64_t)
{
    setPosition(0);
    return false;
}

bool ExportMulti::sendSlice(const Vimu::Timer& slice, int& percent)
{
    if (!zZipper)
        throw Vimu::errObjectIsClosed("archive writer");
    if (zZipper->produce(slice, &percent))
        return true;
    zZipper->finishArchive();
    return false;
}

} // namespace IDurno
