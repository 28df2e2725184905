#include "proxyinvert.h"

#include "ifaceabstract.h"

#include <zostylesettings.h>

#include <QApplication>
#include <QPalette>
#include <QPixmap>

ProxyInvert::ProxyInvert(QObject* parent) : QModelProxy(parent)
{
    setDynamicSortFilter(true);
}

void ProxyInvert::setInvertModel(IFaceAbstract* model)
{
    if (model == invertModel)
        return;
    if (invertModel) {
        disconnect(invertModel, SIGNAL(rowsRemoved(const QModelIndex&, int, int)), this, SLOT(resetFilter()));
        disconnect(invertModel, SIGNAL(dataChanged(const QModelIndex&, const QModelIndex&, const QVector<int>&)),
                   this, SLOT(resetFilter()));
    }
    invertModel = model;
    if (model) {
        connect(model, SIGNAL(rowsRemoved(const QModelIndex&, int, int)), this, SLOT(resetFilter()),
                Qt::UniqueConnection);
        connect(model, SIGNAL(dataChanged(const QModelIndex&, const QModelIndex&, const QVector<int>&)), this,
                SLOT(resetFilter()), Qt::UniqueConnection);
    }
}

bool ProxyInvert::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (invertModel) {
        const auto* source = qobject_cast<const IFaceAbstract*>(sourceModel());
        if (source && invertModel->rowOfId(source->idOfRow(sourceRow, sourceParent)) >= 0)
            return false;
    }
    return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}

QFont noneRowFont()
{
    QFont font = userFont();
    font.setItalic(true);
    return font;
}

QColor noneRowColour()
{
    QColor colour = QApplication::palette().color(QPalette::Text);
    colour.setAlpha(100);
    return colour;
}

QVariant noneRowData(int role, const QString& text)
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return text;
    case Qt::FontRole:
        return noneRowFont();
    case Qt::ForegroundRole:
        return noneRowColour();
    default:
        return QVariant();
    }
}

ProxyActivities::ProxyActivities(QObject* parent) : ProxyInvert(parent)
{
    setDynamicSortFilter(false);
}

QVariant ProxyActivities::data(const QModelIndex& index, int role) const
{
    if (role == Qt::DecorationRole) {
        const QVariant rgb = index.sibling(index.row(), colourColumn).data();
        const QColor colour = rgb.isNull() ? QColor() : QColor::fromRgb(rgb.toInt());
        if (!colour.isValid())
            return QVariant();
        QPixmap swatch(12, 12);
        swatch.fill(colour);
        return swatch;
    }
    if (index.column() == nameColumn && index.sibling(index.row(), idColumn).data().toLongLong() == 0) {
        if (QVariant none = noneRowData(role, tr("No Activity")); none.isValid())
            return none;
    }
    return QSortFilterProxyModel::data(index, role);
}

bool ProxyActivitiesWithout0::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (const QAbstractItemModel* source = sourceModel())
        if (source->index(sourceRow, idColumn, sourceParent).data().toLongLong() == 0)
            return false;
    return ProxyInvert::filterAcceptsRow(sourceRow, sourceParent);
}
