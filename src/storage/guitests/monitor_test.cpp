// The storage monitor with a real client on loopback, fed by a scripted agent: rows by
// position, state icons and file texts, menus and actions per table (none for tables the agent
// takes no actions for), failures announced once, the refresh periods for a local agent, the
// window's settings, the status report (also when the monitor goes away while it is asked
// for), the log view, and the tool bar strip's bars.
#include "support/storagetest.h"
#include "support/zotest.h"

#include <idurno/clientinternal.h>
#include <monitor/idurnoindicator.h>
#include <monitor/idurnowidget.h>
#include <monitor/recvtree.h>
#include <monitor/statusviews.h>

#include <vimu/log.h>

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QPainter>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QTabWidget>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

using StorageTest::PyPeer;
using StorageTest::Recorder;
using StorageTest::vs;

namespace {

// Downloads: D1 running with three files, D2 done, D3 failed from the start. Arrivals: a task
// with D1's hash. Uploads: U1 running, failing from the sixth request of its table on.
// Departures: five tasks, three from the third request on. Answers to status queries after
// the first wait 1.5 s. Every task action is printed.
const char* scriptedAgent = R"(
import threading, time
D1, D2, D3, U1 = bytes([1]) * 32, bytes([2]) * 32, bytes([3]) * 32, bytes([4]) * 32
asked = {}
def downloads():
    return (row(D1, (1000, 60, 'tester', 'proj/d1', 'd1.mov',
                     [(1700000000, 0, 'f0', ''), (1700000100, 2, 'f1', 'Disk full'), (0, -1, 'f2', '')]), (250, 0))
            + row(D2, (10, 80, 'tester', 'proj/d2', 'd2.mov', [(1700000000, 0, 'g0', '')]), (10, 0))
            + row(D3, (10, 100, 'tester', 'proj/d3', 'd3.mov', []), (0, 0)))
def uploads(n):
    return row(U1, (100, 100 if n >= 6 else 60, 'tester', 'proj/u1', 'u1.mov', []), (50, 0))
def departures(n):
    count = 5 if n < 3 else 3
    return b''.join(row(bytes([0x40 + i]) * 32, (10, 10, 'site', 'out/%d' % i, 'x', []), (0, 0)) for i in range(count))
def serve(link):
    try:
        talk(link)
    except OSError:
        pass  # the client went away with the test
def talk(link):
    link.recv()
    link.send(agent_hello() + status(45431, 2, 'welcome'))
    queries = 0
    while True:
        p = link.recv()
        if p is None:
            return
        t = struct.unpack_from('<I', p, 0)[0]
        if t == 4:
            stamp, kind, options = struct.unpack_from('<QHH', p, 4)
            n = asked[kind] = asked.get(kind, 0) + 1
            body = {1: downloads, 2: lambda: uploads(n), 4: lambda: row(D1, (1000, 60, 'peer', 'in/a', 'a', []), (0, 0)),
                    8: lambda: departures(n)}.get(kind, lambda: b'')()
            link.send(table(n, kind, body))
        elif t == 5:
            _, kind, action, h, param = struct.unpack_from('<III32si', p, 0)
            print('ACTION', kind, action, h.hex()[:4], param, flush=True)
        elif t == 1:
            wire, qid, unid, body = read_query(p)
            if wire == 5:
                queries += 1
                print('QUERY', queries, flush=True)
                if queries > 1:
                    time.sleep(1.5)
                link.send(result(5, qid, bytes(8) + tstr('report %d' % queries)))
a = ScriptedAgent()
for _ in range(2):
    link = a.accept(60)
    threading.Thread(target=serve, args=(link,), daemon=True).start()
time.sleep(120)
)";

class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override { ZoTest::app(); }

    Vimu::Ref<IDurno::Client> dial(PyPeer& peer)
    {
        if (port.empty())
            port = peer.until("PORT ").substr(5);
        auto client = IDurno::Client::create(vs("tester"), Recorder::make(&recorder), IDurno::Client::interfaceVersion);
        client->setAddresses(vs("127.0.0.1:" + port));
        return client;
    }
    // A monitor of the client.
    static std::unique_ptr<IDurnoWidget> watch(const Vimu::Ref<IDurno::Client>& client)
    {
        auto monitor = std::make_unique<IDurnoWidget>(nullptr, Vimu::String());
        monitor->setClient(client);
        return monitor;
    }
    static double period(const Vimu::Ref<IDurno::Client>& client, int kind)
    {
        return dynamic_cast<IDurno::ClientInternal*>(client.obj())->tableRefresh(kind);
    }
    // The monitor's live table of the kind.
    static QTreeWidgetItem* table(IDurnoWidget& monitor, int kind)
    {
        RecvTree* tree = monitor.priv()->form.activeTables;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->table(i)->kind() == kind)
                return tree->table(i);
        return nullptr;
    }
    static void select(QTreeWidget* tree, const QList<QTreeWidgetItem*>& rows)
    {
        tree->clearSelection();
        for (QTreeWidgetItem* row : rows)
            row->setSelected(true);
    }

    std::string port;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(MonitorTest, TablesMenusAndActions)
{
    PyPeer peer(scriptedAgent);
    auto client = dial(peer);
    auto monitor = watch(client);
    wActivity* tree = monitor->priv()->form.activeTables;
    QTreeWidgetItem* downloads = table(*monitor, IDurno::ioDownloads);
    QTreeWidgetItem* arrivals = table(*monitor, IDurno::ioArrivals);
    QTreeWidgetItem* departures = table(*monitor, IDurno::ioDepartures);
    ASSERT_TRUE(downloads && arrivals && departures);
    ASSERT_TRUE(ZoTest::waitFor([&] { return downloads->childCount() == 3 && arrivals->childCount() == 1; }, 30000));

    // The live tables in their order, and the refresh periods of an agent on this computer.
    QStringList titles;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        titles << tree->topLevelItem(i)->text(0);
    EXPECT_EQ(titles, QStringList({"Exports", "Downloads", "Arrives", "Uploads", "Departs"}));
    ASSERT_TRUE(ZoTest::waitFor([&] { return period(client, IDurno::ioDownloads) < 0.3; }, 10000));
    EXPECT_DOUBLE_EQ(period(client, IDurno::ioDownloads), 0.1);
    EXPECT_DOUBLE_EQ(period(client, IDurno::ioDeparturesArchive), 0.6);

    // Rows, state icons and file rows.
    auto* d1 = static_cast<RecvTask*>(downloads->child(0));
    EXPECT_EQ(d1->text(0), "proj/d1/d1.mov");
    EXPECT_EQ(d1->data(0, Qt::UserRole).toString(), "proj/d1");
    EXPECT_EQ(d1->text(3), "tester");
    EXPECT_FLOAT_EQ(d1->data(1, Qt::DisplayRole).toFloat(), 25.0f);
    const IconPaths& icons = monitor->priv()->icons;
    EXPECT_EQ(d1->iconPath(), icons[13]);
    EXPECT_EQ(static_cast<RecvTask*>(downloads->child(1))->iconPath(), icons[8]);
    EXPECT_EQ(static_cast<RecvTask*>(downloads->child(2))->iconPath(), icons[3]);
    ASSERT_EQ(d1->childCount(), 3);
    const QString lines[][2] = {{"processing...", icons[18]}, {"Disk full", icons[19]}, {"", icons[15]}};
    for (int i = 0; i < 3; ++i) {
        auto* file = static_cast<ZoStyleTreeWidgetItem*>(d1->child(i));
        EXPECT_EQ(file->text(1), lines[i][0]) << i;
        EXPECT_EQ(file->iconPath(), lines[i][1]) << i;
    }
    EXPECT_EQ(d1->child(1)->text(2), "");
    EXPECT_EQ(d1->text(2), RecvTask::timeText(1700000100));

    // A table that shrinks keeps its first rows, now showing the first tasks.
    ASSERT_TRUE(ZoTest::waitFor([&] { return departures->childCount() == 3; }, 30000));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(departures->child(i)->text(0), QString("out/%1/x").arg(i));

    // Menus per table.
    QTreeWidgetItem* d2 = downloads->child(1);
    const QList<QAction*> taskMenu = {tree->actGo, tree->actStart, tree->actStop, tree->actCancel,
                                      nullptr, tree->actTop, tree->actBottom};
    select(tree, {d1});
    EXPECT_EQ(tree->menuActions(), taskMenu);
    select(tree, {d1->child(0)});
    EXPECT_EQ(tree->menuActions(), QList<QAction*>({tree->actStart, tree->actCancel}));
    select(tree, {d1, d2});
    EXPECT_EQ(tree->menuActions(), QList<QAction*>({tree->actStart, tree->actStop, tree->actCancel}));
    select(tree, {d1, d2->child(0)});
    EXPECT_EQ(tree->menuActions(), QList<QAction*>({tree->actCancel}));
    select(tree, {arrivals->child(0)});
    EXPECT_TRUE(tree->menuActions().isEmpty());
    select(tree, {departures->child(0), departures->child(1)});
    EXPECT_TRUE(tree->menuActions().isEmpty());

    // Delete on the arrival (whose hash a download shares) sends nothing; Delete on a task and
    // one of its files cancels the task only; "Start" on a file starts that file.
    EXPECT_EQ(tree->actCancel->shortcut(), QKeySequence(Qt::Key_Delete));
    select(tree, {arrivals->child(0)});
    tree->actCancel->trigger();
    select(tree, {d2, d2->child(0)});
    tree->actCancel->trigger();
    select(tree, {d1->child(2)});
    tree->performMenu(tree->actStart);
    select(tree, {d1});
    tree->performMenu(tree->actTop);
    EXPECT_EQ(peer.until("ACTION "), "ACTION 1 7 0202 -1");
    EXPECT_EQ(peer.until("ACTION "), "ACTION 1 6 0101 2");
    EXPECT_EQ(peer.until("ACTION "), "ACTION 1 2 0101 -1");

    // "Go to task" hands the task's folder to the main window.
    QString url;
    QObject::connect(monitor.get(), &IDurnoWidget::onGoURL, [&](const QString& u) { url = u; });
    select(tree, {d2});
    tree->actGo->trigger();
    EXPECT_EQ(url, "proj/d2");
}

TEST_F(MonitorTest, AnUploadFailureBringsTheMonitorUpOnce)
{
    PyPeer peer(scriptedAgent);
    auto client = dial(peer);
    auto monitor = watch(client);
    QTreeWidgetItem* downloads = table(*monitor, IDurno::ioDownloads);
    QTreeWidgetItem* uploads = table(*monitor, IDurno::ioUploads);
    // A failed download does not bring the hidden monitor up.
    ASSERT_TRUE(ZoTest::waitFor([&] { return downloads->childCount() == 3; }, 30000));
    EXPECT_FALSE(monitor->isVisible());
    EXPECT_TRUE(downloads->child(2)->isExpanded());

    ASSERT_TRUE(ZoTest::waitFor([&] { return uploads->childCount() == 1; }, 30000));
    ASSERT_TRUE(ZoTest::waitFor([&] { return monitor->isVisible(); }, 30000));
    EXPECT_TRUE(static_cast<RecvTask*>(uploads->child(0))->failed());
    EXPECT_EQ(monitor->priv()->form.tabMain->currentIndex(), 0);
    EXPECT_TRUE(uploads->child(0)->isExpanded());

    // The same failure, refreshed again and again, is not announced again.
    monitor->hide();
    ZoTest::waitFor([] { return false; }, 1500);
    EXPECT_FALSE(monitor->isVisible());
}

TEST_F(MonitorTest, RefreshPeriodsFollowTheClient)
{
    PyPeer peer(scriptedAgent);
    auto first = dial(peer);
    auto second = dial(peer);
    IDurnoWidget monitor(nullptr, Vimu::String());
    monitor.setClient(first);
    ASSERT_TRUE(second->waitConnected(Vimu::Timer(20.0)));
    ASSERT_TRUE(ZoTest::waitFor([&] { return period(first, IDurno::ioUploads) < 0.3; }, 10000));
    EXPECT_DOUBLE_EQ(period(first, IDurno::ioUploadsArchive), 0.6);

    // A client set over another keeps the plain periods; after an empty one it gets the
    // local ones again.
    monitor.setClient(second);
    ZoTest::waitFor([] { return false; }, 700);
    EXPECT_DOUBLE_EQ(period(second, IDurno::ioUploads), 0.5);
    monitor.setClient(Vimu::Ref<IDurno::Client>());
    monitor.setClient(second);
    ASSERT_TRUE(ZoTest::waitFor([&] { return period(second, IDurno::ioUploads) < 0.3; }, 10000));
    EXPECT_DOUBLE_EQ(period(second, IDurno::ioDownloadsArchive), 0.6);
}

TEST_F(MonitorTest, StatusReportAndClosingDuringAQuery)
{
    PyPeer peer(scriptedAgent);
    auto client = dial(peer);
    ASSERT_TRUE(client->waitConnected(Vimu::Timer(20.0)));
    auto monitor = watch(client);
    IDurnoForm& form = monitor->priv()->form;
    // The "Monitor" tab asks nothing; the "Archivist" tab asks for the report.
    form.tabMain->setCurrentIndex(0);
    form.tabMain->setCurrentIndex(1);
    EXPECT_EQ(peer.until("QUERY "), "QUERY 1");
    ASSERT_TRUE(ZoTest::waitFor([&] { return form.wStat->toPlainText() == "report 1"; }, 20000));

    // The second answer comes 1.5 s later, when the monitor is gone.
    form.btnStatRefresh->click();
    EXPECT_EQ(peer.until("QUERY "), "QUERY 2");
    monitor.reset();
    ASSERT_TRUE(ZoTest::waitFor([&] { return !client->hasQueries(); }, 20000));
    ZoTest::waitFor([] { return false; }, 200);
}

TEST_F(MonitorTest, WindowSettingsRoundTrip)
{
    QDir(ZoTest::configDir()).removeRecursively();
    QDir().mkpath(ZoTest::configDir());
    {
        IDurnoWidget monitor(nullptr, Vimu::String());
        monitor.show();
        EXPECT_EQ(monitor.size(), QSize(800, 600));
        EXPECT_EQ(monitor.priv()->form.tabMain->currentIndex(), 0);
        monitor.move(100, 50);
        monitor.resize(1000, 700);
        monitor.priv()->form.tabMain->setCurrentIndex(1);
    }
    // The width goes under "windowH" and the height under "windowW".
    QString stored;
    for (QDirIterator it(ZoTest::configDir(), QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (QFileInfo(path).fileName().startsWith("idurno"))
            stored = QString::fromUtf8(ZoTest::readFile(path));
    }
    EXPECT_TRUE(stored.contains("<windowH>1000</windowH>")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("<windowW>700</windowW>")) << stored.toStdString();
    {
        // Never shown: the stored layout stays as it is.
        IDurnoWidget monitor(nullptr, Vimu::String());
    }
    IDurnoWidget monitor(nullptr, Vimu::String());
    monitor.show();
    EXPECT_EQ(monitor.pos(), QPoint(100, 50));
    EXPECT_EQ(monitor.size(), QSize(1000, 700));
    EXPECT_EQ(monitor.priv()->form.tabMain->currentIndex(), 1);

    // The title bar's close button only hides the monitor; the program closes it.
    struct Window : IDurnoWidget {
        using IDurnoWidget::IDurnoWidget;
        using IDurnoWidget::closeEvent;
    } window(nullptr, Vimu::String());
    window.show();
    QCloseEvent fromTitleBar;
    QSpontaneKeyEvent::setSpontaneous(&fromTitleBar);
    window.closeEvent(&fromTitleBar);
    EXPECT_FALSE(fromTitleBar.isAccepted());
    EXPECT_FALSE(window.isVisible());
    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(monitor.priv()->icons[-1], QString());
    EXPECT_EQ(monitor.priv()->icons[28], QString());
    EXPECT_EQ(monitor.priv()->icons[26], ":/iDurno/lockGreen.png");
}

TEST(MonitorViews, ProgressTexts)
{
    ZoTest::app();
    QTreeWidget tree;
    tree.setColumnCount(4);
    auto* downloads = new RecvTable(IDurno::ioDownloads, "Downloads");
    tree.addTopLevelItem(downloads);
    auto* row = new RecvTask;
    downloads->addChild(row);
    const IconPaths icons;
    const struct {
        int state;
        float speed;
        int flags;
        const char* text;
    } cases[] = {
        {IDurno::tcTransferring, 2000000.0f, 0, "97.66 KB, 50%, 1.91 MB/sec"},
        {IDurno::tcStopped, 2000000.0f, 0, "97.66 KB, 50%"},
        {IDurno::tcTransferring, 1.0f, 0, "97.66 KB, 50%"},
        {IDurno::tcTransferring, 2000000.0f, 0x03000003, "97.66 KB, 50%, 1.91 MB/sec (#3)"},
        {IDurno::tcStopped, 0.0f, 0x03000003, "97.66 KB, 50%"},
    };
    for (const auto& c : cases) {
        const IDurno::IOTaskInternal task(0, c.state, vs("p/x"), 100000, 50000, c.speed, 0);
        row->update(task, icons);
        // The agent's connection flags: TLS, a verified peer, the count of parallel streams.
        row->setData(1, RecvTask::FlagsRole, c.flags);
        EXPECT_EQ(ProgressDelegate::cellText(tree.model()->index(0, 1, tree.model()->index(0, 0))), c.text)
            << c.state << " " << c.speed;
    }
    EXPECT_EQ(RecvTask::speedText(IDurno::tcTransferring, 2000000.0f), "1.91 MB/sec");

    // The bar: grey alone at 0 %, the inner rectangle filled green at 100 %.
    RecvTree view(nullptr);
    ProgressDelegate delegate(1, &view);
    const QModelIndex cell = tree.model()->index(0, 1, tree.model()->index(0, 0));
    for (const auto& [done, left, right] : {std::tuple{0, QColor(150, 150, 150), QColor(150, 150, 150)},
                                            std::tuple{50000, QColor(50, 140, 90), QColor(150, 150, 150)},
                                            std::tuple{100000, QColor(50, 140, 90), QColor(50, 140, 90)}}) {
        row->update(IDurno::IOTaskInternal(0, IDurno::tcStopped, vs("p/x"), 100000, done, 0.0f, 0), icons);
        QImage image(200, 20, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 200, 20);
        delegate.paint(&painter, option, cell);
        painter.end();
        EXPECT_EQ(QColor(image.pixel(3, 3)), left) << done;
        EXPECT_EQ(QColor(image.pixel(196, 16)), right) << done;
        EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(255, 255, 255)) << done;
    }
    EXPECT_EQ(RecvTask::speedText(IDurno::tcStopped, 2000000.0f), "");
}

TEST(MonitorViews, LogLinesOnceInOrderAndColoured)
{
    ZoTest::app();
    IDurnoWidget monitor(nullptr, Vimu::String());
    wUserLog* log = monitor.priv()->form.userLog;
    log->tick();
    Vimu::printWarning(Vimu::String("idurno-test"), Vimu::String("first line"));
    Vimu::printError(Vimu::String("idurno-test"), Vimu::String("second line"));
    log->tick();
    Vimu::printInfo(Vimu::String("idurno-test"), Vimu::String("third line"));
    log->tick();
    log->tick();
    QStringList ours;
    QList<QColor> colours;
    for (QTextBlock b = log->document()->begin(); b.isValid(); b = b.next()) {
        if (b.text().contains("idurno-test")) {
            ours << b.text();
            colours << b.begin().fragment().charFormat().foreground().color();
        }
    }
    ASSERT_EQ(ours.size(), 3) << ours.join("\n").toStdString();
    EXPECT_TRUE(ours[0].contains("first line"));
    EXPECT_TRUE(ours[1].contains("second line"));
    EXPECT_TRUE(ours[2].contains("third line"));
    EXPECT_EQ(colours[0], QColor(200, 200, 0));
    EXPECT_EQ(colours[1], QColor(200, 0, 0));
    EXPECT_EQ(log->palette().color(QPalette::Base), QColor(0, 0, 0));
}

TEST(MonitorViews, IndicatorBarGeometry)
{
    ZoTest::app();
    auto bars = [](std::initializer_list<std::int64_t> sizes) {
        QList<IndicatorBar> list;
        for (std::int64_t size : sizes)
            list.append({IDurno::ioDownloads, 0, size, false});
        return list;
    };
    const struct {
        QList<IndicatorBar> bars;
        QList<int> x;
        QList<int> width;
    } cases[] = {
        {bars({5}), {16}, {11}},
        {bars({100, 300}), {16, 24}, {6, 15}},
        {bars({0, 0, 0}), {16, 23, 30}, {5, 5, 5}},
    };
    for (const auto& c : cases) {
        const QList<QRect> places = IDurnoIndicator::layoutBars(c.bars, 70);
        ASSERT_EQ(places.size(), c.x.size());
        for (int i = 0; i < places.size(); ++i) {
            EXPECT_EQ(places[i].x(), c.x[i]) << i;
            EXPECT_EQ(places[i].width(), c.width[i]) << i;
        }
    }
    // 25 % on a strip 21 pixels high: five pixels from the top for a download, five ending
    // above the bottom line for an upload.
    const QRect strip(0, 0, 70, 21);
    EXPECT_EQ(IDurnoIndicator::fillRect({IDurno::ioDownloads, 25, 1, false}, 16, 11, strip), QRect(16, 0, 11, 5));
    EXPECT_EQ(IDurnoIndicator::fillRect({IDurno::ioUploads, 25, 1, false}, 16, 11, strip), QRect(16, 14, 11, 5));
    EXPECT_EQ(IDurnoIndicator::fillRect({IDurno::ioDownloads, 25, 1, true}, 16, 11, strip).height(), 20);
    // A failed bar swings between full and three quarters brightness every 2 seconds.
    const IndicatorBar failed{IDurno::ioUploads, 0, 1, true};
    EXPECT_EQ(IDurnoIndicator::barColor(failed, 0.0).value(), 255);
    EXPECT_NEAR(IDurnoIndicator::barColor(failed, 1.0).value(), 191, 1);
    EXPECT_EQ(IDurnoIndicator::barColor(failed, 2.0).value(), 255);
    EXPECT_EQ(IDurnoIndicator::barColor({IDurno::ioArrivals, 0, 1, false}, 0.5), QColor(140, 50, 140));
}

TEST_F(MonitorTest, IndicatorCollectsEightBarsInTableOrder)
{
    PyPeer peer(scriptedAgent);
    auto client = dial(peer);
    IDurnoWidget monitor(nullptr, Vimu::String());
    IDurnoIndicator indicator(nullptr, &monitor);
    QList<IndicatorBar> none;
    indicator.collectBars(none, 8);
    EXPECT_TRUE(none.isEmpty());
    monitor.setClient(client);
    // Three downloads, one upload, one arrival and five (later three) departures.
    QList<IndicatorBar> bars;
    ASSERT_TRUE(ZoTest::waitFor(
        [&] {
            bars.clear();
            indicator.collectBars(bars, 8);
            return bars.size() == 8;
        },
        30000));
    const int kinds[] = {1, 1, 1, 2, 4, 8, 8, 8};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bars[i].kind, kinds[i]) << i;
    EXPECT_FLOAT_EQ(bars[0].percent, 25.0f);
    EXPECT_TRUE(bars[2].failed);
    indicator.resize(70, 21);
    EXPECT_FALSE(indicator.grab().isNull());
}

} // namespace
