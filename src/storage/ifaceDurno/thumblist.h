// The two documents of a thumbnail run of the media review program, in the run's own
// folder: the review list that names the attachments to make thumbnails of, and the
// thumbnail list that the program writes back and reports over the single-instance
// channel. Both are JSON objects:
//
//   review list:    {"output": <run folder>, "files": [{"message", "group", "tag", "project",
//                    "folder", "file", "name", "description"}, ...]}
//   thumbnail list: {"rows": [{"message", "group", "tag", "project", "folder",
//                    "thumbs": [<path>, ...], "pdf": <path>, "fps", "frames", "description"}]}
//
// A thumbnail list is read only for files inside its run's folder: a path elsewhere, or a
// link, is logged and left out.
#pragma once

#include "ifaceDurno/durnorecords.h"

#include <QList>
#include <QString>

// One attachment of a review list.
struct ReviewFile {
    qint64 messageId = -2;
    int groupId = -2;
    int tag = 0;
    qint64 projectId = -2;
    QString folder;
    QString file;
    QString name;
    QString description;
};

// Writes "review.json" into the folder; its path. Raises 6000 when it cannot be written.
QString writeReviewList(const QString& runFolder, const QList<ReviewFile>& files);

// Reads a thumbnail list: an export entry per thumbnail (tags 1, 2, ...) and per document
// preview (tag 6), and the media rows. Each waiting entry that a row names by message,
// group and tag leaves `waiting` and gives its description. Errors are logged; what was
// read until then is returned.
void readThumbnailList(const QString& path, const QString& runFolder, QList<ExportEntry>& waiting,
                       QList<ExportEntry>& exports, QList<MediaInfo>& media);
