// The style settings record: loading, the built-in brand and the brand and theme operations.
#include "zostyleconf.h"

#include "zofiles.h"
#include "zovalues.h"

#include <vimu/log.h>
#include <vimu/path.h>

namespace ZoConf {

namespace {

const Vimu::String kBuiltInBrand("Pellora");

} // namespace

StyleConf::StyleConf(const Vimu::String& personalEnvName)
    : xmlDoubleRoot(Vimu::String("style"), false, Vimu::String(), personalEnvName),
      currentBrand(this, "currentBrand", kBuiltInBrand), brands(this, "brands/brand", true),
      currentStyle(this, "currentStyle", Vimu::String("Pellora Classic")), styleDark(this, "styleDark/preset", true),
      styleLight(this, "styleLight/preset", true), langCode(this, "langCode", Vimu::String()),
      noSpell(this, "noSpell", false), spellDicts(this, "spellDicts/dict", false),
      applicationScale(this, "applicationScale", 1.0), osLocale(this, "osLocale", false), calendar(this, "calendar", -1)
{
}

StyleConf::~StyleConf() = default;

void StyleConf::loadKeepingValues(const Vimu::String& defaults)
{
    try {
        xLoad(defaults);
    } catch (const Vimu::Error&) {
        // The double root resets the whole record on a fault, but what the levels before the
        // fault gave still counts: a broken personal file must not cost the user the
        // defaults and the global file. The levels are read again as far as they go.
        xReset();
        try {
            if (~defaults)
                zLoadXMLData(defaults, true, 0);
            if (~zGlobalCfgName)
                zLoadXMLData(*zGlobalCfgName, false, ~defaults ? -1 : 0);
            if (~zLoadPath)
                zLoadXMLData(*zLoadPath, false, 1);
        } catch (const Vimu::Error&) {
            // The same fault again; the caller reports the first one.
        }
        throw;
    }
}

// ---- The built-in brand ----

XmlTheme& StyleConf::addDefaultTheme(XmlBrand& brand, int type)
{
    // A preset appended for a moment supplies the built-in colours of its list.
    XmlTheme& theme = brand.themes.xAppend();
    theme.type.xSet(type);
    theme.name.xSet(Vimu::String(type == 0 ? "Dark" : "Light"));
    if (type == 0) {
        XmlStyle& preset = styleDark.xAppend();
        theme.palette = preset.palette;
        styleDark.xErase(styleDark.xSize() - 1);
    } else {
        XmlStyle& preset = styleLight.xAppend();
        theme.palette = preset.palette;
        styleLight.xErase(styleLight.xSize() - 1);
    }
    return theme;
}

QList<XmlStyle*> StyleConf::personalPresets()
{
    QList<XmlStyle*> presets;
    for (int i = styleDark.xGlobalElementCount(); i < styleDark.xSize(); ++i)
        presets.append(&styleDark[i]);
    for (int i = styleLight.xGlobalElementCount(); i < styleLight.xSize(); ++i)
        presets.append(&styleLight[i]);
    return presets;
}

XmlBrand* StyleConf::ensureBuiltInBrand()
{
    if (brands.xSize() > 0)
        return nullptr;
    XmlBrand& brand = brands.xAppend();
    brand.name.xSet(kBuiltInBrand);
    addDefaultTheme(brand, 0).locked.xSet(true);
    addDefaultTheme(brand, 1).locked.xSet(true);
    for (XmlStyle* preset : personalPresets()) {
        XmlTheme& theme = brand.themes.xAppend();
        theme.type = preset->type;
        theme.name = preset->presetName;
        theme.simplePalette = preset->simplePalette;
        theme.palette = preset->palette;
        brand.font = preset->font;
    }
    const Vimu::String style = currentStyle.xGet();
    if (style == Vimu::String("Pellora Classic"))
        brand.currentTheme.xSet(Vimu::String("Dark"));
    else if (style == Vimu::String("Pellora Light"))
        brand.currentTheme.xSet(Vimu::String("Light"));
    else
        brand.currentTheme.xSet(style);
    currentBrand.xSet(brand.name.xGet());
    return &brand;
}

// ---- Lookups ----

XmlBrand* StyleConf::brandByName(const Vimu::String& name)
{
    for (int i = 0; i < brands.xSize(); ++i)
        if (brands[i].name.xGet() == name)
            return &brands[i];
    return nullptr;
}

XmlBrand* StyleConf::currentBrandRecord() { return brandByName(currentBrand.xGet()); }

XmlTheme* StyleConf::findTheme(XmlBrand& brand, const Vimu::String& name)
{
    for (int i = 0; i < brand.themes.xSize(); ++i)
        if (brand.themes[i].name.xGet() == name)
            return &brand.themes[i];
    return nullptr;
}

XmlTheme* StyleConf::themeByName(const Vimu::String& brandName, const Vimu::String& themeName)
{
    XmlBrand* brand = brandByName(brandName);
    return brand ? findTheme(*brand, themeName) : nullptr;
}

XmlTheme* StyleConf::currentThemeRecord()
{
    XmlBrand* brand = currentBrandRecord();
    return brand ? findTheme(*brand, brand->currentTheme.xGet()) : nullptr;
}

// ---- Changes ----

XmlTheme& StyleConf::copyTheme(XmlBrand& brand, const Vimu::String& name, const XmlTheme& source)
{
    XmlTheme& theme = brand.themes.xAppend();
    theme.type = source.type;
    theme.name.xSet(name);
    theme.simplePalette = source.simplePalette;
    theme.palette = source.palette;
    return theme;
}

void StyleConf::removeBrand(const Vimu::String& name)
{
    if (name == kBuiltInBrand || brands.xSize() <= 1)
        return;
    for (int i = 0; i < brands.xSize(); ++i) {
        if (brands[i].name.xGet() != name)
            continue;
        brands.xErase(i);
        const Vimu::Path folder = brandFolder(toQString(name));
        if (~folder)
            removeDirTree(QDir(toQString(*folder)), true);
        return;
    }
}

void StyleConf::removeTheme(const Vimu::String& brandName, const Vimu::String& themeName)
{
    XmlBrand* brand = brandByName(brandName);
    if (!brand)
        return;
    for (int i = 0; i < brand->themes.xSize(); ++i) {
        const XmlTheme& theme = brand->themes[i];
        if (theme.name.xGet() == themeName && !theme.locked.xGet()) {
            brand->themes.xErase(i);
            return;
        }
    }
}

Vimu::Path brandFolder(const QString& brandName)
{
    if (brandName.isEmpty() || brandName == QLatin1String(".") || brandName == QLatin1String("..")
        || brandName.contains(QLatin1Char('/')) || brandName.contains(QLatin1Char('\\')))
        return Vimu::Path();
    try {
        return Vimu::Path::userLocalConfigDir() / "brands" / toVimuString(brandName);
    } catch (const Vimu::Error& e) {
        Vimu::printWarning(e, Vimu::String("No folder for the brand's files"));
        return Vimu::Path();
    }
}

} // namespace ZoConf
