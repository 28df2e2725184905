// What the server connection asks of the program around it, behind narrow interfaces that
// their owners implement: the login window (the saved-account and the interactive login,
// and the program URL's user), and the application (its main configuration, the relogin
// request window, message boxes, the brand update of the style, the interface language,
// the plug-in runtime's current cluster, the last answer of the relogin request and the
// clock). The connection has no GUI of its own; without installed hooks it answers as a
// program without windows: the relogin request continues, a question is answered "no",
// brands are only named.
//
//     class Application : public ZoApplication, public ConnectionHooks { ... };
//     ServerConnection connection(1);
//     connection.setHooks(app);                 // before the first login
//     connection.attachLoginWindow(loginWindow);
//
// GUI thread only.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class ServerConnection;

namespace MainConf {
class Root;
}

// The login window as the connection uses it.
class LoginWindowLink {
public:
    virtual ~LoginWindowLink() = default;
    // The link back to the connection, for the window's login routine.
    virtual void setConnection(ServerConnection* connection) = 0;
    // The saved account's automatic sign-in without showing the window; false when the
    // settings allow none or it failed.
    virtual bool autoLogin() = 0;
    // Shows the window and waits until it ends; 1 when accepted.
    virtual int exec() = 0;
    // Clears the connection, storage and proxy test results of the window.
    virtual void resetTestStates() = 0;
    // Sets user and password; false, changing nothing, when the user is the same and the
    // password empty or the same.
    virtual bool setCurrentUser(const QString& user, const QString& password) = 0;
};

class ConnectionHooks {
public:
    // The buttons of the message boxes (Qt's QMessageBox values).
    enum Button : int {
        Ok = 0x00000400,
        Yes = 0x00004000,
        No = 0x00010000
    };
    enum BoxKind : int {
        Information = 0,
        Warning = 1,
        Question = 2
    };

    virtual ~ConnectionHooks() = default;

    // The application's main configuration; the connection reads the active profile from
    // it at every operation and never stores it.
    virtual MainConf::Root& mainConf() = 0;

    // The relogin request window: 0 continue, 1 log in again, 2 reset the password.
    virtual int reloginRequest(const QString& value, const QString& label, const QString& message);
    // When the relogin request was last answered "continue"; invalid when never.
    virtual QDateTime reloginLastActivated();
    virtual void setReloginLastActivated(const QDateTime& when);
    // The clock of the relogin request's one-day rule.
    virtual QDateTime now();
    // A message box over the active window (the box logs its text); the pressed button.
    // Without a window: logged, and the default button.
    virtual int messageBox(BoxKind kind, const QString& title, const QString& text, int buttons, int defaultButton);
    // Merges the brands into the style configuration; the brand names to offer. Without a
    // style: the names of the map.
    virtual QStringList syncBrands(const QMap<QString, QJsonObject>& brands);
    // The interface language code of the style settings ("en", "ru", ...).
    virtual QString currentLanguageCode();
    // The cluster of the running plug-in's universe; nothing without the plug-in runtime.
    virtual std::optional<int> pluginCurrentCluster();
    // The seed of the order in which the login servers are tried; nothing: a fresh random
    // order at every login.
    virtual std::optional<std::uint32_t> loginAddressSeed();
};
