// The plug-in API on the payload of a running operation (event mode): what the plug-in reads
// of the tasks, messages and attachments an operation is about to change, and what it may
// change there before the operation sends it.
//
// The entry points of the built-in module py_pellora_classes find the payload by its event
// number (PySession::eventById) and hand it here; each function returns a new reference or
// throws a Vimu::Error with the API's message, which the entry point raises as ValueError:
//
//     PyEvent* event = session.eventById(number);        // "Event id 7 is invalid"
//     return PyEventApi::task_new_value(*event, number);
//
// A function never touches a field that the payload's class does not have: readers answer
// None for it, writers fail with the "... type does not support" message of their family.
//
// Attachments of a message payload are numbered new ones first, then the existing ones:
// with n new and m existing, 0 to n-1 and n to n+m-1.
//
// GUI thread, with the interpreter's lock held.
#pragma once

#include "pyevent.h"
#include "pypython.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

// 0 .. n-1 for the new attachments, n .. n+m-1 (existing) for the existing ones.
QList<int> attachmentIndexes(const PyMessage& message, bool existing);

namespace PyEventApi {

// ---- Identifiers ----
PyObject* event_message_id(const PyEvent& event);
// Also event_message_ids: the payload's id list.
PyObject* event_task_ids(const PyEvent& event);
PyObject* event_to_task_ids(const PyEvent& event);
PyObject* event_to_task_names(const PyEvent& event);
PyObject* event_attach_ids(const PyEvent& event);
PyObject* existing_attach_ids(const PyEvent& event);

// ---- Task events ----
PyObject* task_new_value(const PyEvent& event, int number);
// Also attach_event_flag.
PyObject* task_event_flag(const PyEvent& event, int number);
PyObject* task_event_tag(const PyEvent& event, int number);

// ---- Message events ----
PyObject* message_data(const PyEvent& event);
QString message_text(const PyEvent& event);
void message_set_html_text(PyEvent& event, int number, const QString& text);
void message_set_client_visible(PyEvent& event, int number, bool on);
void message_set_approved(PyEvent& event, int number, bool on);
void message_set_work_time(PyEvent& event, int number, int minutes);
void message_set_new_status(PyEvent& event, int number, qint64 statusId);
PyObject* message_resources(const PyEvent& event);
PyObject* message_attach_ids(const PyEvent& event);
void message_remove_attach(PyEvent& event, int number, int attachment);
PyObject* message_hashtags(const PyEvent& event);
// Adds (creating unknown hashtags) or removes (skipping unknown ones) the hashtags of the
// payload's messages.
void message_change_hashtags(PyEvent& event, const QVariantList& hashtags, bool add);
PyObject* message_new_value(const PyEvent& event, int number);
void message_set_new_value(PyEvent& event, int number, const QVariant& value);
PyObject* message_event_flag(const PyEvent& event);

// ---- Attachments ----
// (time, message id, group, is link, has review, size, name, comment, file name, review file
// name, file field, review hash, three thumbnail hashes, flags) of a record; the local path
// replaces the file name when it is given.
PyObject* buildAttachmentTuple(const AttachmentRecord& record, const QString& localPath);
// A copy of attachment `number` of the payload, new or existing.
AttachmentRecord attachmentOf(const PyEvent& event, int number);
// New attachment `number` of the payload, to change in place.
AttachmentRecord& newAttachmentOf(PyEvent& event, int number);
PyObject* attach_data(const PyEvent& event, int number);
PyObject* attach_hashtags(const AttachmentRecord& record);
// Event mode: links or unlinks the record's attachment and the hashtags.
void attach_change_hashtags(const AttachmentRecord& record, const QVariantList& hashtags, bool add);
void attach_set_name(PyEvent& event, int number, const QString& name);
void attach_set_as_link(PyEvent& event, int number, bool asLink, const QString& name);
void attach_set_review(PyEvent& event, int number, const QString& hash);
PyObject* attach_new_value(const PyEvent& event, int number);
void attach_set_new_value(PyEvent& event, int number, const QVariant& value);

// The hashtag ids of the texts (white space simplified): created when unknown and `create`
// is set, else skipped.
QSet<int> hashtagIds(const QVariantList& hashtags, bool create);

} // namespace PyEventApi
