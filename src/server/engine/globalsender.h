// CSql::GlobalSender: the program's one result router.
//
// A server interface cannot call the objects that sent queries: it posts every result of a
// posted query as a QEventResult to this object, which lives on the GUI thread, knows which
// receiving object posted which query, and hands the event on to it at once. Receiving
// objects (CSql::QueryReceiver) register when they are built and get a receiver tag; each
// query sender maps the tag of every query it posts to its receiver tag:
//
//     const int receiverTag = CSql::GlobalSender::instance()->registerReceiver(this);
//     ...
//     CSql::GlobalSender::instance()->mapQuery(receiverTag, queryTag);   // at each post
//
// The first code that needs it creates it; the application deletes it at exit (destroy).
// GUI thread only.
#pragma once

#include <QMap>
#include <QObject>

// Kept out of the includes: moc reads this header and not the C++20 of the base library's.
namespace Vimu {
class Error;
}

namespace CSql {

class GlobalSender : public QObject {
    Q_OBJECT

public:
    // The router, created on first use.
    static GlobalSender* instance();
    // The router when there is one, else null.
    static GlobalSender* existing();
    // At exit: deletes the router; the next instance() makes a new one.
    static void destroy();

    ~GlobalSender() override;

    // A new receiver tag (1, 2, ... never reused in a run) for the object.
    int registerReceiver(QObject* receiver);
    // The queries mapped to the tag stay until their results arrive.
    void unregisterReceiver(int receiverTag);
    void mapQuery(int receiverTag, int queryTag);
    // Some posted query of the process has not come back yet.
    bool hasPendingQueries() const { return !queryReceivers.isEmpty(); }

    // Routes result events; other events go to QObject.
    bool event(QEvent* event) override;

    // An error that escaped the handling of a routed result: a lost session during a
    // sign-in goes to the sign-in, anything else to the log. No error crosses Qt's event
    // dispatch.
    static void handOver(const Vimu::Error& error);

private:
    GlobalSender();

    int lastTag = 0;
    QMap<int, QObject*> receivers;
    QMap<int, int> queryReceivers;
};

} // namespace CSql
