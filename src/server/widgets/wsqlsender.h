// WSqlSender: the mixin of a widget, dialog or widget-owned object that shows busy overlays
// over some of its widgets while its queries run.
//
// The object names itself as the owner of the wait animation of the requests it builds,
// with the widgets to cover (none: the object itself, when it is a widget) and a mode (1:
// at once, the widgets disabled; any other: after 2000 ms), and sends them through any
// query sender. The sender attaches itself, starts the overlays and stops them when it has
// no pending query left:
//
//     class DTaskNotes : public QDialog, public WSqlSender { ... };
//     CSql::QueryRef q(new CSql::Query(CSql::WaitAnimation{this, {ui->list}, 1}));
//     receiver->send(q, 2, false);
//
// Either side may go first: each lists the other and the destructors detach both ways.
//
// GUI thread.
#pragma once

#include <zowanimate.h>

#include <QList>

namespace CSql {
class QuerySender;
}

class WSqlSender : public ZoWAnimate {
public:
    // Also gives the query senders their way to this kind of object, once.
    WSqlSender();
    // Detaches every sender still attached.
    ~WSqlSender() override;

    // Each sender once per pair; the sender calls these.
    void addSender(CSql::QuerySender* sender);
    void removeSender(CSql::QuerySender* sender);
    const QList<CSql::QuerySender*>& senders() const { return zSenders; }

private:
    QList<CSql::QuerySender*> zSenders;
};
