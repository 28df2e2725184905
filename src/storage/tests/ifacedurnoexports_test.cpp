// Attachments through the storage client object, with the in-process agent, agent B as the
// project's storage site and the server stand-in: a message's files exported, sent on to B
// and registered in batches with the rewritten image link; a download through a facade
// object; refused and failed transfers; a failed registration kept and retried; the
// thumbnails of the review program exported and described.
#include "support/durnotest.h"
#include "support/pg_standin.h"

#include <ifaceDurno/durnoobject.h>
#include <ifaceDurno/hashtext.h>

#include "cachemanager.h"
#include "connection/serverconnection.h"
#include "engine/vimuqt.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>

using AgentTest::text;
using StorageTest::contents;
using StorageTest::vs;

namespace {

struct Listener : DurnoObject {
    void downloadFinished(int value, const QString& hash, const QString& path) override
    {
        done << QStringList{"down", QString::number(value), hash, path};
    }
    void uploadFinished(int value, const QString& hash, const QString& path) override
    {
        done << QStringList{"up", QString::number(value), hash, path};
    }
    QList<QStringList> done;
};

std::string sql(const std::string& statement, const std::vector<std::string>& params = {})
{
    return PgTest::superuser().value(statement, params).value_or(std::string());
}

class Exports : public DurnoTest::Fixture {
protected:
    void SetUp() override
    {
        DurnoTest::Fixture::SetUp();
        hookUp();
        startSite();
        project = newProject(siteTransfer());
        ASSERT_NO_FATAL_FAILURE(connectLocal());
        listener.attach(durno);
    }
    void TearDown() override
    {
        // Before the object it is registered with.
        listenerHolder.reset();
        DurnoTest::Fixture::TearDown();
    }

    // A project of this test's own in universe 1, its storage site at `siteAddress` ("" none).
    qint64 newProject(const std::string& siteAddress)
    {
        const std::string id =
            sql("insert into projects(id, universe_id, name) values (nextval('demo_ids'), 1, 'storage') returning id");
        if (!siteAddress.empty())
            sql("insert into storage_sites(project_id, name, dns) values ($1, 'B', $2) returning id", {id, siteAddress});
        cache->projectUniverses.insert(std::stoll(id), 1);
        return std::stoll(id);
    }
    // A message of a new task of the project, with that text, known to the task cache.
    qint64 newMessage(const QString& body)
    {
        const std::string task = sql("insert into tasks(id, project_id, name) values (nextval('demo_ids'), $1, 't') "
                                     "returning id",
                                     {std::to_string(project)});
        const std::string message = sql("insert into messages(id, task_id, user_id, body) values "
                                        "(nextval('demo_ids'), $1, 2, $2) returning id",
                                        {task, body.toStdString()});
        cacheMessage(std::stoll(message), body);
        taskId = std::stoll(task);
        return std::stoll(message);
    }
    void cacheMessage(qint64 id, const QString& body)
    {
        SqlTable::Row row;
        for (int c = 0; c < 17; ++c)
            row << QVariant(0);
        row[7] = body;
        cache->messageRows->store(cache->idMap->localIdOf(id), SqlTable::RowRef(new SqlTable::Row(row)));
    }
    QString made(const std::string& name, const std::string& bytes)
    {
        write(name, bytes);
        return QString::fromStdString(file(name));
    }
    // "group|tag|size|name|body|flags|hash" of each attachment of the message.
    std::vector<std::string> attachments(qint64 message)
    {
        const std::string all = sql("select string_agg(concat_ws('|', group_id, tag_type, size, name, body, flags, hash), "
                                    "';' order by group_id, tag_type) from attachments where message_id = $1",
                                    {std::to_string(message)});
        std::vector<std::string> rows;
        std::size_t start = 0;
        while (!all.empty() && start <= all.size()) {
            const std::size_t end = all.find(';', start);
            rows.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return rows;
    }
    int attachmentCount(qint64 message)
    {
        return std::stoi(sql("select count(*) from attachments where message_id = $1", {std::to_string(message)}));
    }
    // What B serves under the hash ("" when nothing).
    std::string fromSite(std::string hash)
    {
        for (char& c : hash)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string out = file("fetched-" + hash);
        std::filesystem::remove(out);
        AgentTest::shell("curl -sf -o " + AgentTest::quoted(out) + " 'http://" + AgentTest::loopbackAddress(0) +
                         ":4080/?hash=" + hash + "'");
        return contents(out);
    }

    qint64 project = 0;
    qint64 taskId = 0;
    std::unique_ptr<Listener> listenerHolder = std::make_unique<Listener>();
    Listener& listener = *listenerHolder;
};

std::string field(const std::string& row, int index)
{
    std::size_t start = 0;
    for (int i = 0; i < index; ++i)
        start = row.find('|', start) + 1;
    return row.substr(start, row.find('|', start) - start);
}

TEST_F(Exports, AMessagesFilesReachTheSiteAndAreRegisteredWithTheRewrittenLink)
{
    const QString a = made("u/a.png", "main picture bytes");
    const QString second = made("u/b.bin", "second file");
    const QString preview = made("u/c.pdf", "%PDF preview");
    const QString thumb = made("u/t1.png", "thumbnail one");
    const QString other = made("u/d.bin", "another second file");
    const QString body = QStringLiteral("look: ![%1](file://%1) done").arg(a);
    const qint64 message = newMessage(body);
    const int local = cache->idMap->localId(message);

    AttachmentDescription d1;
    d1.messageLocalId = local;
    d1.groupId = 1;
    d1.mainRow = 0;
    d1.secondRow = 1;
    d1.option = 7;
    d1.name = "a.png";
    d1.text = "main text";
    d1.mainPath = a;
    d1.secondPath = second;
    d1.previewPath = preview;
    d1.thumbnailPaths = {thumb};
    d1.size = 18;
    // Only a second file: it must not take the first description's group or option.
    AttachmentDescription d2;
    d2.messageLocalId = local;
    d2.groupId = 2;
    d2.secondRow = 0;
    d2.option = 9;
    d2.secondPath = other;
    d2.thumbnailPaths = {thumb};
    listener.exportFile(project, taskId, 0, "/proj", {d1, d2}, {});

    ASSERT_TRUE(waitFor([&] { return attachmentCount(message) == 6 && durno->pendingRegistrations().isEmpty(); },
                        90000))
        << log();
    const std::vector<std::string> rows = attachments(message);
    ASSERT_EQ(rows.size(), 6u);
    const std::string mainHash = field(rows[0], 6);
    EXPECT_EQ(rows[0], "1|0|18|a.png|main text|7|" + mainHash);
    EXPECT_EQ(mainHash.size(), 64u);
    EXPECT_EQ(rows[1], "1|1|13|||7|" + field(rows[1], 6));
    EXPECT_EQ(rows[2], "1|4|11|||7|" + field(rows[2], 6));
    EXPECT_EQ(rows[3], "1|6|12|||7|" + field(rows[3], 6));
    EXPECT_EQ(rows[4], "2|1|13|||9|" + field(rows[4], 6));
    EXPECT_EQ(rows[5], "2|4|19|||9|" + field(rows[5], 6));

    const QString link = QStringLiteral("%1?hash=%2&pid=%3")
                             .arg(session->connection.thumbnailUrl(static_cast<quint64>(project)),
                                  QString::fromStdString(mainHash))
                             .arg(project);
    EXPECT_EQ(sql("select body from messages where id = $1", {std::to_string(message)}),
              QStringLiteral("look: ![a.png](%1) done").arg(link).toStdString());

    // The in-process agent sends the main and second files on to B.
    EXPECT_TRUE(waitFor([&] { return fromSite(mainHash) == "main picture bytes"; }, 90000)) << log() << site->log();
    EXPECT_TRUE(waitFor([&] { return fromSite(field(rows[2], 6)) == "second file"; }, 90000));
}

TEST_F(Exports, AFacadeDownloadCallsBackWithTheBytesAndARefusedRequestIsLogged)
{
    // B holds a file, put there by a client of its own.
    write("x.bin", StorageTest::randomBytes(300000, 3));
    std::shared_ptr<StorageTest::Recorder> recorder;
    const auto other = IDurno::Client::create(vs("other"), StorageTest::Recorder::make(&recorder), 4);
    other->setAddresses(vs(siteControl()));
    ASSERT_TRUE(other->waitConnected(Vimu::Timer(30.0)));
    const auto exp = other->createExportSingle(Vimu::Ref<IDurno::ExportDelegate>(), vs("proj"), 1, path("x.bin"), true);
    ASSERT_TRUE(exp->wait(Vimu::Timer(60.0)));
    ASSERT_EQ(exp->error().code(), 0) << text(exp->error().formatMsg());
    const QString hash = vimuStringToQString(hashText(exp->hash())).toLower();

    listener.download(project, 42, hash, "/proj/x?.bin", false, false);
    ASSERT_TRUE(waitFor([&] { return !listener.done.isEmpty(); }, 90000)) << log() << site->log();
    const QStringList done = listener.done.first();
    EXPECT_EQ(done.mid(0, 3), (QStringList{"down", "42", hash.toUpper()}));
    EXPECT_TRUE(contents(done[3].toStdString()) == contents(file("x.bin")));
    EXPECT_TRUE(logHas("Downloading of file  in /proj/x?.bin is started$")) << log();
    EXPECT_EQ(durno->transfersInProgress(0), 0);

    // A project without sites: refused, shown once, the second refusal within 2 s only logged.
    const qint64 bare = newProject(std::string());
    listener.upload(bare, 1, hash, "p", false, false);
    ASSERT_TRUE(waitFor([&] { return logCount("No file storage allocated to this project") >= 1; })) << log();
    listener.upload(bare, 2, hash, "p", false, false);
    ASSERT_TRUE(waitFor([&] { return logCount("No file storage allocated to this project") >= 2; }));
    ASSERT_EQ(host.errors.size(), 1) << host.errors.join("\n").toStdString();
    EXPECT_TRUE(host.errors.first().startsWith("Durnavel.: No file storage allocated"));
    EXPECT_EQ(durno->transfersInProgress(1), 0);
}

TEST_F(Exports, AUniverseIdBeyondTheStoragesRangeIsRefusedNotCut)
{
    // 2^32 + 1 would reach the wire as universe 1.
    cache->projectUniverses.insert(project, (qint64(1) << 32) + 1);
    AttachmentDescription d;
    d.messageLocalId = cache->idMap->localIdOf(newMessage("text"));
    d.groupId = 1;
    d.mainRow = 0;
    d.name = "w.bin";
    d.mainPath = made("w.bin", "wide");
    d.thumbnailPaths = {d.mainPath};
    listener.exportFile(project, taskId, 0, "/proj", {d}, {});
    // The file and its thumbnail, each refused.
    ASSERT_EQ(host.errors.size(), 2);
    EXPECT_TRUE(host.errors.first().startsWith("Export of file failed: Universe id 4294967297"))
        << host.errors.first().toStdString();
    EXPECT_TRUE(durno->pendingRegistrations().isEmpty());
    EXPECT_EQ(durno->activeClient()->ioTable(IDurno::ioExports)->size(), 0);
}

TEST_F(Exports, AFailedUploadDoesNotCountAsActive)
{
    write("y.bin", "upload me");
    AttachmentDescription d;
    d.messageLocalId = cache->idMap->localIdOf(newMessage("text"));
    d.groupId = 1;
    d.mainRow = 0;
    d.name = "y.bin";
    d.mainPath = QString::fromStdString(file("y.bin"));
    // A thumbnail of other bytes: two tasks, not one refused as a duplicate.
    d.thumbnailPaths = {made("y.png", "thumbnail of y")};
    // The project's site answers nobody.
    project = newProject("127.0.0.1:" + std::to_string(StorageTest::freePort()));
    durno->activeClient()->setTableRefresh(IDurno::ioUploads, Vimu::Timer(0.2));
    listener.exportFile(project, taskId, 0, "/proj", {d}, {});
    ASSERT_TRUE(waitFor(
        [&] {
            const auto table = durno->activeClient()->ioTable(IDurno::ioUploads);
            for (int i = 0; i < table->size(); ++i)
                if (table->task(i)->state() == IDurno::tcFailed || table->task(i)->state() == IDurno::tcStopped)
                    return true;
            return false;
        },
        120000))
        << log();
    EXPECT_FALSE(durno->hasActiveTransfers(IDurno::ioUploads));
}

TEST_F(Exports, AFailedRegistrationIsKeptShownAndRetried)
{
    // A message the server does not know yet.
    const qint64 message = std::stoll(sql("select nextval('demo_ids')"));
    write("z.bin", "registered later");
    AttachmentDescription d;
    d.messageLocalId = cache->idMap->localIdOf(message);
    d.groupId = 3;
    d.mainRow = 0;
    d.name = "z.bin";
    d.text = "late";
    d.mainPath = QString::fromStdString(file("z.bin"));
    d.thumbnailPaths = {QString::fromStdString(file("z.bin"))};
    d.size = 16;
    listener.exportFile(project, taskId, 0, "/proj", {d}, {});
    ASSERT_TRUE(waitFor([&] { return !host.errors.isEmpty(); }, 60000)) << log();
    EXPECT_TRUE(host.errors.first().startsWith("Durnavel: "));
    EXPECT_FALSE(durno->pendingRegistrations().isEmpty());

    // Once the message exists the next pass registers it.
    const std::string task =
        sql("insert into tasks(id, project_id, name) values (nextval('demo_ids'), $1, 't') returning id",
            {std::to_string(project)});
    sql("insert into messages(id, task_id, user_id, body) values ($1, $2, 2, 'x') returning id",
        {std::to_string(message), task});
    ASSERT_TRUE(waitFor([&] { return attachmentCount(message) == 2 && durno->pendingRegistrations().isEmpty(); },
                        60000))
        << log();
    EXPECT_EQ(field(attachments(message)[0], 4), "late");
}

TEST_F(Exports, TheReviewProgramsThumbnailsAreExportedAndDescribed)
{
    // The review program's report goes to a channel that nobody serves here; the test hands
    // it over as the channel would.
    host.port = StorageTest::freePort();
    durno->viewers = {{"lunvex", QStringLiteral("\"%1\" \"%2/support/lunvexstub.py\" \"$(file)\" $(hide) $(userconf)")
                                          .arg(TEST_PYTHON, TEST_SOURCE_DIR)}};
    const qint64 message = newMessage("clip");
    AttachmentDescription d;
    d.messageLocalId = cache->idMap->localId(message);
    d.groupId = 4;
    d.mainRow = 0;
    d.name = "clip.mp4";
    d.text = "take 3";
    d.mainPath = made("clip.mp4", "not really a video");
    d.size = 18;
    listener.exportFile(project, taskId, 0, "/proj", {d}, {});
    EXPECT_EQ(durno->waitingForThumbnails().size(), 1) << log();

    // The review program writes its list into its run's folder; the channel reports it.
    QString report;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const QFileInfo& run : QDir(host.temp).entryInfoList({"thumbs-*"}, QDir::Dirs))
                if (QFileInfo::exists(run.filePath() + "/thumbs.json"))
                    report = run.filePath() + "/thumbs.json";
            return !report.isEmpty();
        },
        60000))
        << log();
    // A report of no pending run is ignored.
    write("forged/thumbs.json", "{\"rows\": []}");
    QMetaObject::invokeMethod(durno, "commenceExportThumbnales", Q_ARG(QString, QString::fromStdString(file("forged/thumbs.json"))));
    EXPECT_TRUE(logHas("is of no pending run: ignored")) << log();
    QMetaObject::invokeMethod(durno, "commenceExportThumbnales", Q_ARG(QString, report));
    EXPECT_TRUE(durno->waitingForThumbnails().isEmpty()) << log();

    ASSERT_TRUE(waitFor([&] { return attachmentCount(message) == 4 && durno->pendingRegistrations().isEmpty(); },
                        90000))
        << log();
    const std::vector<std::string> rows = attachments(message);
    EXPECT_EQ(field(rows[0], 1), "0");
    EXPECT_EQ(field(rows[0], 4), "take 3\n250 frames 25 fps") << log();
    EXPECT_EQ(field(rows[1], 1), "1");
    EXPECT_EQ(field(rows[2], 1), "2");
    EXPECT_EQ(field(rows[3], 1), "6");
    // The same report again: its run is no longer pending.
    QMetaObject::invokeMethod(durno, "commenceExportThumbnales", Q_ARG(QString, report));
    EXPECT_EQ(logCount("is of no pending run: ignored"), 2) << log();
}

} // namespace
