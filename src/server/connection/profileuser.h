// ProfileUser: what the server says about the logged-in user: one profile row per cluster
// the session reaches, the user's id on each, the root rights per universe and the
// session's random key per cluster. The session's ServerConnection owns it as the query
// receiver "dbUser" and sends the profile queries through it; readers ask it whenever they
// need a value (it tells nobody when it changes).
//
//     ProfileUser& me = *connection.profile();
//     const QString email = me.currentUserText();
//     const QVariant myIdThere = me.userValue(universeId, ProfileUser::ColUid);
//
// GUI thread only.
#pragma once

#include "engine/param.h"
#include "engine/querysender.h"
#include "engine/sqlresult.h"

#include <vimu/error.h>
#include <vimu/variant.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QVariant>

class ServerConnection;

class ProfileUser : public QObject {
public:
    // Columns of a profile row (catalogue entry 100 and the appended cluster).
    enum Column : int {
        ColMtm = 0,
        ColUid = 1,
        ColName = 3,
        ColEmail = 5,
        ColFlags = 10,
        ColRand = 18,
        ColFakeLoginActive = 19,
        ColShepherd = 20,
        ColCluster = 21
    };

    explicit ProfileUser(ServerConnection* connection = nullptr);
    ~ProfileUser() override;

    // Drops the profile rows, the rights and the user ids; the random keys stay.
    void clear();

    QString currentUserText() const;
    QString infoText() const;
    bool anyUserHas(int column, const QVariant& value) const;
    QList<QVariant> columnValues(int column) const;
    QVariant clusterValue(int cluster, int column) const;
    QVariant uidValue(int uid, int column) const;
    QVariant userValueById(qint64 taskId, int column) const;
    QList<QVariant> userValues(const QList<QVariant>& taskIds, int column) const;
    QVariant userValue(quint64 universeId, int column) const;
    SqlTable::RowRef clusterRow(int cluster) const;
    SqlTable::RowRef userRowById(int uid) const;
    // (uid, name, flags) of every profile row.
    QList<SqlTable::RowRef> userRows() const;
    QList<int> clusterIds() const { return rowsByCluster.keys(); }

    // The query sender's result: updates the profile from one answered procedure.
    Vimu::Variant result(int tag, const SqlTableRef& table, int queryId, const PSql::Params& params);
    // The query sender's error: logged as every unhandled query error, and kept until
    // takeLastError so that the connection can tell that an immediate send failed.
    void error(const CSql::QueryRef& query, const Vimu::Error& failure);
    Vimu::Error takeLastError();

    SqlTableRef table;
    QSet<int> uids;
    QMap<int, SqlTable::RowRef> rowsByCluster;
    QMap<int, qint64> rootRights;
    QMap<int, int> randIds;

private:
    // The text of a value in the profile's log lines.
    static QString valueText(const QVariant& value);
    BaseInterface* backend() const;

    ServerConnection* zConnection;
    Vimu::Error zLastError;
};

using ProfileReceiver = CSql::QueryReceiver<ProfileUser>;
