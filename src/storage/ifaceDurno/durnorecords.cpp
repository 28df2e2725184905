#include "ifaceDurno/durnorecords.h"

#include <QVariant>

QVariantList ExportEntry::toParams() const
{
    return QVariantList{path,     hashText,    QVariant(messageId), QVariant(groupId), QVariant(tag),
                        QVariant(size), fileName, description, QVariant(projectId), folder, QVariant(option)};
}

void ExportEntry::fromParams(ExportEntry& entry, const QVariantList& params)
{
    if (params.size() < 11)
        return;
    entry.path = params[0].toString();
    entry.hashText = params[1].toString();
    entry.messageId = params[2].toLongLong();
    entry.groupId = params[3].toInt();
    entry.tag = params[4].toInt();
    entry.size = params[5].toLongLong();
    entry.fileName = params[6].toString();
    entry.description = params[7].toString();
    entry.projectId = params[8].toLongLong();
    entry.folder = params[9].toString();
    entry.option = params[10].toInt();
}
