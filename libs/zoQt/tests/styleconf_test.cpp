// The style settings file: loading and merging, the built-in brand and the brand and theme
// operations of the record.
#include "support/zotest.h"

#include "zostyleconf.h"
#include "zovalues.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace ZoConf;

namespace {

const char* kDefaults = "<config><styleDark><preset><presetName>Pellora Classic</presetName></preset></styleDark>"
                        "<styleLight><preset><presetName>Pellora Light</presetName></preset></styleLight></config>";

std::string str(const Vimu::String& s) { return toQString(s).toStdString(); }

} // namespace

TEST(StyleConf, FirstRunBuildsThePelloraBrand)
{
    ZoTest::app();
    QTemporaryDir dir;
    StyleConf conf{Vimu::String()};
    conf.xSetLocalDir(toVimuString(dir.path()));
    conf.loadKeepingValues(kDefaults);
    ASSERT_EQ(conf.styleDark.xSize(), 1);
    ASSERT_EQ(conf.styleLight.xSize(), 1);
    EXPECT_EQ(conf.brands.xSize(), 0);

    ASSERT_NE(conf.ensureBuiltInBrand(), nullptr);
    ASSERT_EQ(conf.brands.xSize(), 1);
    XmlBrand& brand = conf.brands[0];
    EXPECT_EQ(str(brand.name.xGet()), "Pellora");
    ASSERT_EQ(brand.themes.xSize(), 2);
    EXPECT_EQ(str(brand.themes[0].name.xGet()), "Dark");
    EXPECT_EQ(brand.themes[0].type.xGet(), 0);
    EXPECT_TRUE(brand.themes[0].locked.xGet());
    EXPECT_EQ(str(brand.themes[1].name.xGet()), "Light");
    EXPECT_EQ(brand.themes[1].type.xGet(), 1);
    EXPECT_TRUE(brand.themes[1].locked.xGet());
    EXPECT_EQ(str(brand.themes[1].palette[Base].rgba.xGet()), "#fff3f3f3");
    EXPECT_EQ(str(brand.currentTheme.xGet()), "Dark");
    EXPECT_EQ(str(conf.currentBrand.xGet()), "Pellora");
    // The presets are left as they were, and a second call changes nothing.
    EXPECT_EQ(conf.styleDark.xSize(), 1);
    EXPECT_EQ(conf.ensureBuiltInBrand(), nullptr);
    EXPECT_EQ(brand.themes.xSize(), 2);

    XmlTheme& light = conf.addDefaultTheme(brand, 1);
    EXPECT_EQ(str(light.name.xGet()), "Light");
    EXPECT_EQ(light.type.xGet(), 1);
    EXPECT_FALSE(light.locked.xGet());
    EXPECT_EQ(str(light.palette[ProgressForeground].rgba.xGet()), "#ff6892fa");
    EXPECT_EQ(str(conf.addDefaultTheme(brand, 2).name.xGet()), "Light");
    EXPECT_EQ(conf.styleLight.xSize(), 1);
}

TEST(StyleConf, PersonalPresetsBecomeThemes)
{
    ZoTest::app();
    QTemporaryDir dir;
    ZoTest::writeFile(dir.path() + "/style.personal.conf",
                      "<config><currentStyle>Pellora Light</currentStyle>"
                      "<styleDark><preset><presetName>Dark</presetName><font><family>Oswald</family>"
                      "<pointSize>12</pointSize></font><simplePalette>true</simplePalette></preset></styleDark>"
                      "<styleLight><preset><presetName>Paper</presetName></preset></styleLight></config>");
    StyleConf conf{Vimu::String()};
    conf.xSetLocalDir(toVimuString(dir.path()));
    conf.loadKeepingValues(kDefaults);
    ASSERT_EQ(conf.personalPresets().size(), 2);
    XmlBrand* brand = conf.ensureBuiltInBrand();
    ASSERT_NE(brand, nullptr);
    ASSERT_EQ(brand->themes.xSize(), 4);
    // Names are not made unique; the converted themes stay unlocked.
    EXPECT_EQ(str(brand->themes[2].name.xGet()), "Dark");
    EXPECT_FALSE(brand->themes[2].locked.xGet());
    EXPECT_TRUE(brand->themes[2].simplePalette.xGet());
    EXPECT_EQ(str(brand->themes[3].name.xGet()), "Paper");
    EXPECT_EQ(brand->themes[3].type.xGet(), 1);
    EXPECT_EQ(str(brand->themes[3].palette[WindowColor].rgba.xGet()), "#ffdadada");
    // The last preset's font is the brand's.
    EXPECT_EQ(str(brand->font.family.xGet()), "Roboto");
    EXPECT_EQ(str(brand->currentTheme.xGet()), "Light");
}

TEST(StyleConf, LevelsMergeAndABrokenPersonalFileKeepsTheRest)
{
    ZoTest::app();
    QTemporaryDir dir;
    const QString global = dir.path() + "/etc/style.conf";
    ZoTest::writeFile(global, "<config><applicationScale>1.25</applicationScale><styleDark>"
                              "<preset><presetName>One</presetName></preset>"
                              "<preset><presetName>Two</presetName></preset></styleDark></config>");
    const QString personal = dir.path() + "/home/style.personal.conf";
    ZoTest::writeFile(personal, "<config><langCode>ru</langCode><styleDark>"
                                "<preset><presetName>Three</presetName></preset></styleDark></config>");
    qputenv("PELLORA_STYLE_GLOBAL", QFile::encodeName(global));

    // The global file is named through the variable of a record of the same layout.
    struct GlobalStyleConf : StyleConf {
        GlobalStyleConf() : StyleConf(Vimu::String()) { zGlobalEnvName = "PELLORA_STYLE_GLOBAL"; }
    };
    {
        GlobalStyleConf conf;
        conf.xSetLocalDir(toVimuString(dir.path() + "/home"));
        conf.loadKeepingValues(kDefaults);
        ASSERT_EQ(conf.styleDark.xSize(), 3);
        EXPECT_EQ(str(conf.styleDark[0].presetName.xGet()), "One");
        EXPECT_EQ(str(conf.styleDark[2].presetName.xGet()), "Three");
        EXPECT_EQ(conf.applicationScale.xGet(), 1.25);
        EXPECT_EQ(str(conf.langCode.xGet()), "ru");
        // Only the user's own preset is converted.
        ASSERT_EQ(conf.personalPresets().size(), 1);

        // What is written reads back with a plain XML reader: personal values only, and a
        // colour only where it differs from its default (the light theme's window).
        conf.ensureBuiltInBrand();
        conf.xStore();
        const QString script =
            "import sys, xml.etree.ElementTree as T\n"
            "r = T.parse(sys.argv[1]).getroot()\n"
            "b = r.find('brands/brand')\n"
            "print(r.tag, r.findtext('langCode'), b.findtext('name'),\n"
            "      [t.findtext('name') for t in b.findall('themes/theme')],\n"
            "      [t.findtext('palette/window/rgba') for t in b.findall('themes/theme')],\n"
            "      [p.findtext('presetName') for p in r.findall('styleDark/preset')],\n"
            "      r.find('applicationScale'))\n";
        EXPECT_EQ(ZoTest::run(TEST_PYTHON, {"-c", script, personal}).trimmed(),
                  "config ru Pellora ['Dark', 'Light', 'Three'] [None, '#ffdadada', None] ['Three'] None");
    }

    // A personal file broken half-way: the defaults, the global file and what came before
    // the fault stay.
    ZoTest::writeFile(personal, "<config><langCode>ru</langCode><noSpell>true</noSpell><broken></config>");
    GlobalStyleConf conf;
    conf.xSetLocalDir(toVimuString(dir.path() + "/home"));
    EXPECT_THROW(conf.loadKeepingValues(kDefaults), Vimu::Error);
    EXPECT_EQ(conf.applicationScale.xGet(), 1.25);
    EXPECT_EQ(conf.styleDark.xSize(), 2);
    EXPECT_EQ(conf.styleLight.xSize(), 1);
    EXPECT_EQ(str(conf.langCode.xGet()), "ru");
    qunsetenv("PELLORA_STYLE_GLOBAL");
}

TEST(StyleConf, BrandAndThemeOperations)
{
    ZoTest::app();
    StyleConf conf{Vimu::String()};
    conf.xSetLocalDir(toVimuString(ZoTest::configDir()));
    conf.ensureBuiltInBrand();
    XmlBrand& pellora = conf.brands[0];

    // Copy of a locked theme: unlocked, same type and colours.
    XmlTheme& copy = StyleConf::copyTheme(pellora, "Dark (copy)", pellora.themes[0]);
    EXPECT_FALSE(copy.locked.xGet());
    EXPECT_EQ(copy.type.xGet(), 0);
    EXPECT_TRUE(copy.palette == pellora.themes[0].palette);

    // removeTheme passes over a locked theme and takes the next unlocked one of the name.
    StyleConf::copyTheme(pellora, "Dark", pellora.themes[0]);
    conf.removeTheme("Pellora", "Dark");
    ASSERT_EQ(pellora.themes.xSize(), 3);
    EXPECT_TRUE(pellora.themes[0].locked.xGet());
    EXPECT_EQ(str(pellora.themes[2].name.xGet()), "Dark (copy)");

    EXPECT_EQ(conf.currentThemeRecord(), &pellora.themes[0]);
    EXPECT_EQ(conf.themeByName("Pellora", "Light"), &pellora.themes[1]);
    EXPECT_EQ(conf.themeByName("pellora", "Light"), nullptr);
    EXPECT_EQ(conf.themeByName("Pellora", "light"), nullptr);

    // "Pellora" and the last brand stay; of two brands with one name the first goes, with
    // the folder they share.
    conf.removeBrand("Pellora");
    EXPECT_EQ(conf.brands.xSize(), 1);
    conf.brands.xAppend().name.xSet("Acme");
    conf.brands.xAppend().name.xSet("Acme");
    conf.brands[2].loginTitle.xSet("second");
    const QString folder = toQString(*brandFolder("Acme"));
    ZoTest::writeFile(folder + "/logo.png", "png");
    conf.removeBrand("Acme");
    ASSERT_EQ(conf.brands.xSize(), 2);
    EXPECT_EQ(str(conf.brands[1].loginTitle.xGet()), "second");
    EXPECT_FALSE(QFileInfo::exists(folder));
    conf.removeBrand("Nobody");
    EXPECT_EQ(conf.brands.xSize(), 2);

    // A name that is not one folder name has no folder.
    for (const char* name : {"", ".", "..", "a/b", "a\\b"})
        EXPECT_FALSE(~brandFolder(QString::fromUtf8(name))) << name;
}
