// ZoStyleSettings: the process-wide style object. It owns the style settings record and
// turns its current brand and theme into what the application shows: the scale and icon
// size, the application font and palette, the tool-tip palette, the named colours, the
// brand's texts and pictures. After each application it tells every registered styled
// widget (ZoConf::WidgetStyle) to restyle itself.
//
// The program creates it once, before any window, and it lives until the process ends:
//
//     createStyleSettingsWithPages(defaultsText, versionChanged, Vimu::String(), Vimu::String());
//     QSize icons = defaultIconSize();            // 28 x 28 times the scale
//
// Every free function here answers a documented fallback while the object does not exist
// (scale 1, icons 28 x 28, language "en", brand "Pellora"), so library code runs before it
// and in programs that never create it. Everything runs on the GUI thread.
#pragma once

#include "zostyleconf.h"

#include <vimu/string.h>

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>

class QComboBox;
class QTranslator;
class SpellDictionaries;

namespace ZoConf {
class SettingsWidget;
class WidgetStyle;
} // namespace ZoConf

class ZoStyleSettings {
public:
    // The named colours of the current theme, by slot.
    enum ColorSlot : int {
        TabMainBack,
        TabMainFront,
        Icons,
        IconsActive,
        ButtonActive,      // base, shaded toward the icon colour
        TableVLine,
        TableHLine,
        ForumBackground,
        MessageBackground,
        CurrentFaint,      // current, alpha 50
        Current,
        Highlight,         // opaque
        Good,
        Bad,
        ProgressBackground,
        ProgressForeground,
        ProgressDone,
        GanttTask,
        GanttEvent,
        GanttLink,
        GanttVacation,
        GanttVLine,
        GanttHLine,
        GanttUnderload,
        GanttNormal,
        GanttOverload,
        ActiveBackground,
        ActiveForeground,
        ActiveBackgroundFaint, // alpha 50
        ColorSlotCount
    };
    // The brand's texts and the paths of its downloaded pictures.
    enum BrandText : int {
        AppTitle,
        LoginTitle,
        AppIconFile,
        AppIconX2File,
        AppTrayFile,
        AppTrayX2File,
        AppTrayMacOSFile,
        AppLogoFile,
        AppLogoX2File,
        AppLogoBigFile,
        AppLogoBigX2File,
        AppBannerFile,
        AppBannerX2File,
        AppSplashFile,
        AppSplashX2File,
        BrandTextCount
    };
    using BrandTexts = std::array<QString, BrandTextCount>;

    // Loads the record (with `defaultsOnly` only the defaults text), builds the built-in brand,
    // installs the library's translation and proxy style, empties the user's icon caches and
    // applies the style. A load failure is logged and the values read before it are kept.
    ZoStyleSettings(bool defaultsOnly, const Vimu::String& defaults, const Vimu::String& appName, bool clearIcons,
                    const Vimu::String& localDir);
    ~ZoStyleSettings();
    ZoStyleSettings(const ZoStyleSettings&) = delete;
    ZoStyleSettings& operator=(const ZoStyleSettings&) = delete;

    // Installs the current brand and theme into the application, then notifies the widgets.
    void applyStyle();
    void notifyStyleWidgets();
    // The last entry of "spellDicts/dict" equal to the name; -1 when none.
    int spellDictionaryIndex(const QString& name) const;
    QString localeNameForLanguage() const;

    QFont font;
    bool alternatingRowColors = false;
    std::array<QColor, ColorSlotCount> colors;
    QList<QColor> messageKindColors;
    BrandTexts brandTexts;
    QString styleVariant;
    int defaultIconSide = 28;
    double scale = 1.0;
    ZoConf::SettingsWidget* settingsPages = nullptr;
    ZoConf::StyleConf* conf = nullptr;
    QTranslator* translator = nullptr;
    QString themeKind = QStringLiteral("dark");
    SpellDictionaries* dictionarySet = nullptr;
    bool noSpell = false;
    bool applying = false;
    QSet<ZoConf::WidgetStyle*> registeredWidgets;
    QHash<QString, QPixmap> iconCache;
    QHash<QString, int> fontIds;
};

// ---- Creation (each does nothing when the object exists; errors reach the caller) ----

// From the files on top of the defaults text, with the settings window.
void createStyleSettingsWithPages(const Vimu::String& defaults, bool clearIcons, const Vimu::String& appName,
                                  const Vimu::String& localDir);
// From the defaults text alone, without the settings window: the fallback when the files
// cannot be used.
void createStyleSettings(const Vimu::String& defaults, bool clearIcons, const Vimu::String& appName,
                         const Vimu::String& localDir);
// The object, or null before it exists.
ZoStyleSettings* styleSettings();

// ---- Queries ----

bool hasStyleSettings();
bool isApplyingStyle();
double styleScale();
QSize defaultIconSize();
// The font the user chose: the style object's, or the application font without it.
QFont userFont();
// The fifteen texts of the brand of that name; all empty when there is none.
ZoStyleSettings::BrandTexts brandTexts(const QString& brandName);
QString currentBrandName();
QString defaultBrandName();
QStringList brandNames();
// The calendar system (QCalendar::System); chosen once from the system locale when unset.
int defaultCalendarSystem();
QColor paletteColor(const ZoConf::XmlColor& color);

// ---- Fonts ----

const QStringList& builtInFontFamilies();
QString builtInFontFile(int number);
// The font database id of the file, registered at most once per process; -1 without the
// object, for an empty path or a file that does not load.
int loadFontFile(const QString& path);
QFont brandFont(const QString& fileBaseName, int pixelSize);
QStringList fontFamilies();

// ---- Folders ----

// "<program folder>/<name>/" for "qtwebengine_dictionaries", "icons", "fonts" and "etc"
// (or "<program folder>/../share/pellora/<name>/" for an installed program); "" otherwise.
QString appFolder(const QString& name);
QString appDictionariesFolder();
QString appIconsFolder();
QString appFontsFolder();
QString appEtcFolder();
// "<user configuration folder>/icons/", created when missing.
QString userIconsFolder();
void resetUserIcons(bool clearAll);
QStringList availableDictionaries();
QString dictionaryFlagIcon(const QString& code);

// ---- Interface language ----

QString currentLanguageCode();
int languageIndex(const QString& code);
QString languageCodeFor(const QString& text);
QStringList interfaceLanguageNames();
QString currentLanguageName();
QString localeNameForLanguage();
void fillLanguageCombo(QComboBox* combo, ZoConf::StyleConf* conf = nullptr);
