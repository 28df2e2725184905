// PyHost: what the plug-in runtime needs of the application and its server connection.
//
// The runtime asks the session's connection for its clusters, its session state and its id
// translations, and asks for the query receiver through which the plug-in API talks to the
// server. The application installs its implementation once its connection exists:
//
//     class AppPyHost : public PyHost { ... };   // answers from the ServerConnection
//     setPyHost(&appHost);                        // before the first Python session
//
// Until one is installed, pyHost() answers as a program that is not logged on: no
// clusters, no session, ids unchanged and a receiver that sends nothing.
#pragma once

#include <QList>
#include <QVariant>

class QObject;

class PyHost {
public:
    // Id kinds of the translations.
    enum IdKind : int {
        KindUniverse = 0,
        KindUser = 7,
        KindCheckItem = 26
    };

    virtual ~PyHost();

    // The keys of the connection's cluster map, in ascending order; empty before log-on.
    virtual QList<int> clusterKeys() const;
    // Whether the server interface holds a session.
    virtual bool hasSession() const;
    // The server cluster of an object of the kind; -1 when it is unknown.
    virtual int serverClusterOf(int kind, const QVariant& id) const;
    // The session's id for a server id of the kind in a cluster.
    virtual QVariant fromServerId(int kind, int cluster, const QVariant& id) const;
    // The server id for a session id of the kind, without naming a cluster.
    virtual QVariant toServerId(int kind, const QVariant& id) const;
    // A new query receiver for the session, a child of `parent`; the session names it.
    virtual QObject* newQueryReceiver(QObject* parent);
};

// The installed host; the host of a program that is not logged on when none is installed.
PyHost& pyHost();
// Installs `host` (not owned; null goes back to the default).
void setPyHost(PyHost* host);
