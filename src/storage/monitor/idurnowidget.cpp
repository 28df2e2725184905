#include "monitor/idurnowidget.h"

#include "monitor/recvtree.h"
#include "monitor/statusviews.h"

#include <vimu/log.h>


#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

using Vimu::String;

namespace {

QString trMonitor(const char* text) { return QCoreApplication::translate("IDurnoMainWindow", text); }

// A vertical layout of the form: spacing 6 and equal margins.
QVBoxLayout* columnLayout(QWidget* owner, const char* name, int margin)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setObjectName(QString::fromLatin1(name));
    layout->setSpacing(6);
    layout->setContentsMargins(margin, margin, margin, margin);
    return layout;
}

const int tableKinds[] = {IDurno::ioDownloads, IDurno::ioUploads, IDurno::ioArrivals, IDurno::ioDepartures};
const int archiveKinds[] = {IDurno::ioDownloadsArchive, IDurno::ioUploadsArchive, IDurno::ioArrivalsArchive,
                            IDurno::ioDeparturesArchive};

} // namespace

// ---- Settings ----

namespace Settings {

IO::IO(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      reconnectTime(this, "reconnectTime", 5.0),
      exportTimeSlice(this, "exportTimeSlice", 0.1),
      tableRefreshActive(this, "tableRefreshActive", 1.0),
      tableRefreshArchive(this, "tableRefreshArchive", 10.0),
      errorLimit(this, "errorLimit", 3)
{
}

IO::~IO() = default;

Layout::Layout(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      windowX(this, "windowX", -1),
      windowY(this, "windowY", -1),
      windowW(this, "windowW", 600),
      windowH(this, "windowH", 800),
      selectedTab(this, "selectedTab", 0),
      mainSplitter(this, "mainSplitter", Vimu::Buffer<char, 512>())
{
}

Layout::~Layout() = default;

Root::Root(const String& text)
    : Vimu::xmlDoubleRoot(String("idurno"), true, String(), String()),
      io(this, "io"),
      layout(this, "layout"),
      bringOnDownload(this, "bringOnDownload", false),
      bringOnUpload(this, "bringOnUpload", false),
      text(text)
{
}

Root::~Root()
{
    try {
        xStore();
    } catch (const Vimu::Error& error) {
        // A monitor without a writable settings folder still works; it only forgets.
        Vimu::printDebug(1, String("idurno"), error.msg());
    }
}

} // namespace Settings

// ---- IconPaths ----

IconPaths::IconPaths()
    : zPaths{QStringLiteral(":/gui_style/bl_empty.png"),
             QStringLiteral(":/gui_style/bl_information.png"),
             QStringLiteral(":/gui_style/bl_warning.png"),
             QStringLiteral(":/iDurno/error.png"),
             QStringLiteral(":/gui_style/bl_database_connect.png"),
             QStringLiteral(":/gui_style/bl_database_delete.png"),
             QStringLiteral(":/gui_style/bl_database_go.png"),
             QStringLiteral(":/gui_style/bl_control_pause.png"),
             QStringLiteral(":/gui_style/bl_tick.png"),
             QStringLiteral(":/gui_style/bl_time_add.png"),
             QStringLiteral(":/gui_style/bl_control_stop.png"),
             QStringLiteral(":/gui_style/bl_package_go.png"),
             QStringLiteral(":/gui_style/bl_arrow_up.png"),
             QStringLiteral(":/gui_style/bl_arrow_down.png"),
             QStringLiteral(":/gui_style/bl_package_go.png"),
             QStringLiteral(":/iDurno/bullet_black.png"),
             QStringLiteral(":/gui_style/bl_asterisk_yellow.png"),
             QStringLiteral(":/gui_style/bl_clock.png"),
             QStringLiteral(":/iDurno/bullet_green.png"),
             QStringLiteral(":/iDurno/bullet_red.png"),
             QStringLiteral(":/gui_style/bl_control_run.png"),
             QStringLiteral(":/gui_style/bl_arrow_top.png"),
             QStringLiteral(":/gui_style/bl_arrow_bottom.png"),
             QStringLiteral(":/gui_style/bl_stop.png"),
             QStringLiteral(":/gui_style/bl_arrow_down_mag.png"),
             QStringLiteral(":/gui_style/bl_arrow_up_mag.png"),
             QStringLiteral(":/iDurno/lockGreen.png"),
             QStringLiteral(":/iDurno/lockYellow.png")}
{
}

const QString& IconPaths::operator[](int index) const
{
    if (index < 0 || index >= zPaths.size())
        return zEmpty;
    return zPaths[index];
}

// ---- IDurnoWidgetPrivate ----

IDurnoWidgetPrivate::IDurnoWidgetPrivate(IDurnoWidget* window, const String&) : window(window) {}

void IDurnoWidgetPrivate::applyPeriods(double factor)
{
    if (client.isEmpty())
        return;
    for (int kind : tableKinds)
        client.obj()->setTableRefresh(kind, Vimu::Timer(activePeriod * factor));
    for (int kind : archiveKinds)
        client.obj()->setTableRefresh(kind, Vimu::Timer(archivePeriod * factor));
}

void IDurnoWidgetPrivate::refreshViews()
{
    const Vimu::Ref<IDurno::Client> current = client;
    if (!periodsSet && !current.isEmpty() && current.obj()->isConnected()) {
        applyPeriods(current.obj()->peerAddress().isLocal() ? localFactor : 1.0);
        periodsSet = true;
    }
    if (form.activeTables && form.activeTables->isVisible())
        form.activeTables->refreshAll();
    if (form.archiveTasks && form.archiveTasks->isVisible())
        form.archiveTasks->refreshAll();
}

void IDurnoWidgetPrivate::restoreLayout()
{
    Settings::Layout& layout = settings.obj()->layout;
    const int x = layout.windowX.xGet();
    const int y = layout.windowY.xGet();
    if (x != -1 && y != -1) {
        window->move(x, y);
        window->resize(layout.windowH.xGet(), layout.windowW.xGet());
    }
    form.splitter->setStretchFactor(0, 2);
    form.splitter->setStretchFactor(1, 1);
    const Vimu::Buffer<char, 512>& state = layout.mainSplitter.xGet();
    if (state.size() > 0)
        form.splitter->restoreState(QByteArray(state.constData(), state.size()));
    form.tabMain->setCurrentIndex(layout.selectedTab.xGet());
    restored = true;
}

void IDurnoWidgetPrivate::saveLayout()
{
    if (!shown)
        return;
    Settings::Layout& layout = settings.obj()->layout;
    layout.windowX.xSet(window->pos().x());
    layout.windowY.xSet(window->pos().y());
    layout.windowH.xSet(window->width());
    layout.windowW.xSet(window->height());
    const QByteArray state = form.splitter->saveState();
    if (!state.isEmpty())
        layout.mainSplitter.xSet(Vimu::Buffer<char, 512>(state.constData(), static_cast<int>(state.size())));
    layout.selectedTab.xSet(form.tabMain->currentIndex());
}

void IDurnoWidgetPrivate::emitGoURL(const QString& url) { emit window->onGoURL(url); }

// ---- IDurnoWidget ----

IDurnoWidget::IDurnoWidget(QWidget* parent, const String& text) : QMainWindow(parent)
{
    zPriv = new IDurnoWidgetPrivate(this, text);
    zPriv->settings = zLoadSettings(text);
    zSetupForm();
    wWidget::setupAll();
    zTimer = startTimer(500);
}

IDurnoWidget::~IDurnoWidget()
{
    zPriv->saveLayout();
    // The views go first: their timers and delegates reach the shared state.
    delete takeCentralWidget();
    zPriv->settings = Vimu::Ref<Settings::Root>();
    zPriv->client = Vimu::Ref<IDurno::Client>();
    delete zPriv;
}

Vimu::Ref<Settings::Root> IDurnoWidget::zLoadSettings(const String& text)
{
    Vimu::Ref<Settings::Root> settings(new Settings::Root(text));
    try {
        settings.obj()->xLoad(String());
    } catch (const Vimu::Error& error) {
        Vimu::printWarning(String("idurno"), error, String("the monitor's settings keep their defaults"));
        settings = Vimu::Ref<Settings::Root>(new Settings::Root(text));
    }
    return settings;
}

void IDurnoWidget::zSetupForm()
{
    IDurnoForm& f = zPriv->form;
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("IDurnoMainWindow"));
    resize(800, 600);
    setWindowTitle(trMonitor("Durnavel Interface"));

    f.centralWidget = new QWidget(this);
    f.centralWidget->setObjectName(QStringLiteral("centralWidget"));
    f.vboxLayout = columnLayout(f.centralWidget, "vboxLayout", 9);
    f.tabMain = new QTabWidget(f.centralWidget);
    f.tabMain->setObjectName(QStringLiteral("tabMain"));

    f.monitorTab = new QWidget();
    f.monitorTab->setObjectName(QStringLiteral("monitorTab"));
    f.horizontalLayout = new QHBoxLayout(f.monitorTab);
    f.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    f.splitter_2 = new QSplitter(f.monitorTab);
    f.splitter_2->setObjectName(QStringLiteral("splitter_2"));
    f.splitter_2->setOrientation(Qt::Vertical);
    f.activeTables = new wActivity(f.splitter_2);
    f.activeTables->setObjectName(QStringLiteral("activeTables"));
    f.activeTables->setAlternatingRowColors(true);
    f.activeTables->setSelectionMode(QAbstractItemView::ExtendedSelection);
    f.activeTables->setTextElideMode(Qt::ElideMiddle);
    f.activeTables->setAnimated(true);
    f.splitter_2->addWidget(f.activeTables);
    f.userLog = new wUserLog(f.splitter_2);
    f.userLog->setObjectName(QStringLiteral("userLog"));
    f.splitter_2->addWidget(f.userLog);
    f.horizontalLayout->addWidget(f.splitter_2);
    f.tabMain->addTab(f.monitorTab, trMonitor("Monitor"));

    f.archiveTab = new QWidget();
    f.archiveTab->setObjectName(QStringLiteral("archiveTab"));
    f.vboxLayout1 = columnLayout(f.archiveTab, "vboxLayout1", 9);
    f.splitter = new QSplitter(f.archiveTab);
    f.splitter->setObjectName(QStringLiteral("splitter"));
    f.splitter->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding));
    f.splitter->setOrientation(Qt::Vertical);
    f.splitter->setChildrenCollapsible(false);

    f.layoutWidget2 = new QWidget(f.splitter);
    f.layoutWidget2->setObjectName(QStringLiteral("layoutWidget2"));
    f.vboxLayout2 = columnLayout(f.layoutWidget2, "vboxLayout2", 0);
    f.label_5 = new QLabel(trMonitor("Archived operations"), f.layoutWidget2);
    f.label_5->setObjectName(QStringLiteral("label_5"));
    f.vboxLayout2->addWidget(f.label_5);
    f.archiveTasks = new wArchives(f.layoutWidget2);
    f.archiveTasks->setObjectName(QStringLiteral("archiveTasks"));
    f.archiveTasks->setAlternatingRowColors(true);
    f.archiveTasks->setSelectionMode(QAbstractItemView::SingleSelection);
    f.archiveTasks->setTextElideMode(Qt::ElideMiddle);
    f.archiveTasks->setSortingEnabled(false);
    f.archiveTasks->setAnimated(true);
    f.vboxLayout2->addWidget(f.archiveTasks);
    f.splitter->addWidget(f.layoutWidget2);

    f.layoutWidget1 = new QWidget(f.splitter);
    f.layoutWidget1->setObjectName(QStringLiteral("layoutWidget1"));
    f.vboxLayout3 = columnLayout(f.layoutWidget1, "vboxLayout3", 0);
    f.hboxLayout = new QHBoxLayout();
    f.hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    f.hboxLayout->setSpacing(6);
    f.hboxLayout->setContentsMargins(0, 0, 0, 0);
    f.label_3 = new QLabel(trMonitor("Statistics"), f.layoutWidget1);
    f.label_3->setObjectName(QStringLiteral("label_3"));
    f.hboxLayout->addWidget(f.label_3);
    f.hboxLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    f.btnStatRefresh = new QPushButton(f.layoutWidget1);
    f.btnStatRefresh->setObjectName(QStringLiteral("btnStatRefresh"));
    f.btnStatRefresh->setText(trMonitor("Refresh"));
    f.hboxLayout->addWidget(f.btnStatRefresh);
    f.vboxLayout3->addLayout(f.hboxLayout);
    f.wStat = new wStatus(f.layoutWidget1);
    f.wStat->setObjectName(QStringLiteral("wStat"));
    f.vboxLayout3->addWidget(f.wStat);
    f.splitter->addWidget(f.layoutWidget1);
    f.vboxLayout1->addWidget(f.splitter);
    f.tabMain->addTab(f.archiveTab, trMonitor("Archivist"));

    f.vboxLayout->addWidget(f.tabMain);
    setCentralWidget(f.centralWidget);
    f.tabMain->setCurrentIndex(1);
    QMetaObject::connectSlotsByName(this);
}

void IDurnoWidget::setClient(const Vimu::Ref<IDurno::Client>& client)
{
    zPriv->client = client;
    if (!client.isEmpty())
        zPriv->applyPeriods(1.0);
    else
        zPriv->periodsSet = false;
    zPriv->refreshViews();
}

Vimu::Ref<IDurno::Client> IDurnoWidget::client() const { return zPriv->client; }

void IDurnoWidget::selectTab(int index) { zPriv->form.tabMain->setCurrentIndex(index); }

void IDurnoWidget::bringToFront()
{
    showNormal();
    activateWindow();
    raise();
}

void IDurnoWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == zTimer)
        zPriv->refreshViews();
    else
        QMainWindow::timerEvent(event);
}

void IDurnoWidget::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    // The title bar's close button only hides the monitor; the program closes it for good.
    if (event->spontaneous() && event->isAccepted()) {
        event->ignore();
        hide();
    }
}

void IDurnoWidget::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (zPriv->shown)
        return;
    zPriv->shown = true;
    zPriv->refreshViews();
    if (!zPriv->restored)
        zPriv->restoreLayout();
}

// ---- wWidget ----

wWidget::wWidget(QWidget* view) : zView(view) { zPending().append(this); }

wWidget::~wWidget() { zPending().removeAll(this); }

QList<wWidget*>& wWidget::zPending()
{
    static QList<wWidget*> pending;
    return pending;
}

void wWidget::setupAll()
{
    const QList<wWidget*> views = zPending();
    zPending().clear();
    for (wWidget* view : views)
        view->setup();
}

IDurnoWidgetPrivate* wWidget::monitor()
{
    if (zMonitor)
        return zMonitor;
    for (QObject* o = zView; o; o = o->parent()) {
        if (o->objectName() == QLatin1String("IDurnoMainWindow")) {
            if (auto* window = qobject_cast<IDurnoWidget*>(o))
                zMonitor = window->priv();
            break;
        }
    }
    return zMonitor;
}

const IconPaths& wWidget::icons()
{
    static const IconPaths none;
    IDurnoWidgetPrivate* m = monitor();
    return m ? m->icons : none;
}

IDurnoForm& wWidget::form()
{
    static IDurnoForm none;
    IDurnoWidgetPrivate* m = monitor();
    return m ? m->form : none;
}

Vimu::Ref<IDurno::Client> wWidget::client()
{
    IDurnoWidgetPrivate* m = monitor();
    return m ? m->client : Vimu::Ref<IDurno::Client>();
}
