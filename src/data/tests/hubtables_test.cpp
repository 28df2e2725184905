// The hub's user rows and task-user links: the user model following a new full list while
// rows wait for their changes, the row notices of a new id list, and the bundle replacing the
// links of many tasks at once with the changes still on their way.
#include "support/datatest.h"

#include "hubtables.h"

namespace {

SqlTableRef usersOf(const QList<qint64>& ids)
{
    QList<QList<QVariant>> rows;
    for (const qint64 id : ids)
        rows.append({id, QStringLiteral("user %1").arg(id)});
    return SqlTableRef(new SqlTable(tableOf({"uid", "name"}, rows)));
}

// Records row notices, resets and listChanged of a model as short texts.
class ModelEvents : public NoticeLog {
public:
    explicit ModelEvents(IFaceTable* model) : NoticeLog(model)
    {
        connect(model, &QAbstractItemModel::modelReset, this, [this] { extra << QStringLiteral("reset"); });
        connect(model, &IFaceAbstract::listChanged, this, [this](const QList<int>& ids) {
            extra << QStringLiteral("list %1").arg(ids.size());
        });
    }
    QStringList all()
    {
        QStringList out = take() + extra;
        extra.clear();
        return out;
    }
    QStringList extra;
};

class UserRows : public DataTest {
protected:
    Vimu::Ref<ETable> table{new ETable};
    void SetUp() override
    {
        table->setColumns(*usersOf({}));
        EXPECT_EQ(events.all(), QStringList({"reset"}));
    }

    IFaceTable model{table, 5, 4};
    ModelEvents events{&model};
};

TEST_F(UserRows, ANewListReplacesTheShownRows)
{
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(usersOf({10, 20, 30}));
    const QList<int> first = model.shownIds();
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(model.index(1, 1).data().toString(), "user 20");
    EXPECT_EQ(model.index(2, 0).data(IFaceAbstract::IdRole).toInt(), first[2]);
    EXPECT_EQ(events.all(), QStringList({"+(root,0..2)", "+.", "reset", "list 3"}));

    // The same ids in the same order: rows replaced in place, the views still reset.
    const RowRef before = table->row(first[0]);
    model.setRows(usersOf({10, 20, 30}));
    EXPECT_EQ(valuesOf(model.shownIds()), valuesOf(first));
    EXPECT_NE(table->row(first[0]).obj(), before.obj());
    EXPECT_EQ(events.all(), QStringList({"reset", "list 3"}));

    // A row with a change on its way stays, at the end; a row waiting to be inserted does not
    // show yet, though the list holds it.
    model.waiting[3] = {first[1]};
    model.waiting[0] = {first[0]};
    model.waiting[4] = {first[2]};
    model.setRows(usersOf({30, 40}));
    const int added = table->idMap.localId(40);
    EXPECT_EQ(valuesOf(model.shownIds()), valuesOf({added, first[1], first[0]}));
    EXPECT_EQ(events.all(), QStringList({"reset", "list 3"}));

    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.waiting[3].isEmpty());
    EXPECT_EQ(events.all(), QStringList({"-(root,0..2)", "-.", "reset", "list 0"}));
}

TEST_F(UserRows, NewIdListsAnnounceTheirTails)
{
    // A new list is announced by its tail alone, then reset: the rows before the tail may
    // change ids, which a row-by-row checker would flag.
    table->addRows(usersOf({1, 2, 3, 4})->rows);
    struct Case {
        QList<int> ids;
        QStringList events;
    };
    const QList<Case> cases{
        {{1, 2}, {"+(root,0..1)", "+.", "reset", "list 2"}},
        {{1, 2, 3, 4}, {"+(root,2..3)", "+.", "reset", "list 4"}},
        {{4}, {"-(root,1..3)", "-.", "reset", "list 1"}},
        {{3}, {"reset", "list 1"}},
        {{}, {"-(root,0..0)", "-.", "reset", "list 0"}},
    };
    for (const Case& c : cases) {
        model.setIds(c.ids);
        EXPECT_EQ(events.all(), c.events);
        EXPECT_EQ(valuesOf(model.shownIds()), valuesOf(c.ids));
    }
}

TEST_F(UserRows, OtherColumnsReachTheModelAsAReset)
{
    model.setRows(usersOf({1}));
    events.all();
    // Fewer columns than before: the result's own names, so no read runs past a row.
    SqlTable narrow = tableOf({"uid"}, {{qint64(2)}});
    EXPECT_TRUE(table->setColumns(narrow));
    EXPECT_FALSE(table->setColumns(narrow));
    EXPECT_EQ(table->columns, QStringList({"uid"}));
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(events.all(), QStringList({"reset"}));
    // Rows without an id are left out; a short row is widened to the columns.
    table->setColumns(*usersOf({}));
    const QList<int> ids = table->addRows({rowOf({QVariant(), "no id"}), rowOf({qint64(5)})});
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(table->row(ids[0])->size(), 2);
    EXPECT_EQ(table->heldIds({5, 6, 1}), QSet<int>({ids[0], table->idMap.localId(1)}));
}

// ---- Task-user links ----

class Watcher : public Server<ModelBundle, BundleClient>::Client {
public:
    Watcher(const Vimu::Ref<ModelBundle>& bundle, const QSet<int>& keys) : Client(bundle) { setKeys(keys); }
    void bundleChanged(const QSet<int>& keys) override { told.append(keys); }
    QList<QSet<int>> told;
};

TEST(ModelBundleLinks, ReplaceLinksWithPendingChanges)
{
    Vimu::Ref<ModelBundle> bundle(new ModelBundle);
    Watcher task1(bundle, {1});
    Watcher task9(bundle, {9});
    task1.told.clear();
    task9.told.clear();

    bundle->replaceLinks({}, 0);
    EXPECT_TRUE(task1.told.isEmpty());

    bundle->replaceLinks({{1, {100, 101}}, {2, {100}}}, 0);
    EXPECT_EQ(bundle->relation.linksOf(1, 0), QSet<int>({100, 101}));
    EXPECT_EQ(bundle->relation.linksOf(100, 1), QSet<int>({1, 2}));
    EXPECT_EQ(task1.told, QList<QSet<int>>({{1}}));
    EXPECT_TRUE(task9.told.isEmpty());

    // Being made and being broken: the break wins, the other additions show.
    bundle->pending[3].append({{1}, {102, 101}});
    bundle->pending[0].append({{2}, {103}});
    bundle->pending[1].append({{1}, {101}});
    bundle->replaceLinks({{1, {100}}, {2, {}}}, 0);
    EXPECT_EQ(bundle->relation.linksOf(1, 0), QSet<int>({100, 102}));
    EXPECT_EQ(bundle->relation.linksOf(2, 0), QSet<int>({103}));
    EXPECT_EQ(bundle->relation.linksOf(101, 1), QSet<int>());
    EXPECT_EQ(bundle->relation.linksOf(100, 1), QSet<int>({1}));

    // Unchanged links tell nobody; the user side is replaced the same way, and both tasks
    // whose links to the user changed are told.
    task1.told.clear();
    bundle->pending = {};
    bundle->replaceLinks({{1, {100, 102}}}, 0);
    EXPECT_TRUE(task1.told.isEmpty());
    bundle->replaceLinks({{100, {9}}}, 1);
    EXPECT_EQ(bundle->relation.linksOf(9, 0), QSet<int>({100}));
    EXPECT_EQ(bundle->relation.linksOf(1, 0), QSet<int>({102}));
    EXPECT_EQ(task9.told, QList<QSet<int>>({{9}}));
    EXPECT_EQ(task1.told, QList<QSet<int>>({{1}}));
}

} // namespace
