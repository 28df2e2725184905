// The command tables.
#include "actions.h"

#include <QAction>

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

ActionsGlobal::~ActionsGlobal() = default;

bool ActionsGlobal::hasAction(const QString& name) const
{
    return zNamed.count(name) != 0;
}

QAction* ActionsGlobal::action(const QString& name) const
{
    const auto it = zNamed.find(name);
    return it == zNamed.end() ? nullptr : it->second.get();
}

QAction* ActionsGlobal::addAction(const QIcon& icon, const QString& title, const QString& name)
{
    if (QAction* held = action(name))
        return held;
    auto made = std::make_unique<QAction>(icon, title);
    made->setObjectName(name);
    made->setData(name);
    QAction* out = made.get();
    zNamed.emplace(name, std::move(made));
    return out;
}

void ActionsGlobal::removeAction(const QString& name)
{
    zNamed.erase(name);
}

QStringList ActionsGlobal::actionNames() const
{
    QStringList names;
    for (const auto& entry : zNamed)
        names << entry.first;
    return names;
}
