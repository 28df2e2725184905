// Animated pictures and busy overlays.
//
// ZoAnimatePic plays a sequence of frame pictures: it announces the path of the next frame
// through picChanged on a timer. The frames of a size (24 or 256 pixels) come in a dark and a
// light set ("bl_24", "wh_24", "bl_256", "wh_256", by the palette's window lightness), unpacked
// once from "<program icons>/animate/<set>.zip" into "<user icons>/animate/<set>", and play in
// their file-name order, case ignored:
//
//     auto* busy = new ZoAnimatePic(24, this);
//     busy->setInterval(60);
//     connect(busy, SIGNAL(picChanged(QString)), this, SLOT(showBusy(QString)));
//     busy->start();
//
// ZoWAnimate keeps one busy overlay per widget: a translucent frameless tool window that
// covers the widget exactly and plays a 256-pixel animation in its middle. A start arms a
// delay, 1 ms in mode 1 and 2000 ms in any other mode; when it runs out and the widget is
// shown in the active window (and, inside a dock, the dock shows its content), the overlay
// appears and follows moves and resizes of the widget, its window and its dock. Mode 1 also
// disables the widget until the stop, unless its owner had disabled it already:
//
//     class FilterPanel : public QWidget, public ZoWAnimate { ... };
//     panel->start(panel, 1);        // covered and disabled at once
//     ...
//     panel->stop(panel);
//
// The query-sender mixin of the request engine holds one for the widgets of its queries.
//
// GUI thread.
#pragma once

#include "zotimer.h"

#include <QLabel>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class ZoQDockWidgetPrivate;

class ZoAnimatePic : public QObject {
    Q_OBJECT
public:
    // Only 24 and 256 have frames; any other size logs and never announces one.
    ZoAnimatePic(int size, QObject* parent = nullptr);
    ~ZoAnimatePic() override;

    // Nothing while it plays; else from the first frame, the frame set chosen again (the
    // palette may have changed).
    void start();
    void stop();
    bool isRunning() const { return zFrameTimer.isActive(); }
    // From the next start.
    void setInterval(int ms) { zInterval = ms; }
    int interval() const { return zInterval; }
    // The next frame's absolute path, wrapping around; empty without frames.
    QString nextFrame();
    // Every entry of the frame folder, of any kind.
    int frameCount() const;
    // One step of the frame clock, without it.
    void advance();
    // The unpacked frame folder; empty when there is none usable.
    const QString& folder() const { return zFolder; }
    int size() const { return zSize; }

    // "bl_" on a palette whose window lightness is below 151, else "wh_", then the size.
    static QString frameSetName(int size);

signals:
    void picChanged(QString pic);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void chooseFolder();
    void zStep();

    QString zFolder;
    ZoQTimer zFrameTimer{this, ZoQTimer::Repeating};
    // Late in the sequence each frame comes this much after its tick.
    ZoQTimer zDelayTimer{this, ZoQTimer::SingleShot};
    int zInterval = 400;
    int zFrameIndex = 0;
    int zSize;
};

namespace ZoPrivate {

// One overlay, a child of its target (so it goes with it) shown as a window of its own.
class ZoWAnimate_p : public QLabel {
    Q_OBJECT
public:
    // The map of the holder that made it, from which it takes itself when it goes.
    using Registry = QMap<QWidget*, ZoWAnimate_p*>;

    ZoWAnimate_p(QWidget* target, Registry* registry);
    ~ZoWAnimate_p() override;

    // A start while the delay runs changes nothing.
    void start(int mode);
    void stop();
    // Covers the target's rectangle in screen coordinates; mode 1 disables the target.
    void place();
    // The delay's end, now.
    void showNow();

    QWidget* target() const { return zTarget; }
    QWidget* targetWindow() const { return zWindow; }
    ZoQDockWidgetPrivate* dock() const;
    int mode() const { return zMode; }
    bool isWaiting() const { return zDelayTimer.isActive(); }
    bool isWatching() const { return zWatching; }
    ZoAnimatePic* picture() const { return zPicture; }

protected:
    // Hands an activation it got back to the target's window.
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private slots:
    void animPicChanged(QString pic);

private:
    void zWatch(bool on);
    bool zDue() const;
    bool zWindowActive() const;
    void zShowIfDue();

    ZoAnimatePic* zPicture;
    int zMode = 0;
    QPointer<QWidget> zTarget;
    QPointer<QWidget> zWindow;
    QPointer<ZoQDockWidgetPrivate> zDock;
    Registry* zRegistry;
    ZoQTimer zDelayTimer{this, ZoQTimer::Repeating};
    bool zWatching = false;
    // The target was enabled and this overlay disabled it; only then does the stop enable it.
    bool zDisabledTarget = false;
};

} // namespace ZoPrivate

class ZoWAnimate {
public:
    ZoWAnimate();
    // Deletes every overlay it made.
    virtual ~ZoWAnimate();
    ZoWAnimate(const ZoWAnimate&) = delete;
    ZoWAnimate& operator=(const ZoWAnimate&) = delete;

    // The widget's overlay, made on its first start, starts in the mode.
    void start(QWidget* widget, int mode);
    // In list order; null entries are skipped.
    void start(const QList<QWidget*>& widgets, int mode);
    // The overlay stays for the next start. Nothing for a widget without one.
    void stop(QWidget* widget);
    void stop(const QList<QWidget*>& widgets);

    // The widget's overlay, or null before its first start.
    ZoPrivate::ZoWAnimate_p* overlay(QWidget* widget) const { return overlays.value(widget); }

    // The delay of a mode in milliseconds; tests shorten them.
    static int delayOf(int mode);
    static void setDelays(int immediateMs, int laterMs);

private:
    ZoPrivate::ZoWAnimate_p::Registry overlays;
};
