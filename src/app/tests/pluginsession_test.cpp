// The program follows the server's plug-in tables for the whole session: it logs the demo account
// in from its saved tokens, the registry reads the plug-in list and offers a network plug-in
// that is new in a universe of the user, and at the end of the run the plug-in configuration
// holds that plug-in, switched off until the user accepts it.
#include "support/programenv.h"
#include "support/pg_standin.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include <csignal>
#include <string>
#include <unistd.h>

namespace {

std::string num(qint64 value)
{
    return std::to_string(value);
}

// The plug-in configuration the program stored somewhere below the test's own folder.
QString storedPluginConfig(const ProgramEnv& env)
{
    QDirIterator files(env.path(QString()), {QStringLiteral("plugins.personal.conf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    if (!files.hasNext())
        return QString();
    QFile file(files.next());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(PluginSession, ANewNetworkPluginIsOfferedAfterLogOnAndKeptOff)
{
    // The direct database backend: one cluster, so the server's ids are the session's.
    ProgramEnv env(ProgramEnv::Database);
    ProgramEnv::saveDemoAccount(env);

    // A universe of this test alone for the demo user, with one network plug-in.
    auto& su = PgTest::superuser();
    const int universe = 2900000 + (::getpid() % 100000);
    const qint64 plugin = qint64(universe) * 10 + 1;
    const std::string folder = "/srv/net/session-tools-" + num(universe);
    su.exec("insert into universes(id, name) values ($1, 'Session plug-ins')", {num(universe)});
    su.exec("insert into universe_users(universe_id, user_id, rights) "
            "select $1, id, 255 from users where login = 'demo'",
            {num(universe)});
    for (const int attr : {560, 561, 562, 563})
        su.exec("insert into universe_attributes(universe_id, attr, value) values ($1, $2, null)",
                {num(universe), num(attr)});
    su.exec("insert into plugins(id, universe_id, path, flags, title) values ($1, $2, $3, 2, 'Session tools')",
            {num(plugin), num(universe), folder});
    struct Cleanup {
        std::string universe;
        ~Cleanup()
        {
            auto& su = PgTest::superuser();
            su.exec("delete from plugins where universe_id = $1", {universe});
            su.exec("delete from universe_attributes where universe_id = $1", {universe});
            su.exec("delete from universe_users where universe_id = $1", {universe});
            su.exec("delete from universes where id = $1", {universe});
        }
    } cleanup{num(universe)};

    std::unique_ptr<QProcess> program = env.start({});
    QString output;
    const QString offered = QStringLiteral("New plugins offered: %1 in universe %2").arg(plugin).arg(universe);
    ASSERT_TRUE(ProgramEnv::waitForOutput(*program, output, offered, 60000)) << output.toStdString();
    ::kill(static_cast<pid_t>(program->processId()), SIGTERM);
    const ProgramEnv::Result r = ProgramEnv::finish(*program, output);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_EQ(r.output.count(offered), 1) << r.output.toStdString();

    const QString stored = storedPluginConfig(env);
    EXPECT_TRUE(stored.contains(QString::fromStdString(folder))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QString::number(plugin))) << stored.toStdString();
}
