// The storage monitor: a top-level window ("Durnavel Interface") that shows the transfer
// tables of the session's built-in storage client, the program's log and the storage's status
// report, and lets the user steer transfers. The main window makes one without a parent,
// hands it the client after each login and an empty reference at log-off:
//
//     auto* monitor = new IDurnoWidget(nullptr, Vimu::String());
//     monitor->setClient(durno->client());
//     connect(monitor, &IDurnoWidget::onGoURL, addressBar, &AddressBar::setUrl);
//
// The views of the window derive from wWidget and reach the shared state (client, icons,
// form, settings) through it. The window keeps its geometry in the settings record "idurno".
#pragma once

#ifndef Q_MOC_RUN
#include <idurno/client.h>

#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/xmlroot.h>
#include <vimu/xmlvalue.h>
#endif

#include <QList>
#include <QMainWindow>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QSplitter;
class QTabWidget;
class QVBoxLayout;
class IDurnoWidget;
class wActivity;
class wArchives;
class wStatus;
class wUserLog;

namespace Settings {

class IO : public Vimu::xmlStruct {
public:
    IO(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~IO() override;

    Vimu::xmlDouble reconnectTime;
    Vimu::xmlDouble exportTimeSlice;
    Vimu::xmlDouble tableRefreshActive;
    Vimu::xmlDouble tableRefreshArchive;
    Vimu::xmlInt errorLimit;
};

// The width is kept under "windowH" and the height under "windowW": stored files rely on it.
class Layout : public Vimu::xmlStruct {
public:
    Layout(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~Layout() override;

    Vimu::xmlInt windowX;
    Vimu::xmlInt windowY;
    Vimu::xmlInt windowW;
    Vimu::xmlInt windowH;
    Vimu::xmlInt selectedTab;
    Vimu::xmlBinary mainSplitter;
};

// "idurno.conf" beside the program and the user's personal copy; the personal file is written
// when the record goes away.
class Root : public Vimu::xmlDoubleRoot {
public:
    explicit Root(const Vimu::String& text);
    ~Root() override;

    IO io;
    Layout layout;
    Vimu::xmlBool bringOnDownload;
    Vimu::xmlBool bringOnUpload;
    // What the monitor's creator passed; nothing reads it.
    Vimu::String text;
};

} // namespace Settings

// The icons of the monitor's views by index; an index outside 0..27 gives the empty path.
class IconPaths {
public:
    IconPaths();
    const QString& operator[](int index) const;
    static constexpr int count = 28;

private:
    QList<QString> zPaths;
    QString zEmpty;
};

// The widgets of the monitor's form.
struct IDurnoForm {
    QWidget* centralWidget = nullptr;
    QVBoxLayout* vboxLayout = nullptr;
    QTabWidget* tabMain = nullptr;
    QWidget* monitorTab = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QSplitter* splitter_2 = nullptr;
    wActivity* activeTables = nullptr;
    wUserLog* userLog = nullptr;
    QWidget* archiveTab = nullptr;
    QVBoxLayout* vboxLayout1 = nullptr;
    QSplitter* splitter = nullptr;
    QWidget* layoutWidget2 = nullptr;
    QVBoxLayout* vboxLayout2 = nullptr;
    QLabel* label_5 = nullptr;
    wArchives* archiveTasks = nullptr;
    QWidget* layoutWidget1 = nullptr;
    QVBoxLayout* vboxLayout3 = nullptr;
    QHBoxLayout* hboxLayout = nullptr;
    QLabel* label_3 = nullptr;
    QPushButton* btnStatRefresh = nullptr;
    wStatus* wStat = nullptr;
};

// What the window and its views share.
class IDurnoWidgetPrivate {
public:
    IDurnoWidgetPrivate(IDurnoWidget* window, const Vimu::String& text);

    // The active tables live every 0.5 s and the archives every 3 s; a client on this
    // computer five times as often.
    static constexpr double activePeriod = 0.5;
    static constexpr double archivePeriod = 3.0;
    static constexpr double localFactor = 0.2;

    void refreshViews();
    void restoreLayout();
    void saveLayout();
    void emitGoURL(const QString& url);
    // Gives the client the refresh periods times `factor`.
    void applyPeriods(double factor);

    Vimu::Ref<IDurno::Client> client;
    Vimu::Ref<Settings::Root> settings;
    IconPaths icons;
    IDurnoForm form;
    bool restored = false;
    bool shown = false;
    bool periodsSet = false;
    IDurnoWidget* window = nullptr;
};

class IDurnoWidget : public QMainWindow {
    Q_OBJECT
public:
    IDurnoWidget(QWidget* parent, const Vimu::String& text);
    ~IDurnoWidget() override;

    // An empty reference clears the client.
    void setClient(const Vimu::Ref<IDurno::Client>& client);
    Vimu::Ref<IDurno::Client> client() const;
    void selectTab(int index);
    // Shown normal, activated and raised.
    void bringToFront();

    IDurnoWidgetPrivate* priv() const { return zPriv; }

signals:
    void onGoURL(QString url);

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void zSetupForm();
    static Vimu::Ref<Settings::Root> zLoadSettings(const Vimu::String& text);

    IDurnoWidgetPrivate* zPriv = nullptr;
    int zTimer = 0;
};

// The base of each view of the monitor, beside the view's Qt class. Views register while
// they are constructed and are set up together once the whole form exists.
class wWidget {
public:
    explicit wWidget(QWidget* view);
    virtual ~wWidget();
    wWidget(const wWidget&) = delete;
    wWidget& operator=(const wWidget&) = delete;

    // Columns, items, actions, connections and timers of the view.
    virtual void setup() = 0;
    // Sets up every view registered so far, in order of construction.
    static void setupAll();

    // The monitor that holds the view (found once); null outside a monitor.
    IDurnoWidgetPrivate* monitor();
    const IconPaths& icons();
    IDurnoForm& form();
    // A copy of the monitor's client reference, possibly empty.
    Vimu::Ref<IDurno::Client> client();

private:
    static QList<wWidget*>& zPending();

    QWidget* zView;
    IDurnoWidgetPrivate* zMonitor = nullptr;
};
