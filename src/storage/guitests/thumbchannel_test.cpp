// The thumbnail report through the real single-instance channel: the review program's
// packet 3 reaches the storage client object through the session hook-up, and the
// thumbnails it names are exported and registered on the server.
#include "support/durnotest.h"
#include "support/pg_standin.h"

#include <ifaceDurno/creatorthumbs.h>
#include <ifaceDurno/durnoobject.h>

#include <comport.h>

#include "cachemanager.h"

#include <QDir>

namespace {

struct Listener : DurnoObject {
    void downloadFinished(int, const QString&, const QString&) override {}
    void uploadFinished(int, const QString&, const QString&) override {}
};

std::string sql(const std::string& statement, const std::vector<std::string>& params = {})
{
    return PgTest::superuser().value(statement, params).value_or(std::string());
}

class ThumbChannel : public DurnoTest::Fixture {};

TEST_F(ThumbChannel, TheReviewProgramsReportArrivesOverTheChannel)
{
    host.port = StorageTest::freePort();
    Comport channel(host.port, nullptr);
    ASSERT_TRUE(channel.start());
    session = std::make_unique<RequestTest::Session>(true, "durnoch");
    hooks.host = &host;
    session->connection.setHooks(&hooks);
    cache = new CacheManager;
    cache->attachServices(&session->connection, durno);
    durno->connectThumbnailExport(&session->connection, &channel, cache);
    durno->viewers = {{"lunvex", QStringLiteral("\"%1\" \"%2/support/lunvexstub.py\" \"$(file)\" $(hide) $(userconf)")
                                          .arg(TEST_PYTHON, TEST_SOURCE_DIR)}};
    ASSERT_NO_FATAL_FAILURE(connectLocal());

    const std::string project =
        sql("insert into projects(id, universe_id, name) values (nextval('demo_ids'), 1, 'channel') returning id");
    cache->projectUniverses.insert(std::stoll(project), 1);
    const std::string task =
        sql("insert into tasks(id, project_id, name) values (nextval('demo_ids'), $1, 't') returning id", {project});
    const std::string message = sql(
        "insert into messages(id, task_id, user_id, body) values (nextval('demo_ids'), $1, 2, 'm') returning id", {task});
    write("clip.mp4", "clip bytes");

    Listener listener;
    listener.attach(durno);
    AttachmentDescription a;
    a.messageLocalId = cache->idMap->localIdOf(std::stoll(message));
    a.groupId = 1;
    a.mainRow = 0;
    a.name = "clip.mp4";
    a.text = "scene";
    a.mainPath = QString::fromStdString(file("clip.mp4"));
    a.size = 10;
    listener.exportFile(std::stoll(project), std::stoll(task), 0, "/proj", {a}, {});

    const auto count = [&] {
        return std::stoi(sql("select count(*) from attachments where message_id = $1", {message}));
    };
    ASSERT_TRUE(waitFor([&] { return count() == 4 && durno->pendingRegistrations().isEmpty(); }, 90000)) << log();
    EXPECT_EQ(sql("select string_agg(tag_type::text, ',' order by tag_type) from attachments where message_id = $1",
                  {message}),
              "0,1,2,6");
    EXPECT_EQ(sql("select body from attachments where message_id = $1 and tag_type = 0", {message}),
              "scene\n250 frames 25 fps");
    EXPECT_EQ(durno->thumbnailCreator()->pendingRuns(), 0);
}

} // namespace
