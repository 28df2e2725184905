// The style settings services: styled widgets, saving, the language, tagged texts and the
// spell-check dictionaries.
#include "zostyleservices.h"

#include "zosettingswidget.h"
#include "zospell.h"
#include "zostylesettings.h"
#include "zovalues.h"

#include <vimu/log.h>

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

namespace {

ZoConf::StyleConf* styleConf()
{
    ZoStyleSettings* settings = styleSettings();
    return settings ? settings->conf : nullptr;
}

// A dictionary is named by its locale ("en_US") and addressed by its path without ending.
QString dictionaryPath(const QString& name) { return appDictionariesFolder() + name; }

QString defaultDictionaryPath()
{
    return dictionaryPath(localeNameForLanguage() == QLatin1String("ru_RU") ? QStringLiteral("ru_RU")
                                                                           : QStringLiteral("en_US"));
}

QString userDictionaryPath(const ZoConf::StyleConf& conf)
{
    const Vimu::Path personal = conf.xFindPersonalCfg(true);
    const Vimu::Path folder = personal.filePath();
    return ~folder ? toQString(*folder) + QStringLiteral("/user.dic") : QString();
}

void recordDictionary(ZoConf::StyleConf& conf, const QString& name)
{
    const Vimu::String wanted = toVimuString(name);
    for (int i = 0; i < conf.spellDicts.xSize(); ++i)
        if (conf.spellDicts[i].xGet() == wanted)
            return;
    conf.spellDicts.xAppend().xSet(wanted);
}

} // namespace

ZoConf::WidgetStyle::~WidgetStyle() { unregisterWidgetStyle(this); }

ZoConf::WidgetStyle* registerWidgetStyle(ZoConf::WidgetStyle* style)
{
    if (ZoStyleSettings* settings = styleSettings())
        settings->registeredWidgets.insert(style);
    return style;
}

void unregisterWidgetStyle(ZoConf::WidgetStyle* style)
{
    ZoStyleSettings* settings = styleSettings();
    if (settings && !settings->registeredWidgets.isEmpty())
        settings->registeredWidgets.remove(style);
}

void saveStyleSettings()
{
    ZoStyleSettings* settings = styleSettings();
    if (!settings || !settings->conf)
        return;
    if (settings->iconCache.isDetached())
        settings->iconCache.clear();
    else
        settings->iconCache = QHash<QString, QPixmap>();
    settings->applyStyle();
    settings->conf->xStore();
}

void applyStyleChange()
{
    ZoStyleSettings* settings = styleSettings();
    if (!settings)
        return;
    if (settings->settingsPages)
        settings->settingsPages->saveAndApply();
    else
        saveStyleSettings();
}

void setInterfaceLanguage(const QString& languageName)
{
    ZoConf::StyleConf* conf = styleConf();
    if (!conf)
        return;
    const QStringList names = interfaceLanguageNames();
    const int index = std::max<int>(0, static_cast<int>(names.indexOf(languageName)));
    conf->langCode.xSet(toVimuString(index == 1 ? QStringLiteral("ru") : QStringLiteral("en")));
    conf->xStore();
}

QString localizedText(const QString& text) { return localizedText(text, currentLanguageCode()); }

QString localizedText(const QString& text, const QString& languageCode)
{
    const auto partFor = [&text](const QString& code, QString& part) {
        const QString tag = QRegularExpression::escape(code);
        const QRegularExpression tagged(QStringLiteral("<%1>(.*?)</%1>").arg(tag),
                                        QRegularExpression::CaseInsensitiveOption
                                            | QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = tagged.match(text);
        if (!match.hasMatch())
            return false;
        part = match.captured(1);
        return true;
    };
    QString part;
    if (partFor(languageCode, part))
        return part;
    if (languageCode != QLatin1String("en") && partFor(QStringLiteral("en"), part))
        return part;
    return text;
}

bool useOsLocale()
{
    const ZoConf::StyleConf* conf = styleConf();
    return conf && conf->osLocale.xGet();
}

void setXmlColor(ZoConf::XmlColor& record, const QColor& color)
{
    record.rgba.xSet(toVimuString(color.name(QColor::HexArgb)));
}

void loadSpellDictionaries(const QString& name)
{
    ZoStyleSettings* settings = styleSettings();
    if (!settings || !settings->conf)
        return;
    ZoConf::StyleConf& conf = *settings->conf;
    try {
        QStringList names;
        if (!name.isEmpty())
            names.append(name);
        else
            for (int i = 0; i < conf.spellDicts.xSize(); ++i)
                names.append(toQString(conf.spellDicts[i].xGet()));
        if (names.isEmpty())
            names.append(QLocale::system().name());

        if (settings->dictionarySet) {
            for (const QString& each : names)
                settings->dictionarySet->load(dictionaryPath(each));
        } else {
            const QString userDictionary = userDictionaryPath(conf);
            for (const QString& each : names) {
                QString path = dictionaryPath(each);
                const QFileInfo words(path + QStringLiteral(".dic"));
                if (!words.exists() || words.isDir())
                    path = defaultDictionaryPath();
                if (settings->dictionarySet)
                    settings->dictionarySet->load(path);
                else
                    settings->dictionarySet = new SpellDictionaries(path, userDictionary);
            }
        }
        for (const QString& each : names)
            recordDictionary(conf, each);
        conf.xStore();
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String());
    }
}

void removeSpellDictionary(const QString& name)
{
    ZoStyleSettings* settings = styleSettings();
    if (name.isEmpty() || !settings || !settings->conf)
        return;
    try {
        if (settings->dictionarySet)
            settings->dictionarySet->unload(dictionaryPath(name));
        const int index = settings->spellDictionaryIndex(name);
        if (index >= 0) {
            settings->conf->spellDicts.xErase(index);
            settings->conf->xStore();
        }
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String());
    }
}

void setNoSpell(bool off)
{
    ZoStyleSettings* settings = styleSettings();
    if (!settings || !settings->conf)
        return;
    settings->noSpell = off;
    settings->conf->noSpell.xSet(off);
    try {
        settings->conf->xStore();
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String());
    }
}

QStringList spellDictionaries()
{
    QStringList names;
    if (const ZoConf::StyleConf* conf = styleConf())
        for (int i = 0; i < conf->spellDicts.xSize(); ++i)
            names.append(toQString(conf->spellDicts[i].xGet()));
    return names;
}

SpellDictionaries* spellChecker()
{
    ZoStyleSettings* settings = styleSettings();
    if (!settings)
        return nullptr;
    if (!settings->dictionarySet)
        loadSpellDictionaries(QString());
    return settings->dictionarySet;
}
