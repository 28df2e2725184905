#include "support/mediarig.h"

#include <vimu/file.h>
#include <vimu/thread.h>
#include <vimu/timer.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace AgentTest {

using Vimu::Path;
using Vimu::String;

namespace {

const char* const stubTool = R"PY(#!/usr/bin/python3
import json, os, sys, time
name = os.path.basename(sys.argv[0])
here = os.path.dirname(os.path.abspath(sys.argv[0]))
with open(os.path.join(here, name + ".log"), "a") as log:
    log.write(" ".join("=" + os.fsencode(a).hex() for a in sys.argv[1:]) + "\n")
mode = os.environ.get("STUB_" + name.upper(), "")
if mode.startswith("sleep"):
    time.sleep(float(mode[5:]))
if any("stubsleep" in a for a in sys.argv[1:]):
    time.sleep(3)
if mode == "fail" or any("stubfail" in a for a in sys.argv[1:]):
    print("broken \"tool\"")
    sys.exit(3)
if name == "mediameta":
    print(json.dumps({"format": "stub", "src": sys.argv[-1]}))
elif name == "videogen" and mode != "nothing":
    with open(sys.argv[3], "w") as out:
        out.write("movie " + sys.argv[1])
elif name == "skellimor" and mode != "nothing":
    with open(sys.argv[sys.argv.index("--out") + 1], "wb") as out:
        out.write(b"\xff\xd8 jpeg " + sys.argv[sys.argv.index("--width") + 1].encode())
)PY";

std::string plain(const String& text)
{
    return std::string(reinterpret_cast<const char*>(text.constData()), static_cast<std::size_t>(text.size().bytes()));
}

} // namespace

void installStubTools(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    for (const char* tool : {"mediameta", "videogen", "skellimor"}) {
        const std::string path = folder + "/" + tool;
        std::ofstream(path) << stubTool;
        ::chmod(path.c_str(), 0755);
    }
}

std::vector<std::vector<std::string>> stubRuns(const std::string& folder, const std::string& tool)
{
    std::vector<std::vector<std::string>> runs;
    std::ifstream log(folder + "/" + tool + ".log");
    std::string line;
    while (std::getline(log, line)) {
        std::vector<std::string> args;
        std::istringstream words(line);
        std::string hex;
        while (words >> hex) {
            std::string arg;
            for (std::size_t i = 1; i + 1 < hex.size(); i += 2)
                arg.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            args.push_back(arg);
        }
        runs.push_back(args);
    }
    return runs;
}

Durnavel::MediaRoots::Asset FakeRoots::resolveAsset(const tcrypt::Hash& hash)
{
    const auto at = assets.find(hash);
    return at == assets.end() ? Asset() : at->second;
}

tcrypt::Hash FakeRoots::contentHashOf(const String& rpath)
{
    const std::string text = plain(rpath);
    if (text.find(':') == std::string::npos)
        throw Vimu::Error(Vimu::Error::codeInvalidArgument, "Path does not contain root divider");
    const auto at = hashes.find(text);
    if (at == hashes.end())
        throw Vimu::Error(Vimu::Error::codeFileNotFound, "Root was not found");
    return at->second;
}

void FakeRoots::postTagValues(const String& rpath, const std::vector<std::uint32_t>& ids,
                              const std::vector<Vimu::Variant>& values)
{
    if (plain(rpath).find(':') == std::string::npos)
        throw Vimu::Error(Vimu::Error::codeInvalidArgument, "Path does not contain root divider");
    std::lock_guard<std::mutex> hold(zLock);
    zPosted.push_back(Posted{plain(rpath), ids, values});
}

std::vector<FakeRoots::Posted> FakeRoots::posted() const
{
    std::lock_guard<std::mutex> hold(zLock);
    return zPosted;
}

void MediaRig::SetUp()
{
    Fixture::SetUp();
    installStubTools(binDir());
    zConf = std::make_unique<Durnavel::xDurnaConfig>(false, String("durnavel"));
    zConf->catalog.wait_catalog.xSet(0.0);
    zConf->catalog.DB.basePath.xSet(String(dbFolder().c_str()));
    const String root(catalogRoot().c_str());
    const Path folder = Durnavel::Catalog::catalogDatabaseFolder(root, zConf->catalog, &zStop);
    zStore = std::make_unique<Durnavel::DBCatalog>(zConf->catalog.DB, folder);
    zCatalog = std::make_unique<Durnavel::Catalog>(zConf->catalog, root, String(""), *zStore, &zStop);
}

void MediaRig::TearDown()
{
    zMedia.reset();
    zCatalog.reset();
    zStore.reset();
    zSchema.reset();
    zConf.reset();
    Fixture::TearDown();
}

Durnavel::MediaMan& MediaRig::media()
{
    if (!zMedia) {
        if (!zSchema)
            zSchema = std::make_unique<Durnavel::TagSchema>(Path(file("db/none.xml").c_str()), *zConf);
        zMedia = std::make_unique<Durnavel::MediaMan>(zConf->media, *zCatalog, &zRoots, *zSchema,
                                                      Path(dbFolder().c_str()), zStop, Path(binDir().c_str()));
    }
    return *zMedia;
}

void MediaRig::restartMedia()
{
    zMedia.reset();
    zStop.reset();
}

tcrypt::Hash MediaRig::catalogFile(const std::string& name, const std::string& bytes)
{
    write("catalog/" + name, bytes);
    Durnavel::DBCatalog::Entry entry;
    entry.hash = tcrypt::Hash::calc(bytes.data(), bytes.size());
    entry.path = String(name.c_str());
    entry.size = static_cast<std::int64_t>(bytes.size());
    entry.mtm = Vimu::TimeStamp::now();
    entry.ctm = entry.mtm;
    zCatalog->scanInsertNewFile(entry);
    return entry.hash;
}

std::vector<std::vector<std::string>> MediaRig::toolRuns(const std::string& tool) const
{
    return stubRuns(binDir(), tool);
}

bool MediaRig::eventually(const std::function<bool()>& condition, double seconds)
{
    const Vimu::Timer limit(seconds);
    while (!condition()) {
        if (limit.expired())
            return false;
        Vimu::Thread::sleep(Vimu::Timer(0.05));
    }
    return true;
}

} // namespace AgentTest
