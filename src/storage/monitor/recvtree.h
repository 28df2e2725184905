// The transfer trees of the storage monitor. Each tree has a row per table kind (RecvTable),
// under it a row per transfer (RecvTask) and under that a row per file. Refreshes match rows
// to tasks by position, reuse rows and create or delete them only at the end, so a table of
// thousands of tasks costs one pass.
//
// wActivity shows the live tables (exports, downloads, arrivals, uploads, departures) and
// lets the user start, stop, reorder and cancel transfers; wArchives shows the archives.
// The agent takes task actions for downloads and uploads only (and drops the link for any
// other table), so rows of other tables offer and send none.
#pragma once

#include "monitor/idurnowidget.h"

#ifndef Q_MOC_RUN
#include <idurno/iotable.h>

#include <vimu/tcrypt.h>
#endif

#include <zostyleicon.h>

#include <QItemDelegate>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cstdint>

class QAction;
class RecvTree;

// A tree row whose icon follows the style; the icon goes into one column.
class ZoStyleTreeWidgetItem : public QTreeWidgetItem, public ZoStyleIconChanger {
public:
    explicit ZoStyleTreeWidgetItem(int type = QTreeWidgetItem::Type, int column = 0);

    void apply() override;
    // Sets the icon only when the path differs from the current one.
    void setIconPath(const QString& path);
    const QString& iconPath() const { return zPath; }
    // The icon of a path in the current palette and a colour role.
    static QIcon styleIcon(const QString& path, int role);

private:
    int zColumn;
    QString zPath;
};

class RecvTable : public ZoStyleTreeWidgetItem {
public:
    RecvTable(int kind, const QString& title);

    int kind() const { return zKind; }
    // Brings the rows up to date with the client's table of this kind.
    void refresh(RecvTree* tree);
    // The same from a table in hand.
    void update(const IDurno::IOTable& table, RecvTree* tree);

private:
    // A failed transfer is told apart by its export id, its hash and its place in the table;
    // it is announced once and again only after it left the failed state.
    int zKind;
    QSet<QByteArray> zFailed;
};

class RecvTask : public ZoStyleTreeWidgetItem {
public:
    enum { ItemType = 1, FileType = 2 };
    // Roles of the progress column.
    enum { SpeedRole = Qt::UserRole, SizeRole = Qt::UserRole + 1, FlagsRole = Qt::UserRole + 2 };

    // `kind`: the table the row belongs to, for a row that is not in its table yet.
    explicit RecvTask(int kind = 0);

    // Copies the task into the row; `icons` gives the state icons.
    void update(const IDurno::IOTask& task, const IconPaths& icons);
    // Sends the action for the task (argument: a file's index or -1 for the whole task).
    void perform(const Vimu::Ref<IDurno::Client>& client, int code, int argument);

    int tableKind() const;
    bool failed() const { return zFailed; }
    std::int32_t id() const { return zId; }
    const tcrypt::Hash& hash() const { return zHash; }
    std::int64_t size() const { return zSize; }
    std::int32_t flags() const { return zFlags; }

    // "yyyy-MM-dd HH:mm:ss" in local time.
    static QString timeText(std::int64_t seconds);
    // "1.91 MB/sec" while transferring faster than 1 B/s, else empty.
    static QString speedText(int state, float speed);

private:
    int zKind = 0;
    tcrypt::Hash zHash;
    std::int64_t zSize = 0;
    std::int32_t zId = 0;
    bool zFailed = false;
    std::int32_t zFlags = 0;
};

class RecvTree : public QTreeWidget, public wWidget {
    Q_OBJECT
public:
    explicit RecvTree(QWidget* parent);

    void setup() override;
    void refreshAll();
    RecvTable* table(int index) const;
    // Hands the folder of the one selected task to the main window.
    void goToSelectedTask();
};

// Action codes of a task.
enum RecvAction : int { raTop = 2, raBottom = 3, raStop = 4, raStart = 6, raCancel = 7 };

class wActivity : public RecvTree {
    Q_OBJECT
public:
    explicit wActivity(QWidget* parent);
    void setup() override;

    // The menu entries for the selected rows, in menu order (null for a separator).
    QList<QAction*> menuActions() const;
    // What the chosen entry does to the rows selected now.
    void performMenu(QAction* chosen);

    QAction* actStart = nullptr;
    QAction* actStop = nullptr;
    QAction* actTop = nullptr;
    QAction* actBottom = nullptr;
    QAction* actCancel = nullptr;
    QAction* actGo = nullptr;

public slots:
    void menuRequested(const QPoint& point);
    void onCancel();
    void onGoURL();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int zTimer = 0;
};

class wArchives : public RecvTree {
    Q_OBJECT
public:
    explicit wArchives(QWidget* parent);
    void setup() override;

    QAction* actGo = nullptr;

public slots:
    void onGoURL();
};

// Paints the progress cell of a task row: a bar, the percentage or size, speed and streams,
// and a lock for a TLS connection.
class ProgressDelegate : public QItemDelegate {
    Q_OBJECT
public:
    ProgressDelegate(int column, RecvTree* tree);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The cell's text from its display value and roles.
    static QString cellText(const QModelIndex& index);

private:
    int zColumn;
    QPointer<RecvTree> zTree;
    QPixmap zLockGreen;
    QPixmap zLockYellow;
};
