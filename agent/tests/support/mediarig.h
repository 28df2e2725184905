// A media manager on a temporary catalog for the media tests, with stub media tools: one
// Python script under three names (mediameta, videogen, skellimor) in the rig's program
// folder. Each run appends its arguments (hexadecimal, one line per run) to "<tool>.log"; the
// environment variable STUB_<TOOL> makes it fail ("fail", exit code 3), sleep ("sleep2.5"),
// or write nothing ("nothing"); any argument holding "stubfail" fails it too, one holding
// "stubsleep" makes it sleep 3 s. mediameta prints a JSON object naming its last argument,
// videogen and skellimor write their output file.
//
//     class ThumbTest : public AgentTest::MediaRig {};
//     TEST_F(ThumbTest, Once) {
//         conf().media.videoProxyPermitted.xAppend().xSet(360);
//         const tcrypt::Hash h = catalogFile("a.mov", "bytes");
//         media().resolveImageProxy(h, 0, 96);
//         EXPECT_EQ(toolRuns("skellimor").size(), 1u);
//     }
#pragma once

#include "catalog/catalog.h"
#include "catalog/dbcatalog.h"
#include "catalog/tagschema.h"
#include "config/durnaconfig.h"
#include "media/mediaman.h"
#include "media/mediaroots.h"

#include "support/agenttest.h"

#include <vimu/sync.h>
#include <vimu/tcrypt.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace AgentTest {

// Writes the stub tools into `folder`.
void installStubTools(const std::string& folder);
// The argument lists of a stub tool's runs from `folder`, in order.
std::vector<std::vector<std::string>> stubRuns(const std::string& folder, const std::string& tool);

// The storage roots as the media side sees them: assets by hash, content hashes by root
// path, and the tag values posted to the trees.
class FakeRoots : public Durnavel::MediaRoots {
public:
    Asset resolveAsset(const tcrypt::Hash& hash) override;
    tcrypt::Hash contentHashOf(const Vimu::String& rpath) override;
    void postTagValues(const Vimu::String& rpath, const std::vector<std::uint32_t>& ids,
                       const std::vector<Vimu::Variant>& values) override;

    std::map<tcrypt::Hash, Asset> assets;
    std::map<std::string, tcrypt::Hash> hashes;
    struct Posted {
        std::string rpath;
        std::vector<std::uint32_t> ids;
        std::vector<Vimu::Variant> values;
    };
    std::vector<Posted> posted() const;

private:
    mutable std::mutex zLock;
    std::vector<Posted> zPosted;
};

class MediaRig : public Fixture {
public:
    // Waits up to `seconds` for the condition.
    static bool eventually(const std::function<bool()>& condition, double seconds = 20.0);

protected:
    void SetUp() override;
    void TearDown() override;

    // The configuration; change it before the first media().
    Durnavel::xDurnaConfig& conf() { return *zConf; }
    Durnavel::Catalog& catalog() { return *zCatalog; }
    FakeRoots& roots() { return zRoots; }
    // Built on first use from conf().
    Durnavel::MediaMan& media();
    // Ends the media manager (as the agent's stop does); the next media() builds another.
    void restartMedia();
    const Vimu::SyncEvent& stop() const { return zStop; }

    // A file written under the catalog root and recorded there; its content hash.
    tcrypt::Hash catalogFile(const std::string& name, const std::string& bytes);
    std::string catalogRoot() const { return file("catalog"); }
    std::string dbFolder() const { return file("db"); }
    std::string binDir() const { return file("bin"); }
    // The argument lists of a stub tool's runs, in order.
    std::vector<std::vector<std::string>> toolRuns(const std::string& tool) const;

private:
    std::unique_ptr<Durnavel::xDurnaConfig> zConf;
    std::unique_ptr<Durnavel::DBCatalog> zStore;
    std::unique_ptr<Durnavel::Catalog> zCatalog;
    std::unique_ptr<Durnavel::TagSchema> zSchema;
    std::unique_ptr<Durnavel::MediaMan> zMedia;
    FakeRoots zRoots;
    Vimu::SyncEvent zStop;
};

} // namespace AgentTest
