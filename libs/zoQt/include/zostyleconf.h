// ZoConf::StyleConf: the style settings file of the widget library ("style.conf" shared by
// every user, "style.personal.conf" holding the user's own changes). It keeps the brands
// with their themes, the dark and light presets of the older model, the current brand, the
// interface language, the spell-check choices, the scale, the locale choice and the calendar.
//
// Brands and themes are found by name, exactly and case-sensitively; the first match in
// list order wins. Locked themes are the program's own and are never removed by the user.
// The operations here change the record in memory; whoever changes it stores it.
//
//     ZoConf::StyleConf conf(Vimu::String());
//     conf.xLoad(defaultsText);
//     conf.ensureBuiltInBrand();                  // "Pellora" with locked "Dark" and "Light"
//     if (ZoConf::XmlTheme* theme = conf.currentThemeRecord()) ...
#pragma once

#include "zostylerecords.h"

#include <vimu/xmlroot.h>

#include <QJsonObject>
#include <QList>
#include <QString>

namespace ZoConf {

struct StyleConf : Vimu::xmlDoubleRoot {
    // `personalEnvName` names the variable that may point to the personal file or its folder.
    explicit StyleConf(const Vimu::String& personalEnvName);
    ~StyleConf() override;

    // The double root's load, except that a fault keeps what the levels before it gave
    // (defaults, global file, the personal file up to the fault) before it is rethrown.
    void loadKeepingValues(const Vimu::String& defaults);

    // ---- The built-in brand and default themes ----

    // A new theme of the brand named "Dark" (type 0) or "Light" (other types), with the
    // built-in colours of its type; unlocked.
    XmlTheme& addDefaultTheme(XmlBrand& brand, int type);
    // The presets of the user's own file: dark ones first.
    QList<XmlStyle*> personalPresets();
    // Builds "Pellora" from the presets when the file holds no brand; null otherwise.
    XmlBrand* ensureBuiltInBrand();

    // ---- Lookups and changes of brands and themes ----

    XmlBrand* brandByName(const Vimu::String& name);
    bool hasBrand(const Vimu::String& name) { return brandByName(name) != nullptr; }
    XmlBrand* currentBrandRecord();
    static XmlTheme* findTheme(XmlBrand& brand, const Vimu::String& name);
    static bool hasTheme(XmlBrand& brand, const Vimu::String& name) { return findTheme(brand, name) != nullptr; }
    XmlTheme* themeByName(const Vimu::String& brandName, const Vimu::String& themeName);
    XmlTheme* currentThemeRecord();
    // An unlocked copy of `source` under `name`, appended to the brand; the name is not checked.
    static XmlTheme& copyTheme(XmlBrand& brand, const Vimu::String& name, const XmlTheme& source);
    // Never "Pellora" nor the last brand; also deletes the brand's folder of downloads.
    void removeBrand(const Vimu::String& name);
    // The first unlocked theme of that name.
    void removeTheme(const Vimu::String& brandName, const Vimu::String& themeName);

    // ---- Brand descriptions (JSON objects from the servers or "brands.json") ----

    XmlBrand& addBrandFromJson(const QJsonObject& description);
    // True when a value that the user sees changed.
    bool applyBrandJson(XmlBrand& brand, const QJsonObject& description);
    XmlTheme& addThemeFromJson(XmlBrand& brand, const QJsonObject& description);
    bool applyThemeJson(XmlTheme& theme, const QJsonObject& description);

    // ---- Members, in file order ----

    Vimu::xmlString currentBrand;
    Vimu::xmlArray<XmlBrand> brands;
    Vimu::xmlString currentStyle;
    Vimu::xmlArray<XmlStylePalette<0>> styleDark;
    Vimu::xmlArray<XmlStylePalette<1>> styleLight;
    Vimu::xmlString langCode;
    Vimu::xmlBool noSpell;
    Vimu::xmlArray<Vimu::xmlString> spellDicts;
    Vimu::xmlDouble applicationScale;
    Vimu::xmlBool osLocale;
    Vimu::xmlInt calendar;
};

// The folder of a brand's downloads: "brands/<name>" in the user's configuration folder; the
// null path for a name that cannot be exactly one folder name ("", ".", "..", slashes).
Vimu::Path brandFolder(const QString& brandName);

} // namespace ZoConf
