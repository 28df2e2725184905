// The process-wide style object: fallbacks, start-up, the application of a brand and theme,
// the brand and theme choice and the settings services.
#include "support/zotest.h"

#include "zobrands.h"
#include "zosettingswidget.h"
#include "zostyleservices.h"
#include "zostylesettings.h"
#include "zostylesingleton.h"
#include "zovalues.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontDatabase>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolTip>

using namespace ZoConf;

namespace {

const Vimu::String kDefaults(
    "<config><styleDark><preset><presetName>Pellora Classic</presetName></preset></styleDark>"
    "<styleLight><preset><presetName>Pellora Light</presetName></preset></styleLight></config>");

// The program's style object, made once for this test program in its own folder.
ZoStyleSettings& settings()
{
    ZoTest::app();
    if (!hasStyleSettings())
        createStyleSettingsWithPages(kDefaults, false, Vimu::String(), toVimuString(ZoTest::configDir()));
    return *styleSettings();
}

struct CountingWidget : ZoConf::WidgetStyle {
    int calls = 0;
    void styleChanged() override { ++calls; }
};

} // namespace

// Runs first: in a whole-program run nothing has created the object yet.
TEST(StyleSettingsFallback, AnswersWithoutTheObject)
{
    ASSERT_FALSE(hasStyleSettings());
    EXPECT_EQ(styleScale(), 1.0);
    EXPECT_EQ(defaultIconSize(), QSize(28, 28));
    EXPECT_EQ(currentBrandName(), "Pellora");
    EXPECT_EQ(defaultBrandName(), "Pellora");
    EXPECT_EQ(currentLanguageCode(), "en");
    EXPECT_EQ(languageIndex("ru"), 0);
    EXPECT_EQ(localeNameForLanguage(), "en_US");
    EXPECT_EQ(currentLanguageName(), "English");
    for (const QString& text : brandTexts("Pellora"))
        EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(brandNames().isEmpty());
    EXPECT_EQ(loadFontFile("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Thin.ttf"), -1);
    EXPECT_EQ(defaultCalendarSystem(), 0);
    EXPECT_FALSE(useOsLocale());
    EXPECT_TRUE(syncBrands({{"Acme", QJsonObject()}}).isEmpty());
    EXPECT_EQ(currentThemeName(), QString());
    EXPECT_EQ(registerWidgetStyle(nullptr), nullptr);
}

TEST(StyleSettings, StartsWithTheBuiltInBrandAndFonts)
{
    ZoStyleSettings& s = settings();
    EXPECT_EQ(currentBrandName(), "Pellora");
    EXPECT_EQ(brandNames(), QStringList{"Pellora"});
    EXPECT_EQ(currentThemeName(), "Dark");
    EXPECT_EQ(currentBrandThemeNames(), (QStringList{"Dark", "Light"}));
    EXPECT_EQ(s.themeKind, "dark");
    EXPECT_EQ(s.styleVariant, "filled");
    EXPECT_NE(s.settingsPages, nullptr);
    EXPECT_TRUE(QApplication::style()->inherits("QProxyStyle"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#393939"));
    EXPECT_EQ(s.colors[ZoStyleSettings::Highlight], QColor("#aaaaaa"));
    EXPECT_EQ(s.messageKindColors.size(), 6);
    // The built-in font that Debian ships is embedded; the others are skipped.
    EXPECT_TRUE(QFontDatabase::families().contains("Roboto"));
    // A second creation changes nothing.
    createStyleSettings(kDefaults, false, Vimu::String(), Vimu::String());
    EXPECT_EQ(styleSettings(), &s);
}

TEST(StyleSettings, ScaleSetsIconsAndFonts)
{
    ZoStyleSettings& s = settings();
    struct Case {
        double scale;
        int side;
        double stylePoints, appPoints;
    };
    for (const Case& c : {Case{1.5, 42, 15.0, 12.0}, Case{0.8, 22, 8.5, 6.8}, Case{1.0, 28, 10.0, 8.0}}) {
        s.conf->applicationScale.xSet(c.scale);
        s.applyStyle();
        EXPECT_EQ(defaultIconSize(), QSize(c.side, c.side)) << c.scale;
        EXPECT_DOUBLE_EQ(s.font.pointSizeF(), c.stylePoints) << c.scale;
        EXPECT_DOUBLE_EQ(QApplication::font().pointSizeF(), c.appPoints) << c.scale;
        EXPECT_DOUBLE_EQ(ZoStyleSingleton::instance()->fontMultiplier(), c.stylePoints / 10) << c.scale;
        EXPECT_DOUBLE_EQ(ZoStyleSingleton::instance()->styleColorsMap().value("fontMultiplier").toDouble(),
                         c.stylePoints / 10);
    }
    s.conf->applicationScale.xSet(1.5);
    QCoreApplication::setApplicationName("Lunvex IL");
    s.applyStyle();
    EXPECT_EQ(styleScale(), 1.0);
    EXPECT_EQ(defaultIconSize(), QSize(28, 28));
    QCoreApplication::setApplicationName("pellora");
    s.conf->applicationScale.xSet(1.0);
    s.applyStyle();
}

TEST(StyleSettings, SimplePaletteDerivesAndCapsTheButton)
{
    ZoStyleSettings& s = settings();
    XmlBrand& brand = *s.conf->currentBrandRecord();
    XmlTheme& theme = StyleConf::copyTheme(brand, "Snow", brand.themes[1]);
    theme.simplePalette.xSet(true);
    theme.type.xSet(0);
    setXmlColor(theme.palette[WindowColor], QColor("#fafafa"));
    setXmlColor(theme.palette[Text], QColor("#202020"));
    brand.currentTheme.xSet("Snow");
    s.applyStyle();
    const QColor button = QApplication::palette().color(QPalette::Button);
    EXPECT_EQ(button.value(), 215);
    EXPECT_EQ(button.hsvHue(), QColor("#fafafa").darker(102).hsvHue());
    // Light by lightness, whatever the type says.
    EXPECT_EQ(s.colors[ZoStyleSettings::TabMainBack], QColor("#fafafa").darker(110));
    EXPECT_EQ(s.themeKind, "dark");
    // The stored theme keeps its own colours.
    EXPECT_EQ(paletteColor(theme.palette[Button]), QColor("#ffd8d8d8"));
    brand.currentTheme.xSet("Dark");
    s.conf->removeTheme("Pellora", "Snow");
    s.applyStyle();
}

TEST(StyleSettings, ChoiceOfBrandAndThemeAppliesAndStores)
{
    ZoStyleSettings& s = settings();
    CountingWidget widget;
    registerWidgetStyle(&widget);
    registerWidgetStyle(&widget);
    QSignalSpy presets(s.settingsPages, SIGNAL(applyPreset()));
    const QString personal = ZoTest::configDir() + "/style.personal.conf";

    setCurrentTheme("Light");
    EXPECT_EQ(currentThemeName(), "Light");
    EXPECT_EQ(widget.calls, 1);
    EXPECT_EQ(presets.count(), 1);
    EXPECT_EQ(QApplication::palette().color(QPalette::Base), QColor("#f3f3f3"));
    EXPECT_EQ(s.themeKind, "light");
    EXPECT_TRUE(ZoTest::readFile(personal).contains("<currentTheme>Light</currentTheme>"));

    // Nothing to change: nothing applied.
    setCurrentBrandAndTheme("Pellora", "Light");
    setCurrentTheme("Nothing");
    setCurrentBrand("pellora");
    EXPECT_EQ(widget.calls, 1);

    s.conf->brands.xAppend().name.xSet("Acme");
    s.conf->brands[1].appTitle.xSet("Acme Works");
    setCurrentBrandAndTheme("Acme", "Missing");
    EXPECT_EQ(currentBrandName(), "Acme");
    EXPECT_EQ(widget.calls, 2);
    EXPECT_EQ(brandTexts("Acme")[ZoStyleSettings::AppTitle], "Acme Works");
    // Acme has no theme: the style keeps the last colours, the widgets still hear of it.
    EXPECT_EQ(currentThemeName(), QString());
    EXPECT_TRUE(currentBrandThemeNames().isEmpty());
    setCurrentTheme("Dark");
    EXPECT_EQ(widget.calls, 2);

    setCurrentBrandAndTheme("Pellora", "Dark");
    EXPECT_EQ(currentThemeName(), "Dark");
    EXPECT_EQ(widget.calls, 3);
    unregisterWidgetStyle(&widget);
    CountingWidget stranger;
    unregisterWidgetStyle(&stranger);
    s.conf->removeBrand("Acme");
    applyStyleChange();
    EXPECT_EQ(widget.calls, 3);
    EXPECT_EQ(presets.count(), 4);
}

TEST(StyleSettings, LanguageAndTaggedTexts)
{
    ZoStyleSettings& s = settings();
    struct Case {
        const char* name;
        const char* code;
    };
    for (const Case& c : {Case{"Русский", "ru"}, Case{"Russian", "en"}, Case{"english", "en"}, Case{"", "en"}}) {
        setInterfaceLanguage(QString::fromUtf8(c.name));
        EXPECT_EQ(toQString(s.conf->langCode.xGet()), c.code) << c.name;
    }
    setInterfaceLanguage("Русский");
    EXPECT_EQ(currentLanguageCode(), "ru");
    EXPECT_EQ(languageIndex(QString()), 1);
    EXPECT_EQ(localeNameForLanguage(), "ru_RU");
    EXPECT_EQ(currentLanguageName(), "Русский");
    EXPECT_EQ(languageCodeFor("Рус"), "ru");
    EXPECT_EQ(languageCodeFor("rus"), "en");

    EXPECT_EQ(localizedText("<ru>Да</ru><en>Yes</en>"), "Да");
    EXPECT_EQ(localizedText("<EN>Yes</EN>"), "Yes");
    EXPECT_EQ(localizedText("plain"), "plain");
    EXPECT_EQ(localizedText("<ru>две\nстроки</ru>"), "две\nстроки");
    EXPECT_EQ(localizedText("<ru>Да</ru>", "en"), "<ru>Да</ru>");
    EXPECT_EQ(localizedText("<en>a</en><en>b</en>", "en"), "a");

    QComboBox combo;
    fillLanguageCombo(&combo);
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(combo.itemData(1).toInt(), 1);

    setInterfaceLanguage("English");
    EXPECT_EQ(localizedText("<ru>Да</ru><en>Yes</en>"), "Yes");
}

TEST(StyleSettings, CalendarFontsAndFolders)
{
    ZoStyleSettings& s = settings();
    s.conf->calendar.xSet(-1);
    EXPECT_EQ(defaultCalendarSystem(), QLocale::system().name() == "fa_IR" ? 10 : 0);
    EXPECT_NE(s.conf->calendar.xGet(), -1);

    const QString missing = ZoTest::configDir() + "/missing.ttf";
    EXPECT_EQ(loadFontFile(missing), -1);
    ZoTest::writeFile(missing, ZoTest::readFile("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Thin.ttf"));
    // A file is looked for once per run.
    EXPECT_EQ(loadFontFile(missing), -1);
    EXPECT_EQ(loadFontFile(QString()), -1);

    EXPECT_EQ(appFolder("docs"), QString());
    EXPECT_TRUE(appFolder("icons").endsWith("/icons/"));
    EXPECT_EQ(appDictionariesFolder(), QCoreApplication::applicationDirPath() + "/qtwebengine_dictionaries/");
    const QStringList dictionaries = availableDictionaries();
    EXPECT_TRUE(dictionaries.contains("en_US") && dictionaries.contains("ru_RU"));
    EXPECT_EQ(dictionaries.count("en_US"), 1);
    EXPECT_EQ(dictionaryFlagIcon("en_US"), QString());
    EXPECT_EQ(fontFamilies().mid(fontFamilies().size() - 8), builtInFontFamilies() + QStringList{"Arial"});
    EXPECT_EQ(builtInFontFile(2), "GothamPro.ttf");
    EXPECT_EQ(builtInFontFile(3), QString());

    // The icon caches: "custom" is emptied at every start, the rest only when asked.
    const QString icons = userIconsFolder();
    EXPECT_EQ(icons, ZoTest::configDir() + "/icons/");
    ZoTest::writeFile(icons + "kept.png", "x");
    ZoTest::writeFile(icons + "custom/gone.png", "x");
    resetUserIcons(false);
    EXPECT_TRUE(QFileInfo::exists(icons + "kept.png"));
    EXPECT_FALSE(QFileInfo::exists(icons + "custom/gone.png"));
    EXPECT_TRUE(QFileInfo(icons + "custom").isDir());
    resetUserIcons(true);
    EXPECT_FALSE(QFileInfo::exists(icons + "kept.png"));
    EXPECT_TRUE(QFileInfo(icons).isDir());
}

TEST(StyleSettings, LibraryTranslationFollowsTheLanguage)
{
    ZoTest::app();
    QTemporaryDir dir;
    for (const char* code : {"ru", "de", "en"}) {
        ZoTest::writeFile(dir.path() + "/style.personal.conf",
                          QByteArray("<config><langCode>") + code + "</langCode></config>");
        ZoStyleSettings local(false, kDefaults, Vimu::String(), false, toVimuString(dir.path()));
        EXPECT_EQ(local.translator != nullptr, QByteArray(code) == "ru") << code;
        if (local.translator) {
            EXPECT_EQ(QCoreApplication::translate("ZoConf::SettingsWidget", "Change language/locale"),
                      "Смена языка и региональных настроек");
        }
    }
    // Defaults alone: the files are not read.
    ZoTest::writeFile(dir.path() + "/style.personal.conf", "<config><langCode>ru</langCode></config>");
    ZoStyleSettings defaultsOnly(true, kDefaults, Vimu::String(), false, toVimuString(dir.path()));
    EXPECT_EQ(defaultsOnly.translator, nullptr);
    EXPECT_TRUE(defaultsOnly.conf->langCode.xGet().isEmpty());
    EXPECT_EQ(defaultsOnly.conf->styleDark.xSize(), 1);
    // The process-wide object is untouched by the others.
    settings().applyStyle();
}
