// The surroundings of the data layer's tests: the base library started with its log kept,
// one offscreen GUI application (the cache manager follows the clipboard), a small model over
// a list cache, and a recorder of the row notices a model sends.
//
//     TEST_F(DataTest, Merge) {
//         TestListModel flat;  flat.bind(cache, kind, {7});
//         NoticeLog log(&flat);
//         ...
//         EXPECT_EQ(log.take(), QStringList({"-(0,1..1)", "-.", "+(0,2..2)", "+."}));
//     }
#pragma once

#include "cachemanager.h"
#include "ifacecacheabstract.h"

#include <vimu/log.h>
#include <vimu/outlog.h>

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSortFilterProxyModel>
#include <QByteArray>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

// Starts the base library and the offscreen application once per test program.
void startDataTests();

class DataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startDataTests(); }
    void TearDown() override { Vimu::out().setDebugLevel(0); }
    static void debugLevel(int level) { Vimu::out().setDebugLevel(level); }
};

// The texts of the log lines written since it was made.
class LogWatch {
public:
    LogWatch();
    std::vector<std::string> lines() const;
    // Whether some new line ends with `tail`.
    bool has(const std::string& tail) const;
    // Whether some new line holds `part`.
    bool mentions(const std::string& part) const;

private:
    size_t zStart;
};

// A model over a list cache that shows each row's id in its one column; flat or a tree.
class TestListModel : public IFaceCacheAbstract {
    Q_OBJECT
public:
    explicit TestListModel(bool tree = false, QObject* parent = nullptr);

    // Binds the model to the list cache of the kind and loads the parents.
    void bind(CacheManager* manager, int kind, const QList<int>& parentIds, const QString& name = QString());

    QVariant cellData(const QModelIndex& index, int role) const override;
    qint64 uidOf(int id) const override;
    QUrl urlOf(int id) const override;
    qint64 projectIdOf(int) const override { return -2; }
    QString pathOf(int) const override { return QString(); }

    // The ids the model shows under a parent index, by the id role.
    QList<int> shownIds(const QModelIndex& parent = QModelIndex()) const;
};

// A model checked by Qt's model tester (fatal), with a sorting proxy over it, checked too.
struct CheckedModel {
    explicit CheckedModel(bool tree);

    std::unique_ptr<TestListModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<QSortFilterProxyModel> proxy;
    std::unique_ptr<QAbstractItemModelTester> proxyTester;
};

// The row notices of a model in order: "+(p,a..b)" opens an insertion of rows a to b under
// the row of id p ("root" for the top level), "+." closes it; "-" the same for removals.
class NoticeLog : public QObject {
public:
    explicit NoticeLog(QAbstractItemModel* model);
    QStringList take();

private:
    QStringList zEvents;
};

// The values of an id list. Two empty QLists, one without storage, compare in Qt 6.4's header
// through memcmp with a null pointer, which the sanitizer build stops on: tests that may
// compare empty lists compare these.
std::vector<int> valuesOf(const QList<int>& ids);

// Pins the process time zone to a POSIX TZ string for its lifetime (local date-times of Qt and
// of the base library follow), and puts the old one back.
class ZonePin {
public:
    explicit ZonePin(const char* tz);
    ~ZonePin();
    ZonePin(const ZonePin&) = delete;
    ZonePin& operator=(const ZonePin&) = delete;

private:
    QByteArray zOld;
};

// The zones the date tests run in: UTC, half an hour off the hour, central Europe with summer
// time, and half an hour behind with summer time. Test names in the same order.
extern const std::vector<const char*> pinnedZones;
std::string pinnedZoneName(size_t index);

// Runs a Python script under the time zone with `input` on its standard input; its standard
// output. A failed run fails the calling test (ADD_FAILURE) and gives an empty text.
QByteArray runPython(const QByteArray& script, const QByteArray& input, const char* tz);

// A shared row of values.
RowRef rowOf(const QList<QVariant>& values);
// A result table of those columns and rows.
SqlTable tableOf(const QStringList& columns, const QList<QList<QVariant>>& rows);
