// CSql::Query: one request to the server, held through the counted CSql::QueryRef.
//
// A request is an ordered batch of catalogue procedures (ids of the query catalogue), each
// with its parameter block, an optional put-off request that runs with a value taken from
// that procedure's answer, nested procedure calls (additiveProcedures), SQL texts that
// replace the catalogue's for this request (textOverrides), plug-in event ids, the server
// clusters it names, the busy animation shown while it runs and the requests to send after
// it. Preparing it for a backend writes the sent record (sentParams, sentText,
// sentStatements, modifying), which the answer is split by.
//
//     CSql::QueryRef q(new CSql::Query);
//     q->addProcedure(103, ParamList() << Param(userId));
//     q->addProcedure(104, ParamList() << Param(userId));
//     sender->send(q, 2, true);
//
// Nothing guards the members: the builder fills the request on its thread and does not
// touch it once it is sent; preparation writes only the sent record and `modifying`; the
// answer is handled after the interface is done with the request.
#pragma once

#include "engine/param.h"

#include <vimu/ref.h>

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

class QWidget;
class WSqlSender;

namespace CSql {

// Which widgets show the busy animation while a request is pending. The owner and the
// widgets are borrowed; a null owner means no animation.
struct WaitAnimation {
    WSqlSender* owner = nullptr;
    // Empty: the owner itself is covered when it is a widget.
    QList<QWidget*> widgets;
    // 0 none, 1 at once, anything else after 2000 ms.
    int mode = 0;

    bool operator==(const WaitAnimation& o) const { return owner == o.owner && widgets == o.widgets && mode == o.mode; }
    bool operator!=(const WaitAnimation& o) const { return !(*this == o); }
};

// One statement as it was sent: its catalogue id and how many of the sent values are its.
struct SentStatement {
    int procedureId = 0;
    int paramCount = 0;
};

class Query;
using QueryRef = Vimu::ObjRef<Query>;

class Query {
public:
    // An empty request; an event id of -2 means none.
    Query(const WaitAnimation& animation = WaitAnimation(), const QString& tag = QString(), int eventId = -2,
          const QList<int>& clusters = QList<int>());
    // A request with its first procedure; `putoff` may be null.
    Query(int procedureId, const ParamList& params, const QueryRef& putoff = QueryRef(),
          const WaitAnimation& animation = WaitAnimation(), const QString& tag = QString(), int eventId = -2,
          const QList<int>& clusters = QList<int>());
    // An empty request with a whole list of event ids (how answered requests are re-created).
    Query(const WaitAnimation& animation, const QString& tag, const QList<int>& eventIds, const QList<int>& clusters);

    // Appends to procedures, params and putoffQueries together, so that index i always
    // names statement i; a null put-off still takes its place.
    Query& addProcedure(int procedureId, const ParamList& params, const QueryRef& putoff = QueryRef());
    Query& addCluster(int clusterId);
    void setClusters(const QList<int>& list) { clusters = list; }
    void setWaitAnimation(const WaitAnimation& animation) { waitAnimation = animation; }
    void addNextQuery(const QueryRef& next) { nextQueries.append(next); }
    // -2 is ignored.
    void addEventId(int eventId);
    void clearEventIds() { eventIds.clear(); }

    // Gives the value to every PUTOFF parameter of the blocks that wait for one; nested
    // blocks are left alone.
    void fillPutoffParams(const Vimu::Variant& value);
    // Appends the other request's event ids and procedures and takes over its nested
    // procedures and text overrides (its values win) — only when both name the same
    // clusters; otherwise nothing changes.
    Query& mergeProcedures(const Query& other);
    // Whether the request may be repeated after a lost connection: every procedure, and
    // every procedure of its put-off requests (one level), only reads.
    bool canRetry() const;

    // Forgets what was sent; `modifying` and the description stay.
    void clearSent();
    void addSentParams(const QList<Vimu::Variant>& values);
    void addSentStatement(SentStatement statement) { sentStatements.append(statement); }
    void appendSentText(const QString& text) { sentText += text; }

    // The log line of the request; `sent` adds the sent record. Its pieces depend on the
    // module log's debug level (text from 2, parameters from 3, nested procedures and
    // put-off requests of an unsent request from 4). Values of procedures that carry
    // passwords, keys or certificates show as "***".
    QString dump(bool sent) const;
    // The parameter part of dump: the sent values when `sent` and there are any, else the
    // parameter blocks.
    QString paramsText(bool sent) const;

    WaitAnimation waitAnimation;
    QString tag;
    QList<int> clusters;
    QList<int> procedures;
    QList<ParamList> params;
    QList<QueryRef> putoffQueries;
    QMap<int, ParamList> additiveProcedures;
    QMap<int, QString> textOverrides;
    QList<int> eventIds;
    PSql::Params sentParams;
    QString sentText;
    QList<SentStatement> sentStatements;
    QList<QueryRef> nextQueries;
    bool modifying = false;

private:
    // Statement i (of procedures) sends values that must not be shown: its own entry or a
    // procedure nested in it carries secrets.
    bool statementHidesValues(int i) const;
    bool nestedHidesValues(const ParamList& block, int depth) const;
};

// The text form of one procedure's parameters for logs and error texts: "***" for every
// value of an entry that carries passwords, keys or certificates.
QString procedureParamsText(int procedureId, const ParamList& params);

} // namespace CSql

Q_DECLARE_METATYPE(CSql::QueryRef)
