// The SQL table model: what a fresh model and a reloaded one announce, ids from a uid column
// or from the row numbers, the universe spread, titles and tool tips, and the result kinds a
// shared model takes or only logs.
#include "support/datatest.h"

#include "ifacesqltable.h"
#include "idmap.h"

#include "catalogue/querycatalogue.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

SqlTableRef refOf(const SqlTable& table)
{
    return SqlTableRef(new SqlTable(table));
}

class SqlTableModels : public DataTest {
protected:
    void SetUp() override
    {
        if (!queryCatalogue)
            queryCatalogue = new QueryCatalogue;
        if (queryCatalogue->fieldTitles.isEmpty())
            queryCatalogue->buildFieldTitles();
        model.idMap = &ids;
    }

    IdMap ids{100};
    SqlTableModel model{QStringLiteral("db_test"), nullptr};
};

TEST_F(SqlTableModels, ResultsAnnounceColumnsThenRowsAndStayWellFormed)
{
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList events;
    QObject::connect(&model, &QAbstractItemModel::columnsInserted,
                     [&](const QModelIndex&, int a, int b) { events << QStringLiteral("cols %1-%2").arg(a).arg(b); });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int a, int b) { events << QStringLiteral("rows+ %1-%2").arg(a).arg(b); });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int a, int b) { events << QStringLiteral("rows- %1-%2").arg(a).arg(b); });
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& a, const QModelIndex& b) {
                         events << QStringLiteral("changed %1-%2").arg(a.row()).arg(b.row());
                     });
    QSignalSpy changed(&model, &IFaceSqlTable::changedSqlTable);

    const QStringList columns{"uid", "name", "unid"};
    model.result(1, refOf(tableOf(columns, {{qint64(501), "a", 0}, {qint64(502), "b", 3}})), 404, PSql::Params());
    model.result(1, refOf(tableOf(columns, {{qint64(501), "a", 0}, {qint64(502), "b", 3}, {qint64(503), "c", 3}})),
                 404, PSql::Params());
    model.result(1, refOf(tableOf(columns, {{qint64(503), "c", 0}})), 404, PSql::Params());
    model.result(1, refOf(tableOf(columns, {})), 404, PSql::Params());
    EXPECT_EQ(events, QStringList({"cols 0-2", "rows+ 0-1", "changed 0-1", "rows+ 2-2", "changed 0-2", "rows- 1-2",
                                   "changed 0-0", "rows- 0-0"}));
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(SqlTableModels, IdsComeFromTheUidColumnOrTheRowNumbers)
{
    model.result(1, refOf(tableOf({"uid", "name"}, {{qint64(501), "a"}, {qint64(502), "b"}})), 404, PSql::Params());
    EXPECT_TRUE(model.idIsUid);
    const int local = ids.idFor(502);
    EXPECT_EQ(model.idOfRow(1, QModelIndex()), local);
    EXPECT_EQ(model.rowOfId(local), 1);
    EXPECT_EQ(model.rowOfId(-1), -1);
    EXPECT_EQ(model.idOfRow(-3, QModelIndex()), -3);

    SqlTableModel plain(QStringLiteral("db_plain"), nullptr);
    plain.result(1, refOf(tableOf({"id", "name"}, {{7, "a"}, {8, "b"}})), 404, PSql::Params());
    EXPECT_EQ(plain.idColumn, -1);
    EXPECT_EQ(plain.idOfRow(1, QModelIndex()), 1);
    EXPECT_EQ(plain.rowOfId(1), 1);

    SqlTableModel off(QStringLiteral("db_off"), nullptr);
    off.setUseIdColumn(false);
    off.result(1, refOf(tableOf({"uid", "unid"}, {{qint64(9), 1}, {qint64(10), 2}})), 404, PSql::Params());
    EXPECT_EQ(off.idOfRow(1, QModelIndex()), 1);
    EXPECT_FALSE(off.multiUniverse);
    EXPECT_EQ(SqlTableModel(QStringLiteral("db_none"), nullptr).idOfRow(0, QModelIndex()), -2);
}

TEST_F(SqlTableModels, UniverseSpreadTitlesToolTipsAndKinds)
{
    struct Case {
        QList<int> unids;
        bool multi;
    };
    for (const Case& c : QList<Case>{{{0, 3, 0, 3}, false}, {{0, 0}, false}, {{3, 0, 4}, true}, {{0, 4, 4, 5}, true}}) {
        QList<QList<QVariant>> rows;
        for (const int u : c.unids)
            rows.append({qint64(rows.size() + 1), u});
        model.result(1, refOf(tableOf({"uid", "unid"}, rows)), 404, PSql::Params());
        EXPECT_EQ(model.multiUniverse, c.multi);
    }

    model.result(1, refOf(tableOf({"uid", "name", "startdate"}, {{qint64(1), "n", 0}})), 10102, PSql::Params());
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::ToolTipRole).toString(), "start date");
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(), "uid");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, IFaceAbstract::KeyRole).toString(), "name");
    EXPECT_TRUE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));

    model.result(1, refOf(tableOf({"uid", "name", "startdate"}, {{qint64(1), "n", 0}})), 426, PSql::Params());
    EXPECT_EQ(model.noToolTipColumns, QSet<int>({5, 6, 8, 9}));

    // A procedure of another kind is logged and leaves the rows.
    LogWatch log;
    debugLevel(1);
    EXPECT_TRUE(model.result(1, refOf(tableOf({"x"}, {})), 115, PSql::Params()).isNull());
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_TRUE(log.mentions("Object db_test. WARNING. Procedure type is not receive: 1"));
    // A change answers nothing and leaves the rows too.
    EXPECT_TRUE(model.result(1, refOf(tableOf({"x"}, {})), 1, PSql::Params()).isNull());
    EXPECT_EQ(model.rowCount(), 1);
}

} // namespace
