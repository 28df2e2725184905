// The command tables.
#include "actions.h"

void Actions::clipboardChanged()
{
    ++clipboardRevision;
}

void Actions::resetContext()
{
    contextKind = -1;
    contextIds.clear();
}

void Actions::updateEnabled(int id, const QVariant& context)
{
    enabledFor = id;
    enabledContext = context;
}

ActionsGlobal::ActionsGlobal(Actions* tasks, Actions* events, Actions* attachs)
    : tasks(tasks), events(events), attachs(attachs)
{
}
