// The application base of the widget library.
#include "zoapplication.h"

#include "zoclock.h"
#include "zofiles.h"
#include "zomodels.h"
#include "zostatistics.h"
#include "zostylesettings.h"
#include "zostylesingleton.h"
#include "zovalues.h"

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/process.h>
#include <vimu/vimu.h>

#include <QDir>
#include <QFileInfo>
#include <QInputMethod>
#include <QPixmapCache>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimeZone>
#include <QtQml>

#include <unistd.h>

#ifndef PELLORA_ORGANIZATION_NAME
#define PELLORA_ORGANIZATION_NAME "Pellora"
#endif
#ifndef PELLORA_ORGANIZATION_DOMAIN
#define PELLORA_ORGANIZATION_DOMAIN "pellora.app"
#endif

namespace {

// The widget library's own version, printed in the start log.
const char* const kZoVersion = "3.1.0";

QString& lastDialogFolderValue()
{
    static QString folder;
    return folder;
}

double& pixelRatioValue()
{
    static double ratio = 1.0;
    return ratio;
}

Vimu::String vimuText(const char* utf8)
{
    return Vimu::String(utf8);
}

QString trApp(const char* text)
{
    return QCoreApplication::translate("ZoPrivate::ZoQApplication_p", text);
}

// Links on the command line may carry passwords or tokens in their query: the log keeps the
// names and hides the values. The program's own links have one slash ("pellora:/task/1?...").
QString maskUrlQueryValues(const QString& text)
{
    static const QRegularExpression url(QStringLiteral(R"re([A-Za-z][A-Za-z0-9+.\-]*:/[^\s"']*)re"));
    static const QRegularExpression value(QStringLiteral(R"re(([?&][^=&#?]*=)[^&#]*)re"));
    QString masked;
    qsizetype done = 0;
    QRegularExpressionMatchIterator links = url.globalMatch(text);
    while (links.hasNext()) {
        const QRegularExpressionMatch link = links.next();
        QString address = link.captured();
        const qsizetype query = address.indexOf(QLatin1Char('?'));
        if (query >= 0) {
            QString tail = address.mid(query);
            tail.replace(value, QStringLiteral("\\1***"));
            address = address.left(query) + tail;
        }
        masked += text.mid(done, link.capturedStart() - done) + address;
        done = link.capturedEnd();
    }
    return masked + text.mid(done);
}

QString isoNow()
{
    return ZoClock::now().toString(Qt::ISODate);
}

} // namespace

// ---- WinEventFilter ----

WinEventFilter::~WinEventFilter() = default;

bool WinEventFilter::nativeEventFilter(const QByteArray&, void*, qintptr*)
{
    return false;
}

// ---- ZoQApplication_p ----

namespace ZoPrivate {

ZoQApplication_p::ZoQApplication_p(int& argc, char** argv, const Vimu::String& name, const Vimu::String& edition,
                                   const Vimu::String& version)
    : QApplication(argc, argv), zReleaseText(version)
{
    zRunTime.start();
    zActiveTime.start();

    const QString product = toQString(name);
    setApplicationName(product + QLatin1Char(' ') + toQString(edition));
    setApplicationVersion(toQString(version));
    setOrganizationName(QStringLiteral(PELLORA_ORGANIZATION_NAME));
    setOrganizationDomain(QStringLiteral(PELLORA_ORGANIZATION_DOMAIN));

    setApplicationTempDir(prepareTempDir(product, 5));
    lastDialogFolderValue() = QDir::currentPath();
    pixelRatioValue() = QGuiApplication::devicePixelRatio();

    Vimu::out().setPrompt(toVimuString(product.toLower().replace(QLatin1Char(' '), QLatin1Char('.'))),
                          Vimu::OutLog::ltProgram);
    Vimu::catchTermSignal();

    // Still set from the last run: that run did not end through this object's destructor.
    Statistics::Errors& errors = statisticsToday(*usageStatistics()).errors;
    if (errors.checkCrash.xGet())
        Statistics::add(errors.crashes, 1);
    errors.checkCrash.xSet(true);

    zUsageTimer.start(600000);
}

ZoQApplication_p::~ZoQApplication_p()
{
    statisticsToday(*usageStatistics()).errors.checkCrash.xSet(false);
    releaseStatRegistry();
    try {
        saveUsageStatistics();
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, vimuText("usage statistics"));
    }
    Vimu::printInfo(vimuText("Completion ") + applicationReleaseText());
    zQmlEngine = Vimu::Ref<QQmlApplicationEngine>();
    if (zEventFilter) {
        removeNativeEventFilter(zEventFilter);
        delete zEventFilter;
    }
}

int ZoQApplication_p::run(bool exec)
{
    zStartTimer.start(1);
    if (!exec)
        return 0;
    const int result = QApplication::exec();
    return throwFirstTurnError() ? 0 : result;
}

bool ZoQApplication_p::throwFirstTurnError()
{
    const std::exception_ptr error = std::exchange(zFirstTurnError, nullptr);
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const Vimu::Error& e) {
        if (e.code() == Vimu::Error::codeNoError)
            return true;
        throw;
    }
}

void ZoQApplication_p::finish()
{
    zUsageTimer.stop();
    collectUsageStatistics();
    zQmlEngine = Vimu::Ref<QQmlApplicationEngine>();
}

void ZoQApplication_p::setArgumentsText(const Vimu::String& text)
{
    zArgumentsText = text;
}

void ZoQApplication_p::runRestartScript()
{
    const QString program = QCoreApplication::applicationFilePath();
    const QString programName = program.split(QLatin1Char('/')).last();
    const QString script = appEtcFolder() + QStringLiteral("restart.sh");
    if (!QFileInfo(script).isFile())
        throw Vimu::Error(Vimu::Error::codeDefault, toVimuString(trApp("Restart script file not found!")));
    const Vimu::Process::Args args = {vimuText("/bin/sh"),  toVimuString(script), toVimuString(program),
                                      toVimuString(programName), zReleaseText,
                                      toVimuString(QString::number(QCoreApplication::applicationPid()))};
    Vimu::String line;
    for (const Vimu::String& arg : args)
        line << (line.isEmpty() ? "" : " ") << "\"" << arg << "\"";
    Vimu::printInfo(vimuText("Run restart script: ") + line);
    Vimu::Process::ForkParams params;
    params.noWindow = true;
    const Vimu::Error spawned = Vimu::Process::spawnDetached(args, params);
    if (spawned.code() != 0)
        Vimu::printError(spawned, vimuText("restart script"));
}

Vimu::String ZoQApplication_p::applicationNameVersion()
{
    return toVimuString(QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion());
}

Vimu::String ZoQApplication_p::applicationReleaseText() const
{
    return applicationNameVersion() + vimuText(" release ") + zReleaseText;
}

bool ZoQApplication_p::isApplicationActive() const
{
    return !zActiveTime.isPaused();
}

QQmlApplicationEngine* ZoQApplication_p::qmlEngine() const
{
    return zQmlEngine;
}

bool ZoQApplication_p::event(QEvent* e)
{
    if (e->type() == QEvent::ApplicationActivate) {
        if (zDeactivateTimer.isActive())
            zDeactivateTimer.stop();
        else
            onActivated();
    } else if (e->type() == QEvent::ApplicationDeactivate) {
        if (!zDeactivateTimer.isActive())
            zDeactivateTimer.start(zDeactivationDelay);
    }
    return QApplication::event(e);
}

void ZoQApplication_p::timerEvent(QTimerEvent* e)
{
    QApplication::timerEvent(e);
    if (zDeactivateTimer.checkTimerEvent(e))
        onDeactivated();
    else if (zStartTimer.checkTimerEvent(e))
        zFirstTurn();
    else if (zUsageTimer.checkTimerEvent(e))
        collectUsageStatistics();
}

void ZoQApplication_p::zFirstTurn()
{
    // Qt's event dispatch must not see an exception: the error is kept for run().
    try {
        zWriteStartLog();
        zPrepareQml();
        start();
        zCollectStaticStatistics();
    } catch (const Vimu::Error& e) {
        Vimu::printError(vimuText(__FILE__), __LINE__, e, vimuText("start"));
        zFirstTurnError = std::current_exception();
        exit(e.code() == Vimu::Error::codeNoError ? 0 : 1);
    } catch (...) {
        Vimu::printError(vimuText(__FILE__), __LINE__, vimuText("start: unexpected failure"));
        zFirstTurnError = std::current_exception();
        exit(1);
    }
}

void ZoQApplication_p::zWriteStartLog()
{
    const auto line = [](const char* label, const QString& text) {
        Vimu::printInfo(vimuText(label) + toVimuString(text));
    };
    Vimu::printInfo(vimuText("START LOG ") + applicationNameVersion());
    Vimu::printInfo(applicationReleaseText());
    line("Vimu version ", QString::fromUtf8(Vimu::build()));
    line("Qt   version ", QString::fromLatin1(qVersion()));
    line("zo version ", QString::fromLatin1(kZoVersion));
    line("System ", QSysInfo::prettyProductName());
    line("System version ", QSysInfo::productVersion());
    line("Arguments    ", maskUrlQueryValues(toQString(zArgumentsText)));
    line("Path         ", QCoreApplication::applicationFilePath());
}

void ZoQApplication_p::zPrepareQml()
{
    QPixmapCache::setCacheLimit(QPixmapCache::cacheLimit() * 30);
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    setQuitOnLastWindowClosed(false);
    registerStyleSingleton();
    qmlRegisterAnonymousType<ModelDataList>("PelloraElements", 1);
    zQmlEngine = Vimu::Ref<QQmlApplicationEngine>(new QQmlApplicationEngine(this));
    zQmlEngine->addImportPath(QStringLiteral(":/qml"));
    QQuickWindow::setDefaultAlphaBuffer(true);
    if (!zEventFilter) {
        zEventFilter = new WinEventFilter;
        installNativeEventFilter(zEventFilter);
    }
}

void ZoQApplication_p::zCollectStaticStatistics()
{
    Statistics::XmlStatistics& doc = *usageStatistics();
    if (!statisticsEnabled(doc))
        return;
    Statistics::StaticData& data = statisticsStaticData(doc);
    if (data.sendDay() == -1)
        data.setSendDayToday();
    data.os.xSet(toVimuString(QSysInfo::prettyProductName() + QStringLiteral(" -#- ") + QSysInfo::buildAbi()));
    data.languageSystem.xSet(toVimuString(QLocale::system().name()));
    data.timeZone.xSet(
        toVimuString(QDateTime().timeZone().displayName(QTimeZone::StandardTime, QTimeZone::DefaultName, QLocale())));

    Statistics::Version& versions = statisticsVersions(doc);
    const Vimu::String version = toVimuString(QCoreApplication::applicationVersion());
    if (versions.dateUpdate.xGet() == -1 || versions.appVersion.xGet() != version || versions.appBuild.xGet() != version) {
        versions.dateUpdate.xSet(static_cast<int>(ZoClock::today().toJulianDay()));
        versions.appVersion.xSet(version);
        versions.appBuild.xSet(version);
    }
}

void ZoQApplication_p::collectUsageStatistics()
{
    Statistics::XmlStatistics& doc = *usageStatistics();
    if (!statisticsEnabled(doc))
        return;
    saveAllStatWidgets();
    Statistics::DayData& day = statisticsToday(doc);
    Statistics::Style& style = day.userData.style;
    const QFont font = userFont();
    if (font != QApplication::font()) {
        style.fontFamily.xSet(toVimuString(font.family()));
        style.fontSize.xSet(font.pointSizeF());
    }
    const ZoStyleSettings* settings = styleSettings();
    style.iconStyles.xSet(settings ? toVimuString(settings->styleVariant) : Vimu::String());
    if (settings && !settings->themeKind.isEmpty())
        style.styleName.xSet(toVimuString(settings->themeKind));
    Statistics::add(day.activityTimes, zActiveTime.total());
    zActiveTime.reset();
    Statistics::add(day.pelloraActivity, zRunTime.total());
    zRunTime.reset();
    if (statisticsUser(doc) != 0)
        doc.xStore();
}

void ZoQApplication_p::onActivated()
{
    zActiveTime.setActive(true);
    setStatisticsActive(true);
    Vimu::printInfo(toVimuString(QStringLiteral("App Activate %1").arg(isoNow())));
}

void ZoQApplication_p::onDeactivated()
{
    zActiveTime.setActive(false);
    setStatisticsActive(false);
    Vimu::printInfo(toVimuString(QStringLiteral("App Deactivate %1").arg(isoNow())));
}

} // namespace ZoPrivate

// ---- Process-wide values ----

QString appVersion()
{
    return QCoreApplication::applicationVersion();
}

QString lastDialogFolder()
{
    const QString& folder = lastDialogFolderValue();
    return folder.isEmpty() ? QDir::currentPath() : folder;
}

void setLastDialogFolder(const QString& folder)
{
    lastDialogFolderValue() = folder;
}

double devicePixelRatio()
{
    return pixelRatioValue();
}

void setDevicePixelRatio(double ratio)
{
    pixelRatioValue() = ratio;
}

QString keyboardLanguage()
{
    const auto languageOf = [](const QLocale& locale) {
        if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
            return QString();
        return QLocale::languageToCode(locale.language(), QLocale::ISO639Part1);
    };
    QString language;
    if (const QInputMethod* input = QGuiApplication::inputMethod())
        language = languageOf(input->locale());
    return language.isEmpty() ? languageOf(QLocale::system()) : language;
}

void setStatisticsActive(bool active)
{
    setAllStatWidgetsActive(active);
}
