// PyLiveTables: the session's live rows that the plug-in API reads and extends: the attachment
// rows, the hashtag rows, and the hashtag links of messages, attachments and tasks.
//
// The live update hub will own these tables; until it does, the plug-in API keeps them here,
// one process-wide instance:
//
//     PyLiveTables& live = pyLiveTables();
//     const QList<int> ids = live.addAttachmentRows({-100000});   // a provisional row
//     live.link(live.attachmentHashtags, {ids[0]}, {live.hashtagId("review", true)});
//
// Attachment rows: column 1 the message id, column 3 the group number, "uid" (10) the
// attachment id. Hashtag rows: "name" holds the text. GUI thread only.
#pragma once

#include "etable.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

class PyLiveTables {
public:
    using Relation = QHash<int, QSet<int>>;

    PyLiveTables();

    // One empty row per id, under the local id the table's map gives it; the local ids.
    QList<int> addAttachmentRows(const QList<qint64>& ids);
    // The rows of the ids that the attachment table holds, in the ids' order.
    QList<RowRef> attachmentRowsForIds(const QList<qint64>& ids) const;
    // The local id of the first hashtag row with the text; a new row with it when there is
    // none and `create` is set, else 0.
    int hashtagId(const QString& text, bool create);
    // The texts of the hashtags of the set that have a row, in the set's order.
    QStringList hashtagTexts(const QSet<int>& hashtagIds) const;

    // The hashtags linked to one id, or to any id of a set.
    static QSet<int> related(const Relation& relation, int id) { return relation.value(id); }
    static QSet<int> collect(const Relation& relation, const QSet<int>& ids);
    // Links (or unlinks) every id of the set to every hashtag of the other set.
    static void link(Relation& relation, const QSet<int>& ids, const QSet<int>& hashtags);
    static void unlink(Relation& relation, const QSet<int>& ids, const QSet<int>& hashtags);

    ETable attachmentRows;
    ETable hashtagRows;
    Relation messageHashtags;
    Relation attachmentHashtags;
    Relation taskHashtags;
};

PyLiveTables& pyLiveTables();
