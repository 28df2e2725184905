// MainWindowTabStyle: the program's tabbed main window. In this form it is the empty frame the
// session shows after login: a window named "main_window" with an empty tab area, the
// product's title and icon, and the session services it is handed. Its pages, menus, tool
// bars and docks come with the main window's own subsystem.
//
//     auto* w = new ZoConf::KeeperQWindow<XmlTabStyleMainWindow, MainWindowTabStyle>(&gui.windowMain);
//     w->init(comport, durno, thumbs, cache, connection, "main_window");
//     w->showWindow(false);
//
// GUI thread.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QUrl>

class CacheManager;
class QTabWidget;
class ServerConnection;

class MainWindowTabStyle : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindowTabStyle(QWidget* parent = nullptr);
    ~MainWindowTabStyle() override;

    // Takes the session's services; the object name is the one the window's records use.
    void init(QObject* comport, QObject* durno, QObject* thumbLoader, CacheManager* cacheManager,
              ServerConnection* connection, const QString& name);
    // Shows and raises the window (maximised again when the tray says so).
    void showWindow(bool restoreMaximized);
    // The page of a program link; the link is kept until the pages exist.
    void navigate(const QString& url);
    QString currentUrl() const { return zUrl; }
    // The product name, with the suffix of the online state.
    void refreshTitle(const QString& suffix = QString());
    // Task navigation and the web search tab: remembered and logged until the pages that
    // show them exist.
    void openLocalId(int localId);
    void goToTask(qlonglong serverId);
    void openWebSearch(const QUrl& url);
    int openedLocalId() const { return zOpenedLocalId; }
    qlonglong wantedTask() const { return zWantedTask; }
    QTabWidget* tabs() const { return zTabs; }
    // The first tab (the navigator) becomes current.
    void showNavigatorTab();
    // The plug-in developer mode, as the developer tools set it.
    void setDeveloperMode(bool on) { zDeveloperMode = on; }
    bool developerMode() const { return zDeveloperMode; }
    // The busy state that the query layer sets while queries run; the address bar animates it
    // once it is part of the window.
    void startBusyIndicator() { zBusy = true; }
    void stopBusyIndicator() { zBusy = false; }
    bool isBusy() const { return zBusy; }
    // The window has no message editor yet.
    bool isMessageEditorOpen() const { return false; }

signals:
    // The user closed the window: the application decides whether the program quits.
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QTabWidget* zTabs;
    CacheManager* zCache = nullptr;
    ServerConnection* zConnection = nullptr;
    QString zUrl;
    int zOpenedLocalId = -2;
    qlonglong zWantedTask = 0;
    bool zDeveloperMode = false;
    bool zBusy = false;
};
