// The translator's readers of the service's answers (the language list and a translation)
// and the body it writes for a text. Every input is both answers and a text.
#include "zotranslator.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)ZoTranslator::parseLanguages(bytes);
    QString text;
    QString detected;
    (void)ZoTranslator::parseTranslation(bytes, text, detected);

    // A body always carries the text back unchanged once its escaping is undone.
    const QString sent = QString::fromUtf8(bytes);
    const QByteArray body = ZoTranslator::translationBody(QStringLiteral("F"), QString(), QStringLiteral("en"), sent);
    const QString carried = QJsonDocument::fromJson(body).object().value(QStringLiteral("texts")).toArray().at(0).toString();
    QString unescaped;
    for (qsizetype i = 0; i < carried.size(); ++i) {
        if (carried[i] == QLatin1Char('\\') && i + 1 < carried.size())
            ++i;
        unescaped += carried[i];
    }
    if (unescaped != sent)
        std::abort();
    return 0;
}
