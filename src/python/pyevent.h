// The payloads of plug-in hooks: what an operation that plug-ins may watch tells them.
//
// The operation fills a payload with its event type code (the codes of the session's event
// kinds) and the objects and values it is about to write, and hands it to the Python
// session, which owns it from then on and deletes it through this base once the after or
// error hook ran. The plug-in API reads and changes the fields by event number; the
// operation reads them back after the before hook and writes what they hold:
//
//     if (PySession::hasEventHook()) {
//         auto* event = new PyTaskProp(112, {taskId}, priority);
//         const int number = pySession()->beforeEvent(event);   // throws: operation vetoed
//         query->addEventId(number);
//         priority = event->value;                               // a hook may have changed it
//     }
//
// A chain of plain records, each adding fields to its base; the destructor is the only
// virtual operation.
#pragma once

#include "filerow.h"

#include <vimu/ref.h>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

struct PyEvent {
    // Stages of an event.
    enum Stage : int {
        Before = 0,
        After = 1,
        Failed = 2
    };

    explicit PyEvent(int eventType) : eventType(eventType) {}
    virtual ~PyEvent() = default;

    int eventType;
    int stage = Before;
};

// The "Call test event" command (type 0).
struct PyTest : PyEvent {
    PyTest() : PyEvent(0) {}
};

// A folder that posting the message sends as one zip archive: the folder and every file in it.
struct PyFolderAttachment {
    QString folder;
    QStringList files;
};

// A message being posted or edited; task payloads leave these fields at their defaults.
struct PyMessage : PyEvent {
    explicit PyMessage(int eventType) : PyEvent(eventType) {}

    // -2 while the message is not created yet.
    qint64 messageId = -2;
    qint64 relatedId = -2;
    // The task the message belongs to: the event's universe comes from it.
    qint64 taskId = -2;
    // 5: a resource report, which takes no attachments.
    int postType = -2;
    // The status row (column 0 the id, 1 the name) the task gets with the post; empty for none.
    Vimu::Ref<QList<QVariant>> newStatus;
    QDateTime time;
    QString htmlText;
    // Minutes.
    QVariant workTime;
    // Bit 0 visible to clients, bit 1 approved.
    int messageFlags = -2;
    // Attachments the post adds, then those the message had: plug-ins number them in this
    // order, new ones first.
    QList<AttachmentRecord> newAttachments;
    QList<AttachmentRecord> existingAttachments;
    // Resource id to name.
    QMap<int, QString> resources;
    // Local ids of the event's message or messages, as the message hashtags are linked.
    QSet<int> hashtags;
    // The message's local id.
    int editorValue = 0;
    // The folders sent as archives, by archive name.
    QHash<QString, PyFolderAttachment> editorTexts;
};

// Tasks (or messages for the types 12 to 14, attachments for 1010 and 1011), as server ids.
struct PyTask : PyMessage {
    PyTask(int eventType, const QList<qint64>& ids) : PyMessage(eventType), ids(ids) {}

    QList<qint64> ids;
};

// Copies and reference pastes: the destination parents and the names the tasks get there.
struct PyTaskManage : PyTask {
    PyTaskManage(int eventType, const QList<qint64>& ids, const QList<qint64>& targetIds,
                 const QStringList& targetNames)
        : PyTask(eventType, ids), targetIds(targetIds), targetNames(targetNames)
    {
    }

    QList<qint64> targetIds;
    QStringList targetNames;
};

// A property update: the new value.
struct PyTaskProp : PyTask {
    PyTaskProp(int eventType, const QList<qint64>& ids, const QVariant& value) : PyTask(eventType, ids), value(value) {}

    QVariant value;
};

// With the direction of the change (1 add, 0 remove) or the update's flag.
struct PyTaskPropExtended : PyTaskProp {
    PyTaskPropExtended(int eventType, const QList<qint64>& ids, const QVariant& value, const QVariant& flag)
        : PyTaskProp(eventType, ids, value), flag(flag)
    {
    }

    QVariant flag;
};

// A tag value change (type 121): the tag and its type (0 integer, 1 enum, 2 real, 3 string,
// 4 multiple enum, 5 user, 6 multiple users).
struct PyTaskPropTag : PyTaskPropExtended {
    PyTaskPropTag(int eventType, const QList<qint64>& ids, const QVariant& value, const QVariant& flag,
                  const QVariant& tagId, int tagKind)
        : PyTaskPropExtended(eventType, ids, value, flag), tagId(tagId), tagKind(tagKind)
    {
    }

    QVariant tagId;
    int tagKind;
};

// The universe an event's objects belong to, for choosing the plug-ins that see it; null
// when it cannot be told (a null payload, another type, an unknown task).
QVariant pyEventToVariant(const PyEvent* event);
