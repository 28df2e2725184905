// SqlQueryQObject: the standard receiving object that turns the results of its queries
// into Qt signals, for windows that connect them to their resultQuery slots:
//
//     auto* receiver = new CSql::QueryReceiver<SqlQueryQObject>("senderRoles", connection);
//     connect(receiver, SIGNAL(returnedResult(int,SqlTableRef)), this, SLOT(resultQuery(int,SqlTableRef)));
//     receiver->send(query, 2, false);
//
// The procedure of each signal is the catalogue id of the statement that produced the table.
// With firstTableOnly set, only the first table of each answer is emitted.
//
// GUI thread.
#pragma once

#include <QList>
#include <QObject>

// moc reads this header and not the C++20 of the base library's headers behind these.
#ifndef Q_MOC_RUN
#include "catalogue/query.h"
#include "engine/sqlresult.h"
#endif

class SqlQueryQObject : public QObject {
    Q_OBJECT

public:
    explicit SqlQueryQObject(QObject* parent = nullptr) : QObject(parent) {}

    // Emits the table; a null value feeds no put-off request.
    Vimu::Variant result(int tag, const SqlTableRef& table, int queryId, const PSql::Params& params);
    // Emits the catalogue ids of the failed request.
    void error(const CSql::QueryRef& query, const Vimu::Error& error);

    bool firstTableOnly = false;
    // The tag of the last answer seen; -2 before the first.
    int lastTag = -2;

Q_SIGNALS:
    void returnedResult(int procedure, SqlTableRef table);
    void returnedResultExt(int procedure, SqlTableRef table, PSql::Params params);
    void returnedError(QList<int> procs);
};
