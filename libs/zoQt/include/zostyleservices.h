// The style settings as the rest of the program reaches them: styled widgets that follow
// every new style, saving and re-applying the settings, the interface language and the
// language-tagged texts, the locale choice, and the spell-check dictionaries. Each function
// works on the process-wide style object and does nothing (or answers empty or false)
// while it does not exist.
//
//     class Panel : public QWidget, public ZoConf::WidgetStyle {
//         Panel() { registerWidgetStyle(this); }
//         void styleChanged() override { update(); }
//     };
//     localizedText("<en>Project</en><ru>Проект</ru>");   // by the interface language
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

class SpellDictionaries;

namespace ZoConf {

struct XmlColor;

// The mix-in of styled widgets. The style object calls styleChanged after every application
// of the style; the mix-in leaves the set when it is destroyed.
class WidgetStyle {
public:
    WidgetStyle() = default;
    WidgetStyle(const WidgetStyle&) = delete;
    WidgetStyle& operator=(const WidgetStyle&) = delete;
    virtual ~WidgetStyle();
    virtual void styleChanged() = 0;
};

} // namespace ZoConf

ZoConf::WidgetStyle* registerWidgetStyle(ZoConf::WidgetStyle* style);
void unregisterWidgetStyle(ZoConf::WidgetStyle* style);

// Applies the style again and stores the settings file; errors of the store reach the caller.
void saveStyleSettings();
// saveStyleSettings, then the settings window refreshes and announces applyPreset().
void applyStyleChange();

// Records the language of that display name ("English", "Русский"; anything else English);
// the translated interface follows at the next start.
void setInterfaceLanguage(const QString& languageName);
// The part of a tagged text ("<en>Yes</en><ru>Да</ru>") for the interface language, else
// the English part, else the whole text. Tags match without regard to case.
QString localizedText(const QString& text);
QString localizedText(const QString& text, const QString& languageCode);
bool useOsLocale();
// "#aarrggbb" into the record; the settings file is not stored.
void setXmlColor(ZoConf::XmlColor& record, const QColor& color);

// Loads a dictionary by locale name ("en_US"), or with an empty name the recorded ones (the
// system locale's when none is recorded), and records the names.
void loadSpellDictionaries(const QString& name);
void removeSpellDictionary(const QString& name);
void setNoSpell(bool off);
QStringList spellDictionaries();
// The dictionary set, loading the recorded dictionaries on first use.
SpellDictionaries* spellChecker();
