#include "monitor/recvtree.h"

#include <vimu/log.h>
#include <vimu/outlog.h>

#include <zovalues.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QTimerEvent>

using Vimu::String;

namespace {

QString trTree(const char* text) { return QCoreApplication::translate("IDurnoMainWindow", text); }

// The agent takes actions for its download and upload queues only.
bool takesActions(int kind) { return kind == IDurno::ioDownloads || kind == IDurno::ioUploads; }

// What a selected row stands for in the menus and actions.
struct Selected {
    RecvTask* task = nullptr; // the task row, or the task of a file row
    int file = -1;            // the file's index for a file row
};

// The selected task and file rows that can be acted on: transfers of the download and upload
// tables, exports, and files of such transfers.
QList<Selected> actionable(const QTreeWidget* tree)
{
    QList<Selected> rows;
    for (QTreeWidgetItem* item : tree->selectedItems()) {
        if (item->type() == RecvTask::ItemType) {
            auto* task = static_cast<RecvTask*>(item);
            if (takesActions(task->tableKind()) || task->tableKind() == IDurno::ioExports)
                rows.append({task, -1});
        } else if (item->type() == RecvTask::FileType && item->parent()) {
            auto* task = static_cast<RecvTask*>(item->parent());
            if (takesActions(task->tableKind()))
                rows.append({task, task->indexOfChild(item)});
        }
    }
    return rows;
}

} // namespace

// ---- ZoStyleTreeWidgetItem ----

ZoStyleTreeWidgetItem::ZoStyleTreeWidgetItem(int type, int column)
    : QTreeWidgetItem(type), ZoStyleIconChanger(false), zColumn(column)
{
}

QIcon ZoStyleTreeWidgetItem::styleIcon(const QString& path, int role)
{
    // Thousands of rows share a handful of icons; each is drawn once per palette.
    static QHash<QString, QIcon> cache;
    static qint64 paletteKey = -1;
    const qint64 key = QGuiApplication::palette().cacheKey();
    if (key != paletteKey) {
        cache.clear();
        paletteKey = key;
    }
    const QString cacheKey = path + QLatin1Char('#') + QString::number(role);
    const auto it = cache.constFind(cacheKey);
    if (it != cache.constEnd())
        return *it;
    QString name = path;
    adaptIconToPalette(name);
    const QIcon icon = name.isEmpty() ? QIcon() : QIcon(stylePixmap(name, QSize(), role, true));
    cache.insert(cacheKey, icon);
    return icon;
}

void ZoStyleTreeWidgetItem::apply() { setIcon(zColumn, styleIcon(zPath, colorType())); }

void ZoStyleTreeWidgetItem::setIconPath(const QString& path)
{
    if (path == zPath)
        return;
    zPath = path;
    setIcon(zColumn, styleIcon(path, colorType()));
    follow(true);
}

// ---- RecvTable ----

RecvTable::RecvTable(int kind, const QString& title) : ZoStyleTreeWidgetItem(0), zKind(kind)
{
    setText(0, title);
}

void RecvTable::refresh(RecvTree* tree)
{
    const Vimu::Ref<IDurno::Client> client = tree->client();
    if (client.isEmpty())
        return;
    Vimu::Ref<IDurno::IOTable> table;
    try {
        table = client.obj()->ioTable(zKind);
    } catch (const Vimu::Error& error) {
        Vimu::printDebug(2, String("idurno"), error.msg());
        return;
    }
    if (!table.isEmpty())
        update(*table.obj(), tree);
}

void RecvTable::update(const IDurno::IOTable& table, RecvTree* tree)
{
    const IconPaths& icons = tree->icons();
    const int count = table.size();
    bool newFailure = false;
    QSet<QByteArray> failedNow;
    // New rows are filled before they join the tree, all at once: one insertion for the view
    // instead of one per row.
    const int existing = childCount();
    QList<QTreeWidgetItem*> added;
    for (int i = 0; i < count; ++i) {
        RecvTask* row;
        if (i < existing) {
            row = static_cast<RecvTask*>(child(i));
        } else {
            row = new RecvTask(zKind);
            added.append(row);
        }
        row->update(*table.task(i), icons);
        if (!row->failed())
            continue;
        QByteArray key(reinterpret_cast<const char*>(&row->hash()), sizeof(tcrypt::Hash));
        key.append(QByteArray::number(row->id())).append('/').append(QByteArray::number(i));
        failedNow.insert(key);
        if (!zFailed.contains(key))
            newFailure = true;
    }
    zFailed = failedNow;
    if (!added.isEmpty()) {
        addChildren(added);
        // A row expands only inside its tree.
        for (QTreeWidgetItem* row : added)
            if (static_cast<RecvTask*>(row)->failed())
                row->setExpanded(true);
    }
    while (childCount() > count)
        delete takeChild(childCount() - 1);
    if (!newFailure)
        return;
    for (int c = 0; c < tree->columnCount(); ++c)
        tree->resizeColumnToContents(c);
    tree->setColumnWidth(0, 200);
    if (zKind == IDurno::ioUploads) {
        if (IDurnoWidgetPrivate* monitor = tree->monitor()) {
            monitor->window->bringToFront();
            monitor->window->selectTab(0);
        }
    }
}

// ---- RecvTask ----

RecvTask::RecvTask(int kind) : ZoStyleTreeWidgetItem(ItemType), zKind(kind) {}

int RecvTask::tableKind() const
{
    if (zKind != 0)
        return zKind;
    const QTreeWidgetItem* p = parent();
    return p && p->type() == 0 ? static_cast<const RecvTable*>(p)->kind() : 0;
}

QString RecvTask::timeText(std::int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString RecvTask::speedText(int state, float speed)
{
    if (speed <= 1.0f || state != IDurno::tcTransferring)
        return QString();
    return toQString(Vimu::OutLog::formatFileSize(static_cast<std::int64_t>(speed))) + QStringLiteral("/sec");
}

void RecvTask::update(const IDurno::IOTask& task, const IconPaths& icons)
{
    const bool wasFailed = zFailed;
    const int state = task.state();
    zSize = task.size();
    zHash = task.hash();
    zId = task.id();
    zFlags = task.connectionFlags();
    setText(0, toQString(task.path()));
    setData(0, Qt::UserRole, toQString(task.folder()));
    setText(3, toQString(task.owner()));
    setData(1, SizeRole, zSize != 0 ? toQString(Vimu::OutLog::formatFileSize(zSize)) : QString());
    setData(1, FlagsRole, zFlags);
    zFailed = state == IDurno::tcFailed;

    int icon = 16;
    switch (state) {
    case IDurno::tcReady:
        icon = 17;
        break;
    case IDurno::tcPreparing:
        icon = 9;
        break;
    case IDurno::tcTransferring:
        switch (tableKind()) {
        case IDurno::ioDownloads:
            icon = 13;
            break;
        case IDurno::ioUploads:
            icon = 12;
            break;
        case IDurno::ioExports:
            icon = 11;
            break;
        default:
            icon = 10;
        }
        break;
    case IDurno::tcStopped:
        icon = 10;
        break;
    case IDurno::tcCompleted:
        icon = 8;
        break;
    case IDurno::tcFailed:
        icon = 3;
        break;
    default:
        break;
    }
    setIconPath(icons[icon]);

    setData(1, Qt::DisplayRole, task.percent());
    setData(1, SpeedRole, speedText(state, task.speed()));

    const int files = task.fileCount();
    std::int64_t newest = 0;
    for (int i = 0; i < files; ++i) {
        const IDurno::IOTaskFile& file = *task.file(i);
        ZoStyleTreeWidgetItem* row;
        if (i < childCount()) {
            row = static_cast<ZoStyleTreeWidgetItem*>(child(i));
        } else {
            row = new ZoStyleTreeWidgetItem(FileType);
            insertChild(i, row);
        }
        const int code = file.result.code();
        row->setText(0, toQString(file.name));
        QString message;
        if (code > 0)
            message = toQString(file.result.msg());
        else if (code == 0 && state == IDurno::tcCompleted)
            message = QStringLiteral("done");
        else if (code == 0 && state == IDurno::tcTransferring)
            message = QStringLiteral("processing...");
        row->setText(1, message);
        row->setText(2, file.time != 0 && code == 0 ? timeText(file.time) : QString());
        row->setIconPath(icons[code == 0 ? 18 : code < 0 ? 15 : 19]);
        newest = std::max(newest, file.time);
    }
    setText(2, newest != 0 ? timeText(newest) : QString());
    while (childCount() > files)
        delete takeChild(childCount() - 1);
    if (!wasFailed && zFailed)
        setExpanded(true);
}

void RecvTask::perform(const Vimu::Ref<IDurno::Client>& client, int code, int argument)
{
    if (client.isEmpty() || !client.obj()->isConnected())
        return;
    const int kind = tableKind();
    try {
        if (kind == IDurno::ioExports) {
            const Vimu::Ref<IDurno::Export> exp = client.obj()->getExport(zId);
            if (exp.isEmpty())
                return;
            if (code == raStart)
                exp.obj()->start();
            else if (code == raCancel)
                exp.obj()->cancel();
        } else if (takesActions(kind)) {
            client.obj()->taskAction(zHash, code, argument);
        }
    } catch (const Vimu::Error& error) {
        // An export that finished meanwhile, or a client that went off line.
        Vimu::printDebug(1, String("idurno"), error.msg());
    }
}

// ---- RecvTree ----

RecvTree::RecvTree(QWidget* parent) : QTreeWidget(parent), wWidget(this) {}

void RecvTree::setup()
{
    setItemDelegateForColumn(1, new ProgressDelegate(1, this));
    setColumnCount(4);
    setHeaderLabels({trTree("URL"), trTree("Progress"), trTree("Time"), trTree("Owner")});
    setColumnWidth(0, 400);
    setColumnWidth(1, 200);
}

void RecvTree::refreshAll()
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        table(i)->refresh(this);
}

void RecvTree::goToSelectedTask()
{
    const QList<QTreeWidgetItem*> rows = selectedItems();
    if (rows.size() != 1 || rows.front()->type() != RecvTask::ItemType)
        return;
    if (IDurnoWidgetPrivate* m = monitor())
        m->emitGoURL(rows.front()->data(0, Qt::UserRole).toString());
}

RecvTable* RecvTree::table(int index) const { return static_cast<RecvTable*>(topLevelItem(index)); }

// ---- wActivity ----

wActivity::wActivity(QWidget* parent) : RecvTree(parent) {}

void wActivity::setup()
{
    RecvTree::setup();
    struct Row {
        int kind;
        const char* title;
        const char* icon;
    };
    static const Row rows[] = {{IDurno::ioExports, "Exports", ":/gui_style/bl_package_go.png"},
                               {IDurno::ioDownloads, "Downloads", ":/gui_style/bl_cart_put.png"},
                               {IDurno::ioArrivals, "Arrives", ":/gui_style/bl_world_down.png"},
                               {IDurno::ioUploads, "Uploads", ":/gui_style/bl_cart_remove.png"},
                               {IDurno::ioDepartures, "Departs", ":/gui_style/bl_world_up.png"}};
    for (const Row& row : rows) {
        auto* item = new RecvTable(row.kind, trTree(row.title));
        addTopLevelItem(item);
        item->setExpanded(true);
        item->setIconPath(QString::fromLatin1(row.icon));
    }
    const IconPaths& paths = icons();
    actStart = new ZoStyleIcon<QAction>(paths[20], trTree("Start"), this);
    actStop = new ZoStyleIcon<QAction>(paths[10], trTree("Stop"), this);
    actTop = new ZoStyleIcon<QAction>(paths[21], trTree("Top"), this);
    actBottom = new ZoStyleIcon<QAction>(paths[22], trTree("Bottom"), this);
    actCancel = new ZoStyleIcon<QAction>(paths[23], trTree("Cancel"), this);
    actGo = new ZoStyleIcon<QAction>(paths[16], trTree("Go to task"), this);
    actCancel->setShortcut(QKeySequence(Qt::Key_Delete));
    actCancel->setShortcutContext(Qt::WidgetShortcut);
    addAction(actCancel);
    connect(actCancel, &QAction::triggered, this, &wActivity::onCancel);
    actGo->setShortcut(QKeySequence(Qt::Key_Return));
    actGo->setShortcutContext(Qt::WidgetShortcut);
    addAction(actGo);
    connect(actGo, &QAction::triggered, this, &wActivity::onGoURL);
    connect(this, &QWidget::customContextMenuRequested, this, &wActivity::menuRequested);
    setContextMenuPolicy(Qt::CustomContextMenu);
    zTimer = startTimer(250);
}

void wActivity::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == zTimer)
        refreshAll();
    else
        RecvTree::timerEvent(event);
}

QList<QAction*> wActivity::menuActions() const
{
    const QList<Selected> rows = actionable(this);
    if (rows.isEmpty())
        return {};
    bool exportSelected = false;
    bool fileSelected = false;
    for (const Selected& row : rows) {
        if (row.file >= 0)
            fileSelected = true;
        else if (row.task->tableKind() == IDurno::ioExports)
            exportSelected = true;
    }
    if (rows.size() == 1) {
        const Selected& row = rows.front();
        if (row.file >= 0 || exportSelected)
            return {actStart, actCancel};
        return {actGo, actStart, actStop, actCancel, nullptr, actTop, actBottom};
    }
    if (!exportSelected && !fileSelected)
        return {actStart, actStop, actCancel};
    return {actCancel};
}

void wActivity::menuRequested(const QPoint& point)
{
    const QList<QAction*> entries = menuActions();
    if (entries.isEmpty())
        return;
    QMenu menu(this);
    for (QAction* action : entries) {
        if (action)
            menu.addAction(action);
        else
            menu.addSeparator();
    }
    QAction* chosen = menu.exec(viewport()->mapToGlobal(point));
    if (chosen)
        performMenu(chosen);
}

void wActivity::performMenu(QAction* chosen)
{
    int code = 0;
    if (chosen == actStart)
        code = raStart;
    else if (chosen == actStop)
        code = raStop;
    else if (chosen == actTop)
        code = raTop;
    else if (chosen == actBottom)
        code = raBottom;
    else
        return; // "Cancel" and "Go to task" act through their own slots
    const Vimu::Ref<IDurno::Client> current = client();
    for (const Selected& row : actionable(this)) {
        if (row.file < 0)
            row.task->perform(current, code, -1);
        else if (code == raStart)
            row.task->perform(current, code, row.file);
    }
}

void wActivity::onCancel()
{
    const QList<Selected> rows = actionable(this);
    bool taskSelected = false;
    for (const Selected& row : rows)
        taskSelected = taskSelected || row.file < 0;
    const Vimu::Ref<IDurno::Client> current = client();
    for (const Selected& row : rows) {
        if (row.file < 0)
            row.task->perform(current, raCancel, -1);
        else if (!taskSelected)
            row.task->perform(current, raCancel, row.file);
    }
}

void wActivity::onGoURL() { goToSelectedTask(); }

// ---- wArchives ----

wArchives::wArchives(QWidget* parent) : RecvTree(parent) {}

void wArchives::setup()
{
    RecvTree::setup();
    for (auto [kind, title] : {std::pair{IDurno::ioDownloadsArchive, "Downloads"},
                               std::pair{IDurno::ioUploadsArchive, "Uploads"},
                               std::pair{IDurno::ioArrivalsArchive, "Arrives"},
                               std::pair{IDurno::ioDeparturesArchive, "Departs"}})
        addTopLevelItem(new RecvTable(kind, trTree(title)));
    actGo = new ZoStyleIcon<QAction>(icons()[16], trTree("Go to task"), this);
    actGo->setShortcut(QKeySequence(Qt::Key_Return));
    actGo->setShortcutContext(Qt::WidgetShortcut);
    addAction(actGo);
    connect(actGo, &QAction::triggered, this, &wArchives::onGoURL);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void wArchives::onGoURL() { goToSelectedTask(); }

// ---- ProgressDelegate ----

ProgressDelegate::ProgressDelegate(int column, RecvTree* tree) : QItemDelegate(tree), zColumn(column), zTree(tree)
{
    const IconPaths& paths = tree->icons();
    zLockGreen = QPixmap(paths[26]);
    zLockYellow = QPixmap(paths[27]);
}

QString ProgressDelegate::cellText(const QModelIndex& index)
{
    const int percent = static_cast<int>(index.data(Qt::DisplayRole).toFloat());
    QString text = QString::number(percent) + QLatin1Char('%');
    const QString size = index.data(RecvTask::SizeRole).toString();
    if (!size.isEmpty())
        text = size + QStringLiteral(", ") + text;
    const QString speed = index.data(RecvTask::SpeedRole).toString();
    if (!speed.isEmpty()) {
        text += QStringLiteral(", ") + speed;
        const int streams = (index.data(RecvTask::FlagsRole).toInt() >> 24) & 0xFF;
        if (streams > 1)
            text += QStringLiteral(" (#") + QString::number(streams) + QLatin1Char(')');
    }
    return text;
}

void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Task rows are the children of the table rows.
    const bool taskRow = index.parent().isValid() && !index.parent().parent().isValid();
    if (index.column() != zColumn || !taskRow) {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    const int percent = static_cast<int>(index.data(Qt::DisplayRole).toFloat());
    const QRect cell = option.rect;
    painter->save();
    painter->setPen(QColor(255, 255, 255));
    painter->setBrush(QColor(150, 150, 150));
    painter->drawRect(cell);
    if (percent * 0.01 > 0) {
        QRect done = cell.adjusted(1, 1, -1, -1);
        done.setWidth(static_cast<int>(done.width() * percent * 0.01));
        painter->setPen(QColor(50, 140, 90));
        painter->setBrush(QColor(50, 140, 90));
        painter->drawRect(done);
    }
    const int flags = index.data(RecvTask::FlagsRole).toInt();
    if (flags & 1) {
        const QPixmap& lock = (flags & 2) ? zLockGreen : zLockYellow;
        if (!lock.isNull())
            painter->drawPixmap(cell.right() - lock.width(), cell.top() + (cell.height() - lock.height()) / 2, lock);
    }
    painter->setPen(QColor(255, 255, 255));
    painter->setFont(option.font);
    painter->drawText(cell, Qt::AlignCenter, cellText(index));
    painter->restore();
}
