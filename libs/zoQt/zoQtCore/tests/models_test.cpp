// The model bases: QModel, ModelDataList over its own rows and over a source, and the model
// utilities. Every model runs under Qt's model tester.
#include "support/coretest.h"

#include "zomodels.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// A source with top-level rows of two columns; row 0 can hold child rows (without data).
class TreeSource : public QModel {
public:
    QList<QStringList> rows;
    int children = 0;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
    {
        if (row < 0 || column < 0 || column >= 2 || row >= rowCount(parent))
            return QModelIndex();
        return createIndex(row, column, parent.isValid() ? quintptr(1) : quintptr(0));
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        return child.internalId() == 1 ? createIndex(0, 0, quintptr(0)) : QModelIndex();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        if (!parent.isValid())
            return static_cast<int>(rows.size());
        return parent.internalId() == 0 && parent.row() == 0 && parent.column() == 0 ? children : 0;
    }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.internalId() != 0 || role != Qt::DisplayRole)
            return QVariant();
        return rows.at(index.row()).value(index.column());
    }

    void appendRow(const QStringList& row)
    {
        beginInsertRows(QModelIndex(), static_cast<int>(rows.size()), static_cast<int>(rows.size()));
        rows.append(row);
        endInsertRows();
    }
    void removeFirst()
    {
        beginRemoveRows(QModelIndex(), 0, 0);
        rows.removeFirst();
        endRemoveRows();
    }
    void appendChild()
    {
        beginInsertRows(index(0, 0), children, children);
        ++children;
        endInsertRows();
    }
    void rename(int row, const QString& name)
    {
        rows[row][0] = name;
        emit dataChanged(index(row, 0), index(row, 1), {Qt::DisplayRole});
    }
    void endColumns() { endInsertColumns(); }
};

QVariantMap person(const QString& name, int code)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("code"), code}};
}

QStringList names(const ModelDataList& list)
{
    QStringList out;
    for (const QVariant& v : list.dataColumn(QStringLiteral("name")))
        out.append(v.toString());
    return out;
}

class ModelsTest : public ::testing::Test {
protected:
    void SetUp() override { ZoCoreTest::app(); }
};

TEST_F(ModelsTest, QModelRefusesStructuralEditsAndGivesStandardFlags)
{
    TreeSource model;
    model.appendRow({QStringLiteral("a"), QStringLiteral("1")});
    EXPECT_FALSE(model.insertRows(0, 1));
    EXPECT_FALSE(model.removeRows(0, 1));
    EXPECT_FALSE(model.insertColumns(0, 1));
    EXPECT_FALSE(model.removeColumns(0, 1));
    EXPECT_EQ(static_cast<int>(model.flags(model.index(0, 0))), 39);
    EXPECT_EQ(static_cast<int>(model.flags(QModelIndex())), 0);
}

TEST_F(ModelsTest, OwnRowsPassTheModelTester)
{
    ModelDataList list({QStringLiteral("name"), QStringLiteral("code")});
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    list.setRows({person("Ann", 1), person("Bob", 2), person("Cid", 3)}, false);
    list.setRows({person("Ann", 1), person("Bo", 2)}, false);
    list.setRows({person("Dan", 4), person("Eve", 5), person("Fay", 6), person("Gus", 7)}, false);
    list.setRows({person("Hal", 8)}, true);
    list.setRow(1, person("Ida", 9));
    list.setValue(0, QStringLiteral("code"), 10);
    list.moveRow(0, 1);
    list.removeRow(0);
    list.clear();
    EXPECT_EQ(list.rowCount(), 0);
}

TEST_F(ModelsTest, DataByRoleName)
{
    ModelDataList list({QStringLiteral("name"), QStringLiteral("code")});
    list.setRows({person("Ann", 1), {{QStringLiteral("name"), QStringLiteral("Bob")}}}, false);
    const QHash<int, QByteArray> roles = list.roleNames();
    EXPECT_EQ(roles.value(257), QByteArray("name"));
    EXPECT_EQ(roles.value(258), QByteArray("code"));
    EXPECT_EQ(list.data(list.index(0), 257).toString(), QStringLiteral("Ann"));
    EXPECT_EQ(list.data(list.index(0), 258).toInt(), 1);
    // Roles below 257 and roles past the names are nothing; so is a missing key.
    EXPECT_FALSE(list.data(list.index(0), Qt::DisplayRole).isValid());
    EXPECT_FALSE(list.data(list.index(0), 259).isValid());
    EXPECT_FALSE(list.data(list.index(1), 258).isValid());
    EXPECT_EQ(list.rowValue(1, QStringLiteral("name")).toString(), QStringLiteral("Bob"));
    EXPECT_FALSE(list.rowValue(2, QStringLiteral("name")).isValid());
    EXPECT_FALSE(list.rowValue(-1, QStringLiteral("name")).isValid());
    EXPECT_FALSE(list.rowValue(0, QStringLiteral("other")).isValid());
    EXPECT_TRUE(list.dataColumn(QStringLiteral("other")).isEmpty());
    EXPECT_EQ(list.valueSet(QStringLiteral("code")), (QSet<int>{0, 1}));
    EXPECT_EQ(list.property("size").toInt(), 2);
}

TEST_F(ModelsTest, FindRowExactAndContaining)
{
    ModelDataList list({QStringLiteral("name"), QStringLiteral("code")});
    list.setRows({person("Anna", 1), person("Joanna", 2), person("Ann", 3)}, false);
    EXPECT_EQ(list.findRow(QStringLiteral("name"), QStringLiteral("Ann")), 2);
    EXPECT_EQ(list.findRow(QStringLiteral("name"), QStringLiteral("nna"), Qt::MatchContains), 0);
    EXPECT_EQ(list.findRow(QStringLiteral("code"), 2), 1);
    EXPECT_EQ(list.findRow(QStringLiteral("name"), QStringLiteral("Zed")), -1);
    EXPECT_EQ(list.findRow(QStringLiteral("other"), QStringLiteral("Ann")), -1);
}

TEST_F(ModelsTest, MoveRowAnnouncesTheDestinationPastTheRow)
{
    ModelDataList list({QStringLiteral("name"), QStringLiteral("code")});
    list.setRows({person("r0", 0), person("r1", 1), person("r2", 2)}, false);
    QSignalSpy moved(&list, &QAbstractItemModel::rowsAboutToBeMoved);
    list.moveRow(0, 2);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved.at(0).at(1).toInt(), 0);
    EXPECT_EQ(moved.at(0).at(2).toInt(), 0);
    EXPECT_EQ(moved.at(0).at(4).toInt(), 3);
    EXPECT_EQ(names(list), (QStringList{"r1", "r2", "r0"}));

    list.moveRow(2, 0);
    EXPECT_EQ(moved.at(1).at(4).toInt(), 0);
    EXPECT_EQ(names(list), (QStringList{"r0", "r1", "r2"}));

    // Out of range, negative or in place: nothing.
    list.moveRow(1, 1);
    list.moveRow(-1, 0);
    list.moveRow(0, 3);
    EXPECT_EQ(moved.size(), 2);
}

TEST_F(ModelsTest, SetRowsSignalsOnlyWhatChanged)
{
    ModelDataList list({QStringLiteral("name"), QStringLiteral("code")});
    const QList<QVariantMap> five = {person("a", 0), person("b", 1), person("c", 2), person("d", 3), person("e", 4)};
    list.setRows(five, false);

    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);

    list.setRows(five, false);
    list.setRows(five, true);
    EXPECT_EQ(removed.size() + inserted.size() + changed.size() + reset.size(), 0);

    // 5 to 3: one removal of rows 3 and 4, then one change for each row whose map changed.
    list.setRows({person("a", 0), person("B", 1), person("C", 2)}, false);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 3);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 4);
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed.at(1).at(0).value<QModelIndex>().row(), 2);
    EXPECT_TRUE(changed.at(0).at(2).value<QList<int>>().isEmpty());
    EXPECT_EQ(inserted.size(), 0);

    // With reset: all go in one removal, all come in one insertion.
    list.setRows({person("x", 9)}, true);
    ASSERT_EQ(removed.size(), 2);
    EXPECT_EQ(removed.at(1).at(2).toInt(), 2);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 0);
}

TEST_F(ModelsTest, SetValueSignalsItsRole)
{
    ModelDataList list({QStringLiteral("name"), QStringLiteral("code")});
    list.setRows({person("a", 0)}, false);
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    list.setValue(0, QStringLiteral("code"), 0);
    list.setValue(0, QStringLiteral("other"), 1);
    list.setValue(1, QStringLiteral("code"), 1);
    EXPECT_EQ(changed.size(), 0);
    list.setValue(0, QStringLiteral("code"), 5);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), (QList<int>{258}));
    EXPECT_EQ(list.rowValue(0, QStringLiteral("code")).toInt(), 5);
}

TEST_F(ModelsTest, SizeNotifiesOnEveryChangeOfTheRowCount)
{
    ModelDataList list({QStringLiteral("name")});
    QSignalSpy size(&list, &ModelDataList::sizeChanged);
    list.setRow(0, person("a", 0));
    list.setRows({person("a", 0), person("b", 1)}, false);
    list.removeRow(0);
    list.clear();
    list.clear();
    EXPECT_EQ(size.size(), 4);
    emit list.layoutChanged();
    EXPECT_EQ(size.size(), 5);
}

TEST_F(ModelsTest, SourceColumnsUnderRoleNames)
{
    TreeSource source;
    source.appendRow({QStringLiteral("Ann"), QStringLiteral("A1")});
    ModelDataList list(&source, {{QStringLiteral("name"), 0}, {QStringLiteral("code"), 1}});
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy size(&list, &ModelDataList::sizeChanged);
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);

    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.data(list.index(0), 258).toString(), QStringLiteral("A1"));
    source.appendRow({QStringLiteral("Bob"), QStringLiteral("B2")});
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.rowValue(1, QStringLiteral("code")).toString(), QStringLiteral("B2"));
    EXPECT_EQ(list.dataColumn(QStringLiteral("name")), (QVariantList{"Ann", "Bob"}));
    EXPECT_EQ(list.findRow(QStringLiteral("code"), QStringLiteral("B2")), 1);
    EXPECT_TRUE(list.valueSet(QStringLiteral("name")).isEmpty());

    // A change of the source reaches the list as a change of its rows, without roles.
    source.rename(1, QStringLiteral("Bo"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().column(), 0);

    // Rows under a child of the source are no rows of the list.
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    source.appendChild();
    EXPECT_EQ(inserted.size(), 0);
    EXPECT_EQ(list.rowCount(), 2);

    // Writes are ignored while a source is set.
    list.setRows({person("x", 1)}, true);
    list.setRow(0, person("x", 1));
    list.setValue(0, QStringLiteral("name"), QStringLiteral("x"));
    list.removeRow(0);
    list.moveRow(0, 1);
    list.clear();
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.rowValue(0, QStringLiteral("name")).toString(), QStringLiteral("Ann"));

    source.removeFirst();
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_GE(size.size(), 2);

    // Back to own rows: empty, and the old source no longer reaches the list.
    list.setSource(nullptr);
    EXPECT_EQ(list.rowCount(), 0);
    source.appendRow({QStringLiteral("Cid"), QStringLiteral("C3")});
    EXPECT_EQ(list.rowCount(), 0);
}

TEST_F(ModelsTest, UtilitiesAnnounceChanges)
{
    TreeSource model;
    model.appendRow({QStringLiteral("a"), QStringLiteral("1")});
    model.appendRow({QStringLiteral("b"), QStringLiteral("2")});
    model.appendChild();

    QSignalSpy columns(&model, &QAbstractItemModel::columnsAboutToBeInserted);
    modelBeginInsertColumns(&model, 2, 1, QModelIndex());
    model.endColumns();
    // The root and the one row with children.
    ASSERT_EQ(columns.size(), 2);
    EXPECT_FALSE(columns.at(0).at(0).value<QModelIndex>().isValid());
    EXPECT_EQ(columns.at(1).at(0).value<QModelIndex>().row(), 0);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    modelRowsChanged(&model, 0, 2, QModelIndex());
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), model.index(0, 0));
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>(), model.index(1, 1));
    modelColumnsChanged(&model, 1, 1, QModelIndex());
    EXPECT_EQ(changed.at(1).at(0).value<QModelIndex>(), model.index(0, 1));
    EXPECT_EQ(changed.at(1).at(1).value<QModelIndex>(), model.index(1, 1));

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    resetModel(&model);
    EXPECT_EQ(reset.size(), 1);
}

} // namespace
