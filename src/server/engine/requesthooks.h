// What the request layer asks of the program around it, each through one narrow interface
// that its owner installs: the application (online look, busy indication, re-login), the
// plug-in runtime (the hooks after and on the failure of a request's events), the widget
// part (the busy overlays of the widget mixin WSqlSender) and the error box. The request
// layer itself has no GUI; without an installed interface it does without that service.
//
//     class Application : public ZoApplication, public CSql::ApplicationHooks { ... };
//     CSql::setApplicationHooks(app);          // at start-up, before the first request
//     CSql::setErrorBox(showQueryErrorBox);    // the widget part's box
//
// The intervals of the request layer (the 5000 ms between repeats while the connection is
// down, the 0.1 s pause before a deadlock retry) are settings here, so tests shorten them.
//
// GUI thread only, like the request layer.
#pragma once

#include <vimu/error.h>

#include <QList>
#include <QString>

#include <functional>

class QWidget;
class WSqlSender;

namespace CSql {

class QuerySender;

class ApplicationHooks {
public:
    virtual ~ApplicationHooks() = default;

    // The window and tray icons and the title in the normal or the off-line look.
    virtual void setOnlineState(bool online) = 0;
    // The busy animation of the main window's address bar.
    virtual void startPanelTimers() = 0;
    virtual void stopPanelTimers() = 0;
    // Clears the session and shows the login window.
    virtual void relogin() = 0;
    // True while the login window runs a sign-in attempt.
    virtual bool isLoggingIn() = 0;
    // A lost session reported while a sign-in runs, from a posted query's result: the
    // running sign-in reports it (a blocking query raises it to the sign-in instead).
    virtual void failSignIn(const Vimu::Error& error) = 0;
};

class PluginHooks {
public:
    virtual ~PluginHooks() = default;

    // The plug-ins' "after_event" hook for each event number.
    virtual void afterEvents(const QList<int>& eventIds) = 0;
    // The plug-ins' "error_event" hook for each event number, with the error.
    virtual void errorEvents(const QList<int>& eventIds, const Vimu::Error& error) = 0;
};

// How a query sender reaches the widget mixin: WSqlSender installs it when the first one is
// made, and only a WSqlSender ever stands as a request's animation owner.
class WidgetSenderLink {
public:
    virtual ~WidgetSenderLink() = default;

    virtual void addSender(WSqlSender* owner, QuerySender* sender) = 0;
    virtual void removeSender(WSqlSender* owner, QuerySender* sender) = 0;
    // An empty list covers the owner itself when it is a widget.
    virtual void startOverlays(WSqlSender* owner, const QList<QWidget*>& widgets, int mode) = 0;
    virtual void stopOverlays(WSqlSender* owner, const QList<QWidget*>& widgets) = 0;
};

// A modal box: title, message and the detailed text.
using ErrorBox = std::function<void(const QString& title, const QString& message, const QString& detail)>;

struct RequestIntervals {
    // Between two repeats of a sender while the connection is down.
    int repeatMs = 5000;
    // Before a query that met a deadlock goes again.
    double deadlockPauseSeconds = 0.1;
};

// Null: none installed.
void setApplicationHooks(ApplicationHooks* hooks);
ApplicationHooks* applicationHooks();
void setPluginHooks(PluginHooks* hooks);
PluginHooks* pluginHooks();
void setWidgetSenderLink(WidgetSenderLink* link);
WidgetSenderLink* widgetSenderLink();

// An empty function: the box is not shown (the error is in the log already).
void setErrorBox(const ErrorBox& box);
void showErrorBox(const QString& title, const QString& message, const QString& detail);
// True while a query error is being shown: a second one is not.
extern bool errorBoxShowing;

// The codes of the last failed queries, oldest first, for whoever judges the connection's
// health. The application makes the one record at start (recentQueryErrors), clears it after
// each login and frees it at teardown; without it nothing is kept.
class RecentQueryErrors {
public:
    // Makes the record with room for `limit` codes; no error box is showing then.
    explicit RecentQueryErrors(int limit = 20);

    // Keeps the code, dropping the oldest one when the record is full.
    void add(int code);
    void clear() { zCodes.clear(); }
    const QList<int>& codes() const { return zCodes; }
    int limit() const { return zLimit; }
    bool boxShowing() const { return errorBoxShowing; }

private:
    int zLimit;
    QList<int> zCodes;
};

extern RecentQueryErrors* recentQueryErrors;

RequestIntervals& requestIntervals();

} // namespace CSql
