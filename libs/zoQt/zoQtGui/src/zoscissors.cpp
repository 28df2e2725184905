// The screen capture windows.
#include "zoscissors.h"

#include <vimu/log.h>

#include "zoimages.h"
#include "zovalues.h"
#include "zowidgets.h"

#include <QAction>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>

QString ZoQScissorsDialog::lastCapturePath;

namespace {

// The state of the one running capture.
QList<ZoQScissorsDialog*> gDialogs;
QRect gDesktop;
QPoint gStart;
QPoint gEnd;
// The desktop as grabbed before the windows covered it, and where it lies (logical pixels).
QRect gFrozenRect;
// Made on first use: a pixmap needs the application.
QPixmap& frozen()
{
    static QPixmap picture;
    return picture;
}

int roundHalfAway(double value) { return static_cast<int>(std::lround(value)); }

QPen framePen(const QColor& color)
{
    return QPen(color, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

ZoQScissorsDialog::ZoQScissorsDialog(const QRect& screenRect, int ratio, QWidget* parent)
    : QDialog(parent), zScreenRect(screenRect), zRatio(qMax(1, ratio))
{
    setWindowTitle(QStringLiteral("Pellora scissors"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette colours = palette();
    colours.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::white));
    setPalette(colours);
    setGeometry(screenRect);
}

QPoint ZoQScissorsDialog::toCapture(const QPointF& position) const
{
    return position.toPoint() * zRatio + zScreenRect.topLeft();
}

QRect ZoQScissorsDialog::grabRectangle(const QPoint& start, const QPoint& end, double ratio)
{
    const int left = roundHalfAway(qMin(start.x(), end.x()) / ratio);
    const int top = roundHalfAway(qMin(start.y(), end.y()) / ratio);
    const int right = roundHalfAway(qMax(start.x(), end.x()) / ratio);
    const int bottom = roundHalfAway(qMax(start.y(), end.y()) / ratio);
    QRect rect(QPoint(left, top), QPoint(right, bottom));
    if (rect.width() > 2 && rect.width() % 2 == 1)
        rect.setWidth(rect.width() - 1);
    if (rect.height() > 2 && rect.height() % 2 == 1)
        rect.setHeight(rect.height() - 1);
    return rect;
}

int ZoQScissorsDialog::capture(QWidget* parent, const QString& path)
{
    lastCapturePath = path;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return 0;
    const double r = primary->devicePixelRatio();

    gDesktop = QRect();
    for (QScreen* screen : QGuiApplication::screens()) {
        const int ratio = static_cast<int>(screen->devicePixelRatio());
        QRect geometry = screen->geometry();
        geometry.setSize(geometry.size() * ratio);
        gDesktop = gDesktop.united(geometry);
    }
    // Grabbed before any window of ours covers the screen, so no compositor is needed.
    gFrozenRect = QRect(static_cast<int>(gDesktop.x() / r), static_cast<int>(gDesktop.y() / r),
                        static_cast<int>(gDesktop.width() / r), static_cast<int>(gDesktop.height() / r));
    frozen() = primary->grabWindow(0, gFrozenRect.x(), gFrozenRect.y(), gFrozenRect.width(), gFrozenRect.height());
    if (frozen().isNull()) {
        Vimu::printWarning("ZoQScissorsDialog", "the screen cannot be grabbed here");
        return 0;
    }

    QEventLoop loop;
    int result = 0;
    auto* update = new QAction(parent);
    for (QScreen* screen : QGuiApplication::screens()) {
        auto* dialog = new ZoQScissorsDialog(screen->geometry(), static_cast<int>(screen->devicePixelRatio()), parent);
        gDialogs.append(dialog);
        QObject::connect(dialog, &QDialog::finished, &loop, [&result, &loop](int code) {
            result = code;
            loop.quit();
        });
        QObject::connect(dialog, &ZoQScissorsDialog::updated, update, &QAction::trigger);
        QObject::connect(update, &QAction::triggered, dialog, qOverload<>(&QWidget::update));
        bringToFront(dialog);
    }
    gStart = gEnd = QPoint(0, 0);

    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    loop.exec();
    QGuiApplication::restoreOverrideCursor();

    for (ZoQScissorsDialog* dialog : std::as_const(gDialogs)) {
        dialog->disconnect();
        dialog->close();
    }

    if (result == 1) {
        const QRect wanted = gStart == gEnd ? gFrozenRect : grabRectangle(gStart, gEnd, r);
        const double fr = frozen().devicePixelRatio();
        const QRect inFrozen(QPointF((wanted.topLeft() - gFrozenRect.topLeft()) * fr).toPoint(), wanted.size() * fr);
        const QPixmap picture = frozen().copy(inFrozen);
        if (picture.isNull()) {
            result = 0;
        } else if (!lastCapturePath.isEmpty()) {
            // A picture the caller cannot find is no picture taken.
            if (!picture.save(lastCapturePath)) {
                Vimu::printError(toVimuString(QStringLiteral("Could not save the capture to %1").arg(lastCapturePath)));
                lastCapturePath.clear();
                result = 0;
            }
        } else {
            lastCapturePath = saveImageToTemp(picture.toImage(), QString());
            if (lastCapturePath.isEmpty())
                result = 0;
        }
    }

    delete update;
    qDeleteAll(gDialogs);
    gDialogs.clear();
    frozen() = QPixmap();
    return result;
}

void ZoQScissorsDialog::mousePressEvent(QMouseEvent* event)
{
    if (zPressedButton == 0) {
        zPressedButton = event->button();
        gStart = gEnd = toCapture(event->position());
        emit updated();
    }
    QWidget::mousePressEvent(event);
}

void ZoQScissorsDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (zPressedButton != 0) {
        gEnd = toCapture(event->position());
        emit updated();
    }
    QWidget::mouseMoveEvent(event);
}

void ZoQScissorsDialog::mouseReleaseEvent(QMouseEvent* event)
{
    const bool ends = zPressedButton != 0 && event->button() == zPressedButton;
    QWidget::mouseReleaseEvent(event);
    if (ends) {
        zPressedButton = 0;
        accept();
    }
}

void ZoQScissorsDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        gStart = gEnd = QPoint(0, 0);
        event->accept();
        accept();
    } else if (event->key() == Qt::Key_Space) {
        if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) {
            const int ratio = static_cast<int>(screen->devicePixelRatio());
            QRect geometry = screen->geometry();
            geometry.setSize(geometry.size() * ratio);
            gStart = geometry.topLeft();
            gEnd = geometry.bottomRight();
            accept();
        }
    }
    QDialog::keyPressEvent(event);
}

void ZoQScissorsDialog::enterEvent(QEnterEvent* event)
{
    zMouseInside = true;
    update();
    QDialog::enterEvent(event);
}

void ZoQScissorsDialog::leaveEvent(QEvent* event)
{
    zMouseInside = false;
    update();
    QDialog::leaveEvent(event);
}

void ZoQScissorsDialog::paintEvent(QPaintEvent* /*event*/)
{
    const bool hover = zMouseInside && zPressedButton == 0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPointSize(14);
    painter.setFont(font);
    painter.setBrush(Qt::NoBrush);
    // The frozen desktop of this screen, dimmed.
    if (!frozen().isNull()) {
        const double fr = frozen().devicePixelRatio();
        const QRect own(QPointF((geometry().topLeft() - gFrozenRect.topLeft()) * fr).toPoint(), size() * fr);
        painter.drawPixmap(rect(), frozen(), own);
    }
    painter.fillRect(rect(), QColor(0, 0, 0, 100));
    if (hover) {
        painter.setPen(framePen(Qt::red));
        painter.drawRect(rect());
    }

    const QString help = tr("ESC to cancel\nSPACE to capture current screen\nENTER to capture entire desktop");
    const QRect helpBox(QPoint(14, 14), painter.fontMetrics().size(0, help));
    painter.setPen(Qt::NoPen);
    painter.setBrush(hover ? QColor(255, 255, 255, 120) : QColor(0, 0, 0, 120));
    painter.drawRoundedRect(helpBox.adjusted(-4, -4, 4, 4), 4, 4);
    painter.setPen(framePen(hover ? QColor(0, 0, 0, 220) : QColor(255, 255, 255, 220)));
    painter.drawText(helpBox, Qt::AlignLeft | Qt::AlignVCenter, help);

    if (gStart == gEnd)
        return;
    const auto toWindow = [this](int value, int origin) { return roundHalfAway(double(value) / zRatio) - origin; };
    const QRect selection(QPoint(toWindow(qMin(gStart.x(), gEnd.x()), zScreenRect.x()),
                                 toWindow(qMin(gStart.y(), gEnd.y()), zScreenRect.y())),
                          QPoint(toWindow(qMax(gStart.x(), gEnd.x()), zScreenRect.x()),
                                 toWindow(qMax(gStart.y(), gEnd.y()), zScreenRect.y())));
    painter.setPen(framePen(Qt::red));
    painter.setBrush(Qt::black);
    painter.drawRect(selection);
    // The selection shows the frozen desktop undimmed.
    if (!frozen().isNull()) {
        const double fr = frozen().devicePixelRatio();
        const QRect source(QPointF((geometry().topLeft() + selection.topLeft() - gFrozenRect.topLeft()) * fr).toPoint(),
                           selection.size() * fr);
        painter.drawPixmap(selection, frozen(), source);
    }
    const QString label = QStringLiteral("%1 x %2").arg(qAbs(gEnd.x() - gStart.x()) + 1).arg(qAbs(gEnd.y() - gStart.y()) + 1);
    QRect labelBox(QPoint(), painter.fontMetrics().size(0, label) + QSize(8, 8));
    labelBox.moveCenter(selection.center());
    if (labelBox.width() < selection.width() && labelBox.height() < selection.height()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 120));
        painter.drawRoundedRect(labelBox, 4, 4);
        painter.setPen(framePen(QColor(255, 255, 255, 220)));
        painter.drawText(labelBox, Qt::AlignCenter, label);
    }
}
