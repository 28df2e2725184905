// The two kinds of exports: one file sent unchanged (resumable), and several files of one
// folder sent as one ZIP archive produced on the fly (started over on every run).
#pragma once

#include "idurno/export.h"
#include "idurno/zipper.h"

#include <vimu/file.h>

#include <memory>
#include <vector>

namespace IDurno {

class ExportSingle : public ExportInternal {
public:
    // The file's size is taken now: a file that changes size meanwhile fails with "file
    // read error".
    ExportSingle(ClientInternal* client, const Vimu::Ref<ExportDelegate>& delegate, const Vimu::String& name,
                 const Vimu::Path& source, const Vimu::String& clientName, bool placement, int unid);
    ~ExportSingle() override;

    void onDetach() override;

    // Chunks are 1024 to 131040 bytes, whole 32-byte units but for the last.
    static constexpr int minChunk = 1024;
    static constexpr int maxChunk = 131040;

protected:
    bool seekTo(std::int64_t offset) override;
    void describe(unsigned char* descriptor) override;
    bool sendSlice(const Vimu::Timer& slice, int& percent) override;
    Vimu::String sourceText() const override;

private:
    Vimu::File zFile;
    int zChunk = minChunk;
    const Vimu::Path zPath;
};

class ExportMulti : public ExportInternal {
public:
    // Raises when a listed file is missing.
    ExportMulti(ClientInternal* client, const Vimu::Ref<ExportDelegate>& delegate, const Vimu::String& name,
                const Vimu::String& source, const Vimu::String& clientName, int unid,
                const std::vector<Vimu::String>& files, const Vimu::Path& base, int level);
    ~ExportMulti() override;

    void onAttach() override;
    void onDetach() override;

protected:
    bool seekTo(std::int64_t offset) override;
    void describe(unsigned char* descriptor) override;
    bool sendSlice(const Vimu::Timer& slice, int& percent) override;
    void prepareRun() override;

private:
    class NetZipper;
    friend class NetZipper;

    const Vimu::Path zBase;
    const std::vector<Vimu::String> zFiles;
    const int zLevel;
    std::unique_ptr<NetZipper> zZipper;
    bool zFirstRun = true;
};

} // namespace IDurno
