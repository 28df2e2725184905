// What the Python runtime's tests share: a started base library and an offscreen
// QApplication, a way to run Python code in the embedded interpreter, the lines the log
// received, and stand-ins for the application's server connection.
//
//     class MyTest : public PythonTest {};
//     TEST_F(MyTest, Something)
//     {
//         ASSERT_NE(pySession(), nullptr);
//         EXPECT_EQ(run("import py_pellora_core"), "");
//         EXPECT_EQ(logCount("Python version is"), 1);
//     }
//
// Each test runs in a process of its own (ctest), so each sees a fresh interpreter.
#pragma once

#include "pyhost.h"
#include "pypython.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <string>
#include <vector>

class CacheManager;

class PythonTest : public ::testing::Test {
public:
    static void SetUpTestSuite();

    // Python code run under a guard in a fresh namespace (shared by later calls of the same
    // test): "" when it ran, else "<exception type>: <text>".
    static std::string run(const std::string& code);
    static std::string runFile(const std::string& path);
    // A new reference to the value of an expression in that namespace; null with the
    // exception cleared when it fails. The caller holds a guard.
    static PyObject* eval(const std::string& expression);
    // The repr() of an expression's value, or "<exception type>: <text>" when it raises.
    static std::string value(const std::string& expression);

    // The log lines since the last mark(), each without its prompts; with a kind
    // (Vimu::OutLog::LogType) only lines of that kind.
    static std::vector<std::string> logLines(int kind = 0);
    static void mark();
    // How many lines since the mark contain the text, and the index of the first (-1: none).
    static int logCount(const std::string& text);
    static int logIndex(const std::string& text);

#ifdef TEST_SOURCE_DIR
    // The source folder of the tests.
    static std::string sourceDir() { return TEST_SOURCE_DIR; }
#endif
};

// The server connection of the direct database backend: cluster 1, ids unchanged, and a
// session once told so.
class DirectDbHost : public PyHost {
public:
    QList<int> clusterKeys() const override { return {1}; }
    bool hasSession() const override { return session; }
    int serverClusterOf(int, const QVariant&) const override { return 1; }

    bool session = false;
};

// A JSON-RPC connection with two clusters that knows one universe per cluster.
class TwoClusterHost : public DirectDbHost {
public:
    QList<int> clusterKeys() const override { return {7, 3}; }
    int serverClusterOf(int kind, const QVariant& id) const override
    {
        if (kind != KindUniverse)
            return -1;
        return id.toInt() == 5 ? 3 : id.toInt() == 9 ? 7 : -1;
    }
    QVariant fromServerId(int kind, int cluster, const QVariant& id) const override
    {
        return kind == KindCheckItem ? QVariant(id.toLongLong() * 10 + cluster) : id;
    }
    QVariant toServerId(int kind, const QVariant& id) const override
    {
        return kind == KindCheckItem ? QVariant(id.toLongLong() / 10) : id;
    }
};

// The application as the plug-in runtime sees it, recording what the runtime asks of it: a
// live session once told so, message boxes, tray notices, usage statistics, the universes
// of tasks, and the application's refresh (a restart followed by the log-on hooks).
class RecordingHost : public DirectDbHost {
public:
    RecordingHost();
    ~RecordingHost() override;

    struct Box {
        BoxKind kind;
        QString title;
        int code;
        std::string text;
    };

    QVariant currentTaskUniverse() const override { return currentUniverse; }
    // A task cache holding one row for each task of taskUniverses, in a project of the
    // universe.
    CacheManager* cacheManager() const override;
    PyFileStorage* fileStorage() const override { return storage; }
    QVariant firstUniverseId() const override { return firstUniverse; }
    QString mapDirectoryPath(const QString& path) const override;
    QString applicationTempDir() const override { return tempDir.isEmpty() ? PyHost::applicationTempDir() : tempDir; }
    void messageBox(BoxKind kind, const QString& title, const Vimu::Error& error) override;
    void notifyUser(qint64 id, const QString& text, bool kind) override;
    void recordApiUsage(const QString& key, const QVariant& value) override { usage.insert(key, value); }
    void setDeveloperModeChecked(bool on) override { developerChecked = on; }
    void refreshPython() override;

    QVariant currentUniverse;
    QHash<qint64, QVariant> taskUniverses;
    mutable std::unique_ptr<CacheManager> cache;
    PyFileStorage* storage = nullptr;
    QVariant firstUniverse;
    // One prefix of the directory map.
    QString mapFrom;
    QString mapTo;
    QString tempDir;

    std::vector<Box> boxes;
    QStringList notices;
    QVariantMap usage;
    int developerChecked = -1;
    int refreshes = 0;
};
