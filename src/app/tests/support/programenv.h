// What the shell's tests share: a world of their own for the program (a temporary HOME with its
// XDG folders and TMPDIR, a main configuration aimed at the server stand-in through
// PELLORA_MAIN_CONF, a free channel port, a --userconf folder), and running the program in it.
//
//     ProgramEnv env(ProgramEnv::Database);
//     ProgramEnv::Result r = env.run({"--keep", "--keep"});
//     EXPECT_EQ(r.exitCode, 1);
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class ProgramEnv {
public:
    // The profile flags of the two backends.
    enum Backend { LoginServers, Database };

    explicit ProgramEnv(Backend backend = LoginServers);

    struct Result {
        int exitCode = -1;
        bool finished = false;
        QString output;
    };

    QString path(const QString& relative) const;
    QString userConf() const { return path(QStringLiteral("userconf")); }
    int port() const { return zPort; }
    Backend backend() const { return zBackend; }
    QProcessEnvironment environment() const;
    // Puts the environment into this process (for the program run in-process).
    void apply() const;
    // --userconf first, then the arguments.
    QStringList arguments(const QStringList& extra) const;

    // Runs the program to its end (killed after `msec`).
    Result run(const QStringList& extra, int msec = 60000) const;
    // Starts it; the caller waits and reads.
    std::unique_ptr<QProcess> start(const QStringList& extra) const;
    // Runs the program in this process, its environment put into this process first; the
    // program's exit code.
    int runInProcess(const QStringList& extra) const;
    // Reads what the program wrote until `text` appears; false after `msec`.
    static bool waitForOutput(QProcess& program, QString& output, const QString& text, int msec = 30000);
    static Result finish(QProcess& program, QString output, int msec = 30000);

    // The demo account as the login window keeps it after a login with "Remember me" and
    // "Login automatically": the program's next start in `env` logs in without a window. Logs
    // in from this process (made a Qt application when it is none yet).
    static void saveDemoAccount(const ProgramEnv& env);
    static int freePort();
    // The stand-in's value.
    static QString standIn(const char* key);

private:
    QTemporaryDir zDir;
    int zPort;
    Backend zBackend;
};
