// The small proxies of the windows: hiding what another model holds, the rows that stand for
// "no activity", the administration filters and the address bar's history, each also under
// Qt's model tester.
#include "support/datatest.h"
#include "support/proxytest.h"

#include "ifaceadusers.h"
#include "proxyhistory.h"
#include "proxyinvert.h"
#include "proxyprojects.h"

#include <QStandardItemModel>

namespace {


class SmallProxies : public DataTest {
protected:
    CacheManager manager;
};

TEST_F(SmallProxies, InvertHidesWhatTheOtherModelHoldsAndFollowsItsRemovals)
{
    TestListModel all;
    all.bind(&manager, 6, {1}, "all");
    TestListModel chosen;
    chosen.bind(&manager, 6, {2}, "chosen");
    const int a = manager.localId(501), b = manager.localId(502), c = manager.localId(503);
    manager.appendChildren(manager.listCache(6, "all"), 1, {a, b, c}, true);
    manager.appendChildren(manager.listCache(6, "chosen"), 2, {b}, true);

    ProxyInvert proxy;
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    proxy.setSourceModel(&all);
    EXPECT_EQ(proxy.rowCount(), 3) << "no invert model: a plain proxy";
    proxy.setInvertModel(&chosen);
    proxy.resetFilter();
    EXPECT_EQ(proxy.rowCount(), 2);

    manager.removeListRow(manager.listCache(6, "chosen"), 2, 0, true);
    EXPECT_EQ(proxy.rowCount(), 3) << "a removal in the other model brings the row back";

    proxy.setInvertModel(nullptr);
    manager.appendChildren(manager.listCache(6, "chosen"), 2, {a}, true);
    proxy.resetFilter();
    EXPECT_EQ(proxy.rowCount(), 3) << "the old model no longer filters";
}

TEST_F(SmallProxies, ActivitiesShowTheRowOfNoActivityFadedOrNotAtAll)
{
    // Columns: 1 id, 4 name, 6 colour.
    const QList<QVariantList> rows = {{QVariant(), 0, {}, {}, "none", {}, QVariant()},
                                      {QVariant(), 7, {}, {}, "Design", {}, 0xff0000}};
    QStandardItemModel* source = tableModel(rows, nullptr);
    std::unique_ptr<QStandardItemModel> owner(source);

    ProxyActivities with;
    QAbstractItemModelTester tester(&with, QAbstractItemModelTester::FailureReportingMode::Fatal);
    with.setSourceModel(source);
    ASSERT_EQ(with.rowCount(), 2);
    const QModelIndex none = with.index(0, ProxyActivities::nameColumn);
    EXPECT_EQ(none.data().toString(), "No Activity");
    EXPECT_EQ(none.data(Qt::ToolTipRole).toString(), "No Activity");
    EXPECT_TRUE(none.data(Qt::FontRole).value<QFont>().italic());
    EXPECT_EQ(none.data(Qt::ForegroundRole).value<QColor>().alpha(), 100);
    EXPECT_EQ(with.index(0, 1).data().toInt(), 0) << "only the name column is replaced";
    EXPECT_FALSE(none.data(Qt::DecorationRole).isValid()) << "no colour, no swatch";

    const QModelIndex design = with.index(1, 2);
    const QPixmap swatch = design.data(Qt::DecorationRole).value<QPixmap>();
    ASSERT_EQ(swatch.size(), QSize(12, 12)) << "every column shows the swatch";
    EXPECT_EQ(swatch.toImage().pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(with.index(1, 4).data().toString(), "Design");

    ProxyActivitiesWithout0 without;
    QAbstractItemModelTester tester2(&without, QAbstractItemModelTester::FailureReportingMode::Fatal);
    without.setSourceModel(source);
    EXPECT_EQ(shownColumn(without, 4), QStringList({"Design"}));
}

TEST_F(SmallProxies, ProjectsFilterByFlagAndDateRange)
{
    // Columns: 0 name, 3 flag, 5 date.
    const QList<QVariantList> rows = {{"early", {}, {}, 0, {}, QDate(2026, 1, 5)},
                                      {"inside", {}, {}, 0, {}, QDate(2026, 3, 1)},
                                      {"flagged", {}, {}, 1, {}, QDate(2026, 3, 2)},
                                      {"late", {}, {}, 0, {}, QDate(2026, 9, 1)}};
    std::unique_ptr<QStandardItemModel> source(tableModel(rows, nullptr));
    ProxyProjects proxy;
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    proxy.setSourceModel(source.get());
    EXPECT_EQ(proxy.rowCount(), 4) << "off until the page sets a range";

    proxy.setDateFilter(QDate(2026, 2, 1), QDate(2026, 6, 30), false);
    EXPECT_EQ(shownColumn(proxy, 0), QStringList({"inside"}));
    proxy.setDateFilter(QDate(2026, 2, 1), QDate(2026, 6, 30), true);
    EXPECT_EQ(shownColumn(proxy, 0), QStringList({"inside", "flagged"}));
    proxy.setDateFilter(QVariant(), QVariant(), true);
    EXPECT_EQ(proxy.rowCount(), 4) << "no bounds: only the flag rule";
    proxy.setFilterEnabled(false);
    proxy.setFilterFixedString("ea");
    EXPECT_EQ(shownColumn(proxy, 0), QStringList({"early"})) << "the text filter still applies";
}

TEST_F(SmallProxies, DirectoryUsersNarrowToThoseMatchingAProfile)
{
    CSql::QueryReceiver<IFaceADUsers>* users = manager.adUsersModel(nullptr);
    users->loadUsers(tableOf({"name"}, {{"ann"}, {"bob"}, {"cid"}}));
    users->coincidingIds = {2};
    ProxyADUsers proxy;
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    proxy.model = users;
    proxy.setSourceModel(users);
    EXPECT_EQ(proxy.rowCount(), 3);
    proxy.setOnlyCoinciding(true);
    EXPECT_EQ(shownColumn(proxy, 0), QStringList({"bob"}));
}

// Columns: 0 id, 2 text, 4 searchable text, 5 number, 6 type.
QVariantList historyRow(int id, const QString& text, int number, int type)
{
    return {id, {}, text, {}, text, number, type};
}

TEST_F(SmallProxies, HistoryShowsEachIdOnceWithinAPassAndAgainInTheNext)
{
    IFaceUrls urls;
    urls.setRows({historyRow(1, "alpha", 3, 0), historyRow(1, "alpha again", 2, 0), historyRow(2, "beta", 1, 3),
                  historyRow(3, "gamma", 5, 3), historyRow(4, "other kind", 4, 5)});
    ProxyHistory first;
    QAbstractItemModelTester tester(&first, QAbstractItemModelTester::FailureReportingMode::Fatal);
    first.setModel(&urls);
    EXPECT_EQ(first.rowCount(), 5) << "no text: every row";

    first.setFilterText("ET");
    EXPECT_EQ(shownColumn(first, 2), QStringList({"alpha", "beta", "other kind"}))
        << "type 0 always matches, once per id; type 3 by its searchable text; other types pass";

    // A second bar over the same history, and a later pass of the first one, see all ids again.
    ProxyHistory second;
    second.setModel(&urls);
    second.setFilterText("gam");
    EXPECT_EQ(shownColumn(second, 2), QStringList({"alpha", "gamma", "other kind"}));
    for (int pass = 0; pass < 2; ++pass) {
        urls.setRows({historyRow(1, "alpha", 3, 0), historyRow(2, "beta", 1, 3)});
        EXPECT_EQ(shownColumn(first, 2), QStringList({"alpha", "beta"})) << "pass " << pass;
    }
}

TEST_F(SmallProxies, HistorySortsTextsAsPlainTextAndTypesWithThreeAsZero)
{
    IFaceUrls urls;
    urls.setRows({historyRow(1, "<b>b</b>", 30, 0), historyRow(2, "<i>c</i>", 100, 5), historyRow(3, "<a", 4, 3)});
    ProxyHistory proxy;
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    proxy.setModel(&urls);
    proxy.sort(2);
    EXPECT_EQ(shownColumn(proxy, 0), QStringList({"3", "1", "2"})) << "'<a' is plain text for type 3";
    proxy.sort(5);
    EXPECT_EQ(shownColumn(proxy, 0), QStringList({"3", "1", "2"})) << "numbers, not texts";
    urls.setRows({historyRow(1, "a", 1, 0), historyRow(2, "b", 2, 5), historyRow(3, "c", 3, 3),
                  historyRow(4, "d", 4, 1)});
    proxy.sort(6);
    const QStringList types = shownColumn(proxy, 6);
    EXPECT_EQ(types.mid(2), QStringList({"1", "5"})) << "type 3 sorts as 0, before 1";
    EXPECT_EQ(QSet<QString>(types.begin(), types.begin() + 2), QSet<QString>({"0", "3"}));
}

} // namespace
