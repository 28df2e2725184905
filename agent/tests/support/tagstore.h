// A tag schema and a tag store for the tests of the tag store, the live tree and the
// asset descriptions: one schema of every tag type, written to the test's folder.
//
//     class SearchTest : public AgentTest::TagStoreFixture {};
//     TEST_F(SearchTest, Words) {
//         DbTransaction tr(store(), true);
//         store().addTagValue(AgentTest::tagNote, aid, Vimu::Variant("red car"));
//     }
#pragma once

#include "catalog/dbtags.h"
#include "catalog/tagschema.h"
#include "config/durnaconfig.h"

#include "support/agenttest.h"

#include <memory>

namespace AgentTest {

// The tags of the test schema.
enum TestTags : int {
    tagMtm = 1,       // int, the agent's own
    tagMeta = 2,      // str, the agent's own
    tagSize = 3,      // int
    tagRate = 4,      // float
    tagDue = 5,       // timeStamp
    tagNote = 6,      // str, inheritable
    tagKeyword = 7,   // str
    tagState = 9,     // enum, inheritable: 70 "Approved", 71 "Rejected", 72 "On Hold"
    tagPriority = 10, // int, inheritable
};

// The schema file's text.
extern const char* const testSchemaXml;

class TagStoreFixture : public Fixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens (again) the store at `name` in the test's folder; the previous one is closed.
    Durnavel::DBTagsMaster& openStore(const std::string& name = "root.tags.sqlite");
    Durnavel::DBTagsMaster& store() { return *zStore; }
    const Durnavel::TagSchema& schema() const { return *zSchema; }
    Durnavel::xDurnaConfig& conf() { return zConf; }
    const Durnavel::xDurnaConfig& conf() const { return zConf; }
    Durnavel::DBTagsMasterRef storeRef() { return zStore; }
    // A fresh schema from the configuration as it is now (after a test changed it); the
    // store is opened again on it.
    void rebuildSchema();

private:
    Durnavel::xDurnaConfig zConf{true, Vimu::String("durnavel")};
    std::unique_ptr<Durnavel::TagSchema> zSchema;
    Durnavel::DBTagsMasterRef zStore;
    std::string zStoreName = "root.tags.sqlite";
};

} // namespace AgentTest
