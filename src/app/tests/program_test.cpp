// The program itself, run in a world of its own against the server stand-in: the exit codes of
// the command line, the single instance (a link handed over, --suicide, a port that something
// else holds), the end on a termination request, a broken personal GUI file, and the crash
// report of a fatal signal.

#include "support/programenv.h"



#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A running program, logged in and listening on its channel.
std::unique_ptr<QProcess> startLoggedIn(const ProgramEnv& env, QString& output, const QStringList& extra = {})
{
    std::unique_ptr<QProcess> program = env.start(extra);
    EXPECT_TRUE(ProgramEnv::waitForOutput(*program, output, QStringLiteral("Comport listening on port")))
        << output.toStdString();
    return program;
}

QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

} // namespace

TEST(Program, CommandLineEndings)
{
    struct Case {
        QStringList args;
        int exitCode;
        const char* output;
    };
    const Case cases[] = {
        {{QStringLiteral("--regproto")}, 0, "Protocol registration has been successful"},
        // 6005 ends the run with 1, the full code logged.
        {{QStringLiteral("--keep"), QStringLiteral("--keep")}, 1, "Value has multiple values --keep"},
        {{QStringLiteral("--userconf"), QStringLiteral("/tmp")}, 1, "Value has multiple values --userconf"},
        {{QStringLiteral("--suicide")}, 0, "no instance listens"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        ProgramEnv env;
        const ProgramEnv::Result r = env.run(c.args);
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output.toStdString();
        EXPECT_TRUE(r.output.contains(QLatin1String(c.output))) << r.output.toStdString();
        if (c.args.first() == QLatin1String("--regproto"))
            EXPECT_TRUE(QFile::exists(env.path(QStringLiteral("data/applications/pellora-url-handler.desktop"))));
    }
}

TEST(Program, SecondStartHandsOverItsLinkAndSuicideEndsBoth)
{
    ProgramEnv env;
    ProgramEnv::saveDemoAccount(env);
    QString output;
    std::unique_ptr<QProcess> first = startLoggedIn(env, output);

    // The log of neither shows the link's password or token.
    const ProgramEnv::Result second = env.run({QStringLiteral("pellora:/task/15?usr=demo&pwd=hunter2&token=t0k3n")}, 20000);
    EXPECT_EQ(second.exitCode, 0) << second.output.toStdString();
    EXPECT_TRUE(second.output.contains(QStringLiteral("Pellora is already running.")));
    EXPECT_FALSE(second.output.contains(QStringLiteral("REINIT APP")));
    EXPECT_TRUE(ProgramEnv::waitForOutput(*first, output,
                                          QStringLiteral("'input url pellora:/task/15?usr=demo&pwd=***&token=***'")))
        << output.toStdString();
    EXPECT_TRUE(ProgramEnv::waitForOutput(*first, output, QStringLiteral("navigate pellora:/task/15?usr=demo&pwd=***")))
        << output.toStdString();
    for (const QString& text : {second.output, output}) {
        EXPECT_FALSE(text.contains(QStringLiteral("hunter2")));
        EXPECT_FALSE(text.contains(QStringLiteral("t0k3n")));
    }

    const ProgramEnv::Result suicide = env.run({QStringLiteral("--suicide")}, 20000);
    EXPECT_EQ(suicide.exitCode, 0) << suicide.output.toStdString();
    const ProgramEnv::Result end = ProgramEnv::finish(*first, output, 20000);
    EXPECT_TRUE(end.finished);
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_TRUE(end.output.contains(QStringLiteral("DESTROY APP")));
}

TEST(Program, SomethingElseOnThePort)
{
    ProgramEnv env;
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, static_cast<quint16>(env.port())));
    const ProgramEnv::Result r = env.run({}, 30000);
    EXPECT_EQ(r.exitCode, 1) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("port %1 in use").arg(env.port()))) << r.output.toStdString();
}

TEST(Program, TerminationFifoEndsTheRunInOrder)
{
    ProgramEnv env;
    ProgramEnv::saveDemoAccount(env);
    QString output;
    std::unique_ptr<QProcess> program = startLoggedIn(env, output);
    const QString fifo = env.path(QStringLiteral("runtime/vimu/%1_te").arg(program->processId()));
    const int fd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << fifo.toStdString();
    EXPECT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    const ProgramEnv::Result r = ProgramEnv::finish(*program, output, 20000);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("main, gui, columns, history configs have been stored.")));
    EXPECT_TRUE(r.output.contains(QStringLiteral("DESTROY APP")));
}

TEST(Program, BrokenGuiFileIsKeptAsideOnce)
{
    ProgramEnv env;
    ProgramEnv::saveDemoAccount(env);
    const QString gui = QDir(env.userConf()).filePath(QStringLiteral("gui.personal.conf"));
    {
        QFile file(gui);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?>\n<config><appBuild>unclosed");
    }
    QString output;
    std::unique_ptr<QProcess> program = startLoggedIn(env, output);
    ::kill(static_cast<pid_t>(program->processId()), SIGTERM);
    const ProgramEnv::Result r = ProgramEnv::finish(*program, output, 20000);
    EXPECT_EQ(r.exitCode, 0);
    // Offscreen, the box's text goes to the standard error output, a line of its own.
    EXPECT_EQ(r.output.split(QLatin1Char('\n')).count(QStringLiteral("Warning: configuration loading!")), 1)
        << r.output.toStdString();
    const QStringList bad = QDir(env.userConf()).entryList({QStringLiteral("gui.personal.conf.bad-*")}, QDir::Files);
    ASSERT_EQ(bad.size(), 1);
    QFile kept(QDir(env.userConf()).filePath(bad.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().contains("unclosed"));
    // A fresh file took its place.
    EXPECT_TRUE(QFile::exists(gui));
}

// The report first (the base library's "crash.txt"), then the crash mode, a process of its
// own, copies the files without their secrets and writes the information text.
TEST(Program, FatalSignalWritesTheReport)
{
    ProgramEnv env;
    ProgramEnv::saveDemoAccount(env);
    ASSERT_FALSE(QDir(env.userConf()).entryList({QStringLiteral(".ulac*")}, QDir::Files | QDir::Hidden).isEmpty());
    {
        QFile personal(QDir(env.userConf()).filePath(QStringLiteral("main.personal.conf")));
        ASSERT_TRUE(personal.open(QIODevice::WriteOnly));
        personal.write("<?xml version=\"1.0\"?>\n<config><default><proxy><address>p:80</address><user>u</user>"
                       "<password>hunter2</password></proxy></default></config>");
    }
    QString output;
    std::unique_ptr<QProcess> program = startLoggedIn(env, output);
    const qint64 pid = program->processId();
    ::kill(static_cast<pid_t>(pid), SIGSEGV);
    program->waitForFinished(20000);
    EXPECT_EQ(program->exitStatus(), QProcess::CrashExit);

    const QString folder = env.path(QStringLiteral("tmp/tempPellora-%1").arg(::geteuid()));
    struct stat st {};
    ASSERT_EQ(::stat(folder.toLocal8Bit().constData(), &st), 0) << folder.toStdString();
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const QStringList reports = QDir(folder).entryList({QStringLiteral("pellora_build_23334_*")}, QDir::Dirs);
    ASSERT_EQ(reports.size(), 1);
    const QString report = QDir(folder).filePath(reports.first());
    EXPECT_TRUE(reports.first().endsWith(QStringLiteral("_%1").arg(pid)));
    QFile info(QDir(report).filePath(QStringLiteral("crash.txt")));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QByteArray text = info.readAll();
    EXPECT_TRUE(text.contains("Pellora build 23334"));
    EXPECT_TRUE(text.contains("Debug level 0."));

    // The crash mode writes the information text last.
    const QString inf = QDir(report).filePath(reports.first() + QStringLiteral(".dmp.inf"));
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(inf) && clock.elapsed() < 30000)
        QThread::msleep(50);
    QFile infFile(inf);
    ASSERT_TRUE(infFile.open(QIODevice::ReadOnly)) << inf.toStdString();
    const QByteArray infText = infFile.readAll();
    EXPECT_TRUE(infText.startsWith("Pellora build 23334")) << infText.toStdString();
    EXPECT_TRUE(infText.contains("Create midi dump \nDump path: " + report.toUtf8() + " \ncreated \n"))
        << infText.toStdString();

    const QByteArray webPassword = ProgramEnv::standIn("STANDIN_WEB_PASSWORD").toUtf8();
    QStringList names;
    for (const QString& file : filesUnder(report)) {
        SCOPED_TRACE(file.toStdString());
        names.append(QFileInfo(file).fileName());
        QFile copy(file);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        const QByteArray bytes = copy.readAll();
        EXPECT_FALSE(bytes.contains("hunter2"));
        if (!webPassword.isEmpty()) {
            EXPECT_FALSE(bytes.contains(webPassword));
        }
        if (QFileInfo(file).fileName() == QLatin1String("main.personal.conf")) {
            EXPECT_TRUE(bytes.contains("<user>u</user>"));
        }
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_TRUE(names.contains(QStringLiteral("main.personal.conf"))) << names.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("main.conf"))) << names.join(QLatin1Char(' ')).toStdString();
    for (const QString& name : names)
        EXPECT_FALSE(name.startsWith(QStringLiteral(".ulac")) || name.startsWith(QStringLiteral("lgs")))
            << name.toStdString();
}
