// The list proxies: filter objects, pinned rows, sorters and the changed() connection.
#include "support/zotest.h"

#include "mvc/proxy.h"

#include <gtest/gtest.h>

#include "zomodels.h"

namespace {

// A flat model of named rows whose internal ids are the row ids; the last row may be an
// extra row without a display value.
class IdModel : public QModel {
public:
    QList<int> ids;
    QStringList names;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(ids.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 1; }
    QModelIndex parent(const QModelIndex&) const override { return QModelIndex(); }
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
    {
        return hasIndex(row, column, parent) ? createIndex(row, column, quintptr(ids.at(row))) : QModelIndex();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || names.at(index.row()).isEmpty())
            return QVariant();
        return names.at(index.row());
    }
    int idOfRow(int row) const { return ids.value(row, -1); }
    void set(const QList<int>& newIds, const QStringList& newNames)
    {
        beginResetModel();
        ids = newIds;
        names = newNames;
        endResetModel();
        emit changed();
    }
};

class Decide : public ServerOwn<Proxy<IdModel>, PSorter>::Client {
public:
    Decide(Proxy<IdModel>* owner, int answer) : Client(owner), answer(answer) {}
    int compare(const QModelIndex&, const QModelIndex&) const override { return answer; }
    int answer;
};

QStringList shown(const QAbstractItemModel& model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out.append(model.index(r, 0).data().toString());
    return out;
}

TEST(ProxyTest, FiltersPinsAndTypedText)
{
    IdModel model;
    model.set({1, 2, 3, 4}, {"red", "green", "blue", "grey"});
    Proxy<IdModel> proxy;
    auto* hide = new FId<Proxy<IdModel>, 1>(&proxy);
    proxy.setModel(&model);
    EXPECT_EQ(shown(proxy), QStringList({"red", "green", "blue", "grey"})) << "an empty set hides nothing";
    hide->ids = {2, 4};
    proxy.changeFilter();
    EXPECT_EQ(shown(proxy), QStringList({"red", "blue"}));
    proxy.setPinnedIds({4});
    EXPECT_EQ(shown(proxy), QStringList({"red", "blue", "grey"})) << "a pinned row survives the filter object";
    proxy.setFilterFixedString("r");
    EXPECT_EQ(shown(proxy), QStringList({"red", "grey"})) << "but obeys the typed text";
    proxy.setFilterFixedString("blu");
    EXPECT_EQ(shown(proxy), QStringList({"blue"}));
}

TEST(ProxyTest, SortersAndTheExtraRow)
{
    IdModel model;
    model.set({1, 2, 0, 3}, {"b", "c", "", "a"});
    Proxy<IdModel> proxy;
    new SFakeRow<Proxy<IdModel>, 1>(&proxy);
    proxy.sortColumn = 0;
    proxy.setModel(&model);
    EXPECT_EQ(shown(proxy), QStringList({"a", "b", "c", ""})) << "the extra row last";

    Proxy<IdModel> decided;
    new Decide(&decided, 0);
    new Decide(&decided, 1);
    decided.sortColumn = 0;
    model.set({1, 2, 3}, {"x", "y", "z"});
    decided.setModel(&model);
    // "left sorts first" for every pair: the first deciding sorter wins over the text order.
    EXPECT_NE(shown(decided), QStringList({"x", "y", "z"}));
}

TEST(ProxyTest, SettingTheSameModelTwiceConnectsOnce)
{
    IdModel model;
    model.set({1, 2}, {"b", "a"});
    Proxy<IdModel> once;
    Proxy<IdModel> twice;
    int onceLayouts = 0;
    int twiceLayouts = 0;
    once.sortColumn = twice.sortColumn = 0;
    once.setModel(&model);
    twice.setModel(&model);
    QObject::connect(&twice, &QAbstractItemModel::layoutChanged, [&] { ++twiceLayouts; });
    twice.setModel(&model);
    EXPECT_EQ(twiceLayouts, 0) << "no second sort for the same model";
    QObject::connect(&once, &QAbstractItemModel::layoutChanged, [&] { ++onceLayouts; });
    model.set({1, 2, 3}, {"b", "a", "c"});
    EXPECT_EQ(shown(twice), QStringList({"a", "b", "c"}));
    ASSERT_GT(onceLayouts, 0);
    EXPECT_EQ(twiceLayouts, onceLayouts) << "one changed() connection";

    IdModel other;
    twice.setModel(&other);
    twiceLayouts = 0;
    model.set({1}, {"q"});
    EXPECT_EQ(twiceLayouts, 0) << "the old source is no longer followed";
}

} // namespace
