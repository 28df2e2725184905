// Task, message and page links and their web form, read back by Python's urllib.parse; the
// clipboard's HTML read by Python's html.parser, with the users' texts escaped.
#include "support/datatest.h"

#include "taskrow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

namespace {

// Each link: scheme, host, decoded path and the query items in order; then the anchors of the
// HTML (address, text).
const char* parseModel = R"py(
import json, sys
from html.parser import HTMLParser
from urllib.parse import urlsplit, parse_qsl, unquote
data = json.load(sys.stdin)
links = []
for text in data["links"]:
    u = urlsplit(text)
    links.append([u.scheme, u.netloc, unquote(u.path), parse_qsl(u.query, keep_blank_values=True)])
class Anchors(HTMLParser):
    def __init__(self):
        super().__init__()
        self.found, self.href, self.text = [], None, None
    def handle_starttag(self, tag, attrs):
        if tag == "a":
            self.href, self.text = dict(attrs).get("href"), ""
    def handle_data(self, data):
        if self.text is not None:
            self.text += data
    def handle_endtag(self, tag):
        if tag == "a":
            self.found.append([self.href, self.text])
            self.text = None
parser = Anchors()
parser.feed(data["html"])
print(json.dumps({"links": links, "anchors": parser.found}))
)py";

struct Parsed {
    QString scheme;
    QString host;
    QString path;
    QList<QPair<QString, QString>> items;
};

class LinksTest : public DataTest {
protected:
    void SetUp() override
    {
        manager.taskRowCache->columns = QStringList({"mtm"});
        manager.webPrefix = QStringLiteral("https://app.example.com/");
        // Tasks live on cluster 3 (task 99 on 7), pages on 4.
        manager.clusterLookup = [](qint64 id, int kind) { return kind == 25 ? 4 : (id == 99 ? 7 : 3); };
    }

    int addTask(qint64 id, qint64 parent, const QString& path, const QString& name)
    {
        QList<QVariant> row(TaskCol::Count);
        row[TaskCol::Id] = id;
        row[TaskCol::ParentId] = parent;
        row[TaskCol::Path] = path;
        row[TaskCol::Name] = name;
        const int local = manager.localId(id);
        manager.taskRowCache->store(local, rowOf(row));
        return local;
    }

    // The links and the HTML as Python reads them.
    static QJsonObject parse(const QStringList& links, const QString& html)
    {
        const QJsonObject input{{"links", QJsonArray::fromStringList(links)}, {"html", html}};
        return QJsonDocument::fromJson(runPython(parseModel, QJsonDocument(input).toJson(), "UTC0")).object();
    }
    static Parsed parsed(const QJsonValue& value)
    {
        const QJsonArray a = value.toArray();
        Parsed p{a[0].toString(), a[1].toString(), a[2].toString(), {}};
        for (const QJsonValue& item : a[3].toArray())
            p.items.append({item.toArray()[0].toString(), item.toArray()[1].toString()});
        return p;
    }

    CacheManager manager;
};

using Items = QList<QPair<QString, QString>>;

// The task's server id in a message row.
constexpr int MessageTaskColumnForTest = 11;

TEST_F(LinksTest, TaskAndWebLinksParseBackToTheirItems)
{
    const int top = addTask(12, 0, "/Proj/", "Spec");
    const int child = addTask(13, 10, "/Proj/Spec/", "Cut");
    const int odd = addTask(99, 12, "/R&D <b>/", "a?b#c 100%");
    const int page = manager.localId(5);
    const QList<QUrl> links{
        manager.taskUrl(top, false, -2),
        manager.taskUrl(child, false, 77),
        manager.taskUrl(odd, true, -2),
        manager.pageUrl("plan", page, "t1", QString(), top),
        TaskLink("/Solo", 12, -2, false, 0, -2).url,
        QUrl("pellora:///x"),
    };
    const WebLinks web = webLinksOf(links, manager.webPrefix, manager.clusterLookup);
    QStringList texts;
    for (const QUrl& link : links)
        texts << link.toString(QUrl::FullyEncoded);
    const QJsonObject out = parse(texts + web.links, webLinksHtml(web));
    const QJsonArray read = out["links"].toArray();
    ASSERT_EQ(read.size(), 2 * links.size());

    const struct {
        const char* path;
        Items items;
        const char* webPath;
        Items webItems;
    } cases[] = {
        {"/Proj/Spec", {{"tid", "12"}, {"cid", "3"}, {"pid", "0"}}, "/app/browse", {{"tid", "12-3"}, {"app", "desktop"}}},
        {"/Proj/Spec/Cut",
         {{"tid", "13"}, {"eid", "77"}, {"cid", "3"}, {"pid", "10"}},
         "/app/browse/10-3",
         {{"tid", "13-3"}, {"uid", "77"}, {"app", "desktop"}}},
        {"/R&D <b>/a?b#c 100%/",
         {{"tid", "99"}, {"cid", "7"}, {"pid", "12"}},
         "/app/browse/12-7",
         {{"tid", "99-7"}, {"app", "desktop"}}},
        {"/Proj/Spec",
         {{"tid", "12"}, {"cid", "3"}, {"pid", "0"}, {"pagetype", "plan"}, {"pageid", "5"}, {"tabid", "t1"}},
         "/app/plan/5-4/t1",
         {{"tid", "12-3"}, {"app", "desktop"}}},
        // Without a cluster in the link, the web link asks for the task's.
        {"/Solo", {{"tid", "12"}}, "/app/browse/12-3", {{"tid", "12-3"}, {"app", "desktop"}}},
        // Without any item: the id -2 and its cluster.
        {"/x", {}, "/app/browse/-2-3", {{"app", "desktop"}}},
    };
    for (qsizetype i = 0; i < links.size(); ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        const Parsed link = parsed(read[i]);
        EXPECT_EQ(link.scheme, "pellora");
        EXPECT_EQ(link.host, "");
        EXPECT_EQ(link.path, cases[i].path);
        EXPECT_EQ(link.items, cases[i].items);
        const Parsed w = parsed(read[links.size() + i]);
        EXPECT_EQ(w.scheme, "https");
        EXPECT_EQ(w.host, "app.example.com");
        EXPECT_EQ(w.path, cases[i].webPath);
        EXPECT_EQ(w.items, cases[i].webItems);
    }

    // The anchors: the web links as addresses and the task paths as texts, escaped in the HTML.
    const QJsonArray anchors = out["anchors"].toArray();
    ASSERT_EQ(anchors.size(), links.size());
    for (qsizetype i = 0; i < links.size(); ++i) {
        EXPECT_EQ(anchors[i].toArray()[0].toString(), web.links[i]);
        EXPECT_EQ(anchors[i].toArray()[1].toString(), QString::fromUtf8(cases[i].path));
    }
    EXPECT_TRUE(webLinksHtml(web).contains("R&amp;D &lt;b&gt;"));
    EXPECT_EQ(web.names, QStringList({"Spec", "Cut", "a?b#c 100%", "Spec", "Solo", "x"}));
}

TEST_F(LinksTest, LinksReadBackIntoTheirFields)
{
    const TaskLink link("/Proj/Spec", 12, 77, true, 3, 0);
    EXPECT_EQ(link.text, "pellora:///Proj/Spec/?tid=12&eid=77&cid=3&pid=0");
    EXPECT_EQ(link.path, "/Proj/Spec/");
    EXPECT_EQ(link.tid, 12);
    EXPECT_EQ(link.eid, 77);
    EXPECT_EQ(link.cid, 3);
    EXPECT_EQ(link.pid, 0);
    // Only one slash is added.
    EXPECT_EQ(TaskLink("/P/", 1, -2, true, 0, -2).path, "/P/");

    const struct {
        const char* text;
        qint64 tid;
        qint64 eid;
        int cid;
        qint64 pid;
    } cases[] = {
        {"pellora:///a?tid=5&uid=9", 5, 9, 0, -2},
        {"pellora:///a?tid=5&eid=&uid=9&cid=&pid=", 5, 9, 0, -2},
        {"pellora:///a?tid=5&eid=4&uid=9", 5, 4, 0, -2},
        {"pellora:///a?tid=x&cid=2", 0, -2, 2, -2},
        {"https://app.example.com/app/browse?tid=12-3&uid=77&app=desktop", 0, 77, 0, -2},
    };
    for (const auto& c : cases) {
        const TaskLink read = TaskLink::fromUrl(QUrl(QString::fromLatin1(c.text)));
        EXPECT_EQ(read.tid, c.tid) << c.text;
        EXPECT_EQ(read.eid, c.eid) << c.text;
        EXPECT_EQ(read.cid, c.cid) << c.text;
        EXPECT_EQ(read.pid, c.pid) << c.text;
    }
}

TEST_F(LinksTest, ListsLeaveOutWhatIsNotCached)
{
    const int a = addTask(12, 0, "/Proj/", "Spec");
    const int b = addTask(13, 12, "/Proj/Spec/", "Cut");
    EXPECT_TRUE(manager.taskUrl(a + 100, false, -2).isEmpty());
    const QList<QUrl> links = manager.taskUrls({a, a + 100, b}, false);
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(TaskLink::fromUrl(links[1]).tid, 13);

    // Message rows: column 11 is the task's server id.
    QList<QVariant> message(12);
    message[MessageTaskColumnForTest] = qint64(13);
    const int m = manager.localId(500);
    manager.messageRows->store(m, rowOf(message));
    QList<QVariant> orphan(12);
    orphan[MessageTaskColumnForTest] = qint64(4242);
    const int o = manager.localId(501);
    manager.messageRows->store(o, rowOf(orphan));
    const QList<QUrl> messages = manager.messageUrls({m, o, m + 1000});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(TaskLink::fromUrl(messages[0]).eid, 500);
    EXPECT_EQ(TaskLink::fromUrl(messages[0]).tid, 13);

    EXPECT_TRUE(manager.pageUrl(QString(), manager.localId(5), "t", QString(), a).isEmpty());
    EXPECT_TRUE(manager.pageUrl("plan", 0, "t", QString(), a).isEmpty());
    const QUrl withPath = manager.pageUrl("plan", manager.localId(5), QString(), "/Other page", a);
    EXPECT_EQ(withPath.path(), "/Other page");
    EXPECT_FALSE(withPath.query().contains("tabid"));
}

TEST_F(LinksTest, ClipboardGetsTheWebLinksAndTheHtml)
{
    QClipboard* board = QGuiApplication::clipboard();
    ASSERT_NE(board, nullptr);
    board->setText("before");
    EXPECT_TRUE(manager.copyUrlsToClipboard({}, false).isNull());
    EXPECT_TRUE(manager.copyUrlsToClipboard({QUrl(), QUrl()}, true).isNull());
    EXPECT_EQ(board->text(), "before");

    const int a = addTask(12, 0, "/Proj/", "R&D <b>");
    const int b = addTask(13, 12, "/Proj/R&D <b>/", "Cut");
    const QString html = manager.copyUrlsToClipboard(manager.taskUrls({a, b}, false), false);
    ASSERT_FALSE(html.isEmpty());
    EXPECT_TRUE(html.startsWith("<html><body><!--StartFragment--><a href=\"https://app.example.com/app/browse?tid=12-3"
                                "&amp;app=desktop\" target=\"_blank\">/Proj/R&amp;D &lt;b&gt;</a><br>"));
    EXPECT_TRUE(html.endsWith("<!--EndFragment--></body></html>"));
    const QMimeData* data = board->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->html(), html);
    EXPECT_EQ(data->text(), "https://app.example.com/app/browse?tid=12-3&app=desktop\n"
                            "https://app.example.com/app/browse/12-3?tid=13-3&app=desktop");

    manager.copyUrlsToClipboard(manager.taskUrls({a, b}, false), true);
    EXPECT_EQ(board->mimeData()->text(), "R&D <b>\nCut");
    EXPECT_TRUE(board->mimeData()->html().contains("href"));
}

TEST_F(DataTest, PlanPeriodsAsJson)
{
    const QDateTime from(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC);
    const QDateTime to(QDate(2026, 5, 3), QTime(17, 30), Qt::UTC);
    TaskPeriods periods;
    EXPECT_TRUE(periods.toJson().isNull());
    periods.skipPeriods.append({from, to});
    EXPECT_EQ(periods.toJson(), R"({"skipPeriods":[{"start":"2026-05-01T08:00:00Z","stop":"2026-05-03T17:30:00Z"}]})");
    periods.labeledPeriods.append({from, to, "Shoot", QColor(0, 0, 0, 0)});
    periods.labeledPeriods.append({from, to, "R&D \"x\"", QColor(255, 128, 0, 10)});
    periods.labeledPeriods.append({from, to, QString(), QColor()});
    const QString json = periods.toJson();
    // Read back the same.
    TaskPeriods read;
    read.parse(json);
    ASSERT_EQ(read.skipPeriods.size(), 1);
    ASSERT_EQ(read.labeledPeriods.size(), 3);
    EXPECT_EQ(read.labeledPeriods[1].label, "R&D \"x\"");
    EXPECT_EQ(read.labeledPeriods[1].color.name(), "#ff8000");
    const QJsonArray labeled = QJsonDocument::fromJson(json.toUtf8()).object()["labeledPeriods"].toArray();
    EXPECT_FALSE(labeled[0].toObject().contains("color"));
    EXPECT_TRUE(labeled[1].toObject().contains("color"));
    EXPECT_FALSE(labeled[2].toObject().contains("color"));
    EXPECT_EQ(labeled[0].toObject()["label"].toString(), "Shoot");
}

} // namespace
