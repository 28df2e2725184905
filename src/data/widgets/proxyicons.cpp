#include "proxyicons.h"

#include <vimu/log.h>
#include <zofiles.h>
#include <zohtml.h>
#include <zoimages.h>

#include <QFile>
#include <QImage>
#include <QPixmap>

#include <cmath>

namespace {

// Tells the views that the pictures of every row may have changed.
void decorationsChanged(QSortFilterProxyModel* proxy)
{
    const int rows = proxy->rowCount();
    if (rows > 0)
        emit proxy->dataChanged(proxy->index(0, 0), proxy->index(rows - 1, 0), {Qt::DecorationRole});
}

// The picture's file in the private temporary folder, written when missing or different.
// Empty when it could not be written.
QString pictureFile(qint64 id, const QPixmap& picture)
{
    QString path = applicationTempDir() + QStringLiteral("/user_") + QString::number(id) + QStringLiteral(".png");
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    QFile existing;
    if (openNoFollow(existing, path, NoFollow::Read)) {
        QImage stored;
        const bool same = stored.load(&existing, "png") && stored.convertToFormat(QImage::Format_ARGB32) == image;
        existing.close();
        if (same)
            return path;
    }
    if (saveImageAsPng(image, path))
        return path;
    Vimu::printError("ProxyUserResource",
                     Vimu::String(QStringLiteral("Tool tip picture not written: %1").arg(path).toUtf8().constData()));
    return QString();
}

} // namespace

ProxyStatuses::ProxyStatuses(CacheIcons* statuses, QObject* parent)
    : QModelProxy(parent), CacheIcons::ObjectIcon(statuses)
{
}

QVariant ProxyStatuses::data(const QModelIndex& index, int role) const
{
    const QVariant id = QSortFilterProxyModel::data(index.sibling(index.row(), idColumn), Qt::DisplayRole);
    if (role == Qt::DecorationRole) {
        if (id.isNull() || caches.isEmpty() || !caches.first())
            return QVariant();
        const QPixmap picture = caches.first()->pixmap(id.toLongLong(), 0, 1);
        if (picture.isNull())
            return QVariant();
        const int side = static_cast<int>(std::lround(16 * picture.devicePixelRatio()));
        return picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (index.column() == nameColumn && id.isNull()) {
        if (QVariant none = noneRowData(role, tr("No Status")); none.isValid())
            return none;
    }
    return QSortFilterProxyModel::data(index, role);
}

void ProxyStatuses::iconChanged(qint64, int, const int&)
{
    decorationsChanged(this);
}

ProxyUserResource::ProxyUserResource(CacheIcons* avatars, int userMode, QObject* parent)
    : ProxyInvert(parent), CacheIcons::ObjectIcon(avatars), mode(userMode)
{
}

bool ProxyUserResource::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (const QAbstractItemModel* source = sourceModel()) {
        const int flags = source->index(sourceRow, flagsColumn, sourceParent).data().toInt();
        if ((mode == 1 && !(flags & 2)) || (mode == 2 && (flags & 2)) || (mode == 3 && (flags & 0x10000)))
            return false;
    }
    return ProxyInvert::filterAcceptsRow(sourceRow, sourceParent);
}

QVariant ProxyUserResource::data(const QModelIndex& index, int role) const
{
    if (role == Qt::ToolTipRole && index.isValid())
        return toolTip(index);
    return QSortFilterProxyModel::data(index, role);
}

QString ProxyUserResource::toolTip(const QModelIndex& index) const
{
    const int row = index.row();
    const qint64 id = index.sibling(row, idColumn).data().toLongLong();
    const int flags = index.sibling(row, flagsColumn).data().toInt();
    const QPixmap picture =
        caches.isEmpty() || !caches.first() ? QPixmap() : caches.first()->pixmap(id, flags, 1);

    HtmlTable table(1, QColor());
    const int line = table.addRow();
    if (!picture.isNull()) {
        const QString path = pictureFile(id, picture);
        if (!path.isEmpty()) {
            HtmlTable::CellStyle centred;
            centred.alignment = Qt::AlignCenter;
            table.addImage(line, path, QSize(32, 32), centred);
        }
    }
    // Names and e-mails come from the server: they are text, never markup.
    const QString name = index.sibling(row, nameColumn).data().toString();
    QString second;
    if (const QModelIndex position = index.sibling(row, positionColumn); position.isValid())
        second = position.data().toString();
    else if (const QModelIndex email = index.sibling(row, emailColumn); email.isValid())
        second = email.data().toString();
    table.addCell(line, name.toHtmlEscaped() + QStringLiteral("<br/>") + second.toHtmlEscaped());
    return table.toHtml();
}

void ProxyUserResource::iconChanged(qint64, int, const int&)
{
    decorationsChanged(this);
}
