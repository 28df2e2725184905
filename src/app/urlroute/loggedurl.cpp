#include "loggedurl.h"

#include <QList>
#include <QUrl>

namespace {

const QStringList secretNames{QStringLiteral("pwd"), QStringLiteral("token")};

bool isNamed(QStringView item, const QStringList& names)
{
    const qsizetype eq = item.indexOf(QLatin1Char('='));
    const QStringView key = eq < 0 ? item : item.left(eq);
    // "p%77d" and "PWD" reach a query reader as "pwd" too.
    const QString decoded = QUrl::fromPercentEncoding(key.toUtf8()).trimmed();
    for (const QString& name : names)
        if (decoded.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Rewrites the items after the first "?" (the query, and the part of a fragment that looks
// like one);
// `blank` true keeps the names with "***" as their values, false drops the items.
QString rewriteQuery(const QString& text, const QStringList& names, bool blank)
{
    const qsizetype start = text.indexOf(QLatin1Char('?'));
    if (start < 0)
        return text;
    struct Piece {
        QChar delimiter;
        QString text;
    };
    // Inside the query a "?" is a plain character; in a fragment the first "?" starts items of
    // their own, which some pages read as a query.
    QList<Piece> pieces;
    bool fragmentQuery = false;
    for (qsizetype i = start; i < text.size();) {
        const bool splitsAtQuestion = text[i] == QLatin1Char('#') && !fragmentQuery;
        qsizetype next = i + 1;
        while (next < text.size() && text[next] != QLatin1Char('&') && text[next] != QLatin1Char('#')
               && !(splitsAtQuestion && text[next] == QLatin1Char('?')))
            ++next;
        if (splitsAtQuestion && next < text.size() && text[next] == QLatin1Char('?'))
            fragmentQuery = true;
        pieces.append({text[i], text.mid(i + 1, next - i - 1)});
        i = next;
    }
    bool touched = false;
    for (qsizetype i = 0; i < pieces.size();) {
        if (!isNamed(pieces[i].text, names)) {
            ++i;
            continue;
        }
        touched = true;
        if (blank) {
            const qsizetype eq = pieces[i].text.indexOf(QLatin1Char('='));
            pieces[i].text = (eq < 0 ? pieces[i].text : pieces[i].text.left(eq)) + QStringLiteral("=***");
            ++i;
            continue;
        }
        // A dropped first item hands its "?" (or "#") on to the item after it.
        if (pieces[i].delimiter != QLatin1Char('&') && i + 1 < pieces.size()
            && pieces[i + 1].delimiter == QLatin1Char('&'))
            pieces[i + 1].delimiter = pieces[i].delimiter;
        pieces.removeAt(i);
    }
    if (!touched)
        return text;
    QString result = text.left(start);
    for (const Piece& piece : std::as_const(pieces))
        result += piece.delimiter + piece.text;
    return result;
}

} // namespace

QString loggedUrl(const QString& text)
{
    return rewriteQuery(text, secretNames, true);
}

QString withoutQueryItems(const QString& text, const QStringList& names)
{
    return rewriteQuery(text, names, false);
}
