// The update check against the server stand-in's releases, with the in-process agent and
// agent B holding the package: the offer, the download from B, the checked private copy
// whose path is shown, a tampered package refused, the pause between automatic offers of
// one build, and the answers without an offer.
#include "support/durnotest.h"
#include "support/pg_standin.h"

#include <ifaceDurno/hashtext.h>

#include "engine/vimuqt.h"

#include <QDate>
#include <QFileInfo>

#include <sys/stat.h>

using StorageTest::vs;

namespace {

// This program's build, in the release text.
constexpr int build = 4711;

class Updates : public DurnoTest::Fixture {
protected:
    void SetUp() override
    {
        DurnoTest::Fixture::SetUp();
        hookUp();
        startSite();
        ASSERT_NO_FATAL_FAILURE(connectLocal());
        host.release = QStringLiteral("Pellora 3.1 release compiled 2025-01-02 03:04:05 (build %1)").arg(build);
    }

    // The package stored on B alone, through a client of B's own; its hash text.
    QString packageOnSite(const std::string& bytes)
    {
        write("pkg/pellora-setup.bin", bytes);
        std::shared_ptr<StorageTest::Recorder> view;
        const auto b = IDurno::Client::create(vs("tester"), StorageTest::Recorder::make(&view), 4);
        b->setAddresses(vs(siteControl()));
        EXPECT_TRUE(b->waitConnected(Vimu::Timer(30.0)));
        const auto exp = b->createExportSingle(Vimu::Ref<IDurno::ExportDelegate>(), vs("Pellora-update"), 0,
                                               path("pkg/pellora-setup.bin"), true);
        EXPECT_TRUE(exp->wait(Vimu::Timer(60.0)));
        EXPECT_EQ(exp->error().code(), 0) << AgentTest::text(exp->error().msg());
        return IFaceDurno::hashToText(exp->hash());
    }
    // The version of this session's release: a key of the server's release table, which
    // tests running at the same time share, so one of the session's own.
    int version() const { return build + 1 + static_cast<int>(session->user.id % 1000000); }
    // A release of this session's user, newer than any build.
    void release(int channel, const QString& hash)
    {
        PgTest::superuser().exec("insert into releases(id, kind, hash, released, for_user, description, site) "
                                 "values ($1, $2, $3, '2040-01-01', $4, 'What is new', $5)",
                                 {std::to_string(version()), std::to_string(channel), hash.toStdString(),
                                  std::to_string(session->user.id), siteTransfer()});
    }
    void TearDown() override
    {
        if (session)
            PgTest::superuser().exec("delete from releases where for_user = $1", {std::to_string(session->user.id)});
        DurnoTest::Fixture::TearDown();
    }
    bool answered()
    {
        return waitFor([&] { return !durno->updateCheckPending(); }, 30000);
    }
};

TEST_F(Updates, ANewerReleaseIsDownloadedFromTheSiteCheckedAndItsCopyShown)
{
    const std::string bytes(300000, 'p');
    const QString hash = packageOnSite(bytes);
    release(21, hash);
    host.updateAnswers = {1, 1};
    durno->checkUpdates(true, 21, false);
    EXPECT_TRUE(durno->updateCheckPending());
    ASSERT_TRUE(answered()) << log();
    ASSERT_EQ(host.updateWindows.size(), 1) << log();
    EXPECT_EQ(host.updateWindows[0]["textOk"].toString(), "Download now");
    EXPECT_EQ(host.updateWindows[0]["news"].toString(), "What is new");
    EXPECT_EQ(host.updateWindows[0]["versionSwitchOption"].toInt(), 1);
    EXPECT_TRUE(logHas("complied time is 2025-01-02 03:04:05 ")) << log();

    // Once the package is here, the install offer; the accepted package is checked and
    // shown, never started.
    ASSERT_TRUE(waitFor([&] { return !host.informations.isEmpty(); }, 90000)) << log() << site->log();
    ASSERT_EQ(host.updateWindows.size(), 2);
    EXPECT_EQ(host.updateWindows[1]["textOk"].toString(), "Install now");
    const QString shown = host.informations[0].section(QLatin1Char('\n'), -1);
    EXPECT_EQ(QFileInfo(shown).absolutePath(), host.temp + "/update");
    EXPECT_EQ(StorageTest::contents(shown.toStdString()), bytes);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(host.temp + "/update").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(host.lastUpdateOffer().version, version());
    EXPECT_EQ(host.lastUpdateOffer().date, QDate::currentDate().toString(Qt::ISODate));

    // A file other than the offered package is refused: no path is shown for it.
    write("pkg/tampered.bin", "not the package");
    host.updateAnswers = {1};
    durno->offerInstall(hash, QString::fromStdString(file("pkg/tampered.bin")));
    EXPECT_EQ(host.informations.size(), 1);
    EXPECT_TRUE(logHas("does not hold the content of hash")) << log();
}

TEST_F(Updates, AnAutomaticCheckDoesNotRepeatAnOfferWithinTwoDays)
{
    release(21, QString(64, QLatin1Char('A')));
    const struct {
        int daysAgo;
        bool manual;
        bool shown;
    } cases[] = {{1, false, false}, {2, false, false}, {1, true, true}, {3, false, true}};
    int quiet = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.daysAgo << " days ago, manual " << c.manual);
        host.setLastUpdateOffer({version(), QDate::currentDate().addDays(-c.daysAgo).toString(Qt::ISODate)});
        host.updateWindows.clear();
        durno->checkUpdates(c.manual, 21, false);
        // An offer held back says so in the log alone.
        if (!c.shown)
            ++quiet;
        ASSERT_TRUE(waitFor([&] {
            return c.shown ? !host.updateWindows.isEmpty() : logCount("New updates are available.") == quiet;
        })) << log();
        ASSERT_TRUE(answered());
        EXPECT_EQ(host.updateWindows.size(), c.shown ? 1 : 0);
        EXPECT_EQ(logCount("New updates are available."), quiet);
    }
}

TEST_F(Updates, ChecksWithoutAnOffer)
{
    // No build time in the release text: nothing is sent.
    host.release = QStringLiteral("Pellora 3.1 release");
    durno->checkUpdates(true, 21, false);
    EXPECT_FALSE(durno->updateCheckPending());

    // No release: a manual check says so, an automatic one only logs it.
    host.release = QStringLiteral("Pellora 3.1 release compiled 2025-01-02 03:04:05 (build 1)");
    durno->checkUpdates(true, 2, false);
    // A second manual check while the first is pending sends nothing.
    durno->checkUpdates(true, 2, false);
    ASSERT_TRUE(answered()) << log();
    EXPECT_EQ(host.informations, QStringList{"Checking for updates...: Updates are not available."});
    durno->checkUpdates(false, 2, false);
    ASSERT_TRUE(waitFor([&] { return logCount("Updates are not available.") == 2; })) << log();
    EXPECT_EQ(host.informations.size(), 1);

    // A corporate installation is told to ask its administrator, without a way to accept.
    release(2, QString(64, QLatin1Char('B')));
    host.install = 0;
    durno->checkUpdates(true, 2, false);
    ASSERT_TRUE(answered());
    ASSERT_EQ(host.updateWindows.size(), 1);
    EXPECT_FALSE(host.updateWindows[0]["acceptEnabled"].toBool());
    EXPECT_EQ(host.updateWindows[0]["textOk"].toString(), "Update");
    EXPECT_TRUE(host.updateWindows[0]["file"].toString().contains("Contact your system administrator"));
}

} // namespace
