// The data layer's test surroundings.
#include "datatest.h"

#include <vimu/log.h>
#include <vimu/vimu.h>

#include <QGuiApplication>
#include <QProcess>

#include <array>
#include <ctime>

void startDataTests()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    Vimu::init(true);
    Vimu::out().setHistoryLimit(1000000);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "data_test";
    static char* argv[] = {name, nullptr};
    // Lives for the whole program, as an application does.
    new QGuiApplication(argc, argv);
}

// ---- LogWatch ----

namespace {

Vimu::OutLog::History history()
{
    Vimu::OutLog::History h;
    Vimu::out().fetchHistory(h, 0, -1);
    return h;
}

} // namespace

LogWatch::LogWatch() : zStart(history().size()) {}

std::vector<std::string> LogWatch::lines() const
{
    std::vector<std::string> out;
    const Vimu::OutLog::History h = history();
    for (size_t i = zStart; i < h.size(); ++i)
        out.push_back(h[i].text.isEmpty() ? std::string() : std::string(h[i].text.utf8()));
    return out;
}

bool LogWatch::has(const std::string& tail) const
{
    for (const std::string& line : lines()) {
        if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            return true;
    }
    return false;
}

bool LogWatch::mentions(const std::string& part) const
{
    for (const std::string& line : lines()) {
        if (line.find(part) != std::string::npos)
            return true;
    }
    return false;
}

// ---- TestListModel ----

TestListModel::TestListModel(bool tree, QObject* parent) : IFaceCacheAbstract(parent)
{
    hierarchical = tree;
    addColumn(0, QStringLiteral("id"));
}

void TestListModel::bind(CacheManager* manager, int kind, const QList<int>& parentIds, const QString& name)
{
    setModelKey(kind, name);
    setCacheManager(manager);
    attachListCache(kind);
    for (int id : parentIds)
        loadParent(id);
}

QVariant TestListModel::cellData(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int id = static_cast<int>(static_cast<qintptr>(index.internalId()));
    if (role == Qt::ToolTipRole)
        return QVariant();
    return role == IdRole ? QVariant(id) : QVariant(QString::number(id));
}

qint64 TestListModel::uidOf(int id) const
{
    return cacheManager ? cacheManager->idMap->serverId(id) : 0;
}

QUrl TestListModel::urlOf(int) const
{
    return QUrl();
}

QList<int> TestListModel::shownIds(const QModelIndex& parent) const
{
    QList<int> ids;
    for (int row = 0; row < rowCount(parent); ++row)
        ids.append(data(index(row, 0, parent), IdRole).toInt());
    return ids;
}

CheckedModel::CheckedModel(bool tree)
    : model(new TestListModel(tree)),
      tester(new QAbstractItemModelTester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal)),
      proxy(new QSortFilterProxyModel)
{
    proxy->setSourceModel(model.get());
    proxy->sort(0);
    proxyTester.reset(new QAbstractItemModelTester(proxy.get(), QAbstractItemModelTester::FailureReportingMode::Fatal));
}

// ---- NoticeLog ----

namespace {

QString parentText(const QModelIndex& parent)
{
    return parent.isValid() ? parent.data(IFaceAbstract::IdRole).toString() : QStringLiteral("root");
}

} // namespace

NoticeLog::NoticeLog(QAbstractItemModel* model)
{
    const auto range = [](char sign, const QModelIndex& p, int a, int b) {
        return QStringLiteral("%1(%2,%3..%4)").arg(QChar(sign)).arg(parentText(p)).arg(a).arg(b);
    };
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this, range](const QModelIndex& p, int a, int b) { zEvents << range('+', p, a, b); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { zEvents << QStringLiteral("+."); });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this, range](const QModelIndex& p, int a, int b) { zEvents << range('-', p, a, b); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { zEvents << QStringLiteral("-."); });
}

QStringList NoticeLog::take()
{
    return std::exchange(zEvents, QStringList());
}

std::vector<int> valuesOf(const QList<int>& ids)
{
    return std::vector<int>(ids.begin(), ids.end());
}

RowRef rowOf(const QList<QVariant>& values)
{
    return RowRef(new QList<QVariant>(values));
}

SqlTable tableOf(const QStringList& columns, const QList<QList<QVariant>>& rows)
{
    SqlTable table;
    table.columns = columns;
    for (const QList<QVariant>& row : rows)
        table.rows.append(rowOf(row));
    return table;
}

// ---- Time zones and the Python models ----

ZonePin::ZonePin(const char* tz) : zOld(qgetenv("TZ"))
{
    qputenv("TZ", tz);
    tzset();
}

ZonePin::~ZonePin()
{
    if (zOld.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zOld);
    tzset();
}

const std::vector<const char*> pinnedZones{"UTC0", "IST-5:30", "CET-1CEST,M3.5.0,M10.5.0/3",
                                           "NST3:30NDT,M3.2.0,M11.1.0"};

std::string pinnedZoneName(size_t index)
{
    static const std::array<const char*, 4> names{"Utc", "HalfHourAhead", "CentralEurope",
                                                  "HalfHourBehindWithSummer"};
    return index < names.size() ? names[index] : "Zone" + std::to_string(index);
}

QByteArray runPython(const QByteArray& script, const QByteArray& input, const char* tz)
{
    QProcess python;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QString::fromLatin1(tz));
    python.setProcessEnvironment(env);
    python.start(QStringLiteral(TEST_PYTHON), {QStringLiteral("-c"), QString::fromUtf8(script)});
    if (!python.waitForStarted(10000)) {
        ADD_FAILURE() << "python did not start";
        return QByteArray();
    }
    python.write(input);
    python.closeWriteChannel();
    if (!python.waitForFinished(30000)) {
        python.kill();
        python.waitForFinished(5000);
        ADD_FAILURE() << "python did not finish";
        return QByteArray();
    }
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return QByteArray();
    }
    return python.readAllStandardOutput();
}
