#include "connection/profileuser.h"

#include "connection/connection_p.h"
#include "connection/serverconnection.h"
#include "engine/vimuqt.h"

#include <vimu/log.h>
#include <vimu/outlog.h>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QMetaType>
#include <QStringList>
#include <QTime>
#include <QUrl>

#include <algorithm>

using ConnectionPrivate::info;

namespace {

// Id kinds of the server interface's cluster lookups.
constexpr int kindUniverse = 0;
constexpr int kindUser = 7;
constexpr int kindTask = 17;

} // namespace

ProfileUser::ProfileUser(ServerConnection* connection) : zConnection(connection) {}

ProfileUser::~ProfileUser() = default;

BaseInterface* ProfileUser::backend() const
{
    if (!zConnection)
        return nullptr;
    BaseInterfaceRef& ref = zConnection->interfaceRef();
    return ~ref ? ref.obj() : nullptr;
}

void ProfileUser::clear()
{
    table = SqlTableRef();
    rootRights = QMap<int, qint64>();
    rowsByCluster = QMap<int, SqlTable::RowRef>();
    uids = QSet<int>();
}

QString ProfileUser::currentUserText() const
{
    if (!table || table->rows.isEmpty() || !table->rows.first())
        return QString();
    return table->rows.first()->value(ColEmail).toString();
}

QString ProfileUser::infoText() const
{
    if (!table || table->rows.isEmpty() || !table->rows.first())
        return QString();
    return table->rows.first()->value(ColName).toString();
}

bool ProfileUser::anyUserHas(int column, const QVariant& value) const
{
    if (!table)
        return false;
    return std::any_of(table->rows.begin(), table->rows.end(),
                       [&](const SqlTable::RowRef& row) { return ~row && row->value(column) == value; });
}

QList<QVariant> ProfileUser::columnValues(int column) const
{
    return table ? table->columnValues(column) : QList<QVariant>();
}

QVariant ProfileUser::clusterValue(int cluster, int column) const
{
    const SqlTable::RowRef row = rowsByCluster.value(cluster);
    return ~row ? row->value(column) : QVariant();
}

SqlTable::RowRef ProfileUser::clusterRow(int cluster) const
{
    return rowsByCluster.value(cluster);
}

SqlTable::RowRef ProfileUser::userRowById(int uid) const
{
    if (table)
        for (const SqlTable::RowRef& row : table->rows)
            if (~row && row->value(ColUid).toInt() == uid)
                return row;
    return SqlTable::RowRef();
}

QVariant ProfileUser::uidValue(int uid, int column) const
{
    const SqlTable::RowRef row = userRowById(uid);
    return ~row ? row->value(column) : QVariant();
}

QVariant ProfileUser::userValueById(qint64 taskId, int column) const
{
    BaseInterface* base = backend();
    if (!base)
        return QVariant();
    return clusterValue(base->clusterOfId(kindTask, QVariant(taskId)), column);
}

QList<QVariant> ProfileUser::userValues(const QList<QVariant>& taskIds, int column) const
{
    QList<QVariant> values;
    BaseInterface* base = backend();
    if (!base)
        return values;
    const QSet<int> clusters = base->clustersOfVariantList(kindTask, taskIds);
    for (auto it = rowsByCluster.cbegin(); it != rowsByCluster.cend(); ++it)
        if (clusters.contains(it.key()) && ~it.value())
            values.append(it.value()->value(column));
    return values;
}

QVariant ProfileUser::userValue(quint64 universeId, int column) const
{
    BaseInterface* base = backend();
    if (!base)
        return QVariant();
    return clusterValue(base->clusterOfId(kindUniverse, QVariant(universeId)), column);
}

QList<SqlTable::RowRef> ProfileUser::userRows() const
{
    QList<SqlTable::RowRef> rows;
    if (table)
        for (const SqlTable::RowRef& row : table->rows)
            if (~row)
                rows.append(SqlTable::RowRef(
                    new SqlTable::Row{row->value(ColUid), row->value(ColName), row->value(ColFlags)}));
    return rows;
}

Vimu::Variant ProfileUser::result(int, const SqlTableRef& answer, int queryId, const PSql::Params&)
{
    const auto rowsOf = [&answer]() { return answer ? answer->rows : QList<SqlTable::RowRef>(); };
    switch (queryId) {
    case 1:
        if (Vimu::out().debugLevel() >= 4)
            Vimu::printDebug(4, Vimu::String("At logon user."));
        break;
    case 11:
        if (!rowsOf().isEmpty() && ~rowsOf().first())
            info(QStringLiteral("Fake login as %1").arg(rowsOf().first()->value(0).toInt()));
        break;
    case 100: {
        // A profile answer replaces the profile rows and what is read from them; the rights
        // come with their own answer and stay.
        if (!answer || answer.obj() != table.obj()) {
            table = answer;
            rowsByCluster = QMap<int, SqlTable::RowRef>();
            uids = QSet<int>();
        }
        info(QStringLiteral("Ready user: %1\nName: %1").arg(valueText(columnValues(ColName))));
        QString clusters = QStringLiteral("clusters ids:\n");
        QList<QVariant> ids;
        for (const SqlTable::RowRef& row : rowsOf()) {
            if (!row)
                continue;
            const int cluster = row->value(ColCluster).toInt();
            const int uid = row->value(ColUid).toInt();
            rowsByCluster.insert(cluster, row);
            uids.insert(uid);
            ids.append(uid);
            clusters += QStringLiteral("cluster %1 - user internal id %2\n").arg(cluster).arg(uid);
        }
        info(clusters);
        if (BaseInterface* base = backend())
            info(QStringLiteral("user original ids: %1").arg(valueText(base->mapIdList(kindUser, ids))));
        const QList<SqlTable::RowRef> rows = rowsOf();
        if (rows.size() > 1 && ~rows.first()) {
            const QVariant first = rows.first()->value(ColEmail);
            for (int i = 1; i < rows.size(); ++i)
                if (~rows[i] && rows[i]->value(ColEmail) != first)
                    Vimu::printWarning(qStringToVimuString(QStringLiteral("Emails is not equal: %1 != %2")
                                                               .arg(first.toString(),
                                                                    rows[i]->value(ColEmail).toString())));
        }
        break;
    }
    case 101:
    case 145:
        // The renewed key of each cluster, with the cluster the request engine appends; an
        // answer without that column names no cluster and changes nothing.
        if (answer && answer->columns.size() >= 2) {
            randIds = QMap<int, int>();
            for (const SqlTable::RowRef& row : rowsOf())
                if (~row)
                    randIds.insert(row->value(1).toInt(), row->value(0).toInt());
        }
        break;
    case 102: {
        // Each answer is the whole list of the user's universes.
        QMap<int, qint64> rights;
        for (const SqlTable::RowRef& row : rowsOf())
            if (~row)
                rights.insert(row->value(0).toInt(), row->value(1).toLongLong());
        rootRights = rights;
        break;
    }
    case 126:
        if (Vimu::out().debugLevel() >= 4)
            Vimu::printDebug(4, Vimu::String("User set lang."));
        break;
    default:
        if (Vimu::out().debugLevel() >= 1)
            Vimu::printDebug(1, qStringToVimuString(QStringLiteral("Object %1. WARNING. Procedure is not receive: %2")
                                                        .arg(objectName())
                                                        .arg(queryId)));
        break;
    }
    return Vimu::Variant();
}

void ProfileUser::error(const CSql::QueryRef&, const Vimu::Error& failure)
{
    Vimu::printWarning(
        qStringToVimuString(QStringLiteral("Object %1. Not treated with the query error.").arg(objectName())));
    zLastError = failure;
}

Vimu::Error ProfileUser::takeLastError()
{
    const Vimu::Error e = zLastError;
    zLastError = Vimu::Error();
    return e;
}

QString ProfileUser::valueText(const QVariant& value)
{
    if (!value.isValid())
        return QStringLiteral("Invalid Type");
    const int type = value.metaType().id();
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        const QList<QVariant> items = value.toList();
        if (items.isEmpty())
            return QStringLiteral("Empty");
        QString text = QStringLiteral("\n");
        for (const QVariant& item : items)
            text += valueText(item) + QLatin1Char('\n');
        return text + QStringLiteral("count: %1").arg(items.size());
    }
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (type) {
    case QMetaType::Bool:
        return QString::number(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble());
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return bytes.isEmpty() ? QStringLiteral("Empty") : QStringLiteral("Byte Array: ") + QString::fromUtf8(bytes);
    }
    case QMetaType::QDate:
        return value.toDate().isValid() ? QLocale::system().toString(value.toDate(), QLocale::ShortFormat)
                                        : QStringLiteral("NULL");
    case QMetaType::QTime:
        return value.toTime().isValid() ? QLocale::system().toString(value.toTime(), QLocale::LongFormat)
                                        : QStringLiteral("Invalid Time");
    case QMetaType::QDateTime:
        return value.toDateTime().isValid()
                   ? QLocale::system().toString(value.toDateTime(), QLocale::ShortFormat)
                   : QStringLiteral("Invalid DateTime");
    case QMetaType::QUrl:
        return value.toUrl().isEmpty() ? QStringLiteral("Empty")
                                       : (value.toUrl().isValid() ? value.toUrl().toString()
                                                                  : QStringLiteral("Invalid Url"));
    default:
        return QString::fromLatin1(value.metaType().name()) + QStringLiteral(" Cout QVariant::Type No Support");
    }
}
