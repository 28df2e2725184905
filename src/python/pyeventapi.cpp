#include "pyeventapi.h"

#include "pyapidata.h"
#include "pyapiresults.h"
#include "pyfilestorage.h"
#include "pyhost.h"
#include "pylivetables.h"
#include "pysupport.h"
#include "pytext_p.h"

#include "cachedbmodels.h"
#include "cachemanager.h"

#include <vimu/datetime.h>
#include <vimu/error.h>
#include <vimu/log.h>

#include <zotimetexts.h>

#include <cmath>

namespace {

[[noreturn]] void fail(const QString& text)
{
    throw Vimu::Error(toVimu(text));
}

[[noreturn]] void taskKindFails(const PyEvent& event, int number)
{
    fail(apiText("Task event %1 id of %2 type does not support", number, event.eventType));
}

[[noreturn]] void messageKindFails(const PyEvent& event, int number)
{
    fail(apiText("Message event %1 id of %2 type does not support", number, event.eventType));
}

[[noreturn]] void attachmentKindFails(const PyEvent& event, int number)
{
    fail(apiText("Attachment event %1 id of %2 type does not support", number, event.eventType));
}

bool isEmptyValue(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

// The first value of a property payload, or an invalid value for a payload without one.
QVariant firstValue(const PyEvent& event)
{
    const auto* prop = dynamic_cast<const PyTaskProp*>(&event);
    return prop ? prop->value : QVariant();
}

QVariant secondValue(const PyEvent& event)
{
    const auto* extended = dynamic_cast<const PyTaskPropExtended*>(&event);
    return extended ? extended->flag : QVariant();
}

PyObject* fromText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return pyChecked(PyUnicode_FromStringAndSize(utf8.constData(), utf8.size()));
}

PyObject* fromInt64(qint64 value)
{
    return pyChecked(PyLong_FromLongLong(value));
}

// A day value on the base library's time-stamp scale, as a local date-time to the minute.
// Python's dates run from the year 1 to the year 9999; other days are not dates.
PyObject* fromDayValue(double days)
{
    if (!std::isfinite(days) || days < -730000.0 || days > 2900000.0)
        fail(QStringLiteral("Invalid argument: %1").arg(days));
    QDateTime time;
    try {
        time = dateTimeFromTimeStamp(Vimu::TimeStamp::fromMilleniumSec(days * 86400.0));
    } catch (const Vimu::Error& error) {
        // A day the calendar of the base library cannot name.
        Vimu::printDebug(4, error.msg());
        fail(QStringLiteral("Invalid argument: %1").arg(days));
    }
    return pyChecked(pyFromDateTime(time));
}

// An (id, name) tuple of an element of a tag's enumeration; the name is empty when the tag
// has no such element.
PyObject* enumElementTuple(const QVariant& tagId, const QVariant& element)
{
    // The binding models read a negative id as a task's: only a tag's own id names elements.
    const qint64 tag = tagId.toLongLong();
    const RowRef row = tag > 0 ? pyBindingRow(BindingModelKind::TagEnums, QVariant(tag), 1, element) : RowRef();
    return pyChecked(buildIdNameTuple(element.toLongLong(), cellOf(row, 3).toString()));
}

// (plug-in user id, display name) of a user; the name is empty for an unknown user.
PyObject* userTuple(const QVariant& user)
{
    const RowRef row = pyModelRow(DbModelKind::Users, 0, user);
    return pyChecked(buildIntNameTuple(userIdFromServer(user.toInt()), cellOf(row, 1).toString()));
}

PyObject* tagValue(const PyTaskPropTag& event, int number)
{
    const QVariant& value = event.value;
    switch (event.tagKind) {
    case 0:
        return pyChecked(PyLong_FromLong(value.toInt()));
    case 1:
        return enumElementTuple(event.tagId, value);
    case 2:
        return pyChecked(PyFloat_FromDouble(value.toDouble()));
    case 3:
        return fromText(value.toString());
    case 4: {
        const QVariantList items = value.toList();
        if (items.isEmpty())
            Py_RETURN_NONE;
        std::vector<PyRef> tuples;
        for (const QVariant& item : items)
            tuples.emplace_back(enumElementTuple(event.tagId, item));
        return pyObjectList(tuples);
    }
    case 5:
        return userTuple(value);
    case 6: {
        std::vector<PyRef> tuples;
        for (const QVariant& item : value.toList()) {
            const RowRef row = pyModelRow(DbModelKind::Users, 0, item);
            if (!row)
                continue;
            tuples.emplace_back(
                pyChecked(buildIntNameTuple(userIdFromServer(item.toInt()), cellOf(row, 1).toString())));
        }
        return pyObjectList(tuples);
    }
    default:
        Q_UNUSED(number);
        fail(apiText("Tag type does not support: %1", event.tagKind));
    }
}

PyObject* textList(const QVariant& value)
{
    std::vector<PyRef> texts;
    for (const QVariant& item : value.toList())
        texts.emplace_back(fromText(item.toString()));
    return pyObjectList(texts, false);
}

const PyMessage* messageOf(const PyEvent& event)
{
    return dynamic_cast<const PyMessage*>(&event);
}

PyMessage& writableMessage(PyEvent& event, int number)
{
    auto* message = dynamic_cast<PyMessage*>(&event);
    if (!message)
        messageKindFails(event, number);
    return *message;
}

void setFlagBit(PyEvent& event, int number, int bit, bool on)
{
    PyMessage& message = writableMessage(event, number);
    // A task payload's flags start at -2: the message fields are the operation's, not ours.
    message.messageFlags = on ? message.messageFlags | bit : message.messageFlags & ~bit;
}

[[noreturn]] void attachmentNumberFails(int number)
{
    fail(apiText("Attachment group id %1 is invalid", number));
}

// 0 for a message without a local id, or one the map does not know.
qint64 messageServerId(int localId)
{
    CacheManager* cache = pyHost().cacheManager();
    return cache && localId > 0 ? cache->idMap->serverId(localId) : 0;
}

} // namespace

QList<int> attachmentIndexes(const PyMessage& message, bool existing)
{
    const int n = static_cast<int>(message.newAttachments.size());
    const int m = static_cast<int>(message.existingAttachments.size());
    QList<int> numbers;
    const int first = existing ? n : 0;
    const int count = existing ? m : n;
    numbers.reserve(count);
    for (int i = 0; i < count; ++i)
        numbers.append(first + i);
    return numbers;
}

namespace PyEventApi {

// ---- Identifiers ----

PyObject* event_message_id(const PyEvent& event)
{
    const PyMessage* message = messageOf(event);
    if (!message)
        Py_RETURN_NONE;
    return fromInt64(message->messageId);
}

PyObject* event_task_ids(const PyEvent& event)
{
    const auto* task = dynamic_cast<const PyTask*>(&event);
    if (!task)
        Py_RETURN_NONE;
    return pyInt64List(task->ids);
}

PyObject* event_to_task_ids(const PyEvent& event)
{
    const auto* manage = dynamic_cast<const PyTaskManage*>(&event);
    if (!manage)
        Py_RETURN_NONE;
    return pyInt64List(manage->targetIds);
}

PyObject* event_to_task_names(const PyEvent& event)
{
    const auto* manage = dynamic_cast<const PyTaskManage*>(&event);
    if (!manage)
        Py_RETURN_NONE;
    return pyStringList(manage->targetNames);
}

PyObject* event_attach_ids(const PyEvent& event)
{
    const auto* task = dynamic_cast<const PyTask*>(&event);
    if (!task)
        Py_RETURN_NONE;
    std::vector<PyRef> pairs;
    for (const RowRef& row : pyLiveTables().attachmentRowsForIds(task->ids)) {
        pairs.emplace_back(pyChecked(
            Py_BuildValue("Li", static_cast<long long>(cellOf(row, 1).toLongLong()), cellOf(row, 3).toInt())));
    }
    return pyObjectList(pairs);
}

PyObject* existing_attach_ids(const PyEvent& event)
{
    const PyMessage* message = messageOf(event);
    if (!message)
        Py_RETURN_NONE;
    return pyIntList(attachmentIndexes(*message, true));
}

// ---- Task events ----

PyObject* task_new_value(const PyEvent& event, int number)
{
    const QVariant value = firstValue(event);
    const int kind = event.eventType;
    if (kind != 123 && isEmptyValue(value))
        Py_RETURN_NONE;
    switch (kind) {
    case 110:
    case 125:
        return fromText(value.toString());
    case 111: {
        const RowRef row = pyModelRow(DbModelKind::Activities, 1, value);
        return pyChecked(buildIdNameTuple(value.toLongLong(), cellOf(row, 4).toString()));
    }
    case 112:
    case 119:
        return pyChecked(PyLong_FromLong(value.toInt()));
    case 113:
    case 114:
    case 117:
        return pyChecked(PyFloat_FromDouble(value.toDouble()));
    case 115:
    case 116:
        return fromDayValue(value.toDouble());
    case 118: {
        // A user without a row in the users model has no tuple: it is left out.
        std::vector<PyRef> users;
        for (const QVariant& item : value.toList()) {
            const RowRef row = pyModelRow(DbModelKind::Users, 0, item);
            if (!row)
                continue;
            users.emplace_back(pyChecked(buildIdNameFlagTuple(userIdFromServer(cellOf(row, 0).toInt()),
                                                              cellOf(row, 1).toString(), cellOf(row, 2).toInt())));
        }
        return pyObjectList(users, false);
    }
    case 121: {
        const auto* tag = dynamic_cast<const PyTaskPropTag*>(&event);
        if (!tag)
            taskKindFails(event, number);
        return tagValue(*tag, number);
    }
    case 123: {
        if (isEmptyValue(value))
            Py_RETURN_NONE;
        pyDbModels().model(DbModelKind::StatusesDel, QVariant(), 86400, 10);
        const RowRef row = pyDbModels().statusRow(value);
        if (!row)
            Py_RETURN_NONE;
        return pyChecked(buildIdNameTuple(value.toLongLong(), cellOf(row, 1).toString()));
    }
    case 124:
    case 126:
        return textList(value);
    case 127: {
        const QVariant flag = secondValue(event);
        if (isEmptyValue(flag))
            Py_RETURN_NONE;
        return pyChecked(PyLong_FromLong(flag.toInt()));
    }
    case 128:
        return fromInt64(value.toLongLong());
    default:
        taskKindFails(event, number);
    }
}

PyObject* task_event_flag(const PyEvent& event, int number)
{
    const QVariant flag = secondValue(event);
    if (isEmptyValue(flag))
        Py_RETURN_NONE;
    switch (event.eventType) {
    case 118:
    case 121:
    case 124:
        return pyChecked(PyLong_FromLong(flag.toInt()));
    case 126:
        return pyChecked(PyLong_FromLong(flag.toBool() ? 1 : 0));
    case 127: {
        const QVariant value = firstValue(event);
        if (isEmptyValue(value))
            Py_RETURN_NONE;
        CacheManager* cache = pyHost().cacheManager();
        QList<qint64> checks;
        for (const QVariant& item : value.toList()) {
            const qint64 id = cache ? cache->idMap->serverId(item.toInt()) : 0;
            checks.append(checkIdToPlugin(id));
        }
        return pyInt64List(checks);
    }
    default:
        taskKindFails(event, number);
    }
}

PyObject* task_event_tag(const PyEvent& event, int number)
{
    const auto* tag = dynamic_cast<const PyTaskPropTag*>(&event);
    if (event.eventType != 121 || !tag)
        taskKindFails(event, number);
    return fromInt64(tag->tagId.toLongLong());
}

// ---- Message events ----

PyObject* message_data(const PyEvent& event)
{
    const PyMessage* message = messageOf(event);
    if (!message)
        Py_RETURN_NONE;
    qint64 statusId = -2;
    QString statusName;
    if (!message->newStatus) {
        Vimu::printError(toVimu(apiText("Message creation. Task status can not be determined. Message id = %1",
                                        message->messageId)));
    } else {
        statusId = cellOf(message->newStatus, 0).toLongLong();
        statusName = cellOf(message->newStatus, 1).toString();
    }
    const QDateTime now = QDateTime::currentDateTime();
    PyRef stamp(pyChecked(pyFromDateTime(now)));
    const QByteArray text = message->htmlText.toUtf8();
    const QByteArray status = statusName.toUtf8();
    return pyChecked(Py_BuildValue("OLLisOisiisLOiiLs", stamp.get(), static_cast<long long>(message->messageId),
                                   static_cast<long long>(message->relatedId), message->postType, "", stamp.get(),
                                   message->workTime.toInt(), text.constData(), 0, message->messageFlags, "",
                                   static_cast<long long>(message->taskId), stamp.get(), 0, 0,
                                   static_cast<long long>(statusId), status.constData()));
}

QString message_text(const PyEvent& event)
{
    const PyMessage* message = messageOf(event);
    return message ? message->htmlText : QString();
}

void message_set_html_text(PyEvent& event, int number, const QString& text)
{
    writableMessage(event, number).htmlText = text;
}

void message_set_client_visible(PyEvent& event, int number, bool on)
{
    setFlagBit(event, number, 1, on);
}

void message_set_approved(PyEvent& event, int number, bool on)
{
    setFlagBit(event, number, 2, on);
}

void message_set_work_time(PyEvent& event, int number, int minutes)
{
    writableMessage(event, number).workTime = QVariant(minutes);
}

void message_set_new_status(PyEvent& event, int number, qint64 statusId)
{
    PyMessage& message = writableMessage(event, number);
    CacheDbModels& models = pyDbModels();
    models.model(DbModelKind::StatusesDel, QVariant(), 86400, 10);
    message.newStatus = models.statusRow(QVariant(statusId));
    if (!message.newStatus)
        fail(apiText("Status with id = %1 does not exist", statusId));
}

PyObject* message_resources(const PyEvent& event)
{
    std::vector<PyRef> tuples;
    if (const PyMessage* message = messageOf(event)) {
        for (auto it = message->resources.cbegin(); it != message->resources.cend(); ++it)
            tuples.emplace_back(pyChecked(buildIntNameTuple(it.key(), it.value())));
    }
    return pyObjectList(tuples, false);
}

PyObject* message_attach_ids(const PyEvent& event)
{
    const PyMessage* message = messageOf(event);
    if (!message)
        Py_RETURN_NONE;
    return pyIntList(attachmentIndexes(*message, false));
}

void message_remove_attach(PyEvent& event, int number, int attachment)
{
    AttachmentRecord& record = newAttachmentOf(event, attachment);
    Q_UNUSED(number);
    // The mark keeps the attachment out of the message; the record stays, so that the other
    // numbers do not move.
    record.flags ^= 0x400;
}

PyObject* message_hashtags(const PyEvent& event)
{
    const PyMessage* message = messageOf(event);
    if (!message)
        Py_RETURN_NONE;
    PyLiveTables& live = pyLiveTables();
    return pyStringList(live.hashtagTexts(PyLiveTables::collect(live.messageHashtags, message->hashtags)));
}

void message_change_hashtags(PyEvent& event, const QVariantList& hashtags, bool add)
{
    auto* message = dynamic_cast<PyMessage*>(&event);
    if (!message || message->hashtags.isEmpty())
        return;
    const QSet<int> ids = hashtagIds(hashtags, add);
    if (ids.isEmpty())
        return;
    PyLiveTables& live = pyLiveTables();
    if (add)
        PyLiveTables::link(live.messageHashtags, message->hashtags, ids);
    else
        PyLiveTables::unlink(live.messageHashtags, message->hashtags, ids);
}

PyObject* message_new_value(const PyEvent& event, int number)
{
    const int kind = event.eventType;
    if (kind != 12 && kind != 13 && kind != 14)
        messageKindFails(event, number);
    const auto* prop = dynamic_cast<const PyTaskProp*>(&event);
    if (!prop)
        Py_RETURN_NONE;
    if (kind == 12)
        return textList(prop->value);
    return pyChecked(PyLong_FromLong(prop->value.toInt()));
}

void message_set_new_value(PyEvent& event, int number, const QVariant& value)
{
    const int kind = event.eventType;
    auto* prop = dynamic_cast<PyTaskProp*>(&event);
    if ((kind != 12 && kind != 13 && kind != 14) || !prop)
        messageKindFails(event, number);
    prop->value = kind == 12 && !value.isNull() ? QVariant(value.toList()) : value;
}

PyObject* message_event_flag(const PyEvent& event)
{
    const QVariant flag = secondValue(event);
    if (isEmptyValue(flag))
        Py_RETURN_NONE;
    return pyChecked(PyLong_FromLong(flag.toInt()));
}

// ---- Attachments ----

PyObject* buildAttachmentTuple(const AttachmentRecord& record, const QString& localPath)
{
    PyRef time(pyChecked(pyFromDateTime(record.created)));
    const QString fileName = !localPath.isEmpty() ? localPath : cachedFileNameForHash(1, record.hash);
    const QString reviewName = record.reviewIndex >= 0 ? cachedFileNameForHash(1, record.reviewHash) : QString();
    const QByteArray texts[] = {record.name.toUtf8(),
                                record.text.toUtf8(),
                                fileName.toUtf8(),
                                reviewName.toUtf8(),
                                record.hash.toUtf8(),
                                record.reviewHash.toUtf8(),
                                record.thumbHashes.value(0).toUtf8(),
                                record.thumbHashes.value(1).toUtf8(),
                                record.thumbHashes.value(2).toUtf8()};
    return pyChecked(Py_BuildValue("OLiiiLsssssssssi", time.get(), static_cast<long long>(messageServerId(record.messageId)),
                                   record.groupId, record.linkIndex >= 0 ? 1 : 0, record.reviewIndex >= 0 ? 1 : 0,
                                   static_cast<long long>(record.size), texts[0].constData(), texts[1].constData(),
                                   texts[2].constData(), texts[3].constData(), texts[4].constData(),
                                   texts[5].constData(), texts[6].constData(), texts[7].constData(),
                                   texts[8].constData(), record.flags));
}

AttachmentRecord attachmentOf(const PyEvent& event, int number)
{
    if (number < 0)
        attachmentNumberFails(number);
    const PyMessage* message = messageOf(event);
    if (!message)
        attachmentNumberFails(number);
    const qsizetype n = message->newAttachments.size();
    if (number < n)
        return message->newAttachments.at(number);
    if (number - n < message->existingAttachments.size())
        return message->existingAttachments.at(number - n);
    attachmentNumberFails(number);
}

AttachmentRecord& newAttachmentOf(PyEvent& event, int number)
{
    auto* message = dynamic_cast<PyMessage*>(&event);
    if (number < 0 || !message || number >= message->newAttachments.size())
        attachmentNumberFails(number);
    return message->newAttachments[number];
}

PyObject* attach_data(const PyEvent& event, int number)
{
    const AttachmentRecord record = attachmentOf(event, number);
    QString localPath;
    if (const PyMessage* message = messageOf(event)) {
        const auto folder = message->editorTexts.constFind(record.name);
        if (folder != message->editorTexts.constEnd())
            localPath = folder->folder;
    }
    return buildAttachmentTuple(record, localPath);
}

PyObject* attach_hashtags(const AttachmentRecord& record)
{
    PyLiveTables& live = pyLiveTables();
    return pyStringList(live.hashtagTexts(PyLiveTables::related(live.attachmentHashtags, record.fileId)));
}

void attach_change_hashtags(const AttachmentRecord& record, const QVariantList& hashtags, bool add)
{
    const QSet<int> ids = hashtagIds(hashtags, add);
    if (ids.isEmpty())
        return;
    PyLiveTables& live = pyLiveTables();
    if (add)
        PyLiveTables::link(live.attachmentHashtags, {record.fileId}, ids);
    else
        PyLiveTables::unlink(live.attachmentHashtags, {record.fileId}, ids);
}

void attach_set_name(PyEvent& event, int number, const QString& name)
{
    if (name.isEmpty())
        fail(QStringLiteral("Attachment name is empty"));
    AttachmentRecord& record = newAttachmentOf(event, number);
    auto& folders = static_cast<PyMessage&>(event).editorTexts;
    const auto folder = folders.find(record.name);
    if (folder != folders.end()) {
        const PyFolderAttachment entry = *folder;
        folders.erase(folder);
        folders.insert(name, entry);
        record.hash = name;
    }
    record.name = name;
}

void attach_set_as_link(PyEvent& event, int number, bool asLink, const QString& name)
{
    if (name.isEmpty())
        fail(QStringLiteral("Attachment name is empty"));
    AttachmentRecord& record = newAttachmentOf(event, number);
    record.fileIndex = asLink ? -1 : 0;
    record.linkIndex = asLink ? 5 : -1;
    record.name = name;
}

void attach_set_review(PyEvent& event, int number, const QString& hash)
{
    AttachmentRecord& record = newAttachmentOf(event, number);
    const bool known = !cachedFileNameForHash(1, hash).isEmpty();
    record.reviewIndex = known ? 0 : -1;
    record.reviewHash = known ? hash : QString();
}

PyObject* attach_new_value(const PyEvent& event, int number)
{
    const int kind = event.eventType;
    if (kind != 1010 && kind != 1011)
        attachmentKindFails(event, number);
    const auto* prop = dynamic_cast<const PyTaskProp*>(&event);
    if (!prop)
        Py_RETURN_NONE;
    if (kind == 1010)
        return textList(prop->value);
    return pyChecked(PyLong_FromLong(prop->value.toInt()));
}

void attach_set_new_value(PyEvent& event, int number, const QVariant& value)
{
    const int kind = event.eventType;
    auto* prop = dynamic_cast<PyTaskProp*>(&event);
    if ((kind != 1010 && kind != 1011) || !prop)
        attachmentKindFails(event, number);
    prop->value = kind == 1010 && !value.isNull() ? QVariant(value.toList()) : value;
}

QSet<int> hashtagIds(const QVariantList& hashtags, bool create)
{
    PyLiveTables& live = pyLiveTables();
    QSet<int> ids;
    for (const QVariant& item : hashtags) {
        const int id = live.hashtagId(item.toString().simplified(), create);
        if (id != 0)
            ids.insert(id);
    }
    return ids;
}

} // namespace PyEventApi
