// The records of the style settings file.
#include "zostylerecords.h"

#include "zovalues.h"

namespace ZoConf {

namespace {

Vimu::String colorText(const QColor& color) { return toVimuString(color.name(QColor::HexArgb)); }

PaletteColors paletteOfKind(int kind)
{
    PaletteColors colors;
    return initPaletteColors(colors, kind);
}

constexpr const char* kPictureKeys[XmlBrand::PictureCount] = {
    "appIcon", "appIconX2", "appTray", "appTrayX2", "appTrayMacOS", "appLogo", "appLogoX2",
    "appLogoBig", "appLogoBigX2", "appBanner", "appBannerX2", "appSplash", "appSplashX2"};

std::vector<std::unique_ptr<Vimu::xmlString>> pictureStrings(Vimu::xmlContainer* parent, const char* suffix)
{
    std::vector<std::unique_ptr<Vimu::xmlString>> strings;
    strings.reserve(XmlBrand::PictureCount);
    for (const char* key : kPictureKeys) {
        Vimu::String name(key);
        name << suffix;
        strings.push_back(std::make_unique<Vimu::xmlString>(parent, name, Vimu::String()));
    }
    return strings;
}

} // namespace

XmlFont::XmlFont(Vimu::xmlContainer* parent, const Vimu::String& name, const Vimu::String& defaultFamily)
    : xmlStruct(parent, name), family(this, "family", defaultFamily), pointSize(this, "pointSize", 10)
{
}

XmlFont::~XmlFont() = default;

XmlFont& XmlFont::operator=(const XmlFont& other)
{
    xmlStruct::operator=(other);
    family = other.family;
    pointSize = other.pointSize;
    return *this;
}

XmlColor::XmlColor(Vimu::xmlContainer* parent, const Vimu::String& name, const QColor& color)
    : xmlStruct(parent, name), rgba(this, "rgba", colorText(color))
{
}

XmlColor::~XmlColor() = default;

XmlColor& XmlColor::operator=(const XmlColor& other)
{
    xmlStruct::operator=(other);
    rgba = other.rgba;
    return *this;
}

XmlPalette::XmlPalette(Vimu::xmlContainer* parent, const Vimu::String& name, const PaletteColors& defaults)
    : xmlStruct(parent, name)
{
    zColors.reserve(PaletteKeyCount);
    for (int i = 0; i < PaletteKeyCount; ++i)
        zColors.push_back(
            std::make_unique<XmlColor>(this, Vimu::String(paletteKeyName(i).data()), defaults[static_cast<std::size_t>(i)]));
}

XmlPalette::~XmlPalette() = default;

XmlPalette& XmlPalette::operator=(const XmlPalette& other)
{
    xmlStruct::operator=(other);
    for (std::size_t i = 0; i < zColors.size(); ++i)
        *zColors[i] = *other.zColors[i];
    return *this;
}

XmlStyle::XmlStyle(Vimu::xmlContainer* parent, const Vimu::String& name, int type)
    : xmlStruct(parent, name), type(this, "type", type), presetName(this, "presetName", Vimu::String("Default")),
      font(this, "font", Vimu::String("Roboto")), alternatingRowColors(this, "alternatingRowColors", false),
      simplePalette(this, "simplePalette", false), palette(this, "palette", paletteOfKind(type)),
      iconType(this, "iconType", 1), iconSize(this, "iconSize", 24)
{
}

XmlStyle::~XmlStyle() = default;

XmlStyle& XmlStyle::operator=(const XmlStyle& other)
{
    xmlStruct::operator=(other);
    type = other.type;
    presetName = other.presetName;
    font = other.font;
    alternatingRowColors = other.alternatingRowColors;
    simplePalette = other.simplePalette;
    palette = other.palette;
    iconType = other.iconType;
    iconSize = other.iconSize;
    return *this;
}

XmlTheme::XmlTheme(Vimu::xmlContainer* parent, const Vimu::String& name)
    : xmlStruct(parent, name), locked(this, "locked", false), type(this, "type", 0),
      name(this, "name", Vimu::String("Default")), simplePalette(this, "simplePalette", false),
      palette(this, "palette", paletteOfKind(type.xGet()))
{
}

XmlTheme::~XmlTheme() = default;

XmlTheme& XmlTheme::operator=(const XmlTheme& other)
{
    xmlStruct::operator=(other);
    locked = other.locked;
    type = other.type;
    name = other.name;
    simplePalette = other.simplePalette;
    palette = other.palette;
    return *this;
}

XmlBrand::XmlBrand(Vimu::xmlContainer* parent, const Vimu::String& name)
    : xmlStruct(parent, name), name(this, "name", Vimu::String()), font(this, "font", Vimu::String("Roboto")),
      fontFile(this, "fontFile", Vimu::String()), fontFileCache(this, "fontFileCache", Vimu::String()),
      appTitle(this, "appTitle", Vimu::String()), loginTitle(this, "loginTitle", Vimu::String()),
      zPictureUrls(pictureStrings(this, "")), zPictureCaches(pictureStrings(this, "Cache")),
      themes(this, "themes/theme", true), currentTheme(this, "currentTheme", Vimu::String())
{
}

XmlBrand::~XmlBrand() = default;

const char* XmlBrand::pictureKey(int picture)
{
    return picture >= 0 && picture < PictureCount ? kPictureKeys[picture] : "";
}

XmlBrand& XmlBrand::operator=(const XmlBrand& other)
{
    xmlStruct::operator=(other);
    name = other.name;
    font = other.font;
    fontFile = other.fontFile;
    fontFileCache = other.fontFileCache;
    appTitle = other.appTitle;
    loginTitle = other.loginTitle;
    for (int i = 0; i < PictureCount; ++i)
        *zPictureUrls[static_cast<std::size_t>(i)] = *other.zPictureUrls[static_cast<std::size_t>(i)];
    for (int i = 0; i < PictureCount; ++i)
        *zPictureCaches[static_cast<std::size_t>(i)] = *other.zPictureCaches[static_cast<std::size_t>(i)];
    themes = other.themes;
    currentTheme = other.currentTheme;
    return *this;
}

} // namespace ZoConf
