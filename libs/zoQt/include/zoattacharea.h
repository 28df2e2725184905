// Attachment areas: side panels in one splitter, shown and hidden by a bar of toggle buttons,
// one per panel. The area keeps its state in a record (ZoConf::XmlAttachArea): the splitter,
// which buttons are on, and where each panel's far handle stood when it was last hidden, as a
// share of the splitter's length. A panel shown again gets its place back; the space it
// frees or takes moves to and from its visible neighbours, none of them under 50 pixels.
//
//     auto* area = new ZoConf::KeeperQObject<ZoConf::XmlAttachArea, ZoAttachArea, QWidget>(&gui.messagesArea, this);
//     area->setToolBarVisible(true);
//     area->setBarPosition(64);                                  // the bar at the bottom
//     area->addWidget(list, tr("Messages"), true, true);         // a panel with a header
//     area->addWidget(files, tr("Attachments"), true, false);
//
// The keeper loads its record at construction and stores into it every 10 minutes and at
// its end, but only once the area has been on screen: an area never shown leaves its record
// as it was. ZoMultiAttachArea holds numbered areas, stacked or nested in one another, whose
// records live in one ZoConf::XmlMultiAttachArea.
//
// ZoCustomAction is a bar action that carries one widget: a bar shows the widget, a menu
// shows the action as an ordinary item, and the widget survives being taken off a bar, so
// that it can move to another bar.
//
// GUI thread.
#pragma once

#include "zokeepers.h"
#include "zolayoutconf.h"
#include "zostatwidget.h"
#include "zotoolbar.h"
#include "zowidgets.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidgetAction>

class QGridLayout;
class QLabel;
class QSplitter;
class QToolButton;
class QVBoxLayout;

class ZoCustomAction : public QWidgetAction {
    Q_OBJECT
public:
    explicit ZoCustomAction(QObject* parent = nullptr);
    // Takes the action off every bar first; the widget goes later, so a slot it runs may end.
    ~ZoCustomAction() override;

    void setWidget(QWidget* widget) { zWidget = widget; }
    QWidget* widget() const { return zWidget; }

protected:
    QWidget* createWidget(QWidget* parent) override;
    void deleteWidget(QWidget* widget) override;

private:
    QPointer<QWidget> zWidget;
};

// Sets the action's checked state without its signals.
void setActionCheckedQuiet(QAction* action, bool checked);

// The frame of one panel: an optional header (a pin button that closes the panel, then the
// title) above the panel's widget.
class ZoAttachWidget : public ZoStatWidget<ZoQWidgetPrivate> {
    Q_OBJECT
public:
    ZoAttachWidget(const QString& title, QWidget* widget, bool header, QWidget* parent = nullptr);

    // Areas find panels by it, exactly.
    const QString& title() const { return zTitle; }
    QWidget* widget() const { return zWidget; }
    ZoStyleIcon<ZoQToolButton>* pinButton() const { return zPin; }

signals:
    void closed(ZoAttachWidget* widget);
    void sizeRestored(QWidget* widget);
    void sizeRemembered(QWidget* widget);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void z_close();

private:
    QString zTitle;
    QWidget* zWidget;
    ZoStyleIcon<ZoQToolButton>* zPin = nullptr;
};

class ZoAttachArea : public ZoStatWidget<ZoQWidgetPrivate> {
    Q_OBJECT
public:
    using Bar = ZoStyleIcon<ZoStatWidget<ZoQToolBarPrivate>>;
    using Button = ZoStyleIcon<ZoQToolButton>;

    explicit ZoAttachArea(QWidget* parent = nullptr);
    ~ZoAttachArea() override;

    // True makes a new bar at the current bar position; false deletes the bar.
    void setToolBarVisible(bool visible);
    // Shows or hides the bar there is.
    void showToolBar(bool visible);
    // 1 left, 2 right, 32 top, 64 bottom (the default); 1 and 2 stand the bar and its buttons
    // upright. Any other value is only kept.
    void setBarPosition(int position);
    int barPosition() const { return zBarPosition; }
    // Splitter orientation 1 horizontal, 2 vertical; each part only when it differs.
    void setOrientation(int orientation, int position);
    void setSplitterOrientation(int orientation);
    // 2 (vertical) for a bar at the left or right, else 1.
    int barOrientation() const;
    // The splitter position of the main panel: panels after it measure their handle from the
    // far end, panels before it from the near end.
    void setMainIndex(int index) { zMainIndex = index; }
    int mainIndex() const { return zMainIndex; }
    // Not owned; applied at once.
    void setRecord(ZoConf::XmlAttachArea* record);
    ZoConf::XmlAttachArea* record() const { return zRecord; }

    // At the end of the splitter and of the bar (which must exist). The button shows the
    // title, or buttonText when given; null without a title.
    Button* addWidget(QWidget* widget, const QString& title, bool header, bool on,
                      const QString& buttonText = QString());
    // Splitter and bar positions -1 for the end. A panel without a title gets no button: its
    // owner shows and hides it. Needs the record.
    Button* insertWidget(QWidget* widget, const QString& title, bool header, int splitterPosition, int barPosition,
                         bool on, const QString& buttonText = QString());
    // The widget and its frame leave the area (the frame is deleted later); for panels
    // without a title.
    void takeWidget(QWidget* widget);

    QSet<QString> titles() const;
    Button* buttonOfPanel(ZoAttachWidget* frame) const;
    ZoAttachWidget* panel(const QString& title) const;
    // False for an empty title or one that names no panel.
    bool isChecked(const QString& title) const;
    // As a click on the panel's button would.
    void setChecked(const QString& title, bool on);
    // Every button now in the bar.
    void setAllChecked(bool on);
    bool isButtonVisible(const QString& title) const;
    // Hiding takes the button's action off this bar (turned off first with switchOff, which
    // hides the panel) and returns it, for another area's addBarAction. Showing returns the
    // action when it is on this bar already; otherwise it builds a new button at barPosition
    // and returns null.
    QAction* setButtonVisible(const QString& title, bool visible, bool switchOff, int barPosition);
    // By the button's text; a hidden button is turned off first, and comes back at the end.
    void setBarButtonVisible(const QString& text, bool visible);
    // The tool button the bar shows for it. The bar must exist.
    QToolButton* addBarAction(QAction* action);
    void removeBarAction(QAction* action);

    void equalizeSizes();
    // The splitter's length over its positions; 100 without any.
    int defaultPanelLength() const;
    // A share entry for the frame's position, when the record has none yet.
    void ensureSizeEntry(ZoAttachWidget* frame);
    // The record into the splitter and the buttons.
    void restoreState();
    // The splitter and the buttons into the record, once the area has been shown.
    void saveState();

    QSplitter* splitter() const { return zSplitter; }
    Bar* bar() const { return zBar; }
    bool wasShown() const { return zShown; }

public slots:
    // Called while the panel is still visible: remembers where its handle stands, and gives
    // its space to the nearest visible neighbour.
    void saveData(QWidget* frame);
    // Called once the panel is visible again: its remembered place, at least 50 pixels (not
    // for the main panel), taken from its neighbours, none left under 50.
    void restoreData(QWidget* frame);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void z_showWidget(bool on);
    void z_hideWidget(ZoAttachWidget* frame);
    void z_moveSplitter();

private:
    Button* zMakeButton(const QString& text, ZoAttachWidget* frame, int barPosition, bool on);
    int zPairOf(ZoAttachWidget* frame) const;
    int zPairOf(const QString& title) const;
    int zLength() const;
    void zPlaceBar();

    QGridLayout* zLayout;
    QSplitter* zSplitter;
    Bar* zBar = nullptr;
    QList<QPair<ZoAttachWidget*, Button*>> zPanels;
    QHash<ZoAttachWidget*, ZoCustomAction*> zActions;
    QMap<QString, QAction*> zHiddenButtons;
    int zBarPosition = 64;
    ZoConf::XmlAttachArea* zRecord = nullptr;
    bool zShown = false;
    int zMainIndex = 0;
};

namespace ZoConf {

// An attachment area bound to its record.
template <>
class KeeperQObject<XmlAttachArea, ZoAttachArea, QWidget> : public ZoAttachArea, public Keeper<XmlAttachArea> {
public:
    explicit KeeperQObject(XmlAttachArea* settings, QWidget* parent = nullptr);
    ~KeeperQObject() override;

protected:
    void timerEvent(QTimerEvent* event) override;
};

using AttachAreaKeeper = KeeperQObject<XmlAttachArea, ZoAttachArea, QWidget>;

} // namespace ZoConf

// Numbered attachment areas: stacked in a column, or each nested as a panel without a title
// in another. With a record the areas are keepers of its items and store themselves; the
// form without one stores them all at its end, once a record has been set.
class ZoMultiAttachArea : public ZoStatWidget<ZoQWidgetPrivate> {
    Q_OBJECT
public:
    explicit ZoMultiAttachArea(ZoConf::XmlMultiAttachArea* record, QWidget* parent = nullptr);
    explicit ZoMultiAttachArea(QWidget* parent = nullptr);
    ~ZoMultiAttachArea() override;

    void setRecord(ZoConf::XmlMultiAttachArea* record) { zRecord = record; }
    ZoConf::XmlMultiAttachArea* record() const { return zRecord; }
    // Inside the area of parentId at splitterPosition when there is one, else at the end of
    // the column; an earlier area of the same id is forgotten.
    ZoAttachArea* addArea(int id, int orientation, int barPosition, int parentId, int splitterPosition);
    ZoAttachArea* area(int id) const;
    // The record item of the id, appended when there is none. Needs the record.
    ZoConf::XmlMultiAttachAreaItem& areaRecord(int id);
    // The area takes its record item again.
    void reloadArea(int id);

private:
    QVBoxLayout* zLayout;
    QMap<int, QPointer<ZoAttachArea>> zAreas;
    ZoConf::XmlMultiAttachArea* zRecord = nullptr;
    bool zSaveOnDestroy;
};
