// The built-in colour sets and the records that take them as defaults.
#include "zopalette.h"
#include "zostyleconf.h"
#include "zovalues.h"

#include "support/zotest.h"

#include <gtest/gtest.h>

#include <set>

using namespace ZoConf;

namespace {

std::string rgba(const XmlColor& color) { return toQString(color.rgba.xGet()).toStdString(); }

} // namespace

TEST(PaletteColors, KindChoosesTheSet)
{
    PaletteColors dark, light, other, negative;
    initPaletteColors(dark, 0);
    initPaletteColors(light, 1);
    initPaletteColors(other, 2);
    initPaletteColors(negative, -1);
    EXPECT_EQ(dark[WindowColor].name(QColor::HexArgb), "#ff393939");
    EXPECT_EQ(dark[WindowText].name(QColor::HexArgb), "#ffdcdcdc");
    EXPECT_EQ(dark[Base].name(QColor::HexArgb), "#ff2b2b2b");
    EXPECT_EQ(light[WindowColor].name(QColor::HexArgb), "#ffdadada");
    EXPECT_EQ(light[Base].name(QColor::HexArgb), "#fff3f3f3");
    EXPECT_EQ(other, light);
    EXPECT_EQ(negative, light);
    // Upper-case digits in the table read as any other colour and are written lower-case.
    EXPECT_EQ(light[ProgressForeground], QColor(104, 146, 250, 255));
    EXPECT_EQ(light[ProgressForeground].name(QColor::HexArgb), "#ff6892fa");

    const std::set<int> shared = {ActiveBackground, ActiveForeground, Good, GanttUnderload, Definition,
                                  Review,           Report,           Note, ClientReview,   ResourceReport};
    for (int i = 0; i < PaletteKeyCount; ++i) {
        EXPECT_TRUE(dark[i].isValid() && dark[i].alpha() == 255) << i;
        EXPECT_EQ(dark[i] == light[i], shared.count(i) == 1) << paletteKeyName(i).data();
    }
    EXPECT_EQ(paletteKeyName(0), QLatin1String("window"));
    EXPECT_EQ(paletteKeyName(38), QLatin1String("resourceReport"));
}

// A record tree of the style file's shape, without files.
struct Records : Vimu::xmlRoot {
    Records() : presetsDark(this, "styleDark/preset", false), presetsLight(this, "styleLight/preset", false),
                brands(this, "brands/brand", false) {}
    Vimu::xmlArray<XmlStylePalette<0>> presetsDark;
    Vimu::xmlArray<XmlStylePalette<1>> presetsLight;
    Vimu::xmlArray<XmlBrand> brands;
};

TEST(StyleRecords, DefaultsFollowTheKind)
{
    Records r;
    XmlStyle& dark = r.presetsDark.xAppend();
    XmlStyle& light = r.presetsLight.xAppend();
    EXPECT_EQ(dark.type.xGet(), 0);
    EXPECT_EQ(light.type.xGet(), 1);
    EXPECT_EQ(rgba(dark.palette[WindowColor]), "#ff393939");
    EXPECT_EQ(rgba(light.palette[WindowColor]), "#ffdadada");
    EXPECT_EQ(toQString(dark.presetName.xGet()), "Default");
    EXPECT_EQ(toQString(dark.font.family.xGet()), "Roboto");
    EXPECT_EQ(dark.font.pointSize.xGet(), 10);
    EXPECT_EQ(dark.iconType.xGet(), 1);
    EXPECT_EQ(dark.iconSize.xGet(), 24);
}

TEST(StyleRecords, LightThemeFromFileKeepsDarkDefaults)
{
    Records r;
    r.xLoadFromString("<config><brands><brand><name>Acme</name><themes><theme><type>1</type>"
                      "<palette><window><rgba>#ffeeeeee</rgba></window></palette></theme></themes>"
                      "</brand></brands></config>");
    const XmlTheme& theme = r.brands[0].themes[0];
    EXPECT_EQ(theme.type.xGet(), 1);
    EXPECT_EQ(rgba(theme.palette[WindowColor]), "#ffeeeeee");
    EXPECT_EQ(rgba(theme.palette[Base]), "#ff2b2b2b");
}

TEST(StyleRecords, StoreAndLoadKeepTransparencyAndOrder)
{
    Records r;
    XmlBrand& brand = r.brands.xAppend();
    brand.name.xSet("Acme");
    brand.loginTitle.xSet("Sign in");
    for (int i = 0; i < XmlBrand::PictureCount; ++i) {
        brand.pictureUrl(i).xSet("url");
        brand.pictureCache(i).xSet("path");
    }
    XmlTheme& theme = brand.themes.xAppend();
    theme.palette[Highlight].rgba.xSet("#80ff0000");
    const Vimu::String text = r.xStoreToString();
    const QString xml = toQString(text);
    // Keys in declaration order: titles, the picture URLs, their copies, the themes, the choice.
    EXPECT_LT(xml.indexOf("<loginTitle"), xml.indexOf("<appIcon"));
    EXPECT_LT(xml.indexOf("<appSplashX2>"), xml.indexOf("<appIconCache"));
    EXPECT_LT(xml.indexOf("<appSplashX2Cache"), xml.indexOf("<themes"));

    Records back;
    back.xLoadFromString(text);
    EXPECT_EQ(rgba(back.brands[0].themes[0].palette[Highlight]), "#80ff0000");
    EXPECT_EQ(QColor::fromString(toQString(back.brands[0].themes[0].palette[Highlight].rgba.xGet())).alpha(), 128);
}

TEST(StyleRecords, BrandCopyReplacesTheThemes)
{
    Records r;
    XmlBrand& source = r.brands.xAppend();
    XmlBrand& target = r.brands.xAppend();
    source.name.xSet("Source");
    source.pictureUrl(XmlBrand::AppLogo).xSet("http://example.invalid/logo.png");
    for (int i = 0; i < 3; ++i)
        source.themes.xAppend().name.xSet(toVimuString(QString("s%1").arg(i)));
    for (int i = 0; i < 5; ++i)
        target.themes.xAppend().name.xSet(toVimuString(QString("t%1").arg(i)));
    target = source;
    ASSERT_EQ(target.themes.xSize(), 3);
    EXPECT_EQ(toQString(target.name.xGet()), "Source");
    EXPECT_EQ(toQString(target.pictureUrl(XmlBrand::AppLogo).xGet()), "http://example.invalid/logo.png");
    target.themes[1].name.xSet("changed");
    EXPECT_EQ(toQString(source.themes[1].name.xGet()), "s1");
}
