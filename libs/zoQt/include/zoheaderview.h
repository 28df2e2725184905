// ZoQHeaderView: the horizontal header of the library's tree views. Users move, resize, hide
// and show columns (its context menu hides the column under the mouse and shows hidden ones);
// the header keeps each column's place, width and visibility and the sort column in the
// columns configuration, under the view's column set (<zocolumnsconf.h>).
//
// Columns are known by a key that the model gives as header data of role 256 (Qt::UserRole);
// the title shown is the header data of role 257, wrapped over at most two lines. A column
// without a key is never stored. Locked keys are columns the owning viewer keeps away: they
// stay hidden (resize mode Fixed marks them) and never appear in the menu.
//
//     header->loadColumns(columnsConf, viewRecord.columns);    // when the view is built
//     header->setLockedColumns({"costs"});
//     ...
//     header->saveColumns(columnsConf, viewRecord.columns);    // the caller writes the file
//
// A column that neither the view's set nor its defaults know starts hidden, last, at the
// default width. GUI thread.
#pragma once

#include "zotimer.h"

#include <vimu/xmlvalue.h>

#include <QHeaderView>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

class QMenu;

namespace ZoConf {
struct ColumnsConf;
struct XmlColumnsView;
} // namespace ZoConf

// One column as the header keeps it.
struct HeaderColumn {
    QString name;
    // The visual index as last stored.
    int position = 0;
    // A hidden column keeps its width for when it is shown again.
    int size = 100;
    bool hidden = false;
};

// The header's column state: entries in ascending order of position.
struct HeaderColumns {
    // The entry of the key; -1 when none.
    int indexOf(const QString& key) const;
    // Before the first entry at or after its position; with `shift` the entries after it move
    // one place on.
    void insert(const HeaderColumn& column, bool shift);
    // The entry at `index` goes to `position`, the entries after its old place closing up.
    void move(int index, int position);
    // Hides or shows the entry of the key; returns the width to give the section: the
    // current `size` when a visible entry is hidden, else the kept width (100 for a kept 0
    // when showing). Without an entry, `size`.
    int setHidden(const QString& key, bool hide, int size);

    // The key of the column to put the sort indicator on; cleared once applied.
    QString pendingSortColumn;
    QList<HeaderColumn> columns;
    int sortOrder = 0;
    // The record names no sort column.
    bool noSort = false;
    // A view record was found: only then are widths, visibility and order applied and taken.
    bool loaded = false;
};

class ZoQHeaderView : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int KeyRole = Qt::UserRole;
    static constexpr int TitleRole = Qt::UserRole + 1;

    explicit ZoQHeaderView(QWidget* parent = nullptr);
    ~ZoQHeaderView() override;

    void setModel(QAbstractItemModel* model) override;

    // Adds the view's set (and its defaults) to the state and applies it. `keyNode` is the
    // value in the window's record that names the set; `inline_` a set the view keeps itself.
    void loadColumns(ZoConf::ColumnsConf& conf, const Vimu::xmlString& keyNode,
                     ZoConf::XmlColumnsView* inline_ = nullptr);
    // Takes the live layout into the state and writes it into the view's set.
    void saveColumns(ZoConf::ColumnsConf& conf, const Vimu::xmlString& keyNode,
                     ZoConf::XmlColumnsView* inline_ = nullptr);
    void setLockedColumns(const QSet<QString>& keys);
    const QSet<QString>& lockedColumns() const { return zLocked; }
    void setSectionVisible(int section, bool visible);
    // The model's key of the section; empty without a model.
    QString columnKey(int section) const;
    // 0: the natural height.
    void setFixedHeight(int height) { zFixedHeight = height; }
    const HeaderColumns& columnState() const { return zState; }
    // The single-shot timer of the deferred re-ordering.
    const ZoQTimer& orderTimer() const { return zOrderTimer; }
    // The context menu for the section under the mouse (-1 for none); null when it would be
    // empty. The caller runs and deletes it.
    QMenu* createContextMenu(int section);

    QSize sizeHint() const override;

signals:
    void viewedColumn(int column);
    void hiddenColumn(int column);
    void restoredColumns();

public slots:
    void showColumn(int column);
    void showAllHidden();
    void hideAllShown();
    void hideColumn(int column);

protected:
    void timerEvent(QTimerEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private slots:
    void z_columnsInserted(const QModelIndex& parent, int start, int end);
    void z_columnsRemoved(const QModelIndex& parent, int start, int end);
    void z_sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    void z_columnsReset();

private:
    void applyColumns(int first, int last);
    void applyOrder();
    void lockSection(int section, const QString& key);
    void setSectionShown(int section, bool show);
    // A key, a loaded state and a section that is not locked.
    bool isManaged(int section, const QString& key) const;
    QString title(int section) const;
    // The title's rectangle, narrower on the section with the sort indicator.
    QRect titleRect(const QRect& rect, int section) const;

    HeaderColumns zState;
    QSet<QString> zLocked;
    ZoQTimer zOrderTimer{this, ZoQTimer::SingleShot};
    QPointer<QAbstractItemModel> zModel;
    int zFixedHeight = 0;
};
