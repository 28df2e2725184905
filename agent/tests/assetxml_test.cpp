// The asset description: written only where an element folder exists and only when its
// content changed, read back into the store (the agent's own tags excepted), and the id it
// names given back to the asset after the tag store was lost.
#include "livetree/assetxml.h"

#include "livetree/treemsgs.h"

#include "support/treeharness.h"

#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/thread.h>

#include <filesystem>

using Durnavel::MsgTagChangeValue;
using Durnavel::MsgTagQuery;
using Durnavel::XInfoAsset;
using Vimu::ObjectQueue;
using Vimu::String;
using Vimu::Variant;

using AgentTest::text;

namespace {

class AssetXmlTest : public AgentTest::TreeHarness {
protected:
    const std::string xml = "shots/.elements/a.mov/.tags.xml";

    void change(const char* rpath, int operation, std::uint32_t id, const Variant& value)
    {
        const ObjectQueue::MsgRef ref(new MsgTagChangeValue(String(rpath), tcrypt::Hash(), operation));
        msgOf<MsgTagChangeValue>(ref).ids.push_back(id);
        msgOf<MsgTagChangeValue>(ref).values.push_back(value);
        send(ref);
    }
    Vimu::TableRef rows(const char* rpath)
    {
        const ObjectQueue::MsgRef ref(new MsgTagQuery(String(rpath), tcrypt::Hash(), 0, 1));
        send(ref);
        return msgOf<MsgTagQuery>(ref).table;
    }
    void save(const char* rpath) { send(ObjectQueue::MsgRef(new Durnavel::MsgSaveXML(String(rpath)))); }
    void restore(const char* rpath) { send(ObjectQueue::MsgRef(new Durnavel::MsgRestoreXML(String(rpath)))); }
    // The periodic backup may run between two changes: wait for the one that has them all.
    bool waitForTags(int count)
    {
        const Vimu::Timer limit(30.0);
        for (;;) {
            if (std::filesystem::exists(file("root/" + xml))) {
                try {
                    if (load().tags.xSize() == count)
                        return true;
                } catch (const Vimu::Error&) {
                    // Read while it was being written: the next round reads it whole.
                }
            }
            if (limit.expired())
                return false;
            Vimu::Thread::sleep(Vimu::Timer(0.02));
        }
    }
    XInfoAsset& load()
    {
        description = std::make_unique<XInfoAsset>();
        description->xLoad(Vimu::Path(file("root/" + xml).c_str()));
        return *description;
    }

    std::unique_ptr<XInfoAsset> description;
};

TEST_F(AssetXmlTest, WrittenWhereTheElementFolderIs)
{
    Vimu::out().setDebugLevel(4);
    sh("mkdir -p shots/.elements/a.mov && echo 1 > shots/a.mov && echo 2 > shots/b.mov");
    start();
    change("/shots/a.mov", 1, AgentTest::tagState, Variant(70));
    change("/shots/a.mov", 1, AgentTest::tagKeyword, Variant("hero"));
    change("/shots/a.mov", 1, AgentTest::tagMeta, Variant("own"));
    change("/shots/b.mov", 1, AgentTest::tagKeyword, Variant("no folder"));
    // The periodic backup writes what the store queued.
    ASSERT_TRUE(waitForTags(3));
    XInfoAsset& written = *description;
    EXPECT_EQ(written.type.xGet(), 0);
    EXPECT_EQ(tcrypt::Hash::fromBin(written.aid.xGet().constData()), listing()["/shots/a.mov"].aid);
    EXPECT_FALSE(std::filesystem::exists(file("root/shots/.elements/b.mov")));

    // Unchanged, the file is written once; an enumeration entry the schema does not know
    // is left out.
    const int writes = logCount("updateAssXml: " + file("root/shots/a.mov"));
    save("/shots/a.mov");
    save("/shots/a.mov");
    EXPECT_EQ(logCount("updateAssXml: " + file("root/shots/a.mov")), writes);
    change("/shots/a.mov", 1, AgentTest::tagState, Variant(99));
    save("/shots/a.mov");
    EXPECT_EQ(logCount("updateAssXml: " + file("root/shots/a.mov")), writes);
}

TEST_F(AssetXmlTest, ReadBackIntoTheStore)
{
    // Only the saves asked for write the description: the store moves away from it here.
    conf().mosaic.saveXmlInfoTimer.xSet(3600.0);
    sh("mkdir -p shots/.elements/a.mov && echo 1 > shots/a.mov");
    start();
    const tcrypt::Hash a = listing()["/shots/a.mov"].aid;
    change("/shots/a.mov", 1, AgentTest::tagState, Variant(70));
    change("/shots/a.mov", 1, AgentTest::tagState, Variant(71));
    change("/shots/a.mov", 1, AgentTest::tagKeyword, Variant("hero"));
    change("/shots/a.mov", 1, AgentTest::tagMeta, Variant("own"));
    save("/shots/a.mov");
    const std::string saved = dir().read("root/" + xml);
    ASSERT_FALSE(saved.empty());

    // The store moved on; the description brings back its values, but never the agent's own.
    change("/shots/a.mov", 5, 72, Variant());
    change("/shots/a.mov", 0, AgentTest::tagKeyword, Variant("changed"));
    change("/shots/a.mov", 0, AgentTest::tagMeta, Variant("changed too"));
    restore("/shots/a.mov");
    Vimu::TableRef now = rows("/shots/a.mov");
    std::multiset<std::string> values;
    for (int i = 0; i < now->size(); ++i)
        values.insert(text(now[i][2].asString()));
    EXPECT_EQ(values, (std::multiset<std::string>{"70", "71", "hero", "changed too"}));

    // Equal values, enumeration entries in another order included, change nothing.
    XInfoAsset& x = load();
    x.tags.xSwap(0, 1);
    x.xStore();
    Vimu::out().setDebugLevel(4);
    restore("/shots/a.mov");
    EXPECT_FALSE(logHas("tryRestoreAssXml: RESTORED"));

    // An id that is not 32 bytes is no id; the values still come back. An external entity
    // is never read in.
    write("secret.txt", "SECRET");
    std::string other = dir().read("root/" + xml);
    const std::size_t aidAt = other.find("<aid>");
    other.replace(aidAt, other.find("</aid>") - aidAt, "<aid>AAAAAAAAAAAAAAAAAAAAAA==");
    other = "<!DOCTYPE config [<!ENTITY e SYSTEM \"file://" + file("secret.txt") + "\">]>" +
            other.substr(other.find("<config"));
    const std::size_t hero = other.find("hero");
    other.replace(hero, 4, "&e;");
    write("root/" + xml, other);
    change("/shots/a.mov", 0, AgentTest::tagKeyword, Variant("changed"));
    restore("/shots/a.mov");
    Vimu::TableRef after = rows("/shots/a.mov");
    for (int i = 0; i < after->size(); ++i)
        EXPECT_EQ(text(after[i][2].asString()).find("SECRET"), std::string::npos);
    EXPECT_EQ(listing()["/shots/a.mov"].aid, a);
}

TEST_F(AssetXmlTest, IdAndTagsComeBackAfterTheStoreWasLost)
{
    sh("mkdir -p shots/.elements/a.mov && echo 1 > shots/a.mov");
    start();
    const tcrypt::Hash a = listing()["/shots/a.mov"].aid;
    change("/shots/a.mov", 1, AgentTest::tagKeyword, Variant("hero"));
    change("/shots/a.mov", 1, AgentTest::tagState, Variant(70));
    save("/shots/a.mov");
    stop();

    openStore("lost.tags.sqlite");
    start();
    ASSERT_TRUE(waitFor([&](const Listing& l) { return l.count("/shots/a.mov") && l.at("/shots/a.mov").aid == a; }));
    Vimu::TableRef back = rows("/shots/a.mov");
    std::multiset<std::string> values;
    for (int i = 0; i < back->size(); ++i)
        values.insert(text(back[i][2].asString()));
    EXPECT_EQ(values, (std::multiset<std::string>{"70", "hero"}));
}

} // namespace
