// The per-parent lists on their own: storing, adopting, stale marks, walks along the links
// and removals.
#include "support/datatest.h"

namespace {

class ParentListTest : public DataTest {
protected:
    ParentListCache tree{10000, true};
    ParentListCache flat{10000, false};
};

TEST_F(ParentListTest, StoringAndAdopting)
{
    storeParentList(flat, 1, -2, {}, QDateTime());
    EXPECT_TRUE(flat.read(1).stale);
    storeParentList(flat, 1, -2, {4}, QDateTime());
    EXPECT_FALSE(flat.read(1).stale);
    EXPECT_FALSE(flat.contains(4));

    storeParentList(tree, 5, 9, {}, QDateTime());
    tree.entry(5).stale = false;
    storeParentList(tree, 1, 0, {5, 6}, QDateTime());
    EXPECT_EQ(tree.read(5).parent, 1);
    EXPECT_TRUE(tree.read(5).stale);
    EXPECT_EQ(tree.read(6).parent, 1);
    EXPECT_TRUE(tree.read(6).stale);
    const ParentList missing = tree.read(42);
    EXPECT_TRUE(missing.stale && missing.mark.isNull() && missing.parent == -2 && missing.ids.isEmpty());
}

TEST_F(ParentListTest, StoringGrowsByOneStepNearTheCapacity)
{
    ParentListCache small(200, false);
    for (int id = 0; id < 199; ++id)
        small.put(id, ParentList());
    storeParentList(small, 500, -2, {1}, QDateTime());
    EXPECT_EQ(small.lists.capacity(), 202);
}

TEST_F(ParentListTest, WalksAlongTheLinks)
{
    tree.put(4, ParentList{false, QDateTime(), 3, {}});
    tree.put(3, ParentList{false, QDateTime(), 1, {4}});
    tree.put(1, ParentList{false, QDateTime(), 0, {3}});
    EXPECT_EQ(tree.ancestors(4), QList<int>({3, 1, 0}));
    EXPECT_EQ(tree.depth(4), 3);
    EXPECT_EQ(tree.rootOf(4), 1);
    EXPECT_TRUE(tree.isAncestor(1, 4));
    EXPECT_TRUE(tree.isAncestor(0, 4));
    EXPECT_FALSE(tree.isAncestor(7, 4));
    EXPECT_FALSE(tree.isAncestor(1, -2));
    EXPECT_TRUE(tree.ancestors(0).isEmpty());
    tree.lists.remove(3);
    EXPECT_TRUE(tree.ancestors(4).isEmpty());
    EXPECT_EQ(tree.rootOf(4), 3);
    EXPECT_EQ(tree.rootOf(77), 77);
}

TEST_F(ParentListTest, StaleMarks)
{
    tree.put(1, ParentList{false, QDateTime(), 0, {2, 1, 3}});
    tree.put(2, ParentList{false, QDateTime(), 1, {}});
    tree.markStale(1);
    // A list that holds its own id stops the descent.
    EXPECT_TRUE(tree.read(1).stale);
    EXPECT_FALSE(tree.read(2).stale);

    tree.put(1, ParentList{false, QDateTime(), 0, {2}});
    tree.put(2, ParentList{false, QDateTime(), 1, {8}});
    tree.put(8, ParentList{false, QDateTime(), 2, {}});
    tree.markStaleList({1});
    EXPECT_TRUE(tree.read(8).stale);

    flat.put(1, ParentList{false, QDateTime(), -2, {2}});
    flat.put(2, ParentList{false, QDateTime(), -2, {}});
    flat.markStale(1);
    EXPECT_FALSE(flat.read(2).stale);
    markListCacheStale(flat);
    EXPECT_TRUE(flat.read(2).stale);
}

TEST_F(ParentListTest, Removals)
{
    tree.put(5, ParentList{false, QDateTime(), 1, {}});
    tree.put(6, ParentList{false, QDateTime(), 2, {}});
    tree.put(7, ParentList{false, QDateTime(), 2, {}});
    tree.removeEntries({5, 6}, 1);
    EXPECT_FALSE(tree.contains(5));
    EXPECT_TRUE(tree.contains(6));
    EXPECT_EQ(tree.keysNotIn({7}), QList<int>({6}));
    tree.dropChildEntry(6, -2);
    EXPECT_FALSE(tree.contains(6));
    tree.dropChildEntry(7, 3);
    EXPECT_TRUE(tree.contains(7));
}

} // namespace
