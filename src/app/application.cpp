#include "application.h"

#include "appconfig.h"
#include "comport.h"

#include <cachemanager.h>
#include <columnsdefaults.h>
#include <connection/serverconnection.h>
#include <guiconf.h>
#include <historyconf.h>
#include <mainwindowtabstyle.h>
#include <searchtabsconf.h>
#include <settingsconf.h>

#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/path.h>

#include <zobrands.h>
#include <zocolumnsconf.h>
#include <zomessages.h>
#include <zostylesettings.h>
#include <zotimetexts.h>
#include <zotranslator.h>
#include <zovalues.h>

#include <QDate>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QSplashScreen>
#include <QTimer>
#include <QTranslator>

#include <cstdlib>

using Vimu::String;

Application* theApplication = nullptr;
int mainDebugLevel = 0;

namespace {

// The installation's default account-data key; an installation sets its own in local.conf.
const char* const defaultAccountKey = "5a1c93e07be24d6f8e0b3c57a9d41f26c04e8b7d3a6f1925e7c0b84d2f9a6e13";
// The product's web and documentation sites (product settings).
const char* const siteAddress = "https://www.pellora.test";
const char* const docsAddress = "https://docs.pellora.test";

struct BrandKind {
    const char* kind;
    int threshold;
    const char* small;
    const char* large;
    ZoStyleSettings::BrandText smallOverride;
    ZoStyleSettings::BrandText largeOverride;
};

const BrandKind brandKinds[] = {
    {"appIcon", 129, "icon.png", "icon@2.png", ZoStyleSettings::AppIconFile, ZoStyleSettings::AppIconX2File},
    {"appIconGrey", 129, "icon_grey.png", "icon_grey@2.png", ZoStyleSettings::AppIconFile, ZoStyleSettings::AppIconX2File},
    {"appTray", 25, "tray.png", "tray@2.png", ZoStyleSettings::AppTrayFile, ZoStyleSettings::AppTrayX2File},
    {"appTrayGrey", 25, "tray_grey.png", "tray_grey@2.png", ZoStyleSettings::AppTrayFile, ZoStyleSettings::AppTrayX2File},
    {"appLogo", 37, "logo.png", "logo@2.png", ZoStyleSettings::AppLogoFile, ZoStyleSettings::AppLogoX2File},
    {"appLogoBig", 129, "logo_big.png", "logo_big@2.png", ZoStyleSettings::AppLogoBigFile, ZoStyleSettings::AppLogoBigX2File},
    {"appBanner", 621, "banner.png", "banner@2.png", ZoStyleSettings::AppBannerFile, ZoStyleSettings::AppBannerX2File},
    {"appSplash", 443, "splash.png", "splash@2.png", ZoStyleSettings::AppSplashFile, ZoStyleSettings::AppSplashX2File},
};

QPixmap scaled(const QPixmap& pixmap, const QSize& requested)
{
    if (pixmap.isNull() || !requested.isValid())
        return pixmap;
    return pixmap.scaled(requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QSize splashSize()
{
    return devicePixelRatio() > 1.5 ? QSize(824, 884) : QSize(412, 442);
}

} // namespace

QString listToText(const QStringList& list)
{
    if (list.isEmpty())
        return QStringLiteral("Empty");
    QString text = QStringLiteral("\n");
    for (const QString& item : list)
        text += item + QLatin1Char('\n');
    return text + QStringLiteral("count: ") + QString::number(list.size());
}

QString defaultAccountKeyHex()
{
    return QString::fromLatin1(defaultAccountKey);
}

bool isNewYearDate(const QDate& today)
{
    return (today.month() == 12 && today.day() >= 19) || (today.month() == 1 && today.day() <= 10);
}

// ---- xConfigLocal ----

xConfigLocal::xConfigLocal()
    : Vimu::xmlRoot(Vimu::Path(String("local.conf"))),
      typeInstall(this, "typeInstall", 1),
      accountKey(this, "accountKey", String(defaultAccountKey))
{
}

xConfigLocal::~xConfigLocal() = default;

// ---- ImageProvider ----

ImageProvider::ImageProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap)
{
}

QPixmap ImageProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize)
{
    QPixmap pixmap = theApplication ? theApplication->brandPixmap(id, requestedSize) : QPixmap();
    if (pixmap.isNull()) {
        pixmap = QPixmap(1, 1);
        pixmap.fill(Qt::transparent);
    }
    if (size)
        *size = pixmap.size();
    return pixmap;
}

// ---- DebugConsole ----

void DebugConsole::open()
{
    if (zOpen)
        return;
    std::fputs("Console allocated.\r\n", stdout);
    std::fflush(stdout);
    Vimu::out().setDupOptions(true, false);
    zOpen = true;
}

void DebugConsole::close()
{
    if (!zOpen)
        return;
    zOpen = false;
    Vimu::out().setDupOptions(false, false);
}

// ---- Application ----

Application::Application(int& argc, char** argv, const String& name, const String& edition, const String& buildText)
    : ZoQApplication<Args, MainConf::Root>(argc, argv, name, edition, buildText)
{
    zLocalConf = new xConfigLocal;
    try {
        zLocalConf->xLoad(Vimu::Path(), String());
    } catch (const Vimu::Error& e) {
        Vimu::printDebug(1, e.msg());
    }
    zSettings = new xSettings;
    try {
        zSettings->xLoad(String());
    } catch (const Vimu::Error& e) {
        Vimu::printDebug(1, e.msg());
    }
    for (xSearchTabs*& tabs : zSearchTabs)
        tabs = new xSearchTabs;
    Vimu::printInfo(toVimuString(QStringLiteral("Library Path List: ") + listToText(libraryPaths())));

    const QString home = toQString(*Vimu::Path::myselfExePath().resolveAbsolute().parentDir());
    Vimu::printInfo(toVimuString(QStringLiteral("PELLORA_HOME=") + home));
    ::setenv("PELLORA_HOME", home.toLocal8Bit().constData(), 1);

    connect(this, &QCoreApplication::aboutToQuit, this, &Application::appQuit, Qt::UniqueConnection);

    loadGuiConfiguration();
    const bool buildChanged = zGuiConf->noteBuild(toVimuString(applicationVersion()));
    try {
        createStyleSettingsWithPages(String(), buildChanged, String(), String());
    } catch (const Vimu::Error& e) {
        startupWarning(tr("Warning: configuration loading!"), e, tr("Pellora will use default configuration."));
        createStyleSettings(String(), buildChanged, String(), String());
    }
    zNewYear = isNewYearDate(QDate::currentDate());
    zSplashPixmap = brandPixmap(QStringLiteral("appSplash/Pellora"), splashSize());
    zSplashPixmap.setDevicePixelRatio(devicePixelRatio());
}

void Application::loadGuiConfiguration()
{
    zGuiConf = new GuiConf;
    QString movedTo;
    const Vimu::Error failed = loadKeepingBadFile(*zGuiConf, GuiConf::defaultsDocument(), movedTo);
    if (failed.code() != 0)
        warnDefaultsInUse(failed, movedTo);
}

// A personal file that could not be read gave way to the defaults: said once, with the
// splash out of the way of the box.
void Application::warnDefaultsInUse(const Vimu::Error& failed, const QString& movedTo)
{
    const bool splashShown = zSplash && zSplash->isVisible();
    if (splashShown)
        zSplash->hide();
    QString detail = tr("Pellora will use default configuration.");
    if (!movedTo.isEmpty())
        detail += QLatin1Char('\n') + tr("The unreadable file is kept as %1.").arg(movedTo);
    startupWarning(tr("Warning: configuration loading!"), failed, detail);
    if (splashShown)
        zSplash->show();
}

void Application::loadColumnsConfiguration()
{
    zColumnsConf = new ZoConf::ColumnsConf;
    QString movedTo;
    const Vimu::Error failed = loadKeepingBadFile(*zColumnsConf, columnsDefaultsDocument(), movedTo);
    if (failed.code() != 0)
        warnDefaultsInUse(failed, movedTo);
}

Application::~Application()
{
    destroySession();
    delete zLoginWindow;
    zLoginWindow = nullptr;
    delete zLocalConf;
    zLocalConf = nullptr;
    delete zComport;
    zComport = nullptr;
    delete zGuiConf;
    zGuiConf = nullptr;
    delete zColumnsConf;
    zColumnsConf = nullptr;
    delete zSettings;
    zSettings = nullptr;
    zConsole.close();
    if (zSplash) {
        zSplash->hide();
        delete zSplash;
        zSplash = nullptr;
    }
    delete zTranslator;
    zTranslator = nullptr;
    qDeleteAll(zProgramTranslators);
    qDeleteAll(zQtTranslators);
}

QWidget* Application::mainWindow() const
{
    return zMainWindow;
}

QQmlEngine* Application::qmlEngineRef() const
{
    return qmlEngine();
}

QString Application::currentUserName() const
{
    return zConnection ? zConnection->sessionUserText() : QString();
}

// ---- Brand pictures ----

QPixmap Application::brandPixmap(const QString& id, const QSize& requested) const
{
    const QStringList parts = id.split(QLatin1Char('/'));
    const int largest = requested.isValid() ? std::max(requested.width(), requested.height()) : 0;
    const QString kind = parts.value(0);
    for (const BrandKind& entry : brandKinds) {
        if (kind != QLatin1String(entry.kind))
            continue;
        const ZoStyleSettings::BrandTexts texts = brandTexts(currentBrandName());
        const QString small = texts[entry.smallOverride];
        const QString large = texts[entry.largeOverride];
        const QString chosen = ((largest >= entry.threshold && !large.isEmpty()) || small.isEmpty()) ? large : small;
        QPixmap pixmap;
        if (!chosen.isEmpty())
            pixmap.load(chosen);
        if (pixmap.isNull()) {
            const QString folder = zNewYear ? QStringLiteral(":/brand/brand_new_year/") : QStringLiteral(":/brand/brand/");
            pixmap.load(folder + QLatin1String(largest >= entry.threshold ? entry.large : entry.small));
        }
        return scaled(pixmap, requested);
    }
    if (kind == QLatin1String("brandLogo") && parts.size() >= 2) {
        const ZoStyleSettings::BrandTexts texts = brandTexts(parts.mid(1).join(QLatin1Char('/')));
        QPixmap pixmap;
        for (const QString& file : {texts[ZoStyleSettings::AppLogoBigFile], texts[ZoStyleSettings::AppLogoBigX2File]}) {
            if (!file.isEmpty()) {
                pixmap.load(file);
                break;
            }
        }
        return scaled(pixmap, requested);
    }
    // Status icons and avatars come from the icon caches, which arrive with the model caches.
    return QPixmap();
}

void Application::setTranslations(const QString& language)
{
    const QString code = language.isEmpty() ? ::currentLanguageCode() : language;
    const QString localeName = code == QLatin1String("ru") ? QStringLiteral("ru_RU") : QStringLiteral("en_US");
    for (QTranslator* t : std::as_const(zProgramTranslators)) {
        removeTranslator(t);
        delete t;
    }
    zProgramTranslators.clear();
    if (code != QLatin1String("en")) {
        for (const QString& file : {QStringLiteral(":/translations/pellora_%1.qm"),
                                    QStringLiteral(":/translationsJsRpc/jsonrpc_%1.qm")}) {
            auto* t = new QTranslator(this);
            if (t->load(file.arg(code))) {
                installTranslator(t);
                zProgramTranslators.append(t);
            } else {
                delete t;
            }
        }
    }
    for (QTranslator* t : std::as_const(zQtTranslators)) {
        removeTranslator(t);
        delete t;
    }
    zQtTranslators.clear();
    for (const QString& catalogue : {QStringLiteral("qt"), QStringLiteral("qtbase")}) {
        auto* t = new QTranslator(this);
        if (t->load(QLocale(localeName), catalogue, QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            installTranslator(t);
            zQtTranslators.append(t);
        } else {
            delete t;
        }
    }
    QLocale::setDefault(QLocale(localeName));
    if (QQmlEngine* engine = qmlEngine())
        QTimer::singleShot(10, engine, [engine] { engine->retranslate(); });
}

void Application::refreshSplash()
{
    zSplashPixmap = brandPixmap(QStringLiteral("appSplash/Pellora"), splashSize());
    zSplashPixmap.setDevicePixelRatio(devicePixelRatio());
    if (zSplash)
        zSplash->setPixmap(zSplashPixmap);
    if (zMainWindow) {
        zMainWindow->refreshTitle();
        setOnlineState(1);
    }
}

void Application::showSplash()
{
    if (!zSplash)
        zSplash = new QSplashScreen(zSplashPixmap);
    zSplash->show();
}

void Application::hideSplash()
{
    if (zSplash)
        zSplash->hide();
}

QString Application::productName() const
{
    const QString title = brandTexts(currentBrandName())[ZoStyleSettings::AppTitle];
    return title.isEmpty() ? QStringLiteral("Pellora") : title;
}

QString Application::siteUrl(const QString& language)
{
    const QString code = language.isEmpty() ? ::currentLanguageCode() : language;
    return QLatin1String(siteAddress) + (code == QLatin1String("ru") ? QStringLiteral("/ru/") : QStringLiteral("/"));
}

QString Application::supportUrl() const
{
    return const_cast<Application*>(this)->siteUrl(QString()) + QStringLiteral("support");
}

QString Application::docsUrl() const
{
    return QLatin1String(docsAddress)
           + (::currentLanguageCode() == QLatin1String("ru") ? QStringLiteral("/ru/") : QStringLiteral("/en/"));
}

// ---- LoginHost and ConnectionHooks ----

void Application::storeMainConf()
{
    zMainConf->xStore();
}

QString Application::accountKeyHex()
{
    return zLocalConf ? toQString(zLocalConf->accountKey.xGet()) : QString::fromLatin1(defaultAccountKey);
}

int Application::messageBox(BoxKind kind, const QString& title, const QString& text, int buttons, int defaultButton)
{
    if (!canAskUser())
        return ConnectionHooks::messageBox(kind, title, text, buttons, defaultButton);
    const auto b = static_cast<QMessageBox::StandardButtons>(buttons);
    const auto d = static_cast<QMessageBox::StandardButton>(defaultButton);
    switch (kind) {
    case Warning:
        return messageWarning(nullptr, title, text, b, d);
    case Question:
        return messageQuestion(nullptr, title, text, b, d);
    default:
        return messageInformation(nullptr, title, text, b, d);
    }
}

QStringList Application::syncBrands(const QMap<QString, QJsonObject>& brands)
{
    return ::syncBrands(brands);
}

QString Application::currentLanguageCode()
{
    return ::currentLanguageCode();
}

QDateTime Application::reloginLastActivated()
{
    return zGuiConf ? dateTimeFromTimeStamp(zGuiConf->dialogReloginLastActivated.xGet()) : QDateTime();
}

void Application::setReloginLastActivated(const QDateTime& when)
{
    if (zGuiConf)
        zGuiConf->dialogReloginLastActivated.xSet(timeStampFromQDateTime(when, false));
}
