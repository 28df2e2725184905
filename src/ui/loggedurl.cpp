#include "loggedurl.h"

#include <QUrl>
#include <QUrlQuery>

QString loggedUrl(const QString& text)
{
    QUrl url(text);
    if (!url.isValid() || !url.hasQuery())
        return text;
    QUrlQuery query(url);
    bool blanked = false;
    for (const char* secret : {"pwd", "token"}) {
        const QString key = QLatin1String(secret);
        if (query.hasQueryItem(key)) {
            query.removeAllQueryItems(key);
            query.addQueryItem(key, QStringLiteral("***"));
            blanked = true;
        }
    }
    if (!blanked)
        return text;
    url.setQuery(query);
    return url.toString();
}
