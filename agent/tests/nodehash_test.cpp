// Node fingerprints: what changes them and what does not, hidden entries, empty folders,
// and fingerprints that stay the same from one run to the next.
#include "support/treeharness.h"

namespace {

class NodeHashTest : public AgentTest::TreeHarness {
protected:
    // Waits until the node's fingerprint differs from `before`.
    bool waitForNewHash(const char* rpath, const tcrypt::Hash& before)
    {
        const std::string path(rpath);
        return waitFor([&](const Listing& l) {
            return l.count(path) && !l.at(path).hash.isNull() && l.at(path).hash != before;
        });
    }
};

TEST_F(NodeHashTest, WhatChangesAFingerprint)
{
    sh("mkdir -p a/b c empty only && echo 1 > a/b/f.txt && echo 2 > a/g.txt && echo 3 > c/h.txt && echo 4 > "
       "only/.h && touch -d 2020-01-01 empty");
    start();
    const Listing before = listing();
    for (const char* p : {"/a/b/f.txt", "/a/b", "/a", "/c", "/empty"})
        EXPECT_FALSE(before.at(p).hash.isNull()) << p;
    EXPECT_NE(before.at("/a/b/f.txt").hash, before.at("/a/g.txt").hash);

    // A new time changes the file, its folders up to the root, and nothing else.
    sh("touch -d 2021-05-05 a/b/f.txt");
    ASSERT_TRUE(waitForNewHash("/a/b/f.txt", before.at("/a/b/f.txt").hash));
    ASSERT_TRUE(waitForNewHash("/a", before.at("/a").hash));
    Listing after = last();
    EXPECT_NE(after.at("/a/b").hash, before.at("/a/b").hash);
    EXPECT_EQ(after.at("/a/g.txt").hash, before.at("/a/g.txt").hash);
    EXPECT_EQ(after.at("/c").hash, before.at("/c").hash);

    // A hidden entry beside others changes nothing; the name is part of a file's fingerprint.
    sh("echo x > c/.hidden");
    ASSERT_TRUE(waitForPaths({"/c/.hidden"}));
    EXPECT_EQ(last().at("/c").hash, before.at("/c").hash);
    EXPECT_TRUE(last().at("/c/.hidden").hash.isNull());
    sh("mv c/h.txt c/i.txt");
    ASSERT_TRUE(waitForNewHash("/c/i.txt", tcrypt::Hash()));
    EXPECT_NE(last().at("/c/i.txt").hash, before.at("/c/h.txt").hash);

    // A folder without visible entries follows its own time.
    const tcrypt::Hash empty = last().at("/empty").hash;
    sh("touch -d 2022-02-02 empty");
    ASSERT_TRUE(waitForNewHash("/empty", empty));
    const tcrypt::Hash only = last().at("/only").hash;
    sh("echo y > only/.i");
    EXPECT_TRUE(waitForNewHash("/only", only));
}

TEST_F(NodeHashTest, SameFingerprintsNextRun)
{
    sh("mkdir a && echo 1 > a/f.txt && echo 2 > a/g.txt");
    start();
    const Listing first = listing();
    stop();
    start();
    EXPECT_EQ(listing().at("/a").hash, first.at("/a").hash);
    EXPECT_FALSE(logHas("[Offline-Changed]"));

    // A file changed while the tree was stopped is found by the next run's first walk.
    stop();
    sh("touch -d 2019-01-01 a/f.txt");
    start();
    EXPECT_NE(listing().at("/a/f.txt").hash, first.at("/a/f.txt").hash);
    EXPECT_TRUE(logHas("[Offline-Changed]"));
}

} // namespace
