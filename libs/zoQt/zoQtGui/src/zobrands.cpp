// Brand and theme choice, and the merge of brand descriptions.
#include "zobrands.h"

#include "zodownload.h"
#include "zostyleconf.h"
#include "zostyleservices.h"
#include "zostylesettings.h"
#include "zovalues.h"

#include <vimu/log.h>

#include <QJsonValue>

namespace {

ZoConf::StyleConf* styleConf()
{
    ZoStyleSettings* settings = styleSettings();
    return settings ? settings->conf : nullptr;
}

// Texts of a description without the characters that an XML file cannot hold (control
// characters, lone surrogates, U+FFFE and U+FFFF): they would make the settings file
// impossible to store.
QString xmlSafe(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            safe += ch;
            safe += text.at(++i);
            continue;
        }
        const char16_t code = ch.unicode();
        const bool control = code < 0x20 && code != u'\t' && code != u'\n' && code != u'\r';
        if (control || ch.isSurrogate() || code == 0xFFFE || code == 0xFFFF)
            continue;
        safe += ch;
    }
    return safe;
}

QString textOf(const QJsonValue& value) { return xmlSafe(value.toString()); }

QString desktopKey(const QString& key) { return key + QStringLiteral(".desktop"); }

// The member's desktop form when present, else the member; none when neither is.
bool pickMember(const QJsonObject& object, const QString& key, QJsonValue& value)
{
    const auto desktop = object.constFind(desktopKey(key));
    if (desktop != object.constEnd()) {
        value = *desktop;
        return true;
    }
    const auto plain = object.constFind(key);
    if (plain != object.constEnd()) {
        value = *plain;
        return true;
    }
    return false;
}

// A text member into a field; true when the field changed. A missing member empties the
// field without counting as a change.
bool applyText(Vimu::xmlString& field, const QJsonObject& description, const QString& key)
{
    QJsonValue value;
    if (!pickMember(description, key, value)) {
        field.xSet(Vimu::String());
        return false;
    }
    const Vimu::String text = toVimuString(textOf(value));
    if (toQString(field.xGet()) == toQString(text))
        return false;
    field.xSet(text);
    return true;
}

bool isKnownFontFamily(const QString& family) { return brandFontFamilies().contains(family); }

} // namespace

// ---- Choice of brand and theme ----

void setCurrentBrand(const QString& brandName)
{
    ZoConf::StyleConf* conf = styleConf();
    if (!conf || !conf->hasBrand(toVimuString(brandName)))
        return;
    conf->currentBrand.xSet(toVimuString(brandName));
    applyStyleChange();
}

void setCurrentBrandAndTheme(const QString& brandName, const QString& themeName)
{
    ZoConf::StyleConf* conf = styleConf();
    if (!conf)
        return;
    bool changed = false;
    if (toQString(conf->currentBrand.xGet()) != brandName) {
        if (ZoConf::XmlBrand* brand = conf->brandByName(toVimuString(brandName))) {
            conf->currentBrand.xSet(brand->name.xGet());
            changed = true;
        }
    }
    if (ZoConf::XmlBrand* brand = conf->currentBrandRecord()) {
        if (toQString(brand->currentTheme.xGet()) != themeName && conf->hasTheme(*brand, toVimuString(themeName))) {
            brand->currentTheme.xSet(toVimuString(themeName));
            changed = true;
        }
    }
    if (changed)
        applyStyleChange();
}

void setCurrentTheme(const QString& themeName)
{
    ZoConf::StyleConf* conf = styleConf();
    ZoConf::XmlBrand* brand = conf ? conf->currentBrandRecord() : nullptr;
    if (!brand || brand->themes.xSize() == 0 || !conf->hasTheme(*brand, toVimuString(themeName)))
        return;
    brand->currentTheme.xSet(toVimuString(themeName));
    applyStyleChange();
}

QString currentThemeName()
{
    ZoConf::StyleConf* conf = styleConf();
    const ZoConf::XmlBrand* brand = conf ? conf->currentBrandRecord() : nullptr;
    return brand ? toQString(brand->currentTheme.xGet()) : QString();
}

QStringList brandThemeNames(const QString& brandName)
{
    QStringList names;
    ZoConf::StyleConf* conf = styleConf();
    const ZoConf::XmlBrand* brand = conf ? conf->brandByName(toVimuString(brandName)) : nullptr;
    if (brand)
        for (int i = 0; i < brand->themes.xSize(); ++i)
            names.append(toQString(brand->themes[i].name.xGet()));
    return names;
}

QStringList currentBrandThemeNames()
{
    ZoConf::StyleConf* conf = styleConf();
    const ZoConf::XmlBrand* brand = conf ? conf->currentBrandRecord() : nullptr;
    return brand ? brandThemeNames(toQString(brand->name.xGet())) : QStringList();
}

// ---- Brand descriptions ----

QStringList brandFontFamilies()
{
    QStringList families = builtInFontFamilies();
    families.append(QStringLiteral("Arial"));
    return families;
}

bool applyColorJson(ZoConf::XmlColor& color, const QJsonObject& palette, const QString& key)
{
    const auto member = palette.constFind(key);
    if (member == palette.constEnd())
        return false;
    QColor given = QColor::fromString(member->toString());
    if (!given.isValid())
        return false;
    given.setAlpha(255);
    if (paletteColor(color) == given)
        return false;
    setXmlColor(color, given);
    return true;
}

bool applyBrandResource(Vimu::xmlString& urlField, Vimu::xmlString& cacheField, const QJsonObject& description,
                        const QString& key)
{
    QJsonValue value;
    if (!pickMember(description, key, value)) {
        urlField.xSet(Vimu::String());
        cacheField.xSet(Vimu::String());
        return false;
    }
    const QString url = textOf(value);
    if (toQString(urlField.xGet()) == url)
        return false;
    urlField.xSet(toVimuString(url));
    cacheField.xSet(Vimu::String());
    if (url.isEmpty())
        return true;
    const Vimu::Path folder = ZoConf::brandFolder(textOf(description.value(QStringLiteral("name"))));
    if (!folder)
        return true;
    const QString saved = downloadToFile(QUrl(url, QUrl::TolerantMode), toQString(*folder));
    if (!saved.isEmpty())
        cacheField.xSet(toVimuString(saved));
    return true;
}

ZoConf::XmlBrand& ZoConf::StyleConf::addBrandFromJson(const QJsonObject& description)
{
    XmlBrand& brand = brands.xAppend();
    const auto name = description.constFind(QStringLiteral("name"));
    brand.name.xSet(toVimuString(name != description.constEnd() ? textOf(*name) : QStringLiteral("New Brand")));
    applyBrandJson(brand, description);
    return brand;
}

bool ZoConf::StyleConf::applyBrandJson(XmlBrand& brand, const QJsonObject& description)
{
    bool changed = false;
    changed |= applyText(brand.loginTitle, description, QStringLiteral("loginTitle"));
    changed |= applyText(brand.appTitle, description, QStringLiteral("appTitle"));

    QJsonValue font;
    if (pickMember(description, QStringLiteral("font"), font)) {
        const Vimu::String family = toVimuString(textOf(font));
        if (toQString(brand.font.family.xGet()) != toQString(family)) {
            brand.font.family.xSet(family);
            changed = true;
        }
    } else if (!isKnownFontFamily(toQString(brand.font.family.xGet()))) {
        brand.font.family.xSet(brand.font.family.xDefault());
    }

    changed |= applyBrandResource(brand.fontFile, brand.fontFileCache, description, QStringLiteral("fontFile"));
    // A family that is not built in survives only with a font file that loads.
    if (loadFontFile(toQString(brand.fontFileCache.xGet())) < 0 && !isKnownFontFamily(toQString(brand.font.family.xGet())))
        brand.font.family.xSet(brand.font.family.xDefault());

    for (int i = 0; i < XmlBrand::PictureCount; ++i)
        changed |= applyBrandResource(brand.pictureUrl(i), brand.pictureCache(i), description,
                                      QString::fromLatin1(XmlBrand::pictureKey(i)));

    Vimu::String firstNewTheme;
    bool hasFirstNew = false;
    const auto themes = description.constFind(QStringLiteral("themes"));
    if (themes != description.constEnd()) {
        const QJsonObject described = themes->toObject();
        QStringList describedNames;
        for (auto it = described.constBegin(); it != described.constEnd(); ++it) {
            if (!it.key().contains(QStringLiteral(".desktop")))
                continue;
            const QJsonObject themeDescription = it->toObject();
            XmlTheme* theme = findTheme(brand, toVimuString(textOf(themeDescription.value(QStringLiteral("name")))));
            if (!theme) {
                XmlTheme& added = addThemeFromJson(brand, themeDescription);
                added.locked.xSet(true);
                if (!hasFirstNew) {
                    firstNewTheme = added.name.xGet();
                    hasFirstNew = true;
                }
                changed = true;
                theme = &added;
            } else {
                changed |= applyThemeJson(*theme, themeDescription);
            }
            // The name the theme really has counts as described: a description without a
            // name keeps the theme it created.
            describedNames.append(toQString(theme->name.xGet()));
        }
        for (int i = brand.themes.xSize() - 1; i >= 0; --i) {
            const XmlTheme& theme = brand.themes[i];
            if (theme.locked.xGet() && !describedNames.contains(toQString(theme.name.xGet())))
                brand.themes.xErase(i);
        }
    } else {
        for (int i = brand.themes.xSize() - 1; i >= 0; --i) {
            const XmlTheme& theme = brand.themes[i];
            const QString name = toQString(theme.name.xGet());
            if (theme.locked.xGet() && name != QLatin1String("Dark") && name != QLatin1String("Light"))
                brand.themes.xErase(i);
        }
    }

    if (brand.themes.xSize() == 0) {
        XmlTheme& dark = addDefaultTheme(brand, 0);
        dark.locked.xSet(true);
        firstNewTheme = dark.name.xGet();
        hasFirstNew = true;
        addDefaultTheme(brand, 1).locked.xSet(true);
    }

    const Vimu::String current = brand.currentTheme.xGet();
    if (current.isEmpty() || !hasTheme(brand, current)) {
        if (hasFirstNew)
            brand.currentTheme.xSet(firstNewTheme);
        else if (brand.themes.xSize() > 0)
            brand.currentTheme.xSet(brand.themes[0].name.xGet());
        changed = true;
    }
    return changed;
}

ZoConf::XmlTheme& ZoConf::StyleConf::addThemeFromJson(XmlBrand& brand, const QJsonObject& description)
{
    const bool dark = description.value(QStringLiteral("type")).toString().compare(QLatin1String("dark"), Qt::CaseInsensitive) == 0;
    XmlTheme& theme = addDefaultTheme(brand, dark ? 0 : 1);
    applyThemeJson(theme, description);
    return theme;
}

bool ZoConf::StyleConf::applyThemeJson(XmlTheme& theme, const QJsonObject& description)
{
    bool changed = false;
    const auto name = description.constFind(QStringLiteral("name"));
    if (name != description.constEnd()) {
        const QString text = textOf(*name);
        if (toQString(theme.name.xGet()) != text) {
            theme.name.xSet(toVimuString(text));
            changed = true;
        }
    }
    const auto simple = description.constFind(QStringLiteral("simplePalette"));
    if (simple != description.constEnd()) {
        const bool flag = simple->toBool(false);
        if (theme.simplePalette.xGet() != flag) {
            theme.simplePalette.xSet(flag);
            changed = true;
        }
    }
    const auto palette = description.constFind(QStringLiteral("palette"));
    if (palette != description.constEnd()) {
        const QJsonObject colors = palette->toObject();
        for (int i = 0; i < PaletteKeyCount; ++i)
            changed |= applyColorJson(theme.palette[i], colors, paletteKeyName(i));
    }
    return changed;
}

QStringList syncBrands(const QMap<QString, QJsonObject>& descriptions)
{
    ZoConf::StyleConf* conf = styleConf();
    if (!conf)
        return QStringList();

    QStringList changed, seen, added;
    for (int i = conf->brands.xSize() - 1; i >= 0; --i) {
        ZoConf::XmlBrand& brand = conf->brands[i];
        const QString name = toQString(brand.name.xGet());
        const auto description = descriptions.constFind(name);
        if (description != descriptions.constEnd()) {
            if (conf->applyBrandJson(brand, *description) && brand.name.xGet() == conf->currentBrand.xGet())
                changed.append(name);
            seen.append(name);
        } else if (name != defaultBrandName()) {
            try {
                conf->removeBrand(brand.name.xGet());
            } catch (const Vimu::Error& e) {
                // A brand of the global settings file is not the user's to remove; the
                // other brands still need their merge.
                Vimu::printWarning(e, toVimuString(QStringLiteral("brand %1 kept").arg(name)));
            }
        }
    }
    for (auto it = descriptions.constBegin(); it != descriptions.constEnd(); ++it) {
        if (seen.contains(it.key()))
            continue;
        conf->addBrandFromJson(*it);
        added.append(it.key());
    }

    const QString current = toQString(conf->currentBrand.xGet());
    if (added.size() == 1 && seen.isEmpty()) {
        conf->currentBrand.xSet(toVimuString(added.first()));
    } else if ((current.isEmpty() || !conf->hasBrand(toVimuString(current))) && conf->brands.xSize() > 0) {
        if (seen.isEmpty()) {
            conf->currentBrand.xSet(conf->currentBrand.xDefault());
        } else {
            conf->currentBrand.xSet(toVimuString(seen.first()));
            changed = seen;
        }
    }
    return added.isEmpty() ? changed : added + seen;
}
