// The command tables the cache manager keeps for the session: tasks, messages and attachments,
// and the registry of named actions over the three.
//
// Only what the cache manager needs of them so far: a table follows the clipboard (its paste
// commands), forgets its context at log-off and updates its enabled state for an item.
//
//     QList<Actions*> tables{new ActionsTasks, new ActionsEvents, new ActionsAttachs};
//     Vimu::Ref<ActionsGlobal> global(new ActionsGlobal(tables[0], tables[1], tables[2]));
//
// GUI thread only.
#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>

class QAction;

class Actions {
public:
    Actions() = default;
    virtual ~Actions() = default;
    Actions(const Actions&) = delete;
    Actions& operator=(const Actions&) = delete;

    // The clipboard changed: the paste commands are evaluated again.
    virtual void clipboardChanged();
    // Forgets the current context (kind -1, no ids).
    virtual void resetContext();
    // The enabled state of the commands for an item in a context.
    virtual void updateEnabled(int id, const QVariant& context);

    // How many times the paste commands were evaluated.
    int clipboardRevision = 0;
    int contextKind = -1;
    QList<int> contextIds;
    int enabledFor = -2;
    QVariant enabledContext;
};

class ActionsTasks : public Actions {};
class ActionsEvents : public Actions {};
class ActionsAttachs : public Actions {};

// The registry of named actions over the three tables (tasks, events, attachments); held by
// counted reference. Named actions are the registry's own and go with it:
//
//     if (!global->hasAction("ToBrisalMam"))
//         global->addAction(QIcon(), tr("Brisal"), "ToBrisalMam");
class ActionsGlobal {
public:
    ActionsGlobal(Actions* tasks, Actions* events, Actions* attachs);
    virtual ~ActionsGlobal();
    ActionsGlobal(const ActionsGlobal&) = delete;
    ActionsGlobal& operator=(const ActionsGlobal&) = delete;

    bool hasAction(const QString& name) const;
    // The named action; null when there is none.
    QAction* action(const QString& name) const;
    // Adds an action under the name (its data is the name too); an action already there
    // keeps its place and is returned.
    QAction* addAction(const QIcon& icon, const QString& title, const QString& name);
    // Removes and deletes the named action; nothing when there is none.
    void removeAction(const QString& name);
    QStringList actionNames() const;

    Actions* tasks;
    Actions* events;
    Actions* attachs;

private:
    std::map<QString, std::unique_ptr<QAction>> zNamed;
};
