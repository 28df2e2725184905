#include "proxyhistory.h"

#include <QTextDocument>

void ProxyHistory::setFilterText(const QString& text)
{
    zSeenIds.clear();
    filterText = text;
    setFilterFixedString(text);
    zSeenIds.clear();
}

bool ProxyHistory::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // Qt filters a whole pass from row 0 (a reset, a new text, a new model); the set must not
    // carry ids of an earlier pass into it, or their rows would stay hidden.
    if (sourceRow == 0)
        zSeenIds.clear();
    if (filterText.isEmpty())
        return true;
    const QAbstractItemModel* source = sourceModel();
    if (!source)
        return false;
    const qint64 id = source->index(sourceRow, idColumn, sourceParent).data().toLongLong();
    const int type = source->index(sourceRow, typeColumn, sourceParent).data().toInt();
    if (type != 0 && type != plainType)
        return true;
    if (zSeenIds.contains(id))
        return false;
    const bool accept = type == 0
        || source->index(sourceRow, searchColumn, sourceParent).data().toString().contains(filterText,
                                                                                          Qt::CaseInsensitive);
    zSeenIds.insert(id);
    return accept;
}

bool ProxyHistory::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QAbstractItemModel* source = left.model();
    const auto plainText = [source](const QModelIndex& index) {
        const QString text = index.data().toString();
        if (source->index(index.row(), typeColumn, index.parent()).data().toInt() == plainType)
            return text;
        QTextDocument document;
        document.setHtml(text);
        return document.toPlainText();
    };
    const auto typeOf = [source](const QModelIndex& index) {
        const int type = source->index(index.row(), typeColumn, index.parent()).data().toInt();
        return type == plainType ? 0 : type;
    };
    switch (left.column()) {
    case textColumn:
        return plainText(left) < plainText(right);
    case typeColumn:
        return typeOf(left) < typeOf(right);
    case numberColumn:
        return left.data(Qt::EditRole).toLongLong() < right.data(Qt::EditRole).toLongLong();
    default:
        return Proxy<IFaceUrls>::lessThan(left, right);
    }
}
