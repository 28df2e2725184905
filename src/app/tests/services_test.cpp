// The application's small services: the two-way id-index map; and against the server stand-in,
// the Brisal action following the universes list as the server's rows change, the
// input-language lookup over the shared language list, and what the program's plug-in host
// answers from the session.
#include "support/datatest.h"
#include "support/requesttest.h"

#include "appservices.h"
#include "apppyhost.h"
#include "idindexmap.h"

#include <actions.h>
#include <cachedbmodels.h>
#include <catalogue/querycatalogue.h>
#include <pyhost.h>

#include <vimu/path.h>

#include <zostatistics.h>
#include <zovalues.h>

#include <QAction>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <unistd.h>

namespace {

// Every pair of one hash is in the other the other way round.
::testing::AssertionResult inverse(const IdIndexMap& map)
{
    if (map.idsByIndex().size() != map.indexesById().size())
        return ::testing::AssertionFailure() << map.idsByIndex().size() << " indexes, " << map.indexesById().size()
                                             << " ids";
    for (auto it = map.idsByIndex().cbegin(); it != map.idsByIndex().cend(); ++it) {
        if (map.indexOf(it.value()) != it.key())
            return ::testing::AssertionFailure() << "index " << it.key() << " names " << it.value() << ", which names "
                                                 << map.indexOf(it.value());
    }
    return ::testing::AssertionSuccess();
}

} // namespace

// ---- IdIndexMap ----

TEST(IdIndexMap, RebindKeepsBothDirectionsInverse)
{
    struct Step {
        QList<int> indexes;
        QList<qint64> ids;
        QList<QPair<int, qint64>> expected; // index, id
    };
    const QList<Step> steps = {
        {{0, 1, 2}, {7001, 7002, 7003}, {{0, 7001}, {1, 7002}, {2, 7003}}},
        // An index takes a new id: its old id has no index any more.
        {{1}, {7010}, {{0, 7001}, {1, 7010}, {2, 7003}}},
        // An id moves to another index: its old index no longer names it.
        {{5}, {7001}, {{1, 7010}, {2, 7003}, {5, 7001}}},
        // Both at once, and a swap within one call.
        {{2, 1}, {7010, 7003}, {{1, 7003}, {2, 7010}, {5, 7001}}},
        // The same pair again changes nothing.
        {{5}, {7001}, {{1, 7003}, {2, 7010}, {5, 7001}}},
        {{}, {}, {{1, 7003}, {2, 7010}, {5, 7001}}},
    };
    IdIndexMap map;
    for (int n = 0; n < steps.size(); ++n) {
        SCOPED_TRACE(n);
        map.rebind(steps[n].indexes, steps[n].ids);
        ASSERT_TRUE(inverse(map));
        EXPECT_EQ(map.size(), steps[n].expected.size());
        for (const auto& pair : steps[n].expected) {
            EXPECT_EQ(map.idAt(pair.first), pair.second) << pair.first;
            EXPECT_EQ(map.indexOf(pair.second), pair.first) << pair.second;
        }
    }
    EXPECT_EQ(map.idAt(0), -1);
    EXPECT_EQ(map.indexOf(7002), -1);
}

TEST(IdIndexMap, ListsOfDifferentLengthsChangeNothing)
{
    IdIndexMap map;
    map.rebind({0}, {41});
    try {
        map.rebind({1, 2}, {42});
        FAIL() << "no error";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), Vimu::Error::codeInvalidArgument);
    }
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(map.idAt(1), -1);
    EXPECT_EQ(map.indexOf(41), 0);
    map.clear();
    EXPECT_EQ(map.size(), 0);
    EXPECT_EQ(map.indexOf(41), -1);
}

// ---- Against the stand-in ----

class ServicesOnServer : public DataTest, public ::testing::WithParamInterface<int> {
protected:
    static void SetUpTestSuite()
    {
        startDataTests();
        // The usage statistics of the test's own, never the user's.
        static QTemporaryDir config;
        Vimu::Path::setUserLocalConfigDir(toVimuString(config.path()));
        RequestTest::app();
        if (!queryCatalogue)
            queryCatalogue = new QueryCatalogue;
    }

    void SetUp() override
    {
        // A universe of this test alone, the session user's only one.
        auto& su = PgTest::superuser();
        su.exec("insert into universes(id, name) values ($1, 'Services')", {universeText});
        su.exec("insert into universe_users(universe_id, user_id, rights) values ($1, $2, 255)",
                {universeText, std::to_string(session.user.id)});
        setBrisalAddress(nullptr);
        session.login();
        ASSERT_TRUE(session.connection.refreshProfile(false));
        models.setConnection(&session.connection);
        models.update(true, true);
        universes = models.heldModel(DbModelKind::Universes);
        ASSERT_NE(universes, nullptr);
    }

    void TearDown() override
    {
        auto& su = PgTest::superuser();
        su.exec("delete from universe_attributes where universe_id = $1", {universeText});
        su.exec("delete from universe_users where universe_id = $1", {universeText});
        su.exec("delete from universes where id = $1", {universeText});
        DataTest::TearDown();
    }

    // The universe's Brisal address on the server; null: none.
    void setBrisalAddress(const char* address)
    {
        auto& su = PgTest::superuser();
        su.exec("delete from universe_attributes where universe_id = $1 and attr = 110", {universeText});
        if (address)
            su.exec("insert into universe_attributes(universe_id, attr, value) values ($1, 110, $2)",
                    {universeText, address});
        else
            su.exec("insert into universe_attributes(universe_id, attr, value) values ($1, 110, null)",
                    {universeText});
    }

    // Reloads the universes list as a refresh does, and waits until it has answered.
    void reloadUniverses()
    {
        int changes = 0;
        const auto watch = QObject::connect(universes, &IFaceSqlTable::changedSqlTable, [&] { ++changes; });
        models.update(true, true);
        EXPECT_TRUE(RequestTest::waitFor([&] { return changes > 0; }, 30000));
        QObject::disconnect(watch);
    }

    const int universe = 3700000 + (::getpid() % 100000);
    const std::string universeText = std::to_string(universe);
    RequestTest::Session session{false, "svc", GetParam()};
    CacheDbModels models;
    SqlTableModel* universes = nullptr;
};

TEST_P(ServicesOnServer, TheBrisalActionFollowsTheUniversesIntegrationAddress)
{
    ActionsGlobal actions(nullptr, nullptr, nullptr);
    const QString name = QString::fromLatin1(brisalActionName);
    // As the application watches it: every change of the list decides again.
    QObject::connect(universes, &IFaceSqlTable::changedSqlTable, [&] { followBrisalIntegration(universes, actions); });

    // No address: an action left from before goes, and none is added.
    ASSERT_EQ(universes->rowCount(), 1);
    actions.addAction(QIcon(), QStringLiteral("Brisal"), name);
    followBrisalIntegration(universes, actions);
    EXPECT_FALSE(actions.hasAction(name));

    setBrisalAddress("https://brisal.test/mam");
    reloadUniverses();
    EXPECT_EQ(universes->index(0, brisalAddressColumn).data().toString(), "https://brisal.test/mam");
    ASSERT_TRUE(actions.hasAction(name));
    EXPECT_EQ(actions.action(name)->text(), "Brisal");
    EXPECT_EQ(actions.action(name)->data().toString(), name);
    EXPECT_TRUE(actions.action(name)->icon().isNull());
    // Another change with the address still there keeps the one action.
    QAction* first = actions.action(name);
    reloadUniverses();
    EXPECT_EQ(actions.action(name), first);
    EXPECT_EQ(actions.actionNames(), QStringList{name});

    // An empty address counts as none.
    setBrisalAddress("");
    reloadUniverses();
    EXPECT_FALSE(actions.hasAction(name));

    // A user without universes: an empty list has no Brisal universe.
    setBrisalAddress("https://brisal.test/mam");
    reloadUniverses();
    ASSERT_TRUE(actions.hasAction(name));
    PgTest::superuser().exec("delete from universe_users where universe_id = $1", {universeText});
    reloadUniverses();
    EXPECT_EQ(universes->rowCount(), 0);
    EXPECT_FALSE(actions.hasAction(name));
}

TEST_P(ServicesOnServer, InputLanguagesAreLookedUpByCode)
{
    SqlTableModel* languages = models.model(DbModelKind::InputLangs, QVariant(), 1000000, 2);
    ASSERT_NE(languages, nullptr);
    ASSERT_EQ(languages->rowCount(), 2);
    EXPECT_EQ(inputLanguageValue(languages, "de").toInt(), 2);
    EXPECT_EQ(inputLanguageValue(languages, "en").toInt(), 1);
    // An empty text is the first language's value without a look at the list.
    EXPECT_EQ(inputLanguageValue(nullptr, ""), QVariant(1));
    // Unknown codes and names (column 1) are not found: a null value, not 1.
    for (const QString& text : {QStringLiteral("xx"), QStringLiteral("Deutsch"), QStringLiteral("DE")}) {
        const QVariant value = inputLanguageValue(languages, text);
        EXPECT_FALSE(value.isValid()) << text.toStdString();
    }
    EXPECT_FALSE(inputLanguageValue(nullptr, "de").isValid());
}

// The test's JSON-RPC sessions have no profile configuration, which the cluster answers read:
// the host is tried over the direct database session.
class PluginHostOnServer : public ServicesOnServer {};

TEST_P(PluginHostOnServer, ThePluginHostAnswersFromTheSession)
{
    installPythonHost([this] { return &session.connection; }, {});
    struct Removal {
        ~Removal()
        {
            removePythonHost();
            setPythonAppHooks({});
        }
    } removal;
    EXPECT_EQ(pyHost().firstUniverseId().toInt(), universe);
    // The narrow interface of the runtime answers from the live session.
    EXPECT_TRUE(pyHost().hasSession());
    const QList<int> clusters = pyHost().clusterKeys();
    EXPECT_TRUE(std::is_sorted(clusters.begin(), clusters.end()));
    // The session's own user id goes to the server's form and back.
    const QVariant user(session.userId());
    const QVariant serverUser = pyHost().toServerId(PyHost::KindUser, user);
    EXPECT_EQ(pyHost().fromServerId(PyHost::KindUser, clusters.value(0, 1), serverUser).toInt(), session.userId());
    QObject parent;
    QObject* receiver = pyHost().newQueryReceiver(&parent);
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(receiver->parent(), &parent);
    EXPECT_EQ(receiver->objectName(), "senderPython");

    // Without the program's windows: nothing refreshes, nothing deleted is shown.
    pyHost().refreshPython();
    pyHost().setDeveloperModeChecked(true);
    EXPECT_FALSE(pyHost().showDeleted());
    int refreshed = 0;
    QList<bool> developerMode;
    bool deletedShown = true;
    setPythonAppHooks({[&] { ++refreshed; }, [&](bool on) { developerMode << on; }, [&] { return deletedShown; }});
    pyHost().refreshPython();
    pyHost().setDeveloperModeChecked(true);
    pyHost().setDeveloperModeChecked(false);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(developerMode, QList<bool>({true, false}));
    EXPECT_TRUE(pyHost().showDeleted());
    deletedShown = false;
    EXPECT_FALSE(pyHost().showDeleted());

    Statistics::XmlStatistics& doc = *usageStatistics();
    setStatisticsEnabled(doc, true);
    Statistics::API& api = statisticsToday(doc).useApi;
    const int errors = api.errors.xGet();
    api.logon.xSet(false);
    pyHost().recordApiUsage("errors", 1);
    pyHost().recordApiUsage("errors", 2);
    pyHost().recordApiUsage("logon", true);
    EXPECT_EQ(api.errors.xGet(), errors + 3);
    EXPECT_TRUE(api.logon.xGet());
    // Switched off, nothing is written.
    setStatisticsEnabled(doc, false);
    pyHost().recordApiUsage("errors", 5);
    EXPECT_EQ(statisticsToday(doc).useApi.errors.xGet(), errors + 3);
    setStatisticsEnabled(doc, true);
}

INSTANTIATE_TEST_SUITE_P(Backends, ServicesOnServer, RequestTest::backends(), RequestTest::backendName);
INSTANTIATE_TEST_SUITE_P(Database, PluginHostOnServer, ::testing::Values(static_cast<int>(ServerConnection::Database)),
                         RequestTest::backendName);
