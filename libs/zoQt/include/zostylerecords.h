// The records of the style settings file: presets, brands with their themes, palettes,
// colours and fonts. Each is an XML configuration structure of the base library whose
// constructor declares its keys, in file order, with their defaults.
//
//     <brand>
//         <name>Acme</name>
//         <font><family>Roboto</family><pointSize>10</pointSize></font>
//         ...
//         <themes><theme><locked>true</locked><type>0</type><name>Dark</name>...</theme></themes>
//         <currentTheme>Dark</currentTheme>
//     </brand>
//
// Colours are kept as "#aarrggbb" text (QColor::HexArgb). Assignment between two records
// of one type copies every value, and for a brand its whole theme list.
#pragma once

#include "zopalette.h"

#include <vimu/xmlarray.h>
#include <vimu/xmlvalue.h>

#include <QColor>

#include <memory>
#include <vector>

namespace ZoConf {

struct XmlFont : Vimu::xmlStruct {
    XmlFont(Vimu::xmlContainer* parent, const Vimu::String& name, const Vimu::String& defaultFamily);
    ~XmlFont() override;
    XmlFont& operator=(const XmlFont& other);

    Vimu::xmlString family;
    Vimu::xmlInt pointSize;
};

struct XmlColor : Vimu::xmlStruct {
    XmlColor(Vimu::xmlContainer* parent, const Vimu::String& name, const QColor& color);
    ~XmlColor() override;
    XmlColor& operator=(const XmlColor& other);

    Vimu::xmlString rgba;
};

// 39 colours under the palette keys of <zopalette.h>.
struct XmlPalette : Vimu::xmlStruct {
    XmlPalette(Vimu::xmlContainer* parent, const Vimu::String& name, const PaletteColors& defaults);
    ~XmlPalette() override;
    XmlPalette& operator=(const XmlPalette& other);

    XmlColor& operator[](int key) { return *zColors[static_cast<std::size_t>(key)]; }
    const XmlColor& operator[](int key) const { return *zColors[static_cast<std::size_t>(key)]; }

private:
    std::vector<std::unique_ptr<XmlColor>> zColors;
};

// A style preset of the older settings model; `type` 0 dark, 1 light.
struct XmlStyle : Vimu::xmlStruct {
    XmlStyle(Vimu::xmlContainer* parent, const Vimu::String& name, int type);
    ~XmlStyle() override;
    XmlStyle& operator=(const XmlStyle& other);

    Vimu::xmlInt type;
    Vimu::xmlString presetName;
    XmlFont font;
    Vimu::xmlBool alternatingRowColors;
    Vimu::xmlBool simplePalette;
    XmlPalette palette;
    Vimu::xmlInt iconType;
    Vimu::xmlInt iconSize;
};

// The item of "styleDark/preset" (kind 0) and "styleLight/preset" (kind 1).
template <int Kind> struct XmlStylePalette : XmlStyle {
    XmlStylePalette(Vimu::xmlContainer* parent, const Vimu::String& name) : XmlStyle(parent, name, Kind) {}
    XmlStylePalette& operator=(const XmlStylePalette& other)
    {
        XmlStyle::operator=(other);
        return *this;
    }
};

// A theme of a brand. Its palette defaults are always the dark set: they are fixed while
// `type` still holds its default 0, so a light theme read from a file keeps dark colours for
// the keys the file leaves out.
struct XmlTheme : Vimu::xmlStruct {
    XmlTheme(Vimu::xmlContainer* parent, const Vimu::String& name);
    ~XmlTheme() override;
    XmlTheme& operator=(const XmlTheme& other);

    Vimu::xmlBool locked;
    Vimu::xmlInt type;
    Vimu::xmlString name;
    Vimu::xmlBool simplePalette;
    XmlPalette palette;
};

struct XmlBrand : Vimu::xmlStruct {
    // The brand's pictures, in the order of their keys.
    enum Picture : int {
        AppIcon,
        AppIconX2,
        AppTray,
        AppTrayX2,
        AppTrayMacOS,
        AppLogo,
        AppLogoX2,
        AppLogoBig,
        AppLogoBigX2,
        AppBanner,
        AppBannerX2,
        AppSplash,
        AppSplashX2,
        PictureCount
    };

    XmlBrand(Vimu::xmlContainer* parent, const Vimu::String& name);
    ~XmlBrand() override;
    XmlBrand& operator=(const XmlBrand& other);

    // The URL and the downloaded copy of a picture.
    Vimu::xmlString& pictureUrl(int picture) { return *zPictureUrls[static_cast<std::size_t>(picture)]; }
    Vimu::xmlString& pictureCache(int picture) { return *zPictureCaches[static_cast<std::size_t>(picture)]; }
    const Vimu::xmlString& pictureCache(int picture) const { return *zPictureCaches[static_cast<std::size_t>(picture)]; }
    // "appIcon", "appIconX2"...
    static const char* pictureKey(int picture);

    Vimu::xmlString name;
    XmlFont font;
    Vimu::xmlString fontFile;
    Vimu::xmlString fontFileCache;
    Vimu::xmlString appTitle;
    Vimu::xmlString loginTitle;

private:
    // Declared here so that the picture keys come between the titles and the themes.
    std::vector<std::unique_ptr<Vimu::xmlString>> zPictureUrls;
    std::vector<std::unique_ptr<Vimu::xmlString>> zPictureCaches;

public:
    Vimu::xmlArray<XmlTheme> themes;
    Vimu::xmlString currentTheme;
};

} // namespace ZoConf
