#include "support/updatehome.h"

#include "pyconfig.h"
#include "pytext_p.h"

#include "pykeywords_begin_p.h"
#include <zofiles.h>
#include "pykeywords_end_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDirIterator>
#include <QProcess>
#include <QTimer>

#include <unistd.h>

#include <atomic>

namespace {

std::string num(qint64 value)
{
    return std::to_string(value);
}

} // namespace

void writeTextFile(const QString& path, const char* text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

bool pathTaken(const QString& path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

QList<int> UpdatesHost::clusterKeys() const
{
    return conn ? conn->profile() ? QList<int>{1} : QList<int>{} : QList<int>{};
}

QList<int> UpdatesHost::universeIds() const
{
    return conn ? conn->universeIds() : QList<int>();
}

bool UpdatesHost::profileAnyUserHas(int column, const QVariant& value) const
{
    return conn && conn->profile() && conn->profile()->anyUserHas(column, value);
}

SqlTableModel* UpdatesHost::sharedModel(int kind, const QVariant& param, int maxAge, int priority)
{
    return models ? models->model(kind, param, maxAge, priority) : nullptr;
}

void UpdatesHost::downloadPlugin(int requestId, const QString& hash)
{
    downloads << QStringLiteral("%1:%2").arg(requestId).arg(hash);
    if (deliver)
        serve(requestId, hash);
}

void UpdatesHost::serveAll()
{
    for (const QString& download : downloads) {
        const int colon = download.indexOf(QLatin1Char(':'));
        serve(download.left(colon).toInt(), download.mid(colon + 1));
    }
}

void UpdatesHost::serve(int requestId, const QString& hash)
{
    QDirIterator files(storageFolder, QDir::Files);
    while (files.hasNext()) {
        const QString path = files.next();
        if (PyPlugins::fileContentHash(path).compare(hash, Qt::CaseInsensitive) != 0)
            continue;
        // The file storage reports on the GUI thread, after the request has returned.
        QTimer::singleShot(0, qApp, [requestId, hash, path] { pyPlugins().downloadFinished(requestId, hash, path); });
        return;
    }
}

bool UpdatesHost::extractArchive(const QString& archive, const QString& folder, qint64 maxEntries,
                                 qint64 maxUnpackedBytes) const
{
    return extractZip(archive, folder, ZipLimits{maxEntries, maxUnpackedBytes});
}

int UpdatesHost::askQuestion(const QString& title, const QString& text, int buttons, int defaultButton)
{
    questions.push_back({title, text, buttons, defaultButton});
    return answers.isEmpty() ? defaultButton : answers.takeFirst();
}

void UpdatesTest::SetUpTestSuite()
{
    PythonTest::SetUpTestSuite();
    RequestTest::app();
}

void UpdatesTest::SetUp()
{
    static std::atomic<int> counter{0};
    // Universes of this test alone: copies of the test running side by side never meet.
    u1 = 200000 + (::getpid() % 40000) * 40 + (++counter % 20) * 2;
    u2 = u1 + 1;
    auto& su = PgTest::superuser();
    for (const int u : {u1, u2}) {
        su.exec("insert into universes(id, name) values ($1, $2)", {num(u), "Plug-in universe " + num(u)});
        su.exec("insert into universe_users(universe_id, user_id, rights) values ($1, $2, 255)",
                {num(u), num(session.user.id)});
        // The module's settings stay unset unless a test sets them.
        for (const int attr : {560, 561, 562, 563})
            setAttribute(u, attr, nullptr);
    }
    host.conn = &session.connection;
    host.models = &models;
    host.session = true;
    host.storageFolder = QString::fromStdString(storage.str());
    setPyHost(&host);
}

void UpdatesTest::TearDown()
{
    home.registry.reset();
    setPyHost(nullptr);
    auto& su = PgTest::superuser();
    for (const int u : {u1, u2}) {
        su.exec("delete from plugins where universe_id = $1", {num(u)});
        su.exec("delete from universe_attributes where universe_id = $1", {num(u)});
        su.exec("delete from universe_users where universe_id = $1", {num(u)});
        su.exec("delete from universes where id = $1", {num(u)});
    }
}

void UpdatesTest::logOn()
{
    session.login();
    ASSERT_TRUE(session.connection.refreshProfile(false));
    models.setConnection(&session.connection);
    // The file-share module's settings of both universes, loaded before anything asks.
    QList<SqlTableModel*> settings;
    for (const int u : {u1, u2})
        for (const int kind : {DbModelKind::NameConvence, DbModelKind::NameConvenceDebug, DbModelKind::OstrivaneBuildIn,
                               DbModelKind::OstrivaneBuildInDebug})
            settings << models.model(kind, QVariant(u), -1, 2);
    ASSERT_TRUE(RequestTest::waitFor([&] {
        for (SqlTableModel* model : settings)
            if (!model || hasQueryInFlight(model))
                return false;
        return true;
    }));
    if (!home.registry)
        home.load();
    home.registry->watchPluginTable();
    ASSERT_TRUE(RequestTest::waitFor([&] {
        return home.registry->pluginListModel && home.registry->activePluginsModel &&
               !hasQueryInFlight(home.registry->pluginListModel) && !hasQueryInFlight(home.registry->activePluginsModel);
    }));
    RequestTest::spin(50);
}

void UpdatesTest::reloadModels()
{
    models.model(DbModelKind::Plugins, QVariant(), -1, 2);
    models.model(DbModelKind::PluginsActive, QVariant(), -1, 2);
    ASSERT_TRUE(RequestTest::waitFor([&] {
        return !hasQueryInFlight(home.registry->pluginListModel) && !hasQueryInFlight(home.registry->activePluginsModel);
    }));
    RequestTest::spin(50);
}

bool UpdatesTest::waitInstalled(int msec)
{
    const bool done = RequestTest::waitFor(
        [&] { return home.registry->pendingDownloads.isEmpty() && home.registry->pendingOstrivaneVersion.isNull(); },
        msec);
    RequestTest::spin(50);
    return done;
}

void UpdatesTest::addPlugin(qint64 id, int universe, const QString& path, int flags, const QString& package,
                            const QString& title, const QString& version, const QString& hash)
{
    PgTest::superuser().exec(
        "insert into plugins(id, universe_id, path, flags, package, title, version, hash) "
        "values ($1, $2, $3, $4, nullif($5, ''), $6, $7, $8)",
        {num(id), num(universe), path.toStdString(), num(flags), package.toStdString(), title.toStdString(),
         version.toStdString(), hash.toStdString()});
}

void UpdatesTest::setPlugin(qint64 id, const std::string& assignments)
{
    PgTest::superuser().exec("update plugins set " + assignments + " where id = $1", {num(id)});
}

void UpdatesTest::setAttribute(int universe, int attr, const char* value)
{
    if (value)
        PgTest::superuser().exec("insert into universe_attributes(universe_id, attr, value) values ($1, $2, $3) "
                                 "on conflict (universe_id, attr) do update set value = excluded.value",
                                 {num(universe), num(attr), value});
    else
        PgTest::superuser().exec("insert into universe_attributes(universe_id, attr, value) values ($1, $2, null) "
                                 "on conflict (universe_id, attr) do update set value = null",
                                 {num(universe), num(attr)});
}

QString UpdatesTest::archive(const std::string& name, const std::string& entriesJson)
{
    const QString path = QString::fromStdString(storage.file(name));
    QProcess maker;
    maker.start(QStringLiteral(TEST_PYTHON),
                {QStringLiteral(TEST_SOURCE_DIR "/support/makezip.py"), path, QString::fromStdString(entriesJson)});
    EXPECT_TRUE(maker.waitForFinished(30000));
    EXPECT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();
    return PyPlugins::fileContentHash(path);
}

QStringList UpdatesTest::entries() const
{
    QStringList out;
    const auto& list = home.config.pyplugins;
    for (int i = 0; i < list.xSize(); ++i) {
        const xPlugin& e = list[i];
        out << QStringLiteral("%1:%2:%3:%4:%5:%6")
                   .arg(e.typeInstall.xGet())
                   .arg(e.uid.xGet())
                   .arg(e.unid.xGet())
                   .arg(e.flags.xGet())
                   .arg(toQString(e.version.xGet()), toQString(e.path.xGet()));
    }
    return out;
}

xPlugin& UpdatesTest::entry(qint64 uid, int unid)
{
    const int index = home.registry->indexOf(QVariant(qlonglong(uid)), unid);
    EXPECT_GE(index, 0) << uid << " " << unid;
    return home.config.pyplugins[index < 0 ? 0 : index];
}
