// The thumbnail creator: the review program started from its template with each request
// text as one argument, without a shell, at idle priority in a group of its own; one run at
// a time; an overdue run ended; a missing viewer or program only logged; reports taken only
// from a pending run's folder.
#include "support/requesttest.h"
#include "support/storagetest.h"

#include <ifaceDurno/creatorthumbs.h>
#include <ifaceDurno/thumblist.h>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>

#include <csignal>
#include <filesystem>
#include <sched.h>

namespace {

class Creator : public AgentTest::Fixture {
protected:
    void SetUp() override
    {
        AgentTest::Fixture::SetUp();
        RequestTest::app();
        creator = std::make_unique<CreatorThumbs>(nullptr);
        creator->setViewers([this] { return viewers; });
        viewers = {{"lunvex", QStringLiteral("\"%1\" \"%2/support/lunvexstub.py\" \"$(file)\" $(hide) $(userconf)")
                                       .arg(TEST_PYTHON, TEST_SOURCE_DIR)}};
    }
    void TearDown() override
    {
        creator.reset();
        AgentTest::Fixture::TearDown();
    }
    // A run folder with a review list; its path.
    QString runWith(const std::string& folder, const std::string& body)
    {
        std::filesystem::create_directories(file(folder));
        write(folder + "/review.json", body);
        return QString::fromStdString(file(folder + "/review.json"));
    }
    // What the stub saw, once its run has ended.
    QJsonObject seen(const std::string& folder)
    {
        QJsonObject found;
        EXPECT_TRUE(RequestTest::waitFor(
            [&] {
                const QStringList names = QDir(QString::fromStdString(file(folder))).entryList({"seen-*.json"});
                if (names.isEmpty())
                    return false;
                const QByteArray bytes = QByteArray::fromStdString(
                    StorageTest::contents(file(folder) + "/" + names.first().toStdString()));
                found = QJsonDocument::fromJson(bytes).object();
                return !found.isEmpty();
            },
            20000));
        return found;
    }

    QList<ViewerEntry> viewers;
    std::unique_ptr<CreatorThumbs> creator;
};

TEST_F(Creator, EachTextIsOneArgumentOfAnIdleProgramInItsOwnGroup)
{
    // A name that a shell or a second substitution would change.
    const QString list = runWith("run $(HOME) a;b", "{}");
    creator->enqueue({list, "--mode thumb", "--fport 51051"}, QString::fromStdString(file("run $(HOME) a;b")));
    creator->processQueue();
    ASSERT_NE(creator->process(), nullptr) << log();
    const QJsonObject s = seen("run $(HOME) a;b");
    EXPECT_EQ(s["argv"].toArray(), (QJsonArray{list, "--mode thumb", "--fport 51051"}));
    EXPECT_EQ(s["pgid"].toInt(), s["pid"].toInt());
    EXPECT_EQ(s["policy"].toInt(), SCHED_IDLE);
    EXPECT_TRUE(logHas("Start hide lunvex: ")) << log();
    EXPECT_TRUE(RequestTest::waitFor([&] { return !creator->isBusy(); }));
}

TEST_F(Creator, MissingViewerProgramOrDocumentOnlyConsumeTheRequest)
{
    const QString list = runWith("a", "{}");
    viewers.clear();
    creator->enqueue({list}, QString());
    creator->processQueue();
    EXPECT_EQ(creator->queued(), 0);
    EXPECT_EQ(creator->process(), nullptr);
    EXPECT_TRUE(logHas("Spawn failed. Programm \"Lunvex\" not found.")) << log();

    viewers = {{"lunvex", "/nonexistent/lunvex \"$(file)\""}};
    creator->enqueue({list}, QString());
    creator->processQueue();
    EXPECT_EQ(creator->queued(), 0);
    EXPECT_TRUE(logHas("Spawn failed: /nonexistent/lunvex")) << log();

    creator->enqueue({QString::fromStdString(file("missing.json"))}, QString());
    creator->processQueue();
    EXPECT_EQ(creator->queued(), 0);
    EXPECT_FALSE(creator->isBusy());
}

TEST_F(Creator, OneRunAtATimeAndAnOverdueRunIsEnded)
{
    creator->setOverdueSeconds(1.0);
    const QString slow = runWith("slow", "{\"sleep\": 60}");
    const QString next = runWith("next", "{}");
    creator->enqueue({slow}, QString::fromStdString(file("slow")));
    creator->enqueue({next}, QString::fromStdString(file("next")));
    creator->processQueue();
    ASSERT_NE(creator->process(), nullptr);
    const pid_t first = creator->process()->pid();
    creator->processQueue();
    EXPECT_EQ(creator->queued(), 1);
    EXPECT_TRUE(creator->isBusy());
    // The poll runs the queue; past the watchdog the slow run is ended and the next starts.
    ASSERT_TRUE(RequestTest::waitFor([&] { return creator->process() && creator->process()->pid() != first; }, 20000));
    EXPECT_NE(::kill(first, 0), 0);
    seen("next");
    EXPECT_TRUE(RequestTest::waitFor([&] { return !creator->isBusy(); }));
}

TEST_F(Creator, AnOverdueRunDoesNotHoldTheQuit)
{
    creator->setOverdueSeconds(0.5);
    creator->enqueue({runWith("slow", "{\"sleep\": 60}")}, QString::fromStdString(file("slow")));
    creator->processQueue();
    ASSERT_NE(creator->process(), nullptr);
    const pid_t slow = creator->process()->pid();
    EXPECT_TRUE(creator->isBusy());
    RequestTest::spin(800);
    // Nothing waits, but the program has run past its time: it is ended, not waited for.
    EXPECT_FALSE(creator->isBusy());
    EXPECT_NE(::kill(slow, 0), 0);
}

TEST_F(Creator, AThumbnailListGivesOnlyFilesOfItsRun)
{
    std::filesystem::create_directories(file("run"));
    write("run/t1.png", "1");
    write("outside.png", "x");
    std::filesystem::create_symlink(file("outside.png"), file("run/link.png"));
    write("run/thumbs.json", "{\"rows\": [{\"message\": \"12\", \"group\": 3, \"tag\": 0, \"project\": \"7\", "
                             "\"folder\": \"/f\", \"thumbs\": [\"" + file("run/t1.png") + "\", \"" + file("outside.png") +
                             "\", \"" + file("run/link.png") + "\"], \"fps\": 25, \"frames\": 250}]}");
    ExportEntry waiting;
    waiting.messageId = 12;
    waiting.groupId = 3;
    waiting.tag = 0;
    waiting.description = "take 3";
    QList<ExportEntry> list{waiting};
    QList<ExportEntry> exports;
    QList<MediaInfo> media;
    readThumbnailList(QString::fromStdString(file("run/thumbs.json")), QString::fromStdString(file("run")), list, exports,
                      media);
    ASSERT_EQ(exports.size(), 1);
    EXPECT_EQ(exports.first().path, QString::fromStdString(file("run/t1.png")));
    EXPECT_EQ(exports.first().tag, 1);
    EXPECT_EQ(exports.first().projectId, 7);
    EXPECT_EQ(logCount("is outside its run's folder: ignored"), 2);
    EXPECT_TRUE(list.isEmpty());
    ASSERT_EQ(media.size(), 1);
    EXPECT_EQ(media.first().text, QString("take 3"));
    EXPECT_EQ(media.first().frames, 250);
}

TEST_F(Creator, ReportsCountOnlyInAPendingRunsFolder)
{
    const QString list = runWith("run", "{}");
    EXPECT_EQ(creator->claimReport(list), QString());
    creator->enqueue({list}, QString::fromStdString(file("run")));
    creator->processQueue();
    EXPECT_EQ(creator->pendingRuns(), 1);
    write("other/thumbs.json", "{}");
    EXPECT_EQ(creator->claimReport(QString::fromStdString(file("other/thumbs.json"))), QString());
    std::filesystem::create_symlink(file("other/thumbs.json"), file("run/link.json"));
    EXPECT_EQ(creator->claimReport(QString::fromStdString(file("run/link.json"))), QString());
    EXPECT_EQ(creator->claimReport(list), QFileInfo(QString::fromStdString(file("run"))).canonicalFilePath());
    EXPECT_EQ(creator->pendingRuns(), 0);
    EXPECT_EQ(creator->claimReport(list), QString());
    EXPECT_TRUE(RequestTest::waitFor([&] { return !creator->isBusy(); }));
}

} // namespace
