// Widget templates that stack on the library's widget bases.
//
// ZoStatWidget<T> is a Qt widget T that counts its own use (Statistics::WidgetAction): once it
// has a statistics name, its show and hide events run its visible-time stopwatch and its
// focus events its focus-time stopwatch.
//
//     ZoStatWidget<QWidget>* panel = new ZoStatWidget<QWidget>(parent);
//     panel->setStatName("filterPanel", Statistics::WidgetAction::Window);
//
// ZoConf::UserAltRow<T> gives a view the alternating rows the user set in the style (unless
// the view keeps its own), ZoConf::UserFont<T> the font the user chose, ZoWAutoFocus<T> an
// automatic-focus flag. They stack: ZoWAutoFocus<ZoConf::UserFont<ZoConf::UserAltRow<...>>>.
//
// ZoStatObject is the counting child of an action: it counts each trigger as a use.
//
// GUI thread.
#pragma once

#include "zostylesettings.h"
#include "zowidgetaction.h"

#include <QAction>
#include <QEvent>
#include <QObject>
#include <QShowEvent>
#include <QTextEdit>

#include <type_traits>
#include <utility>

template <class T> class ZoStatWidget : public T, public Statistics::WidgetAction {
public:
    using T::T;

protected:
    bool event(QEvent* e) override
    {
        if (!statName().isEmpty()) {
            switch (e->type()) {
            case QEvent::FocusIn: trackFocus(true); break;
            case QEvent::FocusOut: trackFocus(false); break;
            case QEvent::Show: trackVisible(true); break;
            case QEvent::Hide: trackVisible(false); break;
            default: break;
            }
        }
        return T::event(e);
    }
};

namespace ZoConf {

template <class T> class UserAltRow : public T {
public:
    using T::T;

    // While set, the view keeps its own alternating-rows setting.
    void setOwnAlternatingRows(bool own) { zOwnAlternatingRows = own; }
    bool ownAlternatingRows() const { return zOwnAlternatingRows; }

protected:
    void showEvent(QShowEvent* e) override
    {
        if (!zOwnAlternatingRows) {
            const ZoStyleSettings* settings = styleSettings();
            T::setAlternatingRowColors(settings ? settings->alternatingRowColors : false);
        }
        T::showEvent(e);
    }

private:
    bool zOwnAlternatingRows = false;
};

template <class T> class UserFont : public T {
public:
    template <class... Args>
        requires std::is_constructible_v<T, Args...>
    explicit UserFont(Args&&... args) : T(std::forward<Args>(args)...)
    {
        T::setFont(userFont());
    }

protected:
    void showEvent(QShowEvent* e) override
    {
        T::setFont(userFont());
        T::showEvent(e);
    }
};

} // namespace ZoConf

template <class T> class ZoWAutoFocus : public T {
public:
    using T::T;

    bool autoFocus() const { return zAutoFocus; }
    void setAutoFocus(bool on) { zAutoFocus = on; }

private:
    bool zAutoFocus = true;
};

// The description editor of the plug-in table: the user's font, and a signal when the
// editing ends with the focus leaving.
class DescEdit : public ZoConf::UserFont<QTextEdit> {
    Q_OBJECT
public:
    explicit DescEdit(QWidget* parent = nullptr);

    // The layout decides.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void editingFinished();

protected:
    void focusOutEvent(QFocusEvent* e) override;
};

// The counting child of an action.
class ZoStatObject : public QObject, public Statistics::WidgetAction {
    Q_OBJECT
    Q_INTERFACES(Statistics::WidgetAction)
public:
    explicit ZoStatObject(QObject* parent = nullptr) : QObject(parent) {}

public slots:
    void triggerStat(bool is);
    void triggerStat(QAction* action);
};
