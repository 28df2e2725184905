// Markdown to HTML through cmark-gfm, and the rework for Qt's rich-text engine.
#include "zohtml.h"

#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QUrl>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

namespace {

QString renderWithCmark(const QString& markdown)
{
    cmark_gfm_core_extensions_ensure_registered();
    const int options = CMARK_OPT_UNSAFE;
    cmark_parser* parser = cmark_parser_new(options);
    for (const char* name : {"table", "autolink", "strikethrough", "tasklist", "tagfilter"}) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), static_cast<size_t>(utf8.size()));
    cmark_node* document = cmark_parser_finish(parser);
    char* html = cmark_render_html(document, options, cmark_parser_get_syntax_extensions(parser));
    const QString result = QString::fromUtf8(html);
    cmark_get_default_mem_allocator()->free(html);
    cmark_node_free(document);
    cmark_parser_free(parser);
    return result;
}

// Images the service serves by content hash refer to the bare hash. The caption is
// non-greedy, so that two such images on one line are both found.
void rewriteServiceImages(const QString& markdown, QString& working)
{
    static const QRegularExpression image(QStringLiteral(R"re(!\[(.+?)\]\(http[^\)]+hash=(\w+)[^\)]*\))re"));
    QRegularExpressionMatchIterator matches = image.globalMatch(markdown);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        QString alt = match.captured(1);
        alt.replace(QStringLiteral("\\["), QStringLiteral("["));
        alt.replace(QStringLiteral("\\]"), QStringLiteral("]"));
        const QString hash = QString::fromLatin1(QUrl::toPercentEncoding(match.captured(2)));
        working.replace(match.captured(0), QStringLiteral("![") + alt + QStringLiteral("](") + hash + QLatin1Char(')'));
    }
}

// Qt's engine ignores the start number of a list: the numbers are written into the items
// and the list's own are hidden.
void numberOrderedLists(QString& html)
{
    static const QRegularExpression list(QStringLiteral(R"re(<ol[^>]+?start=\"(\d+)\"[^>]*>)re"));
    static const QString hidden = QStringLiteral(" style=\"list-style-type: none;margin-left: 17px\"");
    qsizetype from = 0;
    for (;;) {
        const QRegularExpressionMatch match = list.match(html, from);
        if (!match.hasMatch())
            break;
        const qsizetype tagEnd = match.capturedEnd();
        qsizetype listEnd = html.indexOf(QLatin1String("</ol>"), tagEnd);
        if (listEnd < 0) {
            from = tagEnd;
            continue;
        }
        qlonglong number = match.captured(1).toLongLong();
        qsizetype at = tagEnd;
        for (;;) {
            const qsizetype item = html.indexOf(QLatin1String("<li>"), at);
            if (item < 0 || item >= listEnd)
                break;
            qsizetype insertAt = item + 4;
            if (QStringView(html).mid(insertAt).startsWith(QLatin1String("\n<p>")))
                insertAt += 4;
            const QString label = QString::number(number++) + QStringLiteral(". ");
            html.insert(insertAt, label);
            listEnd += label.size();
            at = insertAt + label.size();
        }
        html.insert(match.capturedStart() + 3, hidden);
        from = tagEnd + hidden.size();
    }
}

QString markdownStyleSheet()
{
    static const QString sheet = QStringLiteral(
        "body { padding: 0; line-height: 1; }\n"
        "p, h1, h2, h3, h4, h5, h6 { border: none; margin: 0; }\n"
        "ol { border: none; -qt-list-indent: 0; margin-left: 30px; }\n"
        "ul { border: none; margin: 8px 0px; }\n"
        "p, li { white-space: pre-wrap; margin: 0; }\n"
        "hr { border: 0; margin: 4px 0; border-top: 1px solid @color_base; }\n"
        "pre { margin-left: 0; margin-top: 16px; margin-bottom: 16px; margin-right: 0; line-height: 1; "
        "padding-left: 8px; padding-right: 8px; padding-top: 8px; padding-bottom: 8px; "
        "background-color: @color_base; border: 1px solid @color_base; white-space: pre-wrap; }\n"
        "code { background-color: @color_base; }\n"
        "pre code { background-color: transparent; }\n"
        "table { border: 1px solid @color_base; margin: 16px 0; font-size: 13px; background-color: @color_base; "
        "border-collapse: collapse; }\n"
        "blockquote { border-left: 4px solid red; }\n"
        "table th { font-weight: 500; }\n"
        "table th, table td { height: unset; line-height: 17px; border: 1px solid @color_base; "
        "padding-left: 10px; padding-right: 10px; padding-top: 5px; padding-bottom: 5px; }");
    QString styled = sheet;
    return styled.replace(QStringLiteral("@color_base"), QGuiApplication::palette().color(QPalette::Window).name());
}

QString forRichText(QString html)
{
    static const QRegularExpression breaks(QStringLiteral(
        "(<\\/p>|<\\/code>|<\\/h[123456]>|<\\/p>(?:\\n<\\/blockquote>)+|(?:<\\/p>)?(?:\\n<\\/li>\\n<\\/[ou]l>)+)"
        "((?:\\n<br\\/>)+)"));
    static const QRegularExpression body(QStringLiteral("<body[^>]*>(.*)</body>"),
                                         QRegularExpression::CaseInsensitiveOption
                                             | QRegularExpression::DotMatchesEverythingOption);
    numberOrderedLists(html);
    html.replace(QStringLiteral("<del>"), QStringLiteral("<s>"));
    html.replace(QStringLiteral("</del>"), QStringLiteral("</s>"));
    html.replace(QStringLiteral("\n</code>"), QStringLiteral("</code>"));
    html.replace(breaks, QStringLiteral("\\2\\1"));
    html.replace(QStringLiteral("\n<br/>"), QStringLiteral("<br/>"));
    const QRegularExpressionMatch bodyMatch = body.match(html);
    const QString content = bodyMatch.hasMatch() ? bodyMatch.captured(1) : html;
    return QStringLiteral("<!DOCTYPE html><html><head><style>") + markdownStyleSheet()
           + QStringLiteral("</style></head><body>") + content + QStringLiteral("</body></html>");
}

} // namespace

QString markdownToHtml(const QString& markdown, bool richText)
{
    if (markdown.isEmpty())
        return QString();
    QString working = markdown;
    working.replace(QStringLiteral("<br>"), QStringLiteral("<br/>"));
    working.replace(QStringLiteral("  \n"), QStringLiteral("\n\n"));
    if (richText)
        rewriteServiceImages(markdown, working);
    const QString html = renderWithCmark(working);
    return richText ? forRichText(html) : html;
}
