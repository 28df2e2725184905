// HTML tables and the small HTML helpers.
#include "zohtml.h"

#include "zostylesettings.h"

#include <QRegularExpression>
#include <QTextDocument>

namespace {

// Six lower-case hexadecimal digits of the opaque colour.
QString colorText(const QColor& color)
{
    return QString::number(color.rgb(), 16).mid(2);
}

QString sizeValue(int value, bool inPixels)
{
    return QString::number(value) + (inPixels ? QString() : QStringLiteral("%"));
}

// The quote of a tag's first attribute, and the value it encloses.
void quotedValue(const QString& tag, QString& quote, QString& value)
{
    quote.clear();
    value.clear();
    const qsizetype apostrophe = tag.indexOf(QLatin1Char('\''));
    const qsizetype doubleQuote = tag.indexOf(QLatin1Char('"'));
    qsizetype at = -1;
    if (apostrophe >= 1 && apostrophe <= 10) {
        quote = QStringLiteral("'");
        at = apostrophe;
    } else if (doubleQuote >= 1 && doubleQuote <= 10) {
        quote = QStringLiteral("\"");
        at = doubleQuote;
    }
    if (at < 0)
        return;
    const qsizetype end = tag.indexOf(quote, at + 1);
    value = end < 0 ? tag.mid(at + 1) : tag.mid(at + 1, end - at - 1);
}

} // namespace

// ---- HtmlTable ----

HtmlTable::HtmlTable(int borderWidth, const QColor& borderColor)
    : zOpenTag(QStringLiteral("<table")), zPadding(QStringLiteral(" cellpadding=\"2\"")),
      zSpacing(QStringLiteral(" cellspacing=\"0\""))
{
    if (borderWidth <= 0)
        return;
    zOpenTag += QStringLiteral(" border=\"0\"");
    zBorderStyle = QStringLiteral(" style=\"border-style:inset; border-width:%1px;").arg(borderWidth);
    if (borderColor.isValid())
        zBorderStyle += QStringLiteral(" border-color:#") + colorText(borderColor) + QLatin1Char(';');
    zBorderStyle += QStringLiteral(" border-spacing:0px; border-collapse:collapse;\"");
    zOpenTag += zBorderStyle;
}

void HtmlTable::setWidth(int value, bool inPixels)
{
    zOpenTag += QStringLiteral(" width=\"") + sizeValue(value, inPixels) + QLatin1Char('"');
}

void HtmlTable::setAlignment(int alignment)
{
    zOpenTag += htmlAlignAttributes(alignment);
}

void HtmlTable::setCaption(const QString& text, int alignment)
{
    zCaption = QStringLiteral("<caption ") + htmlAlignAttributes(alignment) + QLatin1Char('>') + text
               + QStringLiteral("</caption>");
}

void HtmlTable::setSpacing(int spacing, int padding)
{
    zSpacing = QStringLiteral(" cellspacing=\"%1\"").arg(spacing);
    zPadding = QStringLiteral(" cellpadding=\"%1\"").arg(padding);
}

int HtmlTable::addRow(int alignment)
{
    zRows.append(QStringLiteral("<tr") + htmlAlignAttributes(alignment) + QLatin1Char('>'));
    return static_cast<int>(zRows.size()) - 1;
}

bool HtmlTable::addCell(int row, const QString& content, const CellStyle& style)
{
    return addCellTag(row, QStringLiteral("td"), content, style);
}

bool HtmlTable::addHeaderCell(int row, const QString& content, const CellStyle& style)
{
    return addCellTag(row, QStringLiteral("th"), content, style);
}

bool HtmlTable::addImage(int row, const QString& src, const QSize& size, const CellStyle& style)
{
    QString attributes;
    if (size.width() > 0)
        attributes += QStringLiteral(" width=\"%1\"").arg(size.width());
    if (size.height() > 0)
        attributes += QStringLiteral(" height=\"%1\"").arg(size.height());
    const QString content =
        QStringLiteral("<img style=\"margin: 5px 5px 5px 5px;\" src=\"") + src + QLatin1Char('"') + attributes
        + QStringLiteral(" />");
    CellStyle cell = style;
    if (size.isValid() && !cell.size.isValid())
        cell.size = size + QSize(10, 10);
    return addCellTag(row, QStringLiteral("td"), content, cell);
}

bool HtmlTable::addCellTag(int row, const QString& tag, const QString& content, const CellStyle& style)
{
    if (row < 0 || row >= zRows.size())
        return false;
    QString text = zRows.at(row);
    text.reserve(1024);
    text += QLatin1Char('<') + tag + htmlAlignAttributes(style.alignment);
    if (style.size.width() >= 1)
        text += QStringLiteral(" width=\"") + sizeValue(style.size.width(), style.sizeInPixels) + QLatin1Char('"');
    if (style.size.height() > 0)
        text += QStringLiteral(" height=\"") + sizeValue(style.size.height(), style.sizeInPixels) + QLatin1Char('"');
    if (style.span.width() > 1)
        text += QStringLiteral(" colspan=\"%1\"").arg(style.span.width());
    if (style.span.height() > 1)
        text += QStringLiteral(" rowspan=\"%1\"").arg(style.span.height());
    if (style.color.isValid())
        text += QStringLiteral(" style=\"color:#") + colorText(style.color) + QLatin1Char('"');
    if (style.background.isValid())
        text += QStringLiteral(" style=\"background:#") + colorText(style.background) + QLatin1Char('"');
    text += QLatin1Char('>');

    QString inner;
    if (style.marginTop + style.marginRight + style.marginBottom + style.marginLeft != 0)
        inner = QStringLiteral(" style=\"margin:%1px %2px %3px %4px;")
                    .arg(style.marginTop)
                    .arg(style.marginRight)
                    .arg(style.marginBottom)
                    .arg(style.marginLeft);
    if (!style.wrap) {
        if (inner.isEmpty())
            inner = QStringLiteral(" style=\"");
        inner += QStringLiteral(" white-space:nowrap;");
    }
    const bool div = !inner.isEmpty();
    if (div)
        text += QStringLiteral("<div ") + inner + QStringLiteral("\">");
    text += content;
    if (div)
        text += QStringLiteral("</div>");
    text += QStringLiteral("</") + tag + QLatin1Char('>');
    zRows[row] = text;
    return true;
}

QString HtmlTable::toHtml() const
{
    QString html = zOpenTag + zPadding + zSpacing + QLatin1Char('>') + zCaption;
    for (const QString& row : zRows)
        html += row + QStringLiteral("</tr>");
    return html + QStringLiteral("</table>");
}

QString HtmlTable::toEscapedHtml() const
{
    QString html = toHtml();
    html.replace(QStringLiteral("&lt;"), QStringLiteral("&amp;lt;"));
    html.replace(QStringLiteral("&gt;"), QStringLiteral("&amp;gt;"));
    html.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    html.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return html;
}

// ---- Free functions ----

QString htmlAlignAttributes(int alignment)
{
    QString text;
    if (alignment & Qt::AlignLeft)
        text = QStringLiteral(" align=\"left\"");
    else if (alignment & Qt::AlignHCenter)
        text = QStringLiteral(" align=\"center\"");
    else if (alignment & Qt::AlignRight)
        text = QStringLiteral(" align=\"right\"");
    else if (alignment & Qt::AlignJustify)
        text = QStringLiteral(" align=\"justify\"");
    if (alignment & Qt::AlignTop)
        text += QStringLiteral(" valign=\"top\"");
    else if (alignment & Qt::AlignVCenter)
        text += QStringLiteral(" valign=\"middle\"");
    else if (alignment & Qt::AlignBottom)
        text += QStringLiteral(" valign=\"bottom\"");
    return text;
}

QStringList imageSourcesFromHtml(const QString& html, bool wholeTags)
{
    static const QRegularExpression opening(QStringLiteral(R"re(<img[^>]*?\s+src\s*=\s*\")re"));
    static const QRegularExpression closing(QStringLiteral(R"re(\"[^>]*?>)re"));
    QStringList found;
    qsizetype from = 0;
    for (;;) {
        const QRegularExpressionMatch open = opening.match(html, from);
        if (!open.hasMatch())
            break;
        const QRegularExpressionMatch close = closing.match(html, open.capturedEnd());
        if (close.hasMatch()) {
            const QString entry =
                wholeTags ? html.mid(open.capturedStart(), close.capturedEnd() - open.capturedStart())
                          : html.mid(open.capturedEnd(), close.capturedStart() - open.capturedEnd());
            if (!found.contains(entry))
                found.append(entry);
        }
        from = open.capturedEnd();
    }
    return found;
}

QString setImageSizeInHtml(QString& html, const QString& src, const QSize& size)
{
    const QRegularExpression tag(QStringLiteral(R"re(<img[^>]*src\s*=\s*\")re") + QRegularExpression::escape(src)
                                 + QStringLiteral(R"re(\"[^>]*>)re"));
    const QString replacement = QStringLiteral("<img src=\"") + src + QStringLiteral("\" ")
                                + QStringLiteral("width=\"%1\" ").arg(size.width())
                                + QStringLiteral("height=\"%1\">").arg(size.height());
    // Replaced piece by piece: the src is taken literally, a "\1" in it is no back-reference.
    QString result;
    qsizetype done = 0;
    QRegularExpressionMatchIterator matches = tag.globalMatch(html);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(html).mid(done, match.capturedStart() - done);
        result += replacement;
        done = match.capturedEnd();
    }
    result += QStringView(html).mid(done);
    html = result;
    return html;
}

QString htmlToPlainText(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

QString plainTextToHtml(const QString& text)
{
    QTextDocument document;
    document.setDefaultFont(userFont());
    document.setPlainText(text);
    return document.toHtml();
}

bool isHtmlText(const QString& text)
{
    return text.startsWith(QLatin1String("<!DOCTYPE"), Qt::CaseInsensitive)
           || text.startsWith(QLatin1String("<html"), Qt::CaseInsensitive)
           || text.startsWith(QLatin1String("<body"), Qt::CaseInsensitive);
}

void parseImageTag(HtmlImageTag& record, const QString& html)
{
    const qsizetype start = html.indexOf(QLatin1String("<img src"));
    if (start < 0)
        return;
    const qsizetype end = html.indexOf(QLatin1Char('>'), start);
    if (end < 0)
        return;
    record.tag = html.mid(start, end - start + 1);
    quotedValue(record.tag, record.quote, record.src);
}

void parseAnchor(HtmlAnchor& record, const QString& html, const QString& fragment)
{
    const qsizetype openAt = fragment.indexOf(QLatin1String("<a href"));
    if (openAt < 0)
        return;
    const qsizetype openEnd = fragment.indexOf(QLatin1Char('>'), openAt);
    if (openEnd < 0)
        return;
    const QString opening = fragment.mid(openAt, openEnd - openAt + 1);
    const qsizetype start = html.indexOf(opening);
    if (start < 0)
        return;
    const qsizetype close = html.indexOf(QLatin1String("</a>"), start);
    if (close < 0)
        return;
    record.element = html.mid(start, close + 4 - start);
    quotedValue(record.element, record.quote, record.href);
    record.text = textAfterTags(record.element, 0);
}

QString textAfterTags(const QString& html, int start)
{
    qsizetype from = start;
    for (;;) {
        const qsizetype tagEnd = html.indexOf(QLatin1Char('>'), from);
        if (tagEnd < 0)
            return QString();
        const qsizetype next = html.indexOf(QLatin1Char('<'), tagEnd + 1);
        const QString text = next < 0 ? html.mid(tagEnd + 1) : html.mid(tagEnd + 1, next - tagEnd - 1);
        if (!text.isEmpty())
            return text;
        from = tagEnd + 1;
    }
}
