// The keepers of window state: templates laid over a window or widget class W that bring it
// back as the user left it.
//
// ZoConf::Window<W> restores the window's geometry from its window record at the first show
// (not again: hiding and showing keeps where the user put it) and stores it when the window is
// destroyed, if it was ever shown.
//
// ZoConf::KeeperQWindow<Xml, W> adds the window's own settings record Xml, whose member
// "window" is the geometry record: W loads its settings from the record once, after it is
// made, and stores them every 10 minutes and at the end, with the geometry when shown.
//
// ZoConf::KeeperQObject<Xml, W, QWidget> does the same for a widget embedded in a window,
// without geometry; its owner starts the save timer.
//
//     auto* stats = new ZoConf::KeeperQWindow<XmlWProjectStats, WProjectStats>(&gui.projectsStats);
//     bringToFront(stats);
//
// A window class with settings of its own offers
//     void loadSettings(Xml& record);     // restore
//     void storeSettings(Xml& record);    // store
// and the keepers call them; a class without them keeps only its geometry. The records change
// in memory; the application writes the configuration files on its own schedule.
//
// GUI thread.
#pragma once

#include "zolayoutconf.h"

#include <QObject>
#include <QTimerEvent>
#include <QWidget>

#include <type_traits>
#include <utility>

namespace ZoConf {

namespace Detail {

template <class W, class Xml>
concept LoadsSettings = requires(W& window, Xml& record) { window.loadSettings(record); };
template <class W, class Xml>
concept StoresSettings = requires(W& window, Xml& record) { window.storeSettings(record); };

template <class W, class Xml> void loadSettingsOf(W& window, Xml* record)
{
    if constexpr (LoadsSettings<W, Xml>) {
        if (record)
            window.loadSettings(*record);
    }
}

template <class W, class Xml> void storeSettingsOf(W& window, Xml* record)
{
    if constexpr (StoresSettings<W, Xml>) {
        if (record)
            window.storeSettings(*record);
    }
}

} // namespace Detail

// The period of the keepers' save timers.
inline constexpr int kKeeperSaveMsec = 600000;

template <class W> class Window : public W {
public:
    // The remaining arguments go to W.
    template <class... Args>
    explicit Window(XmlWindow* record, Args&&... args) : W(std::forward<Args>(args)...), windowRecord(record)
    {
    }
    ~Window() override
    {
        if (restored && windowRecord)
            windowRecord->storeWidget(this);
    }

    void setVisible(bool visible) override
    {
        if (visible && !restored && windowRecord)
            windowRecord->restoreWidget(this);
        if (visible)
            restored = true;
        W::setVisible(visible);
    }

    XmlWindow* windowRecord;
    // The window has been shown once.
    bool restored = false;
};

template <class Xml> class Keeper {
public:
    explicit Keeper(Xml* settings) : record(settings) {}
    virtual ~Keeper() = default;
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    Xml* record;
    // -1 until the save timer runs.
    int timerId = -1;
};

template <class Xml, class W> class KeeperQWindow : public Window<W>, public Keeper<Xml> {
public:
    // W is made without a parent; the remaining arguments go to it.
    template <class... Args>
    explicit KeeperQWindow(Xml* settings, Args&&... args)
        : Window<W>(&settings->window, std::forward<Args>(args)...), Keeper<Xml>(settings)
    {
        this->timerId = this->startTimer(kKeeperSaveMsec, Qt::CoarseTimer);
        Detail::loadSettingsOf(static_cast<W&>(*this), this->record);
    }
    ~KeeperQWindow() override { Detail::storeSettingsOf(static_cast<W&>(*this), this->record); }

    // What the save timer does: the geometry (once shown), then the window's settings.
    void storeState()
    {
        if (this->restored)
            this->windowRecord->storeWidget(this);
        Detail::storeSettingsOf(static_cast<W&>(*this), this->record);
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        W::timerEvent(event);
        if (event->timerId() == this->timerId)
            storeState();
    }
};

template <class Xml, class W, class QtBase = QWidget> class KeeperQObject : public W, public Keeper<Xml> {
    static_assert(std::is_base_of_v<QtBase, W>, "the kept widget derives from the named Qt class");

public:
    // The remaining arguments go to W; the settings are loaded at once when there is a record.
    template <class... Args>
    explicit KeeperQObject(Xml* settings, Args&&... args) : W(std::forward<Args>(args)...), Keeper<Xml>(settings)
    {
        Detail::loadSettingsOf(static_cast<W&>(*this), this->record);
    }
    ~KeeperQObject() override { Detail::storeSettingsOf(static_cast<W&>(*this), this->record); }

    // Stores the settings every `msec` from now on (the owner decides when).
    void startSaveTimer(int msec = kKeeperSaveMsec)
    {
        if (this->timerId < 0)
            this->timerId = this->startTimer(msec, Qt::CoarseTimer);
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        W::timerEvent(event);
        if (event->timerId() == this->timerId)
            Detail::storeSettingsOf(static_cast<W&>(*this), this->record);
    }
};

} // namespace ZoConf
