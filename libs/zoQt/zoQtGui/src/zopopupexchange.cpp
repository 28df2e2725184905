// The people picker's window.
#include "zopopupexchange.h"

#include <vimu/log.h>

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSurfaceFormat>

#include "zovalues.h"

ZoPopupExchangeView::ZoPopupExchangeView(QQmlEngine* engine, QObject* parent) : QObject(parent)
{
    if (!engine)
        return;
    auto* context = new QQmlContext(engine->rootContext(), this);
    context->setContextProperty(QStringLiteral("viewerObject"), this);
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/PopupExchangeView.qml")));
    QObject* object = component.create(context);
    zWindow = qobject_cast<QQuickWindow*>(object);
    if (!zWindow) {
        delete object;
        Vimu::printError(toVimuString(QStringLiteral("The people picker has no window: %1")
                                          .arg(component.errorString().trimmed())));
        return;
    }
    // A transparent frameless window; without a compositor it paints black around the list.
    QSurfaceFormat format = zWindow->format();
    format.setAlphaBufferSize(8);
    zWindow->setFormat(format);
}

ZoPopupExchangeView::~ZoPopupExchangeView() { delete zWindow; }

void ZoPopupExchangeView::setModel(QAbstractItemModel* model)
{
    zModel = model;
    emit modelChanged();
}

QVariant ZoPopupExchangeView::model() const
{
    if (!zModel)
        return QVariantList();
    return QVariant::fromValue(zModel);
}

void ZoPopupExchangeView::show(const QPoint& position)
{
    if (!zWindow) {
        Vimu::printWarning(Vimu::String("The people picker cannot show: it has no window"));
        return;
    }
    zAnswered = false;
    if (zWindow->isVisible()) {
        zWindow->raise();
        zWindow->requestActivate();
        return;
    }
    QScreen* screen = position.isNull() ? nullptr : QGuiApplication::screenAt(position);
    QPoint place = position;
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QPoint centre = screen->availableGeometry().center();
        place = QPoint(centre.x() - qRound(zWindow->width() / 2.0), centre.y() - qRound(zWindow->height() / 2.0));
    }
    zWindow->setScreen(screen);
    zWindow->setPosition(place);
    const QRect area = screen->availableGeometry();
    const qreal ratio = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
    QRect rect(place, QSize(qRound(zWindow->width() / ratio), qRound(zWindow->height() / ratio)));
    if (!area.contains(rect)) {
        if (rect.left() < area.left())
            rect.moveLeft(area.left());
        if (rect.top() < area.top())
            rect.moveTop(area.top());
        if (rect.right() > area.right())
            rect.moveRight(area.right());
        if (rect.bottom() > area.bottom())
            rect.moveBottom(area.bottom());
        zWindow->setPosition(rect.topLeft());
    }
    zWindow->show();
    zWindow->requestActivate();
}

void ZoPopupExchangeView::hide()
{
    if (!zWindow) {
        Vimu::printWarning(Vimu::String("The people picker cannot hide: it has no window"));
        return;
    }
    zWindow->hide();
}

bool ZoPopupExchangeView::isVisible() const { return zWindow && zWindow->isVisible(); }

void ZoPopupExchangeView::activated(int id)
{
    zAnswered = true;
    emit selected(id);
}

void ZoPopupExchangeView::closed()
{
    if (!zAnswered)
        emit dismissed();
}
