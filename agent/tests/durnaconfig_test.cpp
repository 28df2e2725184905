// The agent's configuration root: the defaults of both modes, the files it reads and how a
// personal file overrides the global one, and the mandatory keys.
#include "config/durnaconfig.h"

#include "support/agenttest.h"

#include <vimu/netparams.h>

#include <string>

using Durnavel::xDurnaConfig;
using Vimu::String;

using AgentTest::text;

namespace {

class DurnaConfigTest : public AgentTest::Fixture {
protected:
    // A root named by the absolute prefix <dir>/d: its global file is <dir>/d.win.conf.
    String prefix() const { return String(file("d").c_str()); }
    void writeGlobal(const std::string& body) { write("d.win.conf", "<?xml version=\"1.0\"?>\n<config>" + body + "</config>\n"); }
    void writePersonal(const std::string& body)
    {
        write("xdg/d.personal.conf", "<?xml version=\"1.0\"?>\n<config>" + body + "</config>\n");
    }
};

TEST_F(DurnaConfigTest, DefaultsOfBothModes)
{
    struct Case {
        bool inProcess;
        int foreign, http, rpc, maxDown, maxUp;
        bool localBindLocal;
    };
    for (const Case& c : {Case{true, 0, 0, 0, 0, 0, true}, Case{false, 45431, 4080, 4040, 6, 4, false}}) {
        SCOPED_TRACE(c.inProcess ? "in-process" : "hosted");
        xDurnaConfig conf(c.inProcess, prefix());
        conf.xLoad();
        EXPECT_TRUE(conf.xGlobalCfgName()->isEmpty());
        const auto& t = conf.tcpServer;
        EXPECT_EQ(t.localGate.port.xGet(), 45430);
        EXPECT_EQ(t.foreignGate.port.xGet(), c.foreign);
        EXPECT_EQ(t.httpGate.port.xGet(), c.http);
        EXPECT_EQ(t.rpcGate.port.xGet(), c.rpc);
        EXPECT_EQ(t.maxStreamDownload.xGet(), c.maxDown);
        EXPECT_EQ(t.maxStreamUpload.xGet(), c.maxUp);
        EXPECT_EQ(t.localGate.bindLocal.xGet(), c.localBindLocal);
        EXPECT_FALSE(t.foreignGate.bindLocal.xGet());
        EXPECT_TRUE(t.rpcGate.bindLocal.xGet());
        EXPECT_TRUE(t.bindAddress.xGet().isEmpty());
        EXPECT_EQ(t.localGate.socket.sendBufSize.xGet(), 131072);
        EXPECT_EQ(t.localGate.clients_by_thread.xGet(), 1);
        EXPECT_EQ(t.pelloraControl.sendTimeOut.xGet(), 5.0);
        EXPECT_TRUE(t.pelloraControl.disableNaigle.xGet());
        EXPECT_EQ(t.uploader.timer.xGet(), 0.25);
        EXPECT_EQ(t.http.keepAliveTime.xGet(), Vimu::Infinity);
        EXPECT_EQ(t.secureKeyStore.xGet(), String("stats.txt"));
    }
}

TEST_F(DurnaConfigTest, TransferAndStorageDefaults)
{
    xDurnaConfig conf(true, String("durnavel"));
    conf.xLoad();
    EXPECT_EQ(conf.xBaseName(), String("durnavel.win.conf"));
    EXPECT_EQ(conf.xPersonalName(), String("durnavel.personal.conf"));

    // A download link receives, an upload link sends: the other buffer is the system's.
    const Vimu::NetParams::Connection down(conf.downloader.workerConn);
    const Vimu::NetParams::Connection up(conf.uploader.workerConn);
    EXPECT_EQ(down.socket.sendBufSize, 0);
    EXPECT_EQ(down.socket.recvBufSize, 131072);
    EXPECT_EQ(up.socket.sendBufSize, 131072);
    EXPECT_EQ(up.socket.recvBufSize, 0);
    EXPECT_EQ(down.runtime.keepAlive, 300.0);
    EXPECT_EQ(down.connect.connectTimeout, 5.0);
    const Vimu::NetParams::Connection cc(conf.hub.cc_conn);
    EXPECT_EQ(cc.socket.sendBufSize, 32768);
    EXPECT_EQ(cc.runtime.runtime.sendTimeOut, 5.0);
    EXPECT_EQ(conf.downloader.thread.queueLength.xGet(), 1024);
    EXPECT_EQ(conf.uploader.workerThread.priority.xGet(), -1);
    EXPECT_EQ(conf.downloader.streams.xSize(), 0);
    EXPECT_EQ(conf.downloader.streamSegment.xGet(), 524288);
    EXPECT_EQ(conf.hub.errnousReconnectTime.xGet(), 60);
    EXPECT_EQ(conf.archivist.tasksArchiveFileName.xGet(), String("tasks.archive"));

    const auto& c = conf.catalog;
    EXPECT_EQ(c.aux_subdir.xGet(), String(".system"));
    EXPECT_EQ(c.download_queue_file.xGet(), String("download.queue"));
    EXPECT_EQ(c.upload_queue_file.xGet(), String("upload.queue"));
    EXPECT_EQ(c.temp_file_ext.xGet(), String("$$$"));
    EXPECT_EQ(c.income_url_format.xGet(), String("$(url[0])/$(date)"));
    EXPECT_EQ(c.wait_catalog.xGet(), 11.0);
    EXPECT_EQ(c.overload_sentry.cpu_limit.xGet(), 0.5);
    EXPECT_EQ(c.root_scanner.look_for_dups.xGet(), 700);
    EXPECT_EQ(c.DB.fileCatalog.xGet(), String("catalog.sqlite"));
    EXPECT_TRUE(c.DB.useWALJournal.xGet());
    EXPECT_EQ(c.DB.busyTimeout.xGet(), 30.0);
    EXPECT_EQ(conf.mosaic.fullRescanTimer.xGet(), -1.0);
    EXPECT_EQ(conf.mosaic.sysDir.xGet(), String(".elements"));
    EXPECT_EQ(conf.mosaicTree.xSize(), 0);
    EXPECT_EQ(conf.media.videoProxyQueue.runLimit.xGet(), 3600.0);
    EXPECT_TRUE(conf.media.videoProxyQueue.verboseRun.xGet());
    EXPECT_EQ(conf.media.mediaMetaQueue.runLimit.xGet(), 20.0);
    EXPECT_FALSE(conf.media.videoProxyQueue.workerCount.xIsDefined());
}

TEST_F(DurnaConfigTest, PersonalFileOverridesOnlyWhatItSets)
{
    writeGlobal("<tcpServer><foreignGate><port>46000</port></foreignGate></tcpServer>");
    writePersonal("<tcpServer><localGate><port>47001</port></localGate></tcpServer>");
    xDurnaConfig agent(false, prefix());
    agent.xLoad();
    EXPECT_EQ(*agent.xGlobalCfgName(), String(file("d.win.conf").c_str()));
    EXPECT_EQ(agent.tcpServer.localGate.port.xGet(), 47001);
    EXPECT_EQ(agent.tcpServer.foreignGate.port.xGet(), 46000);
    EXPECT_EQ(agent.tcpServer.httpGate.port.xGet(), 4080);
    EXPECT_EQ(agent.catalog.wait_catalog.xGet(), 11.0);

    // The program reads the local port the same way, with its own in-process root.
    write("xdg/durnavel.personal.conf",
          "<?xml version=\"1.0\"?>\n<config><tcpServer><localGate><port>47002</port></localGate></tcpServer></config>\n");
    xDurnaConfig program(true, String("durnavel"));
    program.xLoad();
    EXPECT_EQ(program.tcpServer.localGate.port.xGet(), 47002);
    EXPECT_EQ(program.tcpServer.foreignGate.port.xGet(), 0);
}

TEST_F(DurnaConfigTest, MandatoryKeysOfLists)
{
    struct Case {
        const char* body;
        const char* path;
    };
    for (const Case& c : {Case{"<downloader><streams><def><streamNumber>4</streamNumber></def></streams></downloader>",
                               "/config/downloader/streams/def[0]/fileSize"},
                          Case{"<mosaicTree><root><path>/x</path></root></mosaicTree>", "/config/mosaicTree/root[0]/name"}}) {
        SCOPED_TRACE(c.body);
        writeGlobal(c.body);
        xDurnaConfig conf(false, prefix());
        const Vimu::Error e = VimuTest::thrown([&] { conf.xLoad(); });
        EXPECT_EQ(e.code(), 6201);
        EXPECT_NE(text(e.msg()).find("Mandatory value absent"), std::string::npos) << text(e.msg());
        EXPECT_NE(text(e.msg()).find(c.path), std::string::npos) << text(e.msg());
    }
    writeGlobal("<downloader><streams><def><fileSize>0</fileSize><streamNumber>4</streamNumber></def></streams></downloader>");
    xDurnaConfig conf(false, prefix());
    conf.xLoad();
    ASSERT_EQ(conf.downloader.streams.xSize(), 1);
    EXPECT_EQ(conf.downloader.streams[0].streamNumber.xGet(), 4);
}

TEST_F(DurnaConfigTest, BindAddressReachesGatesAndLinks)
{
    writeGlobal("<tcpServer><bindAddress>127.0.0.3</bindAddress><rpcGate><bindLocal>false</bindLocal></rpcGate></tcpServer>");
    xDurnaConfig conf(false, prefix());
    conf.xLoad();
    const Vimu::NetParams::Listener rpc = conf.tcpServer.listener(conf.tcpServer.rpcGate);
    EXPECT_EQ(rpc.port, 4040);
    EXPECT_FALSE(rpc.localBind);
    EXPECT_EQ(rpc.bindAddress, String("127.0.0.3"));
    EXPECT_EQ(rpc.socket.recvBufSize, 131072);
    EXPECT_EQ(conf.tcpServer.outgoing(conf.hub.cc_conn).connect.bindAddress, String("127.0.0.3"));

    xDurnaConfig plain(true, String("durnavel"));
    plain.xLoad();
    EXPECT_TRUE(plain.tcpServer.listener(plain.tcpServer.localGate).localBind);
    EXPECT_TRUE(plain.tcpServer.listener(plain.tcpServer.localGate).bindAddress.isEmpty());
}

TEST_F(DurnaConfigTest, ValueOfWrongTypeFails)
{
    writeGlobal("<catalog><wait_catalog>soon</wait_catalog></catalog>");
    xDurnaConfig conf(false, prefix());
    EXPECT_EQ(VimuTest::thrown([&] { conf.xLoad(); }).code(), 6203);
}

} // namespace
