// The model bases: flags, match and structural calls of QModelAbstract, the proxy base's
// slots, the column records and roles of IFaceAbstract, and loading parents into a
// cache-backed model.
#include "support/datatest.h"

#include <QSignalSpy>
#include <QStandardItemModel>

namespace {

// Rows 0..n-1 under the root, each with a text; row 1 has two children in a tree.
class TextModel : public IFaceAbstract {
public:
    explicit TextModel(const QStringList& texts, bool tree = false) : texts(texts)
    {
        hierarchical = tree;
        addColumn(0, "text");
        addColumn(1, "other");
    }

    int rowCountOf(const QModelIndex& parent) const override
    {
        if (!parent.isValid())
            return static_cast<int>(texts.size());
        return hierarchical && idOf(parent) == 1 && parent.column() == 0 ? 2 : 0;
    }
    bool hasChildrenOf(const QModelIndex& parent) const override { return rowCountOf(parent) > 0; }
    int idOfRow(int row, const QModelIndex& parent) const override
    {
        return parent.isValid() ? 100 + row : row;
    }
    int rowOfId(int id) const override { return id >= 100 ? id - 100 : (id < texts.size() ? id : -1); }
    int parentIdOf(int id) const override { return id >= 100 ? 1 : -2; }
    QVariant cellData(const QModelIndex& index, int role) const override
    {
        const int id = idOf(index);
        if (role == IdRole)
            return id;
        return id >= 100 ? QStringLiteral("child%1").arg(id - 100) : texts[id];
    }
    qint64 projectIdOf(int) const override { return -2; }
    QString pathOf(int) const override { return {}; }

    static int idOf(const QModelIndex& index) { return static_cast<int>(static_cast<qintptr>(index.internalId())); }

    QStringList texts;
};

class ModelsTest : public DataTest {};

// The source rows under a source parent in the proxy's order.
QList<int> sourceOrder(const QSortFilterProxyModel& proxy, const QModelIndex& sourceParent = QModelIndex())
{
    const QModelIndex parent = proxy.mapFromSource(sourceParent);
    QList<int> rows;
    for (int row = 0; row < proxy.rowCount(parent); ++row)
        rows.append(proxy.mapToSource(proxy.index(row, 0, parent)).row());
    return rows;
}

// Qt's proxy and the program's one over the same model with the same settings.
struct ProxyPair {
    ProxyPair(QAbstractItemModel* model, Qt::CaseSensitivity cs, bool localeAware)
    {
        for (QSortFilterProxyModel* proxy : std::initializer_list<QSortFilterProxyModel*>{&qt, &ours}) {
            proxy->setSortCaseSensitivity(cs);
            proxy->setSortLocaleAware(localeAware);
            proxy->setSourceModel(model);
        }
    }
    void sort(int column, Qt::SortOrder order)
    {
        qt.sort(column, order);
        ours.sort(column, order);
    }
    void expectSameOrder(const QModelIndex& sourceParent = QModelIndex()) const
    {
        EXPECT_EQ(sourceOrder(ours, sourceParent), sourceOrder(qt, sourceParent));
    }

    QSortFilterProxyModel qt;
    QModelProxy ours;
};

TEST_F(ModelsTest, FlagsAndStructuralCalls)
{
    TextModel model({"a", "b"});
    EXPECT_EQ(int(model.flags(model.index(0, 0))), 37);
    EXPECT_EQ(int(model.flags(QModelIndex())), 0);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    EXPECT_FALSE(model.insertRows(0, 1));
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_FALSE(model.removeRows(0, 0));
    EXPECT_EQ(removed.size(), 0);
    model.columns.clear();
    EXPECT_FALSE(model.insertRows(0, 1));
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_FALSE(model.index(0, 0).isValid());
}

TEST_F(ModelsTest, InsertingColumnsBracketsEveryNodeWithChildren)
{
    TextModel model({"a", "b", "c"}, true);
    QStringList events;
    QObject::connect(&model, &QAbstractItemModel::columnsAboutToBeInserted,
                     [&](const QModelIndex& p) { events << (p.isValid() ? "begin " + p.data().toString() : "begin root"); });
    QObject::connect(&model, &QAbstractItemModel::columnsInserted,
                     [&](const QModelIndex& p) { events << (p.isValid() ? "end " + p.data().toString() : "end root"); });
    model.insertColumns(0, 1);
    EXPECT_EQ(events, QStringList({"begin root", "begin b", "end b", "end root"}));
}

TEST_F(ModelsTest, MatchTakesPatternsAgainstTheWholeText)
{
    TextModel model({"ab", "xaby", "abc", "xabc", "AB"}, true);
    struct Case {
        const char* name;
        QVariant value;
        int hits;
        Qt::MatchFlags flags;
        QList<int> rows;
    };
    const QList<Case> cases = {
        {"regular expression", "ab", -1, Qt::MatchRegularExpression, {0, 4}},
        {"case-sensitive expression", "ab", -1, Qt::MatchRegularExpression | Qt::MatchCaseSensitive, {0}},
        {"wildcard", "a*", -1, Qt::MatchWildcard, {0, 2, 4}},
        {"contains", "ab", -1, Qt::MatchContains, {0, 1, 2, 3, 4}},
        {"no hits wanted", "ab", 0, Qt::MatchContains, {}},
        {"negative hits", "ab", -3, Qt::MatchContains, {}},
        {"exact", "abc", -1, Qt::MatchExactly, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<int> rows;
        for (const QModelIndex& hit : model.match(model.index(0, 0), Qt::DisplayRole, c.value, c.hits, c.flags))
            rows << hit.row();
        EXPECT_EQ(rows, c.rows);
    }
    // Wrapping from row 3 visits 3, 4, then 0 to 2; recursion keeps the start column.
    QStringList order;
    for (const QModelIndex& hit : model.match(model.index(3, 0), Qt::DisplayRole, "", -1, Qt::MatchContains | Qt::MatchWrap))
        order << hit.data().toString();
    EXPECT_EQ(order, QStringList({"xabc", "AB", "ab", "xaby", "abc"}));
    const QModelIndexList children =
        model.match(model.index(0, 1), Qt::DisplayRole, "child", -1, Qt::MatchStartsWith | Qt::MatchRecursive);
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0].column(), 1);
    EXPECT_EQ(children[0].parent().data().toString(), "xaby");
}

TEST_F(ModelsTest, ColumnsAndHeaders)
{
    TextModel model({"a"});
    model.addColumn(12, "cost");
    model.addColumn(40, "param", 17);
    model.addColumn(40, "empty", QString(""));
    model.addColumn(12, "cost");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, IFaceAbstract::KeyRole).toString(), "12#+#cost");
    EXPECT_EQ(model.headerData(3, Qt::Horizontal, IFaceAbstract::KeyRole).toString(), "40#+#17");
    EXPECT_EQ(model.headerData(4, Qt::Horizontal, IFaceAbstract::KeyRole).toString(), "40#+#");
    const QVariant display = model.headerData(2, Qt::Horizontal, Qt::DisplayRole);
    EXPECT_FALSE(display.isNull());
    EXPECT_TRUE(display.toString().isEmpty());
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::ToolTipRole).toString(), "cost");
    EXPECT_FALSE(model.headerData(2, Qt::Vertical, Qt::ToolTipRole).isValid());
    EXPECT_EQ(model.columnOf("cost", 12), 2);
    EXPECT_EQ(model.columnOfExtra(17, 40), 3);
    EXPECT_EQ(model.columnOfExtra(17, -1), -1);
    EXPECT_EQ(model.columnType(99), -2);
    EXPECT_TRUE(model.removeColumn(12, "cost"));
    EXPECT_EQ(model.columnOf("cost", 12), 4);
    EXPECT_TRUE(model.removeColumn(12, "cost"));
    EXPECT_FALSE(model.removeColumn(12, "cost"));
    EXPECT_EQ(model.columnExtras(40), QList<QVariant>({17, QString("")}));

    EXPECT_FALSE(model.data(model.index(0, 0), Qt::DecorationRole).isValid());
    EXPECT_EQ(model.data(model.index(0, 0), IFaceAbstract::IdRole).toInt(), 0);
    model.noToolTipColumns.insert(0);
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::ToolTipRole).isValid());
    EXPECT_EQ(model.findRowByValue(0, "a"), 0);
    EXPECT_EQ(model.findRowByValue(0, "zz"), -2);
    EXPECT_FALSE(model.parent(model.index(0, 0)).isValid());
}

TEST_F(ModelsTest, ParentAsRootIsAnnouncedOnce)
{
    TextModel model({});
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.setParentAsRoot(false);
    model.setParentAsRoot(true);
    model.setParentAsRoot(true);
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(removed.size(), 0);
    model.setParentAsRoot(false);
    EXPECT_EQ(removed.size(), 1);
}

TEST_F(ModelsTest, ProxySlots)
{
    TextModel model({"b", "a"});
    QModelProxy proxy;
    EXPECT_FALSE(proxy.hasChildren());
    proxy.setSourceModel(&model);
    proxy.setDynamicSortFilter(false);
    QSignalSpy reset(&proxy, &QModelProxy::resetedFilter);
    proxy.changeSortFilter();
    EXPECT_EQ(reset.size(), 1);
    proxy.changeSortFilter(0, Qt::AscendingOrder);
    EXPECT_EQ(proxy.index(0, 0).data().toString(), "a");
    proxy.changeSortFilter();
    EXPECT_EQ(reset.size(), 1);
    proxy.setFilterText("b");
    EXPECT_EQ(proxy.rowCount(), 1);
    proxy.resetFilter();
    EXPECT_EQ(reset.size(), 2);
}

TEST_F(ModelsTest, ProxySortsInQtsOrder)
{
    // Values of every type the comparison tells apart, mixed as a column of a real list may be
    // (an order that is not strict included): the program's proxy must place them as Qt does.
    const QList<QVariant> values = {
        QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("alpha"), 12, QStringLiteral("12"),
        QVariant(), 3.5, -7, QDate(2026, 1, 5), QDateTime(QDate(2025, 3, 1), QTime(8, 0)), true,
        QStringLiteral(""), QStringLiteral("Ärger"), qint64(1) << 40, QTime(9, 30), QChar('z'), 2U,
        QStringLiteral("zeta"), QVariant(), 12, QStringLiteral("Beta"), QByteArray("bytes"), 3.25f,
    };
    QStandardItemModel model;
    for (const QVariant& value : values) {
        auto* item = new QStandardItem;
        item->setData(value, Qt::DisplayRole);
        model.appendRow(item);
    }
    for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (const bool localeAware : {false, true}) {
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                SCOPED_TRACE(testing::Message() << "case " << cs << ", locale " << localeAware << ", order " << order);
                ProxyPair pair(&model, cs, localeAware);
                pair.sort(0, order);
                pair.expectSameOrder();
                // Values taken one type at a time in turn, as the first ones were.
                model.item(3)->setData(QStringLiteral("Twelve"), Qt::DisplayRole);
                pair.expectSameOrder();
                model.item(3)->setData(12, Qt::DisplayRole);
            }
        }
    }
}

TEST_F(ModelsTest, ProxyReadsValuesAfterEveryChange)
{
    // Two parents whose children share row numbers; every change is followed as Qt's proxy
    // follows it.
    QStandardItemModel model;
    const auto add = [](QStandardItem* parent, const QString& text, int rank) {
        auto* item = new QStandardItem(text);
        item->setData(rank, Qt::UserRole + 5);
        parent->appendRow(item);
        return item;
    };
    QStandardItem* first = add(model.invisibleRootItem(), "p1", 2);
    QStandardItem* second = add(model.invisibleRootItem(), "p2", 1);
    const QStringList names = {"d", "b", "e", "a", "c"};
    for (int i = 0; i < names.size(); ++i) {
        add(first, names[i], i);
        add(second, names[names.size() - 1 - i], 2 * i);
    }
    ProxyPair pair(&model, Qt::CaseInsensitive, false);
    QAbstractItemModelTester tester(&pair.ours, QAbstractItemModelTester::FailureReportingMode::Fatal);
    pair.sort(0, Qt::AscendingOrder);
    const auto expectSame = [&] {
        pair.expectSameOrder();
        pair.expectSameOrder(first->index());
        pair.expectSameOrder(second->index());
    };
    expectSame();
    EXPECT_EQ(sourceOrder(pair.ours, first->index()), QList<int>({3, 1, 4, 0, 2}));

    first->child(3)->setText("z");
    expectSame();
    add(first, "b2", 0);
    second->insertRow(0, new QStandardItem("0"));
    expectSame();
    second->removeRow(2);
    first->child(0)->setText("A");
    expectSame();
    EXPECT_EQ(sourceOrder(pair.ours, first->index()), QList<int>({0, 1, 5, 4, 2, 3}));

    // Another role, then a model that changes its cells without a notice and has the proxy
    // sorted again.
    pair.qt.setSortRole(Qt::UserRole + 5);
    pair.ours.setSortRole(Qt::UserRole + 5);
    expectSame();
    {
        const QSignalBlocker quiet(model);
        for (int i = 0; i < first->rowCount(); ++i)
            first->child(i)->setData(-i, Qt::UserRole + 5);
    }
    pair.qt.invalidate();
    pair.ours.invalidate();
    expectSame();
    EXPECT_EQ(sourceOrder(pair.ours, first->index()), QList<int>({5, 4, 3, 2, 1, 0}));
}

TEST_F(ModelsTest, LoadingAndRemovingParents)
{
    CacheManager manager;
    ParentListCache* cache = manager.listCache(5, QString());
    storeParentList(*cache, 1, -2, {10, 11}, QDateTime());
    CheckedModel checked(false);
    TestListModel& model = *checked.model;
    model.bind(&manager, 5, {});
    model.setObjectName("tasks");
    QSignalSpy changed(&model, &IFaceCacheAbstract::rowsChanged);

    model.loadParent(2);
    EXPECT_EQ(changed.size(), 0);
    model.loadParent(1);
    model.loadParent(1);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(model.shownIds(), QList<int>({10, 11, 10, 11}));
    model.removeParent(2);
    EXPECT_EQ(changed.size(), 2);
    LogWatch log;
    model.removeParent(3);
    EXPECT_TRUE(log.has("IFaceCacheAbstract: parent is not exist: tasks $"));
    model.reloadParent(1);
    EXPECT_EQ(model.parents, QList<int>({1}));
    changed.clear();
    model.removeParent(1);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][1].value<QList<int>>(), QList<int>({10, 11}));
    model.parentAsRoot = 1;
    model.clear();
    EXPECT_EQ(model.parentAsRoot, 1);
    EXPECT_EQ(model.idMap(), manager.idMap);
}

} // namespace
