// Brand descriptions: the merge into the records, and the synchronisation at login against a
// real HTTP server for the pictures and the font file.
#include "support/zotest.h"

#include "zobrands.h"
#include "zodownload.h"
#include "zostyleconf.h"
#include "zostylesettings.h"
#include "zovalues.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QJsonDocument>

using namespace ZoConf;

namespace {

const char* kRobotoThin = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Thin.ttf";

QJsonObject json(const char* text)
{
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(text, &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return object;
}

QString str(const Vimu::String& s) { return toQString(s); }

QStringList themeNames(XmlBrand& brand)
{
    QStringList names;
    for (int i = 0; i < brand.themes.xSize(); ++i)
        names.append(str(brand.themes[i].name.xGet()) + (brand.themes[i].locked.xGet() ? "*" : ""));
    return names;
}

ZoStyleSettings& settings()
{
    ZoTest::app();
    if (!hasStyleSettings())
        createStyleSettings(Vimu::String(), false, Vimu::String(), toVimuString(ZoTest::configDir()));
    return *styleSettings();
}

// A record with one brand, no files; descriptions named "/" have no brand folder, so nothing
// is downloaded.
struct Record {
    Record() : conf(Vimu::String()) { conf.ensureBuiltInBrand(); }
    XmlBrand& brand() { return conf.brands[0]; }
    StyleConf conf;
};

} // namespace

TEST(BrandJson, TextsFontAndPictures)
{
    ZoTest::app();
    Record r;
    XmlBrand& brand = r.brand();
    EXPECT_TRUE(r.conf.applyBrandJson(brand, json(R"({"name": "/", "loginTitle": "Sign in",
        "appLogo": "http://a.invalid/plain.png", "appLogo.desktop": "", "appIcon.desktop": "",
        "appTitle": 5, "font": "Comic"})")));
    EXPECT_EQ(str(brand.loginTitle.xGet()), "Sign in");
    EXPECT_EQ(str(brand.appTitle.xGet()), "");
    // The desktop form wins, even when empty.
    EXPECT_EQ(str(brand.pictureUrl(XmlBrand::AppLogo).xGet()), "");
    // A family that is not built in needs a font file that loads.
    EXPECT_EQ(str(brand.font.family.xGet()), "Roboto");

    brand.pictureUrl(XmlBrand::AppIcon).xSet("http://a.invalid/icon.png");
    brand.pictureCache(XmlBrand::AppIcon).xSet("");
    // Same URL: nothing to do, even without a local copy. No titles: emptied, not a change.
    EXPECT_FALSE(r.conf.applyBrandJson(brand, json(R"({"name": "/", "appIcon": "http://a.invalid/icon.png"})")));
    EXPECT_EQ(str(brand.loginTitle.xGet()), "");
    EXPECT_EQ(str(brand.pictureUrl(XmlBrand::AppIcon).xGet()), "http://a.invalid/icon.png");
    EXPECT_TRUE(r.conf.applyBrandJson(brand, json(R"({"name": "/", "appIcon.desktop": "http://a.invalid/new.png"})")));
    EXPECT_EQ(str(brand.pictureUrl(XmlBrand::AppIcon).xGet()), "http://a.invalid/new.png");
    EXPECT_EQ(str(brand.pictureCache(XmlBrand::AppIcon).xGet()), "");

    // Characters a settings file cannot hold are dropped, so the file can still be stored.
    r.conf.applyBrandJson(brand, json(R"({"name": "/", "loginTitle": "a\u0001b\ud800c", "themes": {
        "x.desktop": {"name": "N\u0002ight"}}})"));
    EXPECT_EQ(str(brand.loginTitle.xGet()), "abc");
    EXPECT_TRUE(r.conf.hasTheme(brand, "Night"));
    EXPECT_NO_THROW(r.conf.xStoreToString());
}

TEST(BrandJson, Themes)
{
    ZoTest::app();
    Record r;
    XmlBrand& brand = r.brand();
    StyleConf::copyTheme(brand, "Ocean", brand.themes[0]);
    // Only ".desktop" members are read; "DARK" is dark, "black" light; a described theme
    // that is the user's unlocked copy is updated in place and stays unlocked.
    EXPECT_TRUE(r.conf.applyBrandJson(brand, json(R"({"name": "/", "themes": {
        "ocean.desktop": {"name": "Ocean", "type": "DARK", "palette": {"window": "#80ff0000", "base": "nonsense"}},
        "night.desktop": {"name": "Night", "type": "DARK", "simplePalette": true},
        "paper.desktop": {"name": "Paper", "type": "black"},
        "paper.mobile": {"name": "Mobile"}}})")));
    EXPECT_EQ(themeNames(brand), (QStringList{"Ocean", "Night*", "Paper*"}));
    XmlTheme& ocean = brand.themes[0];
    EXPECT_EQ(str(ocean.palette[WindowColor].rgba.xGet()), "#ffff0000");
    EXPECT_EQ(str(ocean.palette[Base].rgba.xGet()), "#ff2b2b2b");
    EXPECT_EQ(brand.themes[1].type.xGet(), 0);
    EXPECT_TRUE(brand.themes[1].simplePalette.xGet());
    EXPECT_EQ(brand.themes[2].type.xGet(), 1);
    EXPECT_EQ(str(brand.themes[2].palette[WindowColor].rgba.xGet()), "#ffdadada");
    // "Dark" was current and is gone: the first new theme takes its place.
    EXPECT_EQ(str(brand.currentTheme.xGet()), "Night");

    // A locked theme no longer described goes; an unlocked copy stays.
    StyleConf::copyTheme(brand, "Night (copy)", brand.themes[1]);
    EXPECT_FALSE(r.conf.applyBrandJson(brand, json(R"({"name": "/", "themes": {
        "ocean.desktop": {"name": "Ocean"}, "night.desktop": {"name": "Night"}}})")));
    EXPECT_EQ(themeNames(brand), (QStringList{"Ocean", "Night*", "Night (copy)"}));

    // No themes member: every locked theme but "Dark" and "Light" goes.
    r.conf.applyBrandJson(brand, json(R"({"name": "/"})"));
    EXPECT_EQ(themeNames(brand), (QStringList{"Ocean", "Night (copy)"}));
    EXPECT_EQ(str(brand.currentTheme.xGet()), "Ocean");

    // Nothing described with ".desktop" and nothing left: locked "Dark" and "Light" again.
    r.conf.removeTheme("Pellora", "Ocean");
    r.conf.removeTheme("Pellora", "Night (copy)");
    r.conf.applyBrandJson(brand, json(R"({"name": "/", "themes": {"x.mobile": {}}})"));
    EXPECT_EQ(themeNames(brand), (QStringList{"Dark*", "Light*"}));
    EXPECT_EQ(str(brand.currentTheme.xGet()), "Dark");

    // A theme described without a name keeps the theme it creates (named by its type, so
    // the locked "Light" of that name stays too), and the current theme never names an
    // erased one.
    r.conf.applyBrandJson(brand, json(R"({"name": "/", "themes": {"a.desktop": {"type": "light",
        "palette": {"window": "#010203"}}}})"));
    EXPECT_EQ(themeNames(brand), (QStringList{"Light*", "Light*"}));
    EXPECT_EQ(str(brand.themes[1].palette[WindowColor].rgba.xGet()), "#ff010203");
    EXPECT_EQ(str(brand.currentTheme.xGet()), "Light");
    EXPECT_NE(r.conf.findTheme(brand, brand.currentTheme.xGet()), nullptr);
}

class SyncBrands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZoStyleSettings& s = settings();
        s.conf->brands.xResize(0);
        s.conf->ensureBuiltInBrand();
        peer.serve("logo.png", "logo");
        peer.serve("logo2.png", "logo 2");
        peer.serve("icon.png", "icon");
        peer.serve("thin.ttf", ZoTest::readFile(kRobotoThin));
    }
    StyleConf& conf() { return *styleSettings()->conf; }
    XmlBrand& brand(const char* name) { return *conf().brandByName(name); }
    QJsonObject description(const QString& name, const QString& logo)
    {
        QJsonObject d;
        d["name"] = name;
        d["appLogo.desktop"] = peer.url(logo);
        return d;
    }

    ZoTest::HttpPeer peer;
};

TEST_F(SyncBrands, AddsUpdatesAndRemoves)
{
    // One known brand and one description: the new brand becomes current.
    QJsonObject acme = description("Acme", "logo.png");
    acme["font"] = "Acme Sans";
    acme["fontFile"] = peer.url("thin.ttf");
    EXPECT_EQ(syncBrands({{"Acme", acme}}), QStringList{"Acme"});
    EXPECT_EQ(str(conf().currentBrand.xGet()), "Acme");
    const QString logo = str(brand("Acme").pictureCache(XmlBrand::AppLogo).xGet());
    EXPECT_EQ(logo, toQString(*brandFolder("Acme")) + "/logo.png");
    EXPECT_EQ(ZoTest::readFile(logo), "logo");
    // The downloaded font loads, so its family may stay; the family it holds is the one
    // fontconfig reads from the file.
    const QString font = str(brand("Acme").fontFileCache.xGet());
    const int id = loadFontFile(font);
    ASSERT_GE(id, 0);
    const QString family = ZoTest::run("fc-query", {"-f", "%{family[0]}", font});
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(id).value(0), family);
    EXPECT_EQ(str(brand("Acme").font.family.xGet()), "Acme Sans");
    EXPECT_TRUE(fontFamilies().contains(family));

    // Acme current, descriptions of Acme and Beta: Beta is added, Acme stays current.
    EXPECT_EQ(syncBrands({{"Acme", acme}, {"Beta", description("Beta", "icon.png")}}), (QStringList{"Beta", "Acme"}));
    EXPECT_EQ(str(conf().currentBrand.xGet()), "Acme");
    // A changed picture of the current brand reports it.
    acme["appLogo.desktop"] = peer.url("logo2.png");
    EXPECT_EQ(syncBrands({{"Acme", acme}, {"Beta", description("Beta", "icon.png")}}), QStringList{"Acme"});
    EXPECT_EQ(ZoTest::readFile(str(brand("Acme").pictureCache(XmlBrand::AppLogo).xGet())), "logo 2");

    // Old is current and described no more: removed with its folder; Acme takes over.
    conf().brands.xAppend().name.xSet("Old");
    conf().currentBrand.xSet("Old");
    const QString oldFolder = toQString(*brandFolder("Old"));
    ZoTest::writeFile(oldFolder + "/logo.png", "old");
    EXPECT_EQ(syncBrands({{"Acme", acme}}), QStringList{"Acme"});
    EXPECT_FALSE(conf().hasBrand("Old"));
    EXPECT_FALSE(conf().hasBrand("Beta"));
    EXPECT_FALSE(QFileInfo::exists(oldFolder));
    EXPECT_EQ(str(conf().currentBrand.xGet()), "Acme");
    // "Pellora" is never removed.
    EXPECT_EQ(brandNames(), (QStringList{"Pellora", "Acme"}));
}

TEST_F(SyncBrands, StalledDownloadAndUnsafeNames)
{
    setDownloadTimeout(1000);
    QJsonObject acme = description("Acme", "stall/logo.png");
    acme["appIcon"] = peer.url("icon.png");
    EXPECT_EQ(syncBrands({{"Acme", acme}}), QStringList{"Acme"});
    setDownloadTimeout(30000);
    // The stalled picture has no copy; the login goes on with the others.
    EXPECT_EQ(str(brand("Acme").pictureUrl(XmlBrand::AppLogo).xGet()), peer.url("stall/logo.png"));
    EXPECT_EQ(str(brand("Acme").pictureCache(XmlBrand::AppLogo).xGet()), "");
    EXPECT_EQ(ZoTest::readFile(str(brand("Acme").pictureCache(XmlBrand::AppIcon).xGet())), "icon");

    // A brand name that is not one folder name downloads nothing.
    const QString before = QDir(ZoTest::configDir() + "/brands").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(",");
    EXPECT_EQ(syncBrands({{"..", description("..", "logo.png")}, {"Acme", acme}}), (QStringList{"..", "Acme"}));
    EXPECT_EQ(str(brand("..").pictureCache(XmlBrand::AppLogo).xGet()), "");
    EXPECT_EQ(QDir(ZoTest::configDir() + "/brands").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(","), before);
}

TEST_F(SyncBrands, GlobalBrandIsKeptAndTheMergeGoesOn)
{
    // A brand that the defaults text (a global level) supplies cannot be removed by the user.
    conf().loadKeepingValues("<config><brands><brand><name>Pellora</name></brand>"
                             "<brand><name>Corp</name></brand></brands><currentBrand>Corp</currentBrand></config>");
    ASSERT_EQ(conf().brands.xGlobalElementCount(), 2);
    EXPECT_EQ(syncBrands({{"Acme", description("Acme", "logo.png")}}), QStringList{"Acme"});
    EXPECT_TRUE(conf().hasBrand("Corp"));
    EXPECT_TRUE(conf().hasBrand("Acme"));
    EXPECT_EQ(str(conf().currentBrand.xGet()), "Acme");
    EXPECT_FALSE(str(brand("Acme").pictureCache(XmlBrand::AppLogo).xGet()).isEmpty());
    conf().loadKeepingValues(Vimu::String());
}
