// Markdown of messages through both modes, the image sources of the result, and the
// sanitiser that stands before every web view: no script survives, and a second pass changes
// nothing.
#include "zohtml.h"

#include "support/fuzzapp.h"

#include <QGuiApplication>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// In sanitised HTML every "<" opens a tag the sanitiser wrote, with double-quoted values:
// any other "<", an event attribute, an element that runs code or a script address is a
// fault.
bool hasActiveContent(const QString& html)
{
    static const QRegularExpression tag(QStringLiteral(R"re(<(/?)([a-z0-9]+)((?:\s+[^\s=>/"]+(?:="[^"]*")?)*)\s*/?>)re"));
    static const QRegularExpression attribute(QStringLiteral(R"re(\s+([^\s=>/"]+)(?:="([^"]*)")?)re"));
    static const QStringList code = {QStringLiteral("script"), QStringLiteral("iframe"), QStringLiteral("style"),
                                     QStringLiteral("object"), QStringLiteral("embed"), QStringLiteral("svg"),
                                     QStringLiteral("math"), QStringLiteral("form")};
    qsizetype tags = 0;
    QRegularExpressionMatchIterator tagMatches = tag.globalMatch(html);
    while (tagMatches.hasNext()) {
        const QRegularExpressionMatch match = tagMatches.next();
        ++tags;
        if (code.contains(match.captured(2)))
            return true;
        QRegularExpressionMatchIterator attributes = attribute.globalMatch(match.captured(3));
        while (attributes.hasNext()) {
            const QRegularExpressionMatch a = attributes.next();
            const QString name = a.captured(1);
            const QString value = a.captured(2).trimmed().toLower();
            if (name.startsWith(QLatin1String("on")) || name == QLatin1String("style"))
                return true;
            if ((name == QLatin1String("href") || name == QLatin1String("src"))
                && (value.startsWith(QLatin1String("javascript:")) || value.startsWith(QLatin1String("vbscript:"))))
                return true;
        }
    }
    return html.count(QLatin1Char('<')) != tags;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The rich mode reads the application palette.
    fuzz::offscreenApplication<QGuiApplication>("markdown_fuzz");

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const bool rich : {false, true}) {
        const QString html = markdownToHtml(text, rich);
        (void)imageSourcesFromHtml(html, false);
        (void)imageSourcesFromHtml(html, true);
        const QString safe = sanitizeHtml(html);
        if (hasActiveContent(safe) || sanitizeHtml(safe) != safe)
            std::abort();
    }
    // Raw HTML straight into the sanitiser too.
    const QString safe = sanitizeHtml(text);
    if (hasActiveContent(safe) || sanitizeHtml(safe) != safe)
        std::abort();
    return 0;
}
