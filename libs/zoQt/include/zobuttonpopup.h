// ZoButtonPopup: a tool button with a down arrow that opens a frameless popup window holding
// any content widget (a calendar, a time list, a filter panel). In toggle mode (the default)
// the button is checkable and checking it opens the popup; closing the popup unchecks it. In
// delayed mode (a delay above 0) a click emits next() and holding the button for the delay
// opens the popup.
//
//     auto* button = new ZoButtonPopup(bar);
//     button->setPopupWidget(calendar);
//     button->setPopupSize(calendar->minimumSizeHint());
//     connect(button, SIGNAL(opened()), this, SLOT(fillCalendar()));   // before it shows
//
// The popup hangs below the button, its right edge at the button's, and stays on the screen:
// it moves right to the screen's left edge, and above the button at the bottom. GUI thread.
#pragma once

#include "zostatwidget.h"
#include "zotimer.h"
#include "zowidgets.h"

#include <QPointer>

class QVBoxLayout;
class ZoButtonPopup;

namespace ZoPrivate {

class ZoPopup_p : public ZoStatWidget<ZoQWidgetPrivate> {
public:
    explicit ZoPopup_p(ZoButtonPopup* owner);

    // The placement of ZoButtonPopup::showPopup for an anchor, without showing the popup.
    void placeAt(const QPoint& anchor);

    QSize popupSize{200, 300};
    ZoButtonPopup* owner;
    QVBoxLayout* layout;

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace ZoPrivate

class ZoButtonPopup : public ZoStyleIcon<ZoQToolButton> {
    Q_OBJECT
public:
    explicit ZoButtonPopup(QWidget* parent = nullptr);
    ~ZoButtonPopup() override;

    void setPopupWidget(QWidget* content);
    QWidget* popupWidget() const { return zContent; }
    // The size the popup takes the next time it opens.
    void setPopupSize(const QSize& size);
    // 0 or less: toggle mode.
    void setDelay(int ms);
    int delay() const { return zDelay; }
    ZoPrivate::ZoPopup_p* popup() const { return zPopup; }
    void showPopup();

signals:
    // Just before the popup shows.
    void opened();
    // A click in delayed mode.
    void next();

public slots:
    void hidePopup();

protected:
    void timerEvent(QTimerEvent* event) override;
    void nextCheckState() override;

private slots:
    void z_pressed();
    void z_released();
    void z_clicked();

private:
    friend class ZoPrivate::ZoPopup_p;
    // The popup closed: the guard against the click that closed it.
    void popupClosed();

    ZoPrivate::ZoPopup_p* zPopup;
    QPointer<QWidget> zContent;
    ZoQTimer zPressTimer{this, ZoQTimer::SingleShot};
    ZoQTimer zGuardTimer{this, ZoQTimer::Repeating};
    int zDelay = -1;
    bool zLongPress = false;
};
