// The header view base: columns kept in the columns configuration.
#include "zoheaderview.h"

#include "zocolumnsconf.h"
#include "zotoolbar.h"
#include "zovalues.h"

#include <QContextMenuEvent>
#include <QHash>
#include <QPainter>
#include <QSignalMapper>
#include <QStyleOptionViewItem>
#include <QTimerEvent>

#include <cmath>

// ---- HeaderColumns ----

int HeaderColumns::indexOf(const QString& key) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).name == key)
            return i;
    return -1;
}

void HeaderColumns::insert(const HeaderColumn& column, bool shift)
{
    int at = 0;
    while (at < columns.size() && columns.at(at).position < column.position)
        ++at;
    columns.insert(at, column);
    if (shift)
        for (int i = at + 1; i < columns.size(); ++i)
            columns[i].position = std::max(0, columns.at(i).position + 1);
}

void HeaderColumns::move(int index, int position)
{
    HeaderColumn column = columns.takeAt(index);
    column.position = position;
    for (int i = index; i < columns.size(); ++i)
        columns[i].position = std::max(0, columns.at(i).position - 1);
    insert(column, true);
}

int HeaderColumns::setHidden(const QString& key, bool hide, int size)
{
    const int at = indexOf(key);
    if (at < 0)
        return size;
    HeaderColumn& column = columns[at];
    if (!column.hidden && hide) {
        column.size = size;
        column.hidden = true;
        return size;
    }
    column.hidden = hide;
    return !hide && column.size == 0 ? 100 : column.size;
}

// ---- ZoQHeaderView ----

ZoQHeaderView::ZoQHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsMovable(true);
    setFirstSectionMovable(true);
    setSectionResizeMode(QHeaderView::Interactive);
    setDefaultAlignment(Qt::AlignLeft);
    setMinimumSectionSize(8);
    setDefaultSectionSize(100);
    setStretchLastSection(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(this, SIGNAL(sectionMoved(int, int, int)), this, SLOT(z_sectionMoved(int, int, int)),
            Qt::UniqueConnection);
}

ZoQHeaderView::~ZoQHeaderView() = default;

void ZoQHeaderView::setModel(QAbstractItemModel* model)
{
    QHeaderView::setModel(model);
    zModel = model;
    if (model) {
        connect(model, SIGNAL(columnsInserted(QModelIndex, int, int)), this,
                SLOT(z_columnsInserted(QModelIndex, int, int)), Qt::UniqueConnection);
        connect(model, SIGNAL(columnsAboutToBeRemoved(QModelIndex, int, int)), this,
                SLOT(z_columnsRemoved(QModelIndex, int, int)), Qt::UniqueConnection);
        connect(model, SIGNAL(modelReset()), this, SLOT(z_columnsReset()), Qt::UniqueConnection);
    }
    if (count() > 0)
        applyColumns(0, count() - 1);
}

QString ZoQHeaderView::columnKey(int section) const
{
    if (!zModel)
        return QString();
    return zModel->headerData(section, Qt::Horizontal, KeyRole).toString();
}

QString ZoQHeaderView::title(int section) const
{
    return zModel ? zModel->headerData(section, orientation(), TitleRole).toString() : QString();
}

bool ZoQHeaderView::isManaged(int section, const QString& key) const
{
    return !key.isEmpty() && zState.loaded && sectionResizeMode(section) != QHeaderView::Fixed;
}

void ZoQHeaderView::loadColumns(ZoConf::ColumnsConf& conf, const Vimu::xmlString& keyNode,
                                ZoConf::XmlColumnsView* inline_)
{
    const ZoConf::ColumnsLookup found = conf.findColumns(keyNode, inline_);
    if (!found.view)
        return;
    zState.loaded = true;
    const ZoConf::XmlColumnsView& view = *found.view;
    const auto& viewColumns = static_cast<const Vimu::xmlArray<ZoConf::XmlColumn>&>(view.columns);
    for (int i = viewColumns.xSize() - 1; i >= 0; --i) {
        const ZoConf::XmlColumn& c = viewColumns[i];
        HeaderColumn column{toQString(c.name.xGet()), c.position.xGet(), c.size.xGet(), c.hidden.xGet()};
        // A second load replaces what the first one brought: one entry per key.
        const int known = zState.indexOf(column.name);
        if (known >= 0)
            zState.columns.removeAt(known);
        zState.insert(column, false);
    }
    if (found.family) {
        const auto& familyColumns = static_cast<const Vimu::xmlArray<ZoConf::XmlColumn>&>(found.family->columns);
        for (int i = familyColumns.xSize() - 1; i >= 0; --i) {
            const ZoConf::XmlColumn& c = familyColumns[i];
            const QString name = toQString(c.name.xGet());
            if (zState.indexOf(name) < 0)
                zState.insert(HeaderColumn{name, c.position.xGet(), c.size.xGet(), c.hidden.xGet()}, true);
        }
    }
    const QString sortColumn = toQString(view.sortColumn.xGet());
    if (!sortColumn.isEmpty()) {
        zState.pendingSortColumn = sortColumn;
        zState.sortOrder = view.sortOrder.xGet();
    } else if (found.family) {
        zState.pendingSortColumn = toQString(found.family->sortColumn.xGet());
        zState.sortOrder = found.family->sortOrder.xGet();
    }
    zState.noSort = zState.pendingSortColumn.isEmpty();
    if (zModel && count() > 0)
        applyColumns(0, count() - 1);
}

void ZoQHeaderView::saveColumns(ZoConf::ColumnsConf& conf, const Vimu::xmlString& keyNode,
                                ZoConf::XmlColumnsView* inline_)
{
    for (int section = 0; section < count(); ++section) {
        const QString key = columnKey(section);
        if (!isManaged(section, key) || isSectionHidden(section))
            continue;
        const int at = zState.indexOf(key);
        if (at >= 0 && !zState.columns.at(at).hidden)
            zState.columns[at].size = sectionSize(section);
    }
    const ZoConf::ColumnsLookup found = conf.findColumns(keyNode, inline_);
    if (!found.view || count() == 0)
        return;
    QHash<QString, int> logical;
    for (int section = 0; section < count(); ++section) {
        const QString key = columnKey(section);
        if (!key.isEmpty())
            logical.insert(key, section);
    }
    // A column the header does not show (a plug-in's, say) keeps the place it had.
    auto position = [&](const HeaderColumn& column) {
        const auto it = logical.constFind(column.name);
        return it == logical.constEnd() ? column.position : visualIndex(*it);
    };
    QList<HeaderColumn> rest = zState.columns;
    auto write = [&](ZoConf::XmlColumn& record, const HeaderColumn& column) {
        record.position.xSet(position(column));
        record.size.xSet(column.size);
        record.hidden.xSet(column.hidden);
    };
    ZoConf::XmlColumnsView& view = *found.view;
    for (int i = 0; i < view.columns.xSize(); ++i) {
        ZoConf::XmlColumn& record = view.columns[i];
        const QString name = toQString(record.name.xGet());
        for (int j = 0; j < rest.size(); ++j) {
            if (rest.at(j).name == name) {
                write(record, rest.takeAt(j));
                break;
            }
        }
    }
    for (const HeaderColumn& column : rest) {
        ZoConf::XmlColumn& record = view.columns.xAppend();
        record.name.xSet(toVimuString(column.name));
        write(record, column);
    }
    const int sortSection = sortIndicatorSection();
    if (sortSection < 0 || sortSection >= count()) {
        view.sortColumn.xSet(Vimu::String(""));
    } else {
        view.sortColumn.xSet(toVimuString(columnKey(sortSection)));
        view.sortOrder.xSet(static_cast<int>(sortIndicatorOrder()));
    }
}

void ZoQHeaderView::setLockedColumns(const QSet<QString>& keys)
{
    zLocked = keys;
    if (!zModel)
        return;
    for (int section = 0; section < count(); ++section)
        lockSection(section, columnKey(section));
}

void ZoQHeaderView::lockSection(int section, const QString& key)
{
    if (sectionResizeMode(section) == QHeaderView::Fixed || !zLocked.contains(key))
        return;
    setSectionResizeMode(section, QHeaderView::Fixed);
    hideSection(section);
    if (key.isEmpty())
        return;
    const int at = zState.indexOf(key);
    if (at >= 0) {
        zState.columns[at].hidden = true;
        zState.columns[at].size = defaultSectionSize();
    }
}

void ZoQHeaderView::applyColumns(int first, int last)
{
    for (int section = first; section <= last; ++section) {
        const QString key = columnKey(section);
        lockSection(section, key);
        if (!isManaged(section, key))
            continue;
        int at = zState.indexOf(key);
        if (at < 0) {
            HeaderColumn column;
            column.name = key;
            column.position = zState.columns.isEmpty() ? 0 : zState.columns.last().position + 1;
            column.size = defaultSectionSize();
            column.hidden = true;
            zState.columns.append(column);
            at = zState.columns.size() - 1;
        }
        const HeaderColumn& column = zState.columns.at(at);
        {
            const QSignalBlocker blocker(this);
            resizeSection(section, column.size);
            setSectionHidden(section, column.hidden);
        }
        if (zState.noSort) {
            setSortIndicator(-1, Qt::AscendingOrder);
        } else if (zState.pendingSortColumn == key) {
            setSortIndicator(section, static_cast<Qt::SortOrder>(zState.sortOrder));
            zState.pendingSortColumn.clear();
        }
    }
    if (zState.loaded)
        zOrderTimer.start(50, ZoQTimer::Restart);
}

void ZoQHeaderView::applyOrder()
{
    disconnect(this, SIGNAL(sectionMoved(int, int, int)), this, SLOT(z_sectionMoved(int, int, int)));
    QHash<QString, int> logical;
    for (int section = 0; section < count(); ++section) {
        const QString key = columnKey(section);
        if (!key.isEmpty())
            logical.insert(key, section);
    }
    int j = 0;
    for (const HeaderColumn& column : std::as_const(zState.columns)) {
        const auto it = logical.constFind(column.name);
        if (it == logical.constEnd())
            continue;
        moveSection(visualIndex(*it), j);
        ++j;
    }
    connect(this, SIGNAL(sectionMoved(int, int, int)), this, SLOT(z_sectionMoved(int, int, int)),
            Qt::UniqueConnection);
}

void ZoQHeaderView::timerEvent(QTimerEvent* event)
{
    if (zOrderTimer.checkTimerEvent(event))
        applyOrder();
    QHeaderView::timerEvent(event);
}

void ZoQHeaderView::z_sectionMoved(int logicalIndex, int, int newVisualIndex)
{
    const QString key = columnKey(logicalIndex);
    if (!isManaged(logicalIndex, key))
        return;
    const int at = zState.indexOf(key);
    if (at >= 0)
        zState.move(at, newVisualIndex);
}

void ZoQHeaderView::setSectionShown(int section, bool show)
{
    if (isSectionHidden(section) != show)
        return;
    int size = defaultSectionSize();
    const QString key = columnKey(section);
    if (isManaged(section, key))
        size = zState.setHidden(key, !show, sectionSize(section));
    setSectionHidden(section, !show);
    if (show) {
        resizeSection(section, size);
        emit viewedColumn(section);
    } else {
        emit hiddenColumn(section);
    }
}

void ZoQHeaderView::setSectionVisible(int section, bool visible)
{
    if (section < 0 || section >= count() || sectionResizeMode(section) == QHeaderView::Fixed)
        return;
    setSectionShown(section, visible);
}

void ZoQHeaderView::showColumn(int column) { setSectionVisible(column, true); }

void ZoQHeaderView::hideColumn(int column) { setSectionVisible(column, false); }

void ZoQHeaderView::showAllHidden()
{
    for (int section = 0; section < count(); ++section)
        if (isSectionHidden(section) && sectionResizeMode(section) != QHeaderView::Fixed)
            setSectionShown(section, true);
}

void ZoQHeaderView::hideAllShown()
{
    for (int section = 0; section < count(); ++section) {
        if (isSectionHidden(section))
            continue;
        const QString key = columnKey(section);
        if (isManaged(section, key))
            zState.setHidden(key, true, sectionSize(section));
        hideSection(section);
        emit hiddenColumn(section);
    }
}

void ZoQHeaderView::z_columnsInserted(const QModelIndex& parent, int start, int end)
{
    if (!parent.isValid())
        applyColumns(start, end);
    emit restoredColumns();
}

void ZoQHeaderView::z_columnsRemoved(const QModelIndex& parent, int start, int end)
{
    if (parent.isValid())
        return;
    for (int section = start; section <= end && section < count(); ++section) {
        const QString key = columnKey(section);
        if (!isManaged(section, key) || isSectionHidden(section))
            continue;
        const int at = zState.indexOf(key);
        if (at >= 0 && !zState.columns.at(at).hidden)
            zState.columns[at].size = sectionSize(section);
    }
}

void ZoQHeaderView::z_columnsReset()
{
    if (count() == 0)
        return;
    applyColumns(0, count() - 1);
    if (zModel)
        disconnect(zModel, SIGNAL(modelReset()), this, SLOT(z_columnsReset()));
}

QMenu* ZoQHeaderView::createContextMenu(int section)
{
    if (!zModel)
        return nullptr;
    bool anyHidden = false;
    for (int i = 0; i < count() && !anyHidden; ++i)
        anyHidden = isSectionHidden(i);
    if (section < 0 && !anyHidden)
        return nullptr;
    auto* menu = new ZoStyleIcon<ZoQMenu>(this);
    bool added = false;
    if (section >= 0) {
        auto* hide = new ZoStyleIcon<QAction>(tr("Hide column"), menu);
        auto* mapper = new QSignalMapper(menu);
        mapper->setMapping(hide, section);
        connect(hide, SIGNAL(triggered()), mapper, SLOT(map()));
        connect(mapper, SIGNAL(mappedInt(int)), this, SLOT(hideColumn(int)));
        menu->addAction(hide);
        added = true;
    }
    if (anyHidden) {
        auto* all = new ZoStyleIcon<QAction>(tr("Show All"), menu);
        connect(all, SIGNAL(triggered()), this, SLOT(showAllHidden()));
        menu->addAction(all);
        if (added)
            menu->addSeparator();
        auto* mapper = new QSignalMapper(menu);
        connect(mapper, SIGNAL(mappedInt(int)), this, SLOT(showColumn(int)));
        for (int i = 0; i < count(); ++i) {
            if (!isSectionHidden(i) || sectionResizeMode(i) == QHeaderView::Fixed)
                continue;
            auto* show = new ZoStyleIcon<QAction>(tr("show : ") + title(i), menu);
            mapper->setMapping(show, i);
            connect(show, SIGNAL(triggered()), mapper, SLOT(map()));
            menu->addAction(show);
        }
    }
    return menu;
}

void ZoQHeaderView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createContextMenu(logicalIndexAt(event->pos()));
    if (!menu)
        return;
    menu->exec(event->globalPos());
    delete menu;
}

QSize ZoQHeaderView::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    if (zFixedHeight != 0)
        size.setHeight(zFixedHeight);
    return size;
}

QRect ZoQHeaderView::titleRect(const QRect& rect, int section) const
{
    QRect text = rect;
    if (isSortIndicatorShown() && sortIndicatorSection() == section) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        text.setWidth(text.width() - static_cast<int>(option.font.pointSizeF() * 1.2));
    }
    return text;
}

void ZoQHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!zModel)
        return;
    painter->save();
    // The frame and the sort arrow; the title is drawn below, wrapped.
    QStyleOptionHeader option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    option.text.clear();
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();

    QStyleOptionViewItem item;
    initViewItemOption(&item);
    painter->save();
    painter->setFont(item.font);
    painter->drawText(titleRect(rect, logicalIndex), static_cast<int>(defaultAlignment()) | Qt::TextWordWrap,
                      title(logicalIndex));
    painter->restore();
}

QSize ZoQHeaderView::sectionSizeFromContents(int logicalIndex) const
{
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    size.setWidth(minimumSectionSize());
    if (!zModel)
        return size;
    QStyleOptionViewItem item;
    initViewItemOption(&item);
    const QFontMetrics metrics(item.font);
    const int maxHeight = 2 * metrics.height() + 2;
    const QRect available = titleRect(QRect(0, 0, sectionSize(logicalIndex), maxHeight), logicalIndex);
    const QRect bounds = metrics.boundingRect(
        available, static_cast<int>(defaultAlignment()) | Qt::TextWordWrap | Qt::TextExpandTabs, title(logicalIndex), 4);
    return QSize(bounds.width(), std::min(bounds.height(), maxHeight));
}
