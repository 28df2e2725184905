// Animated pictures, busy overlays, the two-state button and the popup base's placement.
#include "zowanimate.h"

#include "zodock.h"
#include "zodualbutton.h"
#include "zofiles.h"
#include "zopopupwidget.h"
#include "zostylesettings.h"
#include "zovalues.h"

#include <vimu/log.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QTimerEvent>

namespace {

int immediateDelay = 1;
int laterDelay = 2000;

const QStringList& frameFilters()
{
    static const QStringList filters{QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                                     QStringLiteral("*.PNG"), QStringLiteral("*.JPG"), QStringLiteral("*.JPEG")};
    return filters;
}

bool isEmptyFolder(const QString& path)
{
    return QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Unpacks beside the frame folder first and renames it into place, so that another instance
// (or the next start after a crash) never takes a half-written folder for the frames.
void unpackFrames(const QString& archive, const QString& folder)
{
    const QString staging = folder + QStringLiteral(".part-%1").arg(QCoreApplication::applicationPid());
    QDir(staging).removeRecursively();
    extractZip(archive, staging);
    QDir(folder).removeRecursively();
    if (!QDir().rename(staging, folder))
        QDir(staging).removeRecursively();
}

} // namespace

// ---- ZoAnimatePic ----

ZoAnimatePic::ZoAnimatePic(int size, QObject* parent) : QObject(parent), zSize(size)
{
    chooseFolder();
}

ZoAnimatePic::~ZoAnimatePic() = default;

QString ZoAnimatePic::frameSetName(int size)
{
    const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 151;
    return (dark ? QStringLiteral("bl_") : QStringLiteral("wh_")) + QString::number(size);
}

void ZoAnimatePic::chooseFolder()
{
    if (zSize != 24 && zSize != 256) {
        zFolder.clear();
        Vimu::printError(Vimu::String("Size is not exist!"));
        return;
    }
    const QString name = frameSetName(zSize);
    const QString archive = appIconsFolder() + QStringLiteral("animate/") + name + QStringLiteral(".zip");
    const QString unpacked = userIconsFolder() + QStringLiteral("animate/") + name;
    if (QFileInfo::exists(archive) && (!QFileInfo(unpacked).isDir() || isEmptyFolder(unpacked)))
        unpackFrames(archive, unpacked);
    if (QFileInfo(unpacked).isDir() && !isEmptyFolder(unpacked)) {
        zFolder = QFileInfo(unpacked).absoluteFilePath();
    } else {
        zFolder.clear();
        Vimu::printError(Vimu::String("Can not open directory!!"));
    }
}

void ZoAnimatePic::start()
{
    if (zFrameTimer.isActive())
        return;
    zFrameIndex = 0;
    chooseFolder();
    zFrameTimer.start(zInterval);
}

void ZoAnimatePic::stop()
{
    zDelayTimer.stop();
    zFrameTimer.stop();
}

QString ZoAnimatePic::nextFrame()
{
    if (zFolder.isEmpty())
        return QString();
    const QFileInfoList frames =
        QDir(zFolder).entryInfoList(frameFilters(), QDir::Files, QDir::Name | QDir::IgnoreCase);
    if (frames.isEmpty())
        return QString();
    const int i = zFrameIndex < frames.size() ? zFrameIndex : 0;
    zFrameIndex = i + 1;
    return frames.at(i).absoluteFilePath();
}

int ZoAnimatePic::frameCount() const
{
    if (zFolder.isEmpty())
        return 0;
    return static_cast<int>(QDir(zFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size());
}

void ZoAnimatePic::zStep()
{
    if (zFolder.isEmpty())
        return;
    // The last stretch of a sequence runs a little slower.
    if (zFrameIndex > 0.7 * frameCount())
        zDelayTimer.start(50);
    else
        emit picChanged(nextFrame());
}

void ZoAnimatePic::advance() { zStep(); }

void ZoAnimatePic::timerEvent(QTimerEvent* event)
{
    if (zFrameTimer.checkTimerEvent(event)) {
        if (!zDelayTimer.isActive())
            zStep();
    } else if (zDelayTimer.checkTimerEvent(event)) {
        emit picChanged(nextFrame());
    }
    QObject::timerEvent(event);
}

// ---- The overlay ----

namespace ZoPrivate {

ZoWAnimate_p::ZoWAnimate_p(QWidget* target, Registry* registry)
    : QLabel(target, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), zTarget(target),
      zRegistry(registry)
{
    zPicture = new ZoAnimatePic(256, this);
    connect(zPicture, SIGNAL(picChanged(QString)), this, SLOT(animPicChanged(QString)), Qt::UniqueConnection);
    setObjectName(QStringLiteral("class_ZoWAnimate_p"));
    for (QWidget* w = target; w; w = w->parentWidget()) {
        if (auto* dock = qobject_cast<ZoQDockWidgetPrivate*>(w))
            zDock = dock;
        if (w->isWindow() || !w->parentWidget()) {
            zWindow = w;
            break;
        }
    }
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Until a blocking start, the mouse goes through to the target.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
}

ZoQDockWidgetPrivate* ZoWAnimate_p::dock() const { return zDock; }

ZoWAnimate_p::~ZoWAnimate_p()
{
    stop();
    if (zRegistry)
        zRegistry->remove(zRegistry->key(this));
}

void ZoWAnimate_p::start(int mode)
{
    if (zDelayTimer.isActive())
        return;
    zDelayTimer.start(ZoWAnimate::delayOf(mode));
    zMode = mode;
}

void ZoWAnimate_p::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == zDelayTimer.timerId())
        showNow();
}

void ZoWAnimate_p::showNow()
{
    zDelayTimer.stop();
    zPicture->start();
    zWatch(true);
    if (!zDue())
        return;
    place();
    if (isHidden() && zWindowActive())
        show();
    repaint();
}

bool ZoWAnimate_p::zDue() const
{
    return zTarget && zTarget->isVisible() && (!zDock || zDock->isShown());
}

bool ZoWAnimate_p::zWindowActive() const
{
    // The overlay itself may hold the activation its window lost to it.
    return zWindow && (zWindow->isActiveWindow() || QApplication::activeWindow() == this);
}

void ZoWAnimate_p::zShowIfDue()
{
    if (!zWatching)
        return;
    if (!zDue() || !zWindowActive()) {
        hide();
        return;
    }
    place();
    if (isHidden())
        show();
    repaint();
}

void ZoWAnimate_p::place()
{
    if (!zTarget)
        return;
    QRect rect;
    if (zTarget == zWindow) {
        rect = zTarget->isVisible() ? zTarget->geometry() : centeredRect(zTarget.data(), QRect());
    } else {
        rect = QRect(zTarget->mapToGlobal(QPoint(0, 0)), zTarget->size());
    }
    if (zMode == 1) {
        if (zTarget->isEnabled()) {
            zTarget->setEnabled(false);
            zDisabledTarget = true;
        }
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    resize(rect.size());
    move(rect.topLeft());
}

void ZoWAnimate_p::stop()
{
    zDelayTimer.stop();
    zPicture->stop();
    if (zDisabledTarget && zTarget) {
        zDisabledTarget = false;
        zTarget->setEnabled(true);
        if (zTarget->windowState() == Qt::WindowMinimized)
            zTarget->showNormal();
        setAttribute(Qt::WA_TransparentForMouseEvents);
        zTarget->update();
    }
    zWatch(false);
    hide();
}

void ZoWAnimate_p::zWatch(bool on)
{
    zWatching = on;
    for (QObject* watched : {static_cast<QObject*>(zTarget.data()), static_cast<QObject*>(zWindow.data()),
                             static_cast<QObject*>(zDock.data())}) {
        if (!watched)
            continue;
        if (on)
            watched->installEventFilter(this);
        else
            watched->removeEventFilter(this);
    }
}

bool ZoWAnimate_p::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        if (zWatching && zDue())
            place();
        break;
    case QEvent::Show:
        if (zDue()) {
            place();
            if (isHidden() && zWindowActive())
                show();
            repaint();
        }
        break;
    case QEvent::Hide:
    case QEvent::Close:
        hide();
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        // A window that comes back to the front shows its overlays again, one that goes
        // behind another takes them along; decided once the activation has settled.
        if (watched == zWindow)
            QTimer::singleShot(0, this, [this] { zShowIfDue(); });
        break;
    default:
        break;
    }
    return QLabel::eventFilter(watched, event);
}

bool ZoWAnimate_p::event(QEvent* event)
{
    // A window system that activates every window it shows makes the overlay the active
    // window; the user's window is the one to stay active.
    if (event->type() == QEvent::WindowActivate && zWindow)
        QTimer::singleShot(0, this, [this] {
            // Unless the user went on to another window meanwhile.
            if (zWindow && QApplication::activeWindow() == this)
                zWindow->activateWindow();
        });
    // Losing it to no window at all (the overlay hid while it held it): the window has it
    // back, and shows the overlay again when it is due.
    if (event->type() == QEvent::WindowDeactivate && zWindow)
        QTimer::singleShot(0, this, [this] {
            if (zWindow && !QApplication::activeWindow())
                zWindow->activateWindow();
        });
    return QLabel::event(event);
}

void ZoWAnimate_p::animPicChanged(QString pic) { setPixmap(pic.isEmpty() ? QPixmap() : QPixmap(pic)); }

} // namespace ZoPrivate

// ---- ZoWAnimate ----

ZoWAnimate::ZoWAnimate() = default;

ZoWAnimate::~ZoWAnimate()
{
    // Each overlay takes itself out of the map as it goes.
    while (!overlays.isEmpty())
        delete overlays.first();
}

void ZoWAnimate::start(QWidget* widget, int mode)
{
    if (!widget)
        return;
    ZoPrivate::ZoWAnimate_p* overlay = overlays.value(widget);
    if (!overlay) {
        overlay = new ZoPrivate::ZoWAnimate_p(widget, &overlays);
        overlays.insert(widget, overlay);
    }
    overlay->start(mode);
}

void ZoWAnimate::start(const QList<QWidget*>& widgets, int mode)
{
    for (QWidget* widget : widgets)
        start(widget, mode);
}

void ZoWAnimate::stop(QWidget* widget)
{
    if (ZoPrivate::ZoWAnimate_p* overlay = overlays.value(widget))
        overlay->stop();
}

void ZoWAnimate::stop(const QList<QWidget*>& widgets)
{
    for (QWidget* widget : widgets)
        stop(widget);
}

int ZoWAnimate::delayOf(int mode) { return mode == 1 ? immediateDelay : laterDelay; }

void ZoWAnimate::setDelays(int immediateMs, int laterMs)
{
    immediateDelay = immediateMs;
    laterDelay = laterMs;
}

// ---- ZoDualButton ----

ZoDualButton::ZoDualButton(QWidget* parent) : ZoStyleIcon<ZoQToolButton>(parent)
{
    setAutoRaise(true);
    connect(this, SIGNAL(toggled(bool)), this, SLOT(setState(bool)), Qt::UniqueConnection);
}

void ZoDualButton::setState(bool is)
{
    setToolTip(is ? zCheckedToolTip : zUncheckedToolTip);
    setIcon(setIconName(is ? zCheckedIcon : zUncheckedIcon));
}

void ZoDualButton::setStateTexts(const StateTexts& checked, const StateTexts& unchecked)
{
    zCheckedToolTip = checked.first;
    zCheckedIcon = checked.second;
    zUncheckedToolTip = unchecked.first;
    zUncheckedIcon = unchecked.second;
    setState(isChecked());
}

void ZoDualButton::setMixed(bool mixed)
{
    zMixed = mixed;
    setState(isChecked());
}

// ---- Widget ----

void Widget::fitToScreen(QRect rect)
{
    if (popupSize.isValid()) {
        rect.setWidth(qMax(rect.width(), popupSize.width()));
        rect.setHeight(qMax(rect.height(), popupSize.height()));
    }
    QScreen* screen = QGuiApplication::screenAt(rect.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        setGeometry(rect);
        return;
    }
    const QRect area = screen->geometry();
    if (rect.right() > area.right() - 10)
        rect.moveRight(area.right() - 10);
    if (rect.bottom() > area.bottom() - 30)
        rect.moveBottom(area.bottom() - 30);
    setGeometry(rect);
}
