// The cloud text translator and its record.
#include "zotranslator.h"

#include "zovalues.h"

#include <vimu/error.h>
#include <vimu/log.h>

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int languagesWaitMs = 10000;
const char* const keyVariable = "PELLORA_TRANSLATOR_KEY";
const char* const serviceEndpoint = "https://translate.api.cloud.yandex.net";

Vimu::String keyOfLevel(const Vimu::String& text)
{
    if (text.isEmpty())
        return Vimu::String();
    ZoConf::TranslatorConf level;
    level.xLoadDefaults(text);
    return level.server.key.xGet();
}

} // namespace

namespace ZoConf {

XmlTranslation::XmlTranslation(Vimu::xmlContainer* parent, const Vimu::String& name)
    : xmlStruct(parent, name), id(this, "id", Vimu::String()), text(this, "text", Vimu::String()), date(this, "date", 0),
      langFrom(this, "langFrom", Vimu::String())
{
}

XmlTranslation::~XmlTranslation() = default;

XmlTranslation& XmlTranslation::operator=(const XmlTranslation& other)
{
    xmlStruct::operator=(other);
    id = other.id;
    text = other.text;
    date = other.date;
    langFrom = other.langFrom;
    return *this;
}

XmlTranslationLang::XmlTranslationLang(Vimu::xmlContainer* parent, const Vimu::String& name)
    : xmlStruct(parent, name), langTo(this, "langTo", Vimu::String()), translations(this, "translations/translation", false)
{
}

XmlTranslationLang::~XmlTranslationLang() = default;

XmlTranslationLang& XmlTranslationLang::operator=(const XmlTranslationLang& other)
{
    xmlStruct::operator=(other);
    langTo = other.langTo;
    translations = other.translations;
    return *this;
}

XmlTranslationServer::XmlTranslationServer(Vimu::xmlContainer* parent, const Vimu::String& name)
    : xmlStruct(parent, name), tokenUrl(this, "tokenUrl", Vimu::String()),
      translationUrl(this, "translationUrl", Vimu::String(serviceEndpoint) + "/translate/v2/translate"),
      languagesUrl(this, "languagesUrl", Vimu::String(serviceEndpoint) + "/translate/v2/languages"),
      key(this, "key", Vimu::String()), catalog(this, "catalog", Vimu::String())
{
}

XmlTranslationServer::~XmlTranslationServer() = default;

TranslatorConf::TranslatorConf()
    : xmlDoubleRoot(Vimu::String("translator"), false, Vimu::String(), Vimu::String()), dicts(this, "dicts/dict", false),
      language(this, "language", Vimu::String()), server(this, "server"), showDialog(this, "showDialog", true)
{
}

TranslatorConf::~TranslatorConf() = default;

} // namespace ZoConf

ZoTranslator::ZoTranslator(const QString& key, const Vimu::String& settingsXml)
    : ZoTranslator(QSharedPointer<QNetworkAccessManager>(), key, settingsXml)
{
}

ZoTranslator::ZoTranslator(const QSharedPointer<QNetworkAccessManager>& network, const QString& key,
                           const Vimu::String& settingsXml)
    : zNetwork(network), zKey(key)
{
    if (!zNetwork)
        zNetwork = QSharedPointer<QNetworkAccessManager>(new QNetworkAccessManager(this), [](QNetworkAccessManager*) {
            // A child of the translator: it goes with it.
        });
    loadSettings(settingsXml);
}

ZoTranslator::~ZoTranslator() { saveSettings(); }

void ZoTranslator::loadSettings(const Vimu::String& settingsXml)
{
    zSettings = std::make_unique<ZoConf::TranslatorConf>();
    try {
        zSettings->xLoad(settingsXml);
    } catch (const Vimu::Error& error) {
        Vimu::printWarning(error, Vimu::String());
    }
    zFolderId = toQString(zSettings->server.catalog.xGet());
    zLanguagesUrl = toQString(zSettings->server.languagesUrl.xGet());
    zTranslationUrl = toQString(zSettings->server.translationUrl.xGet());

    // The key is the installation's: the global file over the given text; a key in the
    // personal file is not taken.
    try {
        const Vimu::Path global = zSettings->xFindGlobalCfg(false);
        QFile file(toQString(*global));
        if (~global && file.open(QIODevice::ReadOnly))
            zInstalledKey = keyOfLevel(Vimu::String(file.readAll().constData()));
        if (zInstalledKey.isEmpty())
            zInstalledKey = keyOfLevel(settingsXml);
    } catch (const Vimu::Error& error) {
        Vimu::printWarning(error, Vimu::String("translator key"));
    }
    if (zKey.isEmpty())
        zKey = qEnvironmentVariable(keyVariable);
    if (zKey.isEmpty())
        zKey = toQString(zInstalledKey);

    zCache.clear();
    for (int i = 0; i < zSettings->dicts.xSize(); ++i) {
        const ZoConf::XmlTranslationLang& dict = zSettings->dicts[i];
        std::map<Vimu::String, CachedTranslation> entries;
        for (int j = 0; j < dict.translations.xSize(); ++j) {
            const ZoConf::XmlTranslation& entry = dict.translations[j];
            entries[entry.id.xGet()] = CachedTranslation{entry.text.xGet(), entry.date.xGet(), entry.langFrom.xGet()};
        }
        zCache[dict.langTo.xGet()] = std::move(entries);
    }

    zLanguage = toQString(zSettings->language.xGet());
    if (zLanguage.isEmpty())
        zLanguage = QLocale::system().bcp47Name().section(QLatin1Char('-'), 0, 0);
    zShowDialog = zSettings->showDialog.xGet();
}

void ZoTranslator::saveSettings()
{
    try {
        zSettings->dicts.xResize(0);
        for (const auto& [language, entries] : zCache) {
            ZoConf::XmlTranslationLang& dict = zSettings->dicts.xAppend();
            dict.langTo.xSet(language);
            for (const auto& [id, entry] : entries) {
                ZoConf::XmlTranslation& translation = dict.translations.xAppend();
                translation.id.xSet(id);
                translation.date.xSet(entry.date);
                translation.text.xSet(entry.text);
                translation.langFrom.xSet(entry.langFrom);
            }
        }
        zSettings->language.xSet(toVimuString(zLanguage));
        zSettings->showDialog.xSet(zShowDialog);
        // Equal to the installation's levels, the key has no place in the personal file.
        zSettings->server.key.xSet(zInstalledKey);
        zSettings->xStore();
    } catch (const Vimu::Error& error) {
        Vimu::printWarning(error, Vimu::String("translator settings not stored"));
    }
}

bool ZoTranslator::isAllowedUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QHostAddress host(url.host());
    return url.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback());
}

QNetworkReply* ZoTranslator::post(const QString& address, const QByteArray& body)
{
    const QUrl url(address, QUrl::TolerantMode);
    if (!isAllowedUrl(url)) {
        // The key would travel in the clear or to a place that is not the service.
        Vimu::printWarning(toVimuString(QStringLiteral("Translator: refused the address %1").arg(url.toDisplayString())));
        return nullptr;
    }
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", QStringLiteral("Api-Key %1").arg(zKey).toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return zNetwork->post(request, body);
}

const QMap<QString, QString>& ZoTranslator::languages()
{
    if (zLanguages.isEmpty())
        loadLanguages();
    return zLanguages;
}

void ZoTranslator::loadLanguages()
{
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("folderId"), zFolderId}}).toJson(QJsonDocument::Compact);
    QPointer<QNetworkReply> reply = post(zLanguagesUrl, body);
    if (!reply)
        throw Vimu::Error(6101, "Translator languages error");
    QPointer<ZoTranslator> self(this);
    {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(languagesWaitMs);
        if (!reply->isFinished())
            loop.exec();
    }
    // Other events ran in the wait: this object or the reply may be gone.
    if (!self || !reply) {
        if (reply)
            reply->deleteLater();
        throw Vimu::Error(6004, "Translator languages error");
    }
    if (!reply->isFinished()) {
        // Given up on: it must not go on running for nobody.
        reply->abort();
        reply->deleteLater();
        throw Vimu::Error(6004, "Translator languages error");
    }
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        throw Vimu::Error(1, toVimuString(QStringLiteral("Translator languages error: %1").arg(reply->errorString())));
    const QMap<QString, QString> parsed = parseLanguages(reply->readAll());
    // A list filled by a nested call in the meantime is merged, not lost.
    for (auto it = parsed.begin(); it != parsed.end(); ++it)
        zLanguages.insert(it.key(), it.value());
}

QMap<QString, QString> ZoTranslator::parseLanguages(const QByteArray& body)
{
    QMap<QString, QString> list;
    const QJsonArray entries = QJsonDocument::fromJson(body).object().value(QStringLiteral("languages")).toArray();
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        const QJsonValue name = entry.value(QStringLiteral("name"));
        if (name.isString() && !name.toString().isEmpty())
            list.insert(entry.value(QStringLiteral("code")).toString(), name.toString());
    }
    return list;
}

QString ZoTranslator::escapeText(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return escaped;
}

QByteArray ZoTranslator::translationBody(const QString& folderId, const QString& source, const QString& target,
                                         const QString& text)
{
    // QJsonObject keeps its members in name order.
    QJsonObject body{{QStringLiteral("folderId"), folderId},
                     {QStringLiteral("targetLanguageCode"), target},
                     {QStringLiteral("texts"), QJsonArray{escapeText(text)}}};
    if (!source.isEmpty())
        body.insert(QStringLiteral("sourceLanguageCode"), source);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void ZoTranslator::translate(const QString& id, const QString& text, qint64 date, const QString& from)
{
    if (text.isEmpty())
        return;
    const QString source = from.isEmpty() ? zSourceLanguage : from;
    QNetworkReply* reply = post(zTranslationUrl, translationBody(zFolderId, source, zLanguage, text));
    if (!reply)
        throw Vimu::Error(6101, toVimuString(QStringLiteral("Translator translation %1 error").arg(zLanguage)));
    reply->setProperty("id", id);
    reply->setProperty("date", date);
    reply->setProperty("to", zLanguage);
    if (!source.isEmpty())
        reply->setProperty("from", source);
    connect(reply, SIGNAL(finished()), this, SLOT(requestFinished()));
}

bool ZoTranslator::parseTranslation(const QByteArray& body, QString& text, QString& detectedLanguage)
{
    const QJsonArray translations =
        QJsonDocument::fromJson(body).object().value(QStringLiteral("translations")).toArray();
    if (translations.isEmpty())
        return false;
    const QJsonObject first = translations.first().toObject();
    text = first.value(QStringLiteral("text")).toString();
    const QJsonValue detected = first.value(QStringLiteral("detectedLanguageCode"));
    detectedLanguage = detected.isString() ? detected.toString() : QString();
    return true;
}

void ZoTranslator::requestFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        Vimu::printWarning(toVimuString(reply->errorString()));
        return;
    }
    QString text;
    QString detected;
    if (!parseTranslation(reply->readAll(), text, detected))
        return;
    const QString from = detected.isEmpty() ? reply->property("from").toString() : detected;
    const QString id = reply->property("id").toString();
    zCache[toVimuString(reply->property("to").toString())][toVimuString(id)] =
        CachedTranslation{toVimuString(text), reply->property("date").toLongLong(), toVimuString(from)};
    emit finished(id);
}

std::pair<Vimu::String, Vimu::String> ZoTranslator::cachedTranslation(const QString& id, qint64 date) const
{
    const auto language = zCache.find(toVimuString(zLanguage));
    if (language == zCache.end())
        return {};
    const auto entry = language->second.find(toVimuString(id));
    if (entry == language->second.end() || entry->second.isAbsent() || entry->second.date != date)
        return {};
    return {entry->second.text, entry->second.langFrom};
}
