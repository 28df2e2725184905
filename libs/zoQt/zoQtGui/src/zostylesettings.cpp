// The process-wide style object: start-up, queries, fonts, folders, the interface language
// and the application of a brand and theme to the application.
#include "zostylesettings.h"

#include "zofiles.h"
#include "zoproxystyle.h"
#include "zosettingswidget.h"
#include "zospell.h"
#include "zostyleservices.h"
#include "zovalues.h"

#include <vimu/log.h>
#include <vimu/path.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLocale>
#include <QPalette>
#include <QSignalBlocker>
#include <QStyleFactory>
#include <QToolTip>
#include <QTranslator>

#include <cmath>
#include <memory>

namespace {

ZoStyleSettings* gStyleSettings = nullptr;

struct InterfaceLanguage {
    const char* code;
    const char* name;
    QLocale::Language language;
};

// Index 0 is the fallback of every lookup.
const InterfaceLanguage kLanguages[] = {
    {"en", "English", QLocale::English},
    {"ru", "Русский", QLocale::Russian},
};
constexpr int kLanguageCount = 2;

QString languageCode(int index) { return QString::fromLatin1(kLanguages[index].code); }

// The interface language that the system locale speaks, English when neither.
QString systemLanguageCode()
{
    const QLocale::Language language = QLocale::system().language();
    for (int i = 0; i < kLanguageCount; ++i)
        if (kLanguages[i].language == language)
            return languageCode(i);
    return languageCode(0);
}

void registerBuiltInFonts()
{
    static const char* const kFaces[] = {"Regular", "Italic", "Medium", "Bold"};
    for (QString family : builtInFontFamilies()) {
        family.replace(QLatin1Char(' '), QLatin1Char('_'));
        for (const char* face : kFaces) {
            const QString path = QStringLiteral(":/fonts/%1-%2.ttf").arg(family, QLatin1String(face));
            if (QFileInfo::exists(path))
                QFontDatabase::addApplicationFont(path);
        }
    }
}

QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

QColor withValue(const QColor& color, int value)
{
    int h, s, v, a;
    color.getHsv(&h, &s, &v, &a);
    return QColor::fromHsv(h, s, value, a);
}

// Most colours of a simple palette follow from five: window, text, active background,
// good and bad. Light or dark is told by lightness alone.
void deriveSimplePalette(ZoConf::PaletteColors& c)
{
    using namespace ZoConf;
    const QColor w = c[WindowColor], t = c[Text], a = c[ActiveBackground], g = c[Good], b = c[Bad];
    const bool dark = t.lightness() > w.lightness();
    int ah, as, av, aa;
    a.getHsv(&ah, &as, &av, &aa);
    c[WindowText] = t;
    c[ForumBackground] = w;
    c[MessageBackground] = w.lighter(122);
    c[GanttUnderload] = a.darker(128);
    c[GanttNormal] = g.darker(118);
    c[GanttOverload] = b.lighter(119);
    c[ProgressDone] = g.darker(119);
    if (dark) {
        c[TabMainBack] = w.darker(165);
        c[TabMainFront] = t.darker(130);
        c[Button] = w.darker(130);
        c[ButtonText] = t.darker(130);
        c[Icons] = t.darker(130);
        c[IconsActive] = t.lighter(106);
        c[Base] = w.darker(132);
        c[Alternate] = w.darker(116);
        c[TableHLine] = w.darker(110);
        c[TableVLine] = w.darker(110);
        c[Current] = w.lighter(410);
        c[Highlight] = w.lighter(300);
        c[ProgressBackground] = QColor::fromHsv(ah, 90, 74, 255);
        c[ProgressForeground] = a.darker(130);
        c[GanttTask] = t.darker(152);
        c[GanttEvent] = t.darker(102);
        c[GanttLink] = t.darker(120);
        c[GanttVacation] = w.darker(110);
        c[GanttVLine] = w.lighter(155);
        c[GanttHLine] = w.lighter(155);
    } else {
        c[TabMainBack] = w.darker(110);
        c[TabMainFront] = t;
        c[Button] = w.darker(102);
        c[ButtonText] = t.lighter(195);
        c[Icons] = t.lighter(195);
        c[IconsActive] = t.darker(102);
        c[Base] = w.lighter(112);
        c[Alternate] = w.lighter(109);
        c[TableHLine] = w.darker(103);
        c[TableVLine] = w.darker(103);
        c[Current] = w.darker(230);
        c[Highlight] = w.darker(125);
        c[ProgressBackground] = QColor::fromHsv(ah, 72, 214, 255);
        c[ProgressForeground] = a.lighter(115);
        c[GanttTask] = t.lighter(280);
        c[GanttEvent] = t.lighter(350);
        c[GanttLink] = t.lighter(240);
        c[GanttVacation] = w.darker(112);
        c[GanttVLine] = w.darker(180);
        c[GanttHLine] = w.darker(130);
    }
    if (c[Button].value() > 215)
        c[Button] = withValue(c[Button], 215);
}

QPalette applicationPalette(const ZoConf::PaletteColors& c)
{
    using namespace ZoConf;
    QPalette p;
    p.setBrush(QPalette::Window, c[WindowColor]);
    p.setBrush(QPalette::WindowText, c[WindowText]);
    p.setBrush(QPalette::Base, c[Base]);
    p.setBrush(QPalette::AlternateBase, c[Alternate]);
    p.setBrush(QPalette::Text, c[Text]);
    p.setBrush(QPalette::Button, c[Button]);
    p.setBrush(QPalette::ButtonText, c[ButtonText]);
    p.setBrush(QPalette::ToolTipBase, c[WindowColor]);
    p.setBrush(QPalette::ToolTipText, c[WindowText]);
    p.setBrush(QPalette::Inactive, QPalette::ToolTipBase, c[WindowColor]);
    p.setBrush(QPalette::Inactive, QPalette::ToolTipText, c[WindowText]);
    p.setBrush(QPalette::Highlight, withAlpha(c[Highlight], 50));
    p.setBrush(QPalette::HighlightedText, c[Text]);
    p.setBrush(QPalette::Link, c[ActiveBackground]);
    p.setBrush(QPalette::LinkVisited, c[ActiveBackground].lighter(120));
    p.setBrush(QPalette::Disabled, QPalette::Light, QColor(Qt::transparent));
    p.setBrush(QPalette::Disabled, QPalette::Text, withAlpha(c[Text], 100));
    p.setBrush(QPalette::Disabled, QPalette::ButtonText, withAlpha(c[ButtonText], 100));
    p.setBrush(QPalette::Disabled, QPalette::WindowText, withAlpha(c[WindowText], 100));
    return p;
}

// A record's path, or the user's configuration folder when it has none yet.
QString userFolderPath(const QString& name)
{
    try {
        const Vimu::Path folder = Vimu::Path::userLocalConfigDir() / toVimuString(name);
        if (!folder.isDir()) {
            folder.mkDirTree();
            folder.setReadOnly(false);
        }
        return toQString(*folder) + QLatin1Char('/');
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String("user folder"));
        return QString();
    }
}

template <class Create> void createOnce(Create create)
{
    if (gStyleSettings)
        return;
    gStyleSettings = create();
}

} // namespace

// ---- The object ----

ZoStyleSettings::ZoStyleSettings(bool defaultsOnly, const Vimu::String& defaults, const Vimu::String& appName,
                                 bool clearIcons, const Vimu::String& localDir)
{
    registerBuiltInFonts();

    // The personal file may be named by XDG_CONFIG_HOME, the folder that Windows builds find
    // through APPDATA.
    std::unique_ptr<ZoConf::StyleConf> record;
    if (~localDir) {
        record = std::make_unique<ZoConf::StyleConf>(Vimu::String());
        record->xSetLocalDir(localDir);
    } else if (~appName) {
        record = std::make_unique<ZoConf::StyleConf>(Vimu::String("XDG_CONFIG_HOME"));
        record->xSetAppName(appName);
    } else {
        record = std::make_unique<ZoConf::StyleConf>(Vimu::String());
    }
    try {
        if (defaultsOnly)
            record->xLoadDefaults(defaults);
        else
            record->loadKeepingValues(defaults);
    } catch (const Vimu::Error& e) {
        Vimu::printWarning(e, Vimu::String());
    }
    conf = record.release();
    conf->ensureBuiltInBrand();

    const QString code = conf->langCode.xGet().isEmpty() ? systemLanguageCode() : toQString(conf->langCode.xGet());
    if (code != QLatin1String("en")) {
        auto library = std::make_unique<QTranslator>();
        if (library->load(QStringLiteral(":/translationsZoGui/zoqtgui_%1.qm").arg(code))) {
            QCoreApplication::installTranslator(library.get());
            translator = library.release();
        }
    }

    applying = true;
    QApplication::setStyle(new ZoProxyStyle(QStringLiteral("Fusion")));
    applying = false;

    resetUserIcons(clearIcons);
    applyStyle();
}

ZoStyleSettings::~ZoStyleSettings()
{
    delete dictionarySet;
    if (translator)
        QCoreApplication::removeTranslator(translator);
    delete translator;
    delete settingsPages;
    delete conf;
}

void ZoStyleSettings::applyStyle()
{
    applying = true;
    ZoConf::XmlBrand* brand = conf->currentBrandRecord();
    ZoConf::XmlTheme* theme = conf->currentThemeRecord();

    scale = QCoreApplication::applicationName() == QLatin1String("Lunvex IL") ? 1.0 : conf->applicationScale.xGet();
    defaultIconSide = static_cast<int>(scale * 28);

    if (brand && theme) {
        themeKind = theme->type.xGet() != 0 ? QStringLiteral("light") : QStringLiteral("dark");
        alternatingRowColors = false;
        loadFontFile(toQString(brand->fontFileCache.xGet()));
        brandTexts[AppTitle] = toQString(brand->appTitle.xGet());
        brandTexts[LoginTitle] = toQString(brand->loginTitle.xGet());
        for (int i = 0; i < ZoConf::XmlBrand::PictureCount; ++i)
            brandTexts[AppIconFile + i] = toQString(brand->pictureCache(i).xGet());

        // The brand's point size only seeds the font: the scale decides the size.
        font = QFont(toQString(brand->font.family.xGet()));
        font.setPointSize(brand->font.pointSize.xGet());
        font.setPointSizeF(10.0 * (scale < 1.0 ? scale + 0.05 : scale));
        QFont appFont = font;
        appFont.setPointSizeF(font.pointSizeF() / 1.25);
        QApplication::setFont(appFont);

        ZoConf::PaletteColors c;
        for (int i = 0; i < ZoConf::PaletteKeyCount; ++i)
            c[static_cast<std::size_t>(i)] = paletteColor(theme->palette[i]);
        if (theme->simplePalette.xGet())
            deriveSimplePalette(c);

        const QPalette palette = applicationPalette(c);
        QApplication::setPalette(palette, "Hack");
        QApplication::setPalette(palette);
        QToolTip::setPalette(palette);

        int bh, bs, bv, ba;
        c[ZoConf::Base].getHsv(&bh, &bs, &bv, &ba);
        const int shade = static_cast<int>((0.5 * c[ZoConf::Icons].value() + 1.5 * bv) * 0.5);
        colors[TabMainBack] = c[ZoConf::TabMainBack];
        colors[TabMainFront] = c[ZoConf::TabMainFront];
        colors[Icons] = c[ZoConf::Icons];
        colors[IconsActive] = c[ZoConf::IconsActive];
        colors[ButtonActive] = QColor::fromHsv(bh, bs, shade, 255);
        colors[TableVLine] = c[ZoConf::TableVLine];
        colors[TableHLine] = c[ZoConf::TableHLine];
        colors[ForumBackground] = c[ZoConf::ForumBackground];
        colors[MessageBackground] = c[ZoConf::MessageBackground];
        colors[Current] = c[ZoConf::Current];
        colors[CurrentFaint] = withAlpha(c[ZoConf::Current], 50);
        colors[Highlight] = c[ZoConf::Highlight];
        colors[Good] = c[ZoConf::Good];
        colors[Bad] = c[ZoConf::Bad];
        colors[ProgressBackground] = c[ZoConf::ProgressBackground];
        colors[ProgressForeground] = c[ZoConf::ProgressForeground];
        colors[ProgressDone] = c[ZoConf::ProgressDone];
        colors[GanttTask] = c[ZoConf::GanttTask];
        colors[GanttEvent] = c[ZoConf::GanttEvent];
        colors[GanttLink] = c[ZoConf::GanttLink];
        colors[GanttVacation] = c[ZoConf::GanttVacation];
        colors[GanttVLine] = c[ZoConf::GanttVLine];
        colors[GanttHLine] = c[ZoConf::GanttHLine];
        colors[GanttUnderload] = c[ZoConf::GanttUnderload];
        colors[GanttNormal] = c[ZoConf::GanttNormal];
        colors[GanttOverload] = c[ZoConf::GanttOverload];
        colors[ActiveBackground] = c[ZoConf::ActiveBackground];
        colors[ActiveForeground] = c[ZoConf::ActiveForeground];
        colors[ActiveBackgroundFaint] = withAlpha(c[ZoConf::ActiveBackground], 50);

        messageKindColors = {c[ZoConf::Definition], c[ZoConf::Review],       c[ZoConf::Report],
                             c[ZoConf::Note],       c[ZoConf::ClientReview], c[ZoConf::ResourceReport]};
        styleVariant = QStringLiteral("filled");
        noSpell = conf->noSpell.xGet();
    }

    notifyStyleWidgets();
    applying = false;
}

void ZoStyleSettings::notifyStyleWidgets()
{
    // A widget may leave the set while it restyles; walk a copy.
    const QSet<ZoConf::WidgetStyle*> widgets = registeredWidgets;
    for (ZoConf::WidgetStyle* widget : widgets)
        if (registeredWidgets.contains(widget))
            widget->styleChanged();
}

int ZoStyleSettings::spellDictionaryIndex(const QString& name) const
{
    const Vimu::String wanted = toVimuString(name);
    for (int i = conf->spellDicts.xSize() - 1; i >= 0; --i)
        if (conf->spellDicts[i].xGet() == wanted)
            return i;
    return -1;
}

QString ZoStyleSettings::localeNameForLanguage() const { return ::localeNameForLanguage(); }

// ---- Creation ----

void createStyleSettingsWithPages(const Vimu::String& defaults, bool clearIcons, const Vimu::String& appName,
                                  const Vimu::String& localDir)
{
    createOnce([&] {
        auto settings = std::make_unique<ZoStyleSettings>(false, defaults, appName, clearIcons, localDir);
        return settings.release();
    });
    if (gStyleSettings && !gStyleSettings->settingsPages)
        gStyleSettings->settingsPages = new ZoConf::SettingsWidget(gStyleSettings->conf);
}

void createStyleSettings(const Vimu::String& defaults, bool clearIcons, const Vimu::String& appName,
                         const Vimu::String& localDir)
{
    createOnce([&] {
        auto settings = std::make_unique<ZoStyleSettings>(true, defaults, appName, clearIcons, localDir);
        return settings.release();
    });
}

ZoStyleSettings* styleSettings() { return gStyleSettings; }

// ---- Queries ----

bool hasStyleSettings() { return gStyleSettings != nullptr; }

bool isApplyingStyle() { return gStyleSettings && gStyleSettings->applying; }

double styleScale() { return gStyleSettings ? gStyleSettings->scale : 1.0; }

QSize defaultIconSize()
{
    const int side = gStyleSettings ? gStyleSettings->defaultIconSide : 28;
    return QSize(side, side);
}

QFont userFont()
{
    return gStyleSettings ? gStyleSettings->font : QApplication::font();
}

ZoStyleSettings::BrandTexts brandTexts(const QString& brandName)
{
    ZoStyleSettings::BrandTexts texts;
    if (!gStyleSettings)
        return texts;
    const ZoConf::XmlBrand* brand = gStyleSettings->conf->brandByName(toVimuString(brandName));
    if (!brand)
        return texts;
    texts[ZoStyleSettings::AppTitle] = toQString(brand->appTitle.xGet());
    texts[ZoStyleSettings::LoginTitle] = toQString(brand->loginTitle.xGet());
    for (int i = 0; i < ZoConf::XmlBrand::PictureCount; ++i)
        texts[ZoStyleSettings::AppIconFile + i] = toQString(brand->pictureCache(i).xGet());
    return texts;
}

QString currentBrandName()
{
    if (!gStyleSettings)
        return defaultBrandName();
    const ZoConf::XmlBrand* brand = gStyleSettings->conf->currentBrandRecord();
    return brand ? toQString(brand->name.xGet()) : QString();
}

QString defaultBrandName() { return QStringLiteral("Pellora"); }

QStringList brandNames()
{
    QStringList names;
    if (!gStyleSettings)
        return names;
    const ZoConf::StyleConf& conf = *gStyleSettings->conf;
    for (int i = 0; i < conf.brands.xSize(); ++i)
        names.append(toQString(conf.brands[i].name.xGet()));
    return names;
}

int defaultCalendarSystem()
{
    if (!gStyleSettings || !gStyleSettings->conf)
        return 0;
    ZoConf::StyleConf& conf = *gStyleSettings->conf;
    if (conf.calendar.xGet() == -1) {
        conf.calendar.xSet(QLocale::system().name() == QLatin1String("fa_IR") ? 10 : 0);
        try {
            conf.xStore();
        } catch (const Vimu::Error& e) {
            Vimu::printError(e, Vimu::String("storing the calendar choice"));
        }
    }
    return conf.calendar.xGet();
}

QColor paletteColor(const ZoConf::XmlColor& color) { return QColor::fromString(toQString(color.rgba.xGet())); }

// ---- Fonts ----

const QStringList& builtInFontFamilies()
{
    static const QStringList families = {QStringLiteral("Inter 18pt"), QStringLiteral("Montserrat"),
                                         QStringLiteral("NotoSans"),   QStringLiteral("Oswald"),
                                         QStringLiteral("Playfair 9pt"), QStringLiteral("Raleway"),
                                         QStringLiteral("Roboto")};
    return families;
}

QString builtInFontFile(int number)
{
    switch (number) {
    case 0:
        return QStringLiteral("Lucida Grande.ttf");
    case 1:
        return QStringLiteral("Lucida Grande Bold.ttf");
    case 2:
        return QStringLiteral("GothamPro.ttf");
    default:
        return QString();
    }
}

int loadFontFile(const QString& path)
{
    if (!gStyleSettings || path.isEmpty())
        return -1;
    const auto known = gStyleSettings->fontIds.constFind(path);
    if (known != gStyleSettings->fontIds.constEnd())
        return *known;
    const int id = QFileInfo(path).isFile() ? QFontDatabase::addApplicationFont(path) : -1;
    gStyleSettings->fontIds.insert(path, id);
    return id;
}

QFont brandFont(const QString& fileBaseName, int pixelSize)
{
    QFont result = QApplication::font();
    if (gStyleSettings && !fileBaseName.isEmpty()) {
        const int id = loadFontFile(appFontsFolder() + QLatin1Char('/') + fileBaseName + QStringLiteral(".otf"));
        if (id >= 0) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                result.setFamily(families.first());
        }
    }
    if (pixelSize >= 0)
        result.setPixelSize(pixelSize);
    return result;
}

QStringList fontFamilies()
{
    QStringList families;
    if (gStyleSettings) {
        const ZoConf::StyleConf& conf = *gStyleSettings->conf;
        for (int i = conf.brands.xSize() - 1; i >= 0; --i) {
            const int id = loadFontFile(toQString(conf.brands[i].fontFileCache.xGet()));
            if (id >= 0)
                families += QFontDatabase::applicationFontFamilies(id);
        }
    }
    families += builtInFontFamilies();
    families.append(QStringLiteral("Arial"));
    return families;
}

// ---- Folders ----

QString appFolder(const QString& name)
{
    static const char* const kKnown[] = {"qtwebengine_dictionaries", "icons", "fonts", "etc"};
    bool known = false;
    for (const char* k : kKnown)
        known = known || name == QLatin1String(k);
    if (!known)
        return QString();
    const QString programFolder = QDir(QCoreApplication::applicationDirPath()).path();
    const QString beside = programFolder + QLatin1Char('/') + name + QLatin1Char('/');
    if (QFileInfo(beside).isDir())
        return beside;
    // An installed program keeps its shared files apart from the binary.
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/pellora/") + name) + QLatin1Char('/');
}

QString appDictionariesFolder() { return appFolder(QStringLiteral("qtwebengine_dictionaries")); }
QString appIconsFolder() { return appFolder(QStringLiteral("icons")); }
QString appFontsFolder() { return appFolder(QStringLiteral("fonts")); }
QString appEtcFolder() { return appFolder(QStringLiteral("etc")); }

QString userIconsFolder() { return userFolderPath(QStringLiteral("icons")); }

void resetUserIcons(bool clearAll)
{
    const QString icons = userIconsFolder();
    if (icons.isEmpty())
        return;
    if (clearAll)
        removeDirTree(QDir(icons), false);
    removeDirTree(QDir(icons + QStringLiteral("custom")), false);
}

QStringList availableDictionaries()
{
    const QDir folder(appDictionariesFolder());
    if (!folder.exists())
        return QStringList();
    QStringList names;
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files)) {
        const QString base = file.baseName();
        if (!names.contains(base))
            names.append(base);
    }
    return names;
}

QString dictionaryFlagIcon(const QString& code)
{
    const QString folder = appDictionariesFolder() + QStringLiteral("flag");
    const QFileInfo icon(folder + QLatin1Char('/') + code + QStringLiteral(".png"));
    return QFileInfo(folder).isDir() && icon.exists() && !icon.isDir() ? icon.filePath() : QString();
}

// ---- Interface language ----

QString currentLanguageCode()
{
    if (!gStyleSettings || !gStyleSettings->conf)
        return languageCode(0);
    ZoConf::StyleConf& conf = *gStyleSettings->conf;
    if (~conf.langCode.xGet())
        return toQString(conf.langCode.xGet());
    const QString code = systemLanguageCode();
    conf.langCode.xSet(toVimuString(code));
    try {
        conf.xStore();
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String("storing the interface language"));
    }
    return code;
}

int languageIndex(const QString& code)
{
    if (!gStyleSettings)
        return 0;
    const QString wanted = code.isEmpty() ? toQString(gStyleSettings->conf->langCode.xGet()) : code;
    for (int i = 0; i < kLanguageCount; ++i)
        if (!wanted.isEmpty() && wanted == languageCode(i))
            return i;
    return 0;
}

QString languageCodeFor(const QString& text)
{
    for (int i = 0; i < kLanguageCount; ++i)
        if (QString::fromUtf8(kLanguages[i].name).contains(text))
            return languageCode(i);
    return languageCode(0);
}

QStringList interfaceLanguageNames()
{
    QStringList names;
    for (int i = 0; i < kLanguageCount; ++i)
        names.append(QString::fromUtf8(kLanguages[i].name));
    return names;
}

QString currentLanguageName()
{
    const QString code = gStyleSettings ? toQString(gStyleSettings->conf->langCode.xGet()) : QString();
    for (int i = 0; i < kLanguageCount; ++i)
        if (!code.isEmpty() && code == languageCode(i))
            return QString::fromUtf8(kLanguages[i].name);
    return QString::fromUtf8(kLanguages[0].name);
}

QString localeNameForLanguage()
{
    return languageIndex(QString()) == 1 ? QStringLiteral("ru_RU") : QStringLiteral("en_US");
}

void fillLanguageCombo(QComboBox* combo, ZoConf::StyleConf* conf)
{
    QString code = conf ? toQString(conf->langCode.xGet()) : QString();
    if (code.isEmpty())
        code = currentLanguageCode();
    const QSignalBlocker block(combo);
    combo->clear();
    for (int i = 0; i < kLanguageCount; ++i)
        combo->addItem(QIcon(), QString::fromUtf8(kLanguages[i].name), i);
    int current = -1;
    for (int i = 0; i < kLanguageCount; ++i)
        if (languageCode(i) == code)
            current = combo->findData(i, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(current >= 0 ? current : 0);
}
