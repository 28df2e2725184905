// Brands and themes at run time: choosing the current brand and theme (login window,
// workspace wizards) and merging the brand descriptions that the servers send at login.
//
//     const QStringList offered = syncBrands(descriptions);   // name -> JSON description
//     if (offered.size() == 1) applyStyleChange();
//     setCurrentBrandAndTheme(chosenBrand, chosenTheme);
//
// Each function works on the process-wide style object and does nothing (or answers empty)
// while it does not exist. The setters apply and store the style when they change something.
#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

namespace Vimu {
class xmlString;
}
namespace ZoConf {
struct XmlColor;
}

void setCurrentBrand(const QString& brandName);
void setCurrentBrandAndTheme(const QString& brandName, const QString& themeName);
void setCurrentTheme(const QString& themeName);
QString currentThemeName();
QStringList brandThemeNames(const QString& brandName);
QStringList currentBrandThemeNames();

// Updates the known brands from their descriptions, removes those no description names
// (never "Pellora"), adds the new ones and fixes the current brand. Returns the brand names
// to offer. The record changes in memory only.
QStringList syncBrands(const QMap<QString, QJsonObject>& descriptions);
// The URL of a picture or font file from the description (its ".desktop" form first);
// a new URL is downloaded into the brand's folder. True when the URL changed.
bool applyBrandResource(Vimu::xmlString& urlField, Vimu::xmlString& cacheField, const QJsonObject& description,
                        const QString& key);
// The colour of `key` in a palette object, made opaque; true when the record changed.
bool applyColorJson(ZoConf::XmlColor& color, const QJsonObject& palette, const QString& key);
// The built-in families and "Arial".
QStringList brandFontFamilies();
