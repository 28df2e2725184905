// ZoTranslator: translates short texts (the plain text of messages) through the cloud
// translation service and keeps every translation it receives in a cache by target language
// and text id. The cache and the settings live in the record "translator" (a global file and
// the personal file), so translations survive a restart.
//
//     ZoTranslator* translator = new ZoTranslator();        // one for the whole run
//     translator->setLanguage("en");
//     const auto [text, from] = translator->cachedTranslation(id, stamp);   // never the network
//     connect(translator, SIGNAL(finished(QString)), viewer, SLOT(refresh(QString)));
//     translator->translate(id, plainText, stamp, QString());              // asynchronous
//
// The service's key is the installation's: it comes from the constructor, the environment
// ("PELLORA_TRANSLATOR_KEY") or the global file, never from the personal file, and it is
// neither stored there nor logged. Requests go only to https addresses (http only to the
// loopback address). GUI thread.
#pragma once

// moc cannot read the standard library's concepts the base library pulls in.
#ifndef Q_MOC_RUN
#include <vimu/string.h>
#include <vimu/xmlarray.h>
#include <vimu/xmlroot.h>
#include <vimu/xmlvalue.h>

#include <map>
#include <memory>
#include <utility>
#endif

#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

namespace ZoConf {

struct XmlTranslation : Vimu::xmlStruct {
    XmlTranslation(Vimu::xmlContainer* parent, const Vimu::String& name);
    ~XmlTranslation() override;
    XmlTranslation& operator=(const XmlTranslation& other);

    Vimu::xmlString id;           // "id"
    Vimu::xmlString text;         // "text"
    Vimu::xmlInt64 date;          // "date": the stamp of the source text
    Vimu::xmlString langFrom;     // "langFrom"
};

struct XmlTranslationLang : Vimu::xmlStruct {
    XmlTranslationLang(Vimu::xmlContainer* parent, const Vimu::String& name);
    ~XmlTranslationLang() override;
    XmlTranslationLang& operator=(const XmlTranslationLang& other);

    Vimu::xmlString langTo;                              // "langTo"
    Vimu::xmlArray<XmlTranslation> translations;         // "translations/translation"
};

struct XmlTranslationServer : Vimu::xmlStruct {
    XmlTranslationServer(Vimu::xmlContainer* parent, const Vimu::String& name);
    ~XmlTranslationServer() override;

    Vimu::xmlString tokenUrl;        // "tokenUrl": kept, not used
    Vimu::xmlString translationUrl;  // "translationUrl"
    Vimu::xmlString languagesUrl;    // "languagesUrl"
    Vimu::xmlString key;             // "key": the installation's, read from the global levels
    Vimu::xmlString catalog;         // "catalog": the folder identifier
};

struct TranslatorConf : Vimu::xmlDoubleRoot {
    TranslatorConf();
    ~TranslatorConf() override;

    Vimu::xmlArray<XmlTranslationLang> dicts;   // "dicts/dict"
    Vimu::xmlString language;                   // "language": empty is the system's
    XmlTranslationServer server;                // "server"
    Vimu::xmlBool showDialog;                   // "showDialog"
};

} // namespace ZoConf

class ZoTranslator : public QObject {
    Q_OBJECT
public:
    struct CachedTranslation {
        Vimu::String text;
        qint64 date = 0;
        Vimu::String langFrom;
        bool isAbsent() const { return text.isEmpty() && langFrom.isEmpty() && date == 0; }
    };
    using Cache = std::map<Vimu::String, std::map<Vimu::String, CachedTranslation>>;

    // A non-empty key takes the place of the installation's; settingsXml is the level below
    // the global file.
    explicit ZoTranslator(const QString& key = QString(), const Vimu::String& settingsXml = Vimu::String());
    ZoTranslator(const QSharedPointer<QNetworkAccessManager>& network, const QString& key = QString(),
                 const Vimu::String& settingsXml = Vimu::String());
    // Stores the settings and the cache into the personal file.
    ~ZoTranslator() override;

    // The service's languages by code, asked for (waiting up to 10 s) while none are known.
    // Throws Vimu::Error 6101, 6004 or 1.
    const QMap<QString, QString>& languages();
    // One request; `finished` follows once the result is cached. Throws 6101 when no request
    // could be made. An empty text does nothing.
    void translate(const QString& id, const QString& text, qint64 date, const QString& from);
    // The translation and its source language, for this very stamp in the current target
    // language; two empty strings otherwise.
    std::pair<Vimu::String, Vimu::String> cachedTranslation(const QString& id, qint64 date) const;

    QString language() const { return zLanguage; }
    void setLanguage(const QString& code) { zLanguage = code; }
    QString sourceLanguage() const { return zSourceLanguage; }
    void setSourceLanguage(const QString& code) { zSourceLanguage = code; }
    bool showDialog() const { return zShowDialog; }
    void setShowDialog(bool flag) { zShowDialog = flag; }

    const Cache& cache() const { return zCache; }

    // The service's texts, free of the network (the fuzz target and the tests use them).
    // Backslashes doubled, then one before each apostrophe.
    static QString escapeText(const QString& text);
    // The compact JSON body of a translation, members in name order.
    static QByteArray translationBody(const QString& folderId, const QString& source, const QString& target,
                                      const QString& text);
    // Named entries of "languages" by code; a later code replaces an earlier one.
    static QMap<QString, QString> parseLanguages(const QByteArray& body);
    // The first of "translations": false when there is none.
    static bool parseTranslation(const QByteArray& body, QString& text, QString& detectedLanguage);
    // https, or http to the loopback address.
    static bool isAllowedUrl(const QUrl& url);

signals:
    void finished(QString id);

private slots:
    void requestFinished();

private:
    void loadSettings(const Vimu::String& settingsXml);
    void loadLanguages();
    void saveSettings();
    QNetworkReply* post(const QString& address, const QByteArray& body);

    std::unique_ptr<ZoConf::TranslatorConf> zSettings;
    QSharedPointer<QNetworkAccessManager> zNetwork;
    QString zKey;
    // The key as the installation's levels give it: what the personal file must not differ in.
    Vimu::String zInstalledKey;
    QString zFolderId;
    QString zTranslationUrl;
    QString zLanguagesUrl;
    Cache zCache;
    QMap<QString, QString> zLanguages;
    QString zLanguage;
    QString zSourceLanguage;
    bool zShowDialog = true;
};
