// The plug-in API over the JSON-RPC backend with two server clusters: the demo account is
// logged on to both through the stand-in's peer, so one server number names a user on each
// cluster and the session tells them apart. Plug-ins read and write the numbers of their
// cluster; what reaches the server is that cluster's own.
#include "support/jsrpc_standin.h"
#include "support/pytest.h"
#include "support/requesttest.h"
#include "support/serverhost.h"

#include "pyapidata.h"
#include "pyloader.h"
#include "pysession.h"
#include "pysupport.h"

#include "cachedbmodels.h"
#include "cachemanager.h"
#include "engine/rpc/rpcbase.h"

#include <memory>
#include <string>

namespace {

// The application's view of a JSON-RPC session: its clusters and the id map of its backend.
class RpcHost : public ServerHost {
public:
    QList<int> clusterKeys() const override
    {
        QList<int> keys;
        for (const ServerClusterRef& c : rpc().clusters())
            keys << c->clusterId;
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    int serverClusterOf(int kind, const QVariant& id) const override { return rpc().clusterOfId(kind, id); }
    QVariant fromServerId(int kind, int cluster, const QVariant& id) const override
    {
        return rpc().mapIdForCluster(kind, cluster, id);
    }
    QVariant toServerId(int kind, const QVariant& id) const override { return rpc().mapId(kind, id); }

    RpcBase& rpc() const { return static_cast<RpcBase&>(*connection->interfaceRef()); }
};

class ClustersTest : public PythonTest {
protected:
    void SetUp() override
    {
        RequestTest::app();
        host.connection = &connection;
        host.rpc().setAddress(JsRpcStandIn::loginUrl() + ns);
        RpcCredentialsRef demo(new RpcCredentials);
        demo->login = JsRpcStandIn::value("STANDIN_DEMO_LOGIN");
        demo->password = JsRpcStandIn::value("STANDIN_DEMO_PASSWORD");
        host.rpc().queryServers(demo, 0);
        ASSERT_EQ(host.clusterKeys(), (QList<int>{1, 2}));

        cache = std::make_unique<CacheManager>();
        host.cache = cache.get();
        setPyHost(&host);
        ASSERT_NE(pySession(), nullptr);
        ASSERT_EQ(run("import py_pellora_classes as c\n"), "");

        // A task of cluster 1 and one of cluster 2 (in a universe only cluster 2 has), both
        // with the writers' tags, and the universe, tag and user lists of both clusters.
        task = *PgTest::superuser().value("select ctl_demo_task(1)");
        PgTest::superuser().exec("select ctl_pydata_rows(2, $1)", {task});
        secondTask = *PgTest::Superuser(JsRpcStandIn::env()["STANDIN_DB2"])
                          .value("select ctl_pyrest_cluster_task($1)", {std::to_string(secondUniverse)});
        cache->cacheDbModels->setConnection(&connection);
        cache->cacheDbModels->login();
        for (const int kind : {DbModelKind::Universes, DbModelKind::Tags, DbModelKind::Users}) {
            SqlTableModel* model = pyDbModels().model(kind, QVariant(), 86400, 2);
            ASSERT_TRUE(RequestTest::waitFor([&] { return model->rowCount() > 0; }, 30000)) << kind;
        }
        // The session learns the task's cluster as it reads the task, as a program does before
        // any plug-in acts on it.
        ASSERT_EQ(value("c.task_data(" + task + ")[1]"), task);
        // Bob is 5 on cluster 1, the administrator 5 on cluster 2: two users of one number.
        ASSERT_TRUE(RequestTest::waitFor([&] {
            return host.fromServerId(PyHost::KindUser, 1, 5).isValid() &&
                   host.fromServerId(PyHost::KindUser, 2, 5).isValid();
        }));
    }
    void TearDown() override
    {
        destroyPySession();
        setPyHost(nullptr);
        JsRpcStandIn::reset(ns);
    }

    static std::string server(const std::string& sql, const std::string& param)
    {
        return PgTest::superuser().value(sql, {param}).value_or("null");
    }

    static constexpr int secondUniverse = 7502;

    QString ns = JsRpcStandIn::uniqueNamespace();
    ServerConnection connection{ServerConnection::Rpc};
    std::unique_ptr<CacheManager> cache;
    RpcHost host;
    std::string task;
    std::string secondTask;
};

TEST_F(ClustersTest, UsersAreReadAndWrittenInTheirClustersNumbers)
{
    const QVariant bob = host.fromServerId(PyHost::KindUser, 1, 5);
    EXPECT_NE(bob, host.fromServerId(PyHost::KindUser, 2, 5));
    EXPECT_NE(bob.toInt(), 5);

    mark();
    ASSERT_EQ(run("c.tag_set_user(7406, " + task + ", 5)\n"
                  "c.tag_set_multi_user(7407, " + task + ", [5, 2])\n"),
              "");
    // The session sent its own number for the plug-in's 5 of cluster 1.
    const std::string sent = "$params 7406," + std::to_string(bob.toInt()) + ",";
    EXPECT_EQ(logCount(sent), 1) << sent;
    // The server holds its own numbers.
    EXPECT_EQ(server("select value from task_tags where tag_id = 7406 and task_id = $1", task), "5");
    EXPECT_EQ(value("c.tag_value(7406, " + task + ")"), "(5, 'Bob Second')");
    EXPECT_EQ(value("c.tag_value(7407, " + task + ")"), "[(2, 'Demo User'), (5, 'Bob Second')]");
}

// A plug-in of a universe of cluster 2 means cluster 2's users: its 5 is the administrator
// there, not Bob.
TEST_F(ClustersTest, APluginOfTheSecondClusterWritesThatClustersUsers)
{
    ASSERT_EQ(host.serverClusterOf(PyHost::KindUniverse, secondUniverse), 2);
    PyModules plugin(QStringLiteral("costrivane#+#%1").arg(secondUniverse));
    setCurrentPlugin(&plugin);
    const QVariant admin = host.fromServerId(PyHost::KindUser, 2, 5);
    const QVariant demo = host.fromServerId(PyHost::KindUser, 2, 70001);
    ASSERT_TRUE(demo.isValid());

    ASSERT_EQ(value("c.task_data(" + secondTask + ")[1]"), secondTask);
    mark();
    // The universe's own tags: 7502006 of one user, 7502007 of several.
    const std::string written = run("c.tag_set_user(7502006, " + secondTask + ", 5)\n"
                                    "c.tag_set_multi_user(7502007, " + secondTask + ", [70001, 5])\n");
    setCurrentPlugin(nullptr);
    ASSERT_EQ(written, "");
    const std::string sent = "$params 7502006," + std::to_string(admin.toInt()) + ",";
    EXPECT_EQ(logCount(sent), 1) << sent;

    PgTest::Superuser second(JsRpcStandIn::env()["STANDIN_DB2"]);
    EXPECT_EQ(second.value("select value from task_tags where tag_id = 7502006 and task_id = $1", {secondTask}), "5");
    EXPECT_EQ(second.value("select string_agg(value, ',' order by value) from task_tags where tag_id = 7502007 "
                           "and task_id = $1",
                           {secondTask}),
              "5,70001");
    setCurrentPlugin(&plugin);
    EXPECT_EQ(value("c.tag_value(7502006, " + secondTask + ")"), "(5, 'Ada Admin')");
    EXPECT_EQ(value("sorted(c.tag_value(7502007, " + secondTask + "))"), "[(5, 'Ada Admin'), (70001, 'Demo User')]");
    setCurrentPlugin(nullptr);
}

TEST_F(ClustersTest, CheckItemsAreReadAndWrittenInTheirClustersNumbers)
{
    ASSERT_EQ(run("c.task_add_checks(" + task + ", ['Gloves on', 'Helmet'])\n"), "");
    const std::string helmet =
        server("select check_id from task_checks where task_id = $1 and name = 'Helmet'", task);
    EXPECT_EQ(value("c.task_check_ids(" + task + ")[1]"), helmet);
    EXPECT_EQ(value("c.check_value(" + helmet + ", " + task + ")"), "0");
    ASSERT_EQ(run("c.check_set(" + helmet + ", " + task + ", 1)\n"), "");
    EXPECT_EQ(server("select value from task_checks where task_id = $1 and name = 'Helmet'", task), "1");
    // An item the task does not have names the task and the item.
    const std::string missing = value("c.check_set(" + helmet + "0, " + task + ", 1)");
    EXPECT_NE(missing.find("\nTask id " + task + " .Check id " + helmet + "0"), std::string::npos) << missing;
}

} // namespace
