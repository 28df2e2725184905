#include "wsqlsender.h"

#include "engine/querysender.h"
#include "engine/requesthooks.h"

#include <QWidget>

namespace {

// What a query sender does with the owner of a request's wait animation.
class WidgetSenders : public CSql::WidgetSenderLink {
public:
    void addSender(WSqlSender* owner, CSql::QuerySender* sender) override { owner->addSender(sender); }
    void removeSender(WSqlSender* owner, CSql::QuerySender* sender) override { owner->removeSender(sender); }

    void startOverlays(WSqlSender* owner, const QList<QWidget*>& widgets, int mode) override
    {
        if (!widgets.isEmpty())
            owner->start(widgets, mode);
        else if (QWidget* self = dynamic_cast<QWidget*>(owner))
            owner->start(self, mode);
    }

    void stopOverlays(WSqlSender* owner, const QList<QWidget*>& widgets) override
    {
        if (!widgets.isEmpty())
            owner->stop(widgets);
        else if (QWidget* self = dynamic_cast<QWidget*>(owner))
            owner->stop(self);
    }
};

} // namespace

WSqlSender::WSqlSender()
{
    static WidgetSenders link;
    if (!CSql::widgetSenderLink())
        CSql::setWidgetSenderLink(&link);
}

WSqlSender::~WSqlSender()
{
    while (!zSenders.isEmpty()) {
        CSql::QuerySender* sender = zSenders.first();
        // Removes this object from the sender's list and, through removeSender, the sender
        // from this one.
        sender->detachWidgetSender(this);
        zSenders.removeAll(sender);
    }
}

void WSqlSender::addSender(CSql::QuerySender* sender)
{
    if (!zSenders.contains(sender))
        zSenders.append(sender);
}

void WSqlSender::removeSender(CSql::QuerySender* sender)
{
    zSenders.removeAll(sender);
}
