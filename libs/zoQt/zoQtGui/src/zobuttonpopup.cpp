// The popup button and its popup window.
#include "zobuttonpopup.h"

#include "zostylesettings.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace ZoPrivate {

ZoPopup_p::ZoPopup_p(ZoButtonPopup* owner_) : ZoStatWidget<ZoQWidgetPrivate>(owner_, Qt::Popup), owner(owner_)
{
    layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    hide();
}

void ZoPopup_p::placeAt(const QPoint& anchor)
{
    QRect rect(anchor.x() - popupSize.width(), anchor.y(), popupSize.width(), popupSize.height());
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->geometry();
        if (rect.left() < area.left())
            rect.moveLeft(area.left());
        if (rect.bottom() > area.bottom())
            rect.moveTop(rect.top() - rect.height());
    }
    setGeometry(rect);
}

void ZoPopup_p::closeEvent(QCloseEvent* event)
{
    ZoStatWidget<ZoQWidgetPrivate>::closeEvent(event);
    if (owner)
        owner->popupClosed();
}

} // namespace ZoPrivate

ZoButtonPopup::ZoButtonPopup(QWidget* parent) : ZoStyleIcon<ZoQToolButton>(parent)
{
    setAutoRaise(true);
    setIconSize(defaultIconSize());
    zPopup = new ZoPrivate::ZoPopup_p(this);
    setCheckable(true);
    setMenuIndicator(true);
    setPopupMode(QToolButton::DelayedPopup);
    setIconName(QStringLiteral(":/style/wh_arr_down.png"));
    apply();
    connect(this, SIGNAL(pressed()), this, SLOT(z_pressed()));
    connect(this, SIGNAL(released()), this, SLOT(z_released()));
    connect(this, SIGNAL(clicked()), this, SLOT(z_clicked()));
}

ZoButtonPopup::~ZoButtonPopup()
{
    zPopup->owner = nullptr;
}

void ZoButtonPopup::setPopupWidget(QWidget* content)
{
    zContent = content;
    zPopup->layout->addWidget(content);
}

void ZoButtonPopup::setPopupSize(const QSize& size) { zPopup->popupSize = size; }

void ZoButtonPopup::setDelay(int ms)
{
    zDelay = ms;
    setCheckable(ms <= 0);
}

void ZoButtonPopup::showPopup()
{
    emit opened();
    zPopup->placeAt(mapToGlobal(rect().bottomRight()));
    zPopup->show();
    zPopup->raise();
    zPopup->setFocus(Qt::ActiveWindowFocusReason);
}

void ZoButtonPopup::hidePopup() { zPopup->close(); }

void ZoButtonPopup::nextCheckState()
{
    ZoStyleIcon<ZoQToolButton>::nextCheckState();
    if (zDelay <= 0 && isChecked())
        showPopup();
}

void ZoButtonPopup::popupClosed()
{
    setChecked(false);
    if (zDelay > 0) {
        zGuardTimer.start(100, ZoQTimer::Restart);
        setDown(false);
    }
}

void ZoButtonPopup::z_pressed()
{
    if (zDelay > 0)
        zPressTimer.start(zDelay, ZoQTimer::Restart);
}

void ZoButtonPopup::z_released() { zPressTimer.stop(); }

void ZoButtonPopup::z_clicked()
{
    if (zDelay > 0 && !zLongPress)
        emit next();
}

void ZoButtonPopup::timerEvent(QTimerEvent* event)
{
    if (zPressTimer.checkTimerEvent(event)) {
        zLongPress = true;
        showPopup();
    } else if (zGuardTimer.checkTimerEvent(event)) {
        zLongPress = false;
        zGuardTimer.stop();
    }
    ZoStyleIcon<ZoQToolButton>::timerEvent(event);
}
