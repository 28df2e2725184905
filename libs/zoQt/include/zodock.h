// The dock widget base and its title bar, and the binding through which a dockable widget
// knows its dock.
//
// A ZoQDockWidgetPrivate counts as shown 300 ms after it became visible (a dock flashed while
// the user rearranges docks does no work), a floating one at once. Widgets bound to it are
// told when it has been shown and get the focus in turn:
//
//     class Page : public WidgetOnDock<QWidget> {
//         void dockShown(bool) override { refresh(); }
//     };
//     page->attach(dock);
//     if (page->isPDockVisible()) ...          // worth the work only while it can be seen
//
// While docked, a dock has its own title bar (a centred title with pin and close buttons,
// collapsed while the dock is tabified); a floating dock has the window system's frame. Its
// toggleViewAction() is a checkable mirror of QDockWidget's own, for the windows' menus.
//
// GUI thread.
#pragma once

#include "zotimer.h"
#include "zowidgets.h"

#include <QDockWidget>
#include <QFrame>
#include <QList>
#include <QString>

class QLabel;
class ZoDockTitle;

namespace ZoPrivate {
class WidgetOnDock_p;
}

class ZoQDockWidgetPrivate : public QDockWidget {
    Q_OBJECT
public:
    explicit ZoQDockWidgetPrivate(const QString& title, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~ZoQDockWidgetPrivate() override;

    // The mirror of the dock's show/hide action, with its current text and tool tip.
    QAction* toggleViewAction() const;
    // The title of the custom title bar (and of the floating window); with `keepTitle` the
    // title stays whole while the dock is tabified.
    void setTitle(const QString& title, bool keepTitle);
    // The dock has been visible for 300 ms.
    bool isShown() const { return zShown; }
    bool isFloatingNow() const { return zFloating; }
    const QList<ZoPrivate::WidgetOnDock_p*>& boundWidgets() const { return zBound; }

signals:
    void dockVisibilityChanged(bool is);

public slots:
    // Floats a docked dock and docks a floating one, when the dock may float.
    void setDockFloating();

protected:
    void timerEvent(QTimerEvent* event) override;

private slots:
    void visibleChange(bool isVisible);
    void topLevelChange(bool isTopLevel);
    void dockLocationChange(Qt::DockWidgetArea area);
    void toggledViewChanged(bool check);
    void featuresChange(QDockWidget::DockWidgetFeatures features);

private:
    void updateTitleBar();
    ZoDockTitle* customTitleBar() const;

    bool zShown = false;
    bool zFloating = false;
    QString zTitle;
    QString zInitialTitle;
    bool zKeepTitle = false;
    ZoQTimer zTitleBarTimer{this, ZoQTimer::SingleShot};
    ZoQTimer zVisibleTimer{this, ZoQTimer::SingleShot};
    ZoStyleIcon<QAction>* zMirror;
    QList<ZoPrivate::WidgetOnDock_p*> zBound;

    friend class ZoPrivate::WidgetOnDock_p;
};

// The title bar of a docked dock: the title elided at the left, pin and close buttons. It
// keeps the mouse to itself, so the dock is not dragged by it; a double click floats the dock.
class ZoDockTitle : public QFrame {
public:
    explicit ZoDockTitle(ZoQDockWidgetPrivate* dock);

    // The whole title, or (tabified without `keepTitle`) the collapsed bar.
    void setTitle(const QString& title, bool keepTitle);
    QLabel* label() const { return zLabel; }
    ZoStyleIcon<ZoQToolButton>* closeButton() const { return zClose; }
    ZoStyleIcon<ZoQToolButton>* pinButton() const { return zPin; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* zLabel;
    ZoStyleIcon<ZoQToolButton>* zClose;
    ZoStyleIcon<ZoQToolButton>* zPin;
};

namespace ZoPrivate {

// The part of a dockable widget that knows its dock.
class WidgetOnDock_p {
public:
    WidgetOnDock_p() = default;
    WidgetOnDock_p(const WidgetOnDock_p&) = delete;
    WidgetOnDock_p& operator=(const WidgetOnDock_p&) = delete;
    // Leaves the dock's list (every entry it has there).
    virtual ~WidgetOnDock_p();

    // The dock counts as shown (called with true).
    virtual void dockShown(bool shown) = 0;
    // Takes the keyboard focus.
    virtual void dockFocus() = 0;

    // Joins the dock's list of bound widgets; attaching twice means being told twice.
    void attach(ZoQDockWidgetPrivate* dock);
    // True without a dock; otherwise whether the dock is shown or floating.
    bool isPDockVisible() const;
    ZoQDockWidgetPrivate* dock() const { return zDock; }

private:
    ZoQDockWidgetPrivate* zDock = nullptr;

    friend class ::ZoQDockWidgetPrivate;
};

} // namespace ZoPrivate

// A widget T that can live in a dock; the concrete page implements dockShown.
template <class T> class WidgetOnDock : public T, public ZoPrivate::WidgetOnDock_p {
public:
    using T::T;
    void dockFocus() override { T::setFocus(); }
};
