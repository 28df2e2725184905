// XML-RPC calls against two storage roots in a temporary folder: the first byte picks one of
// the 42 methods, each further line is a parameter (a number, true or false, or a text).
// Every call answers or faults with a Vimu::Error; nothing leaves the temporary folder. The
// imports, which read and move files named by their caller, are left out.

#include "fuzzagent.h"

#include "endpoints/rpc.h"
#include "mosaic/mosaic.h"

#include <vimu/thread.h>
#include <vimu/timer.h>
#include <vimu/variant.h>
#include <vimu/xmlrpcmsg.h>

#include <fstream>
#include <vector>

namespace {

const char* const methods[] = {
    "listDir",       "stat",          "tagListDir",    "tagSchema",      "tagSchemaEnums", "tagQueryPath",
    "tagGetVal",     "hashLocation",  "tagSetScalarVal", "tagSetEnumVal", "tagDropVal",    "tagDropEnum",
    "listRoots",     "ioMakeDir",     "ioTouchFile",   "ioRemove",       "ioCopy",         "ioMove",
    "ioRename",      "verControl",    "verStatusList", "verCommit",      "verUpdate",      "verHistory",
    "ftsSearch",     "listRoots",     "listRoots",     "listRoots",      "dirStatistic",   "ioStatus",
    "ioCancel",      "statSeq",       "statusTables",  "statusInfo",     "catalogResolve", "catalogDelete",
    "catalogUpload", "catalogDownload", "controlIO",   "catalogSetQuota", "catalogGetQuota", "catalogGetUsage",
    "NoSuchMethod"};

struct Roots {
    Roots()
    {
        FuzzAgent::Environment& env = FuzzAgent::environment();
        base = env.root() + "/../roots";
        for (const char* name : {"r1", "r2"}) {
            std::filesystem::create_directories(base + "/" + name);
            auto& root = env.conf().mosaicTree.xAppend();
            root.name.xSet(Vimu::String(name));
            root.path.xSet(Vimu::String((base + "/" + name).c_str()));
            root.storage.xSet(Vimu::String("s"));
        }
        restore();
        std::filesystem::create_directories(base + "/db");
        mosaic = std::make_unique<Durnavel::Mosaic>(env.conf(), Vimu::Path((base + "/db").c_str()), stop);
        Vimu::Timer limit(60.0);
        while (!mosaic->isStarted() && !limit.isTime()) {
            mosaic->checkLiveTrees();
            Vimu::Thread::sleep(Vimu::Timer(0.01));
        }
        env.acceptor().setMosaic(mosaic.get());
    }
    // The same few assets before every input.
    void restore() const
    {
        std::filesystem::create_directories(base + "/r1/d/sub");
        for (const char* file : {"/r1/a.txt", "/r1/d/b.txt", "/r1/s_0001.exr", "/r1/s_0002.exr", "/r2/c.txt"})
            if (!std::filesystem::exists(base + file))
                std::ofstream(base + file) << file;
    }

    std::string base;
    Vimu::SyncEvent stop;
    std::unique_ptr<Durnavel::Mosaic> mosaic;
};

Roots& roots()
{
    static Roots instance;
    return instance;
}

Vimu::Variant parameter(const std::string& line)
{
    if (line == "true" || line == "false")
        return Vimu::Variant(line == "true");
    if (!line.empty() && line.size() < 18 && line.find_first_not_of("-0123456789") == std::string::npos
        && line.find('-', 1) == std::string::npos && line != "-")
        return Vimu::Variant(std::stoll(line));
    return Vimu::Variant(Vimu::String::fromUtf8(line.data(), static_cast<int>(line.size())));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzAgent::environment();
    roots();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Roots& r = roots();
    r.restore();
    const std::string method = methods[data[0] % (sizeof methods / sizeof methods[0])];
    std::vector<Vimu::Variant> params;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::size_t from = 0;
    while (from < rest.size() && params.size() < 6) {
        std::size_t end = rest.find('\n', from);
        if (end == std::string::npos)
            end = rest.size();
        try {
            params.push_back(parameter(rest.substr(from, end - from)));
        } catch (const Vimu::Error&) {
            return 0;
        }
        from = end + 1;
    }
    try {
        const Vimu::String text = Vimu::XmlRpc::RequestParser::requset(Vimu::String(method.c_str()), params);
        Vimu::Buffer<char, 1024> body;
        body.append(text.utf8(), text.size().bytes());
        const Vimu::XmlRpc::RequestParser call(body);
        Durnavel::rpcCall(FuzzAgent::environment().acceptor(), call, Vimu::String("fuzz"));
    } catch (const Vimu::Error&) {
    }
    return 0;
}
