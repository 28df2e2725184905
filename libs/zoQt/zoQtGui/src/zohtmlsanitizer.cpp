// The allow-list HTML sanitiser for web views.
//
// The input is read as a stream of text, tags and comments and written anew: only known
// elements with known attributes come out, every attribute value is decoded and re-encoded
// (so what the web view reads is exactly what was checked), and every '<' or '>' that is not
// part of a tag written here becomes an entity. Elements that carry code or foreign content
// (script, style, frames, objects, SVG and MathML...) are dropped with everything inside.
#include "zohtml.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

const QSet<QString>& allowedElements()
{
    static const QSet<QString> names = {
        QStringLiteral("a"),      QStringLiteral("abbr"),    QStringLiteral("b"),      QStringLiteral("blockquote"),
        QStringLiteral("br"),     QStringLiteral("caption"), QStringLiteral("code"),   QStringLiteral("col"),
        QStringLiteral("colgroup"), QStringLiteral("dd"),    QStringLiteral("del"),    QStringLiteral("details"),
        QStringLiteral("div"),    QStringLiteral("dl"),      QStringLiteral("dt"),     QStringLiteral("em"),
        QStringLiteral("h1"),     QStringLiteral("h2"),      QStringLiteral("h3"),     QStringLiteral("h4"),
        QStringLiteral("h5"),     QStringLiteral("h6"),      QStringLiteral("hr"),     QStringLiteral("i"),
        QStringLiteral("img"),    QStringLiteral("input"),   QStringLiteral("ins"),    QStringLiteral("kbd"),
        QStringLiteral("li"),     QStringLiteral("mark"),    QStringLiteral("ol"),     QStringLiteral("p"),
        QStringLiteral("pre"),    QStringLiteral("q"),       QStringLiteral("s"),      QStringLiteral("samp"),
        QStringLiteral("small"),  QStringLiteral("span"),    QStringLiteral("strike"), QStringLiteral("strong"),
        QStringLiteral("sub"),    QStringLiteral("summary"), QStringLiteral("sup"),    QStringLiteral("table"),
        QStringLiteral("tbody"),  QStringLiteral("td"),      QStringLiteral("tfoot"),  QStringLiteral("th"),
        QStringLiteral("thead"),  QStringLiteral("tr"),      QStringLiteral("tt"),     QStringLiteral("u"),
        QStringLiteral("ul"),     QStringLiteral("var")};
    return names;
}

const QSet<QString>& voidElements()
{
    static const QSet<QString> names = {QStringLiteral("br"), QStringLiteral("col"), QStringLiteral("hr"),
                                        QStringLiteral("img"), QStringLiteral("input")};
    return names;
}

// Dropped with their content.
const QSet<QString>& droppedElements()
{
    static const QSet<QString> names = {
        QStringLiteral("script"),   QStringLiteral("style"),    QStringLiteral("iframe"),
        QStringLiteral("frameset"), QStringLiteral("object"),   QStringLiteral("embed"),   QStringLiteral("applet"),
        QStringLiteral("noscript"), QStringLiteral("noembed"),  QStringLiteral("noframes"), QStringLiteral("template"),
        QStringLiteral("textarea"), QStringLiteral("title"),    QStringLiteral("xmp"),     QStringLiteral("svg"),
        QStringLiteral("math"),     QStringLiteral("plaintext"), QStringLiteral("select"), QStringLiteral("option"),
        QStringLiteral("head"),     QStringLiteral("form"),     QStringLiteral("button"),  QStringLiteral("video"),
        QStringLiteral("audio"),    QStringLiteral("canvas")};
    return names;
}

// Dropped, having no content (or none worth keeping).
const QSet<QString>& droppedVoidElements()
{
    static const QSet<QString> names = {QStringLiteral("base"),  QStringLiteral("meta"),   QStringLiteral("link"),
                                        QStringLiteral("embed"), QStringLiteral("param"),  QStringLiteral("source"),
                                        QStringLiteral("track"), QStringLiteral("keygen"), QStringLiteral("area"),
                                        QStringLiteral("frame")};
    return names;
}

enum class UrlKind { Link, Image };

bool attributeAllowed(const QString& element, const QString& name)
{
    static const QHash<QString, QSet<QString>> perElement = {
        {QStringLiteral("a"), {QStringLiteral("href")}},
        {QStringLiteral("img"), {QStringLiteral("src"), QStringLiteral("alt"), QStringLiteral("width"), QStringLiteral("height")}},
        {QStringLiteral("ol"), {QStringLiteral("start"), QStringLiteral("type")}},
        {QStringLiteral("li"), {QStringLiteral("value")}},
        {QStringLiteral("table"), {QStringLiteral("border"), QStringLiteral("cellpadding"), QStringLiteral("cellspacing"), QStringLiteral("width")}},
        {QStringLiteral("td"), {QStringLiteral("colspan"), QStringLiteral("rowspan"), QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("valign")}},
        {QStringLiteral("th"), {QStringLiteral("colspan"), QStringLiteral("rowspan"), QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("valign")}},
        {QStringLiteral("tr"), {QStringLiteral("valign")}},
        {QStringLiteral("col"), {QStringLiteral("span"), QStringLiteral("width")}},
        {QStringLiteral("code"), {QStringLiteral("class")}},
        {QStringLiteral("pre"), {QStringLiteral("class"), QStringLiteral("lang")}},
        {QStringLiteral("input"), {QStringLiteral("type"), QStringLiteral("checked"), QStringLiteral("disabled")}},
        {QStringLiteral("details"), {QStringLiteral("open")}}};
    if (name == QLatin1String("title") || name == QLatin1String("align"))
        return true;
    const auto it = perElement.constFind(element);
    return it != perElement.constEnd() && it->contains(name);
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Character references as a browser reads them in an attribute value: numeric ones with or
// without ";", and the named ones that can hide a scheme. Other text stays as it is.
QString decodeReferences(const QString& value)
{
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QString(QChar(0xA0))},
        {QStringLiteral("colon"), QStringLiteral(":")}, {QStringLiteral("tab"), QStringLiteral("\t")},
        {QStringLiteral("newline"), QStringLiteral("\n")}};
    QString out;
    out.reserve(value.size());
    qsizetype i = 0;
    while (i < value.size()) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('&')) {
            out += c;
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        if (j < value.size() && value.at(j) == QLatin1Char('#')) {
            ++j;
            const bool hex = j < value.size() && (value.at(j) == QLatin1Char('x') || value.at(j) == QLatin1Char('X'));
            if (hex)
                ++j;
            char32_t code = 0;
            const qsizetype digitsStart = j;
            while (j < value.size()) {
                const int digit = hex ? hexValue(value.at(j)) : (value.at(j).isDigit() ? value.at(j).digitValue() : -1);
                if (digit < 0 || digit > (hex ? 15 : 9))
                    break;
                code = code > 0x10FFFF ? code : code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
                ++j;
            }
            if (j == digitsStart) {
                out += c;
                ++i;
                continue;
            }
            if (j < value.size() && value.at(j) == QLatin1Char(';'))
                ++j;
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                code = 0xFFFD;
            out += QString::fromUcs4(&code, 1);
            i = j;
            continue;
        }
        while (j < value.size() && j - i <= 10 && value.at(j).isLetterOrNumber() && value.at(j).unicode() < 128)
            ++j;
        if (j < value.size() && value.at(j) == QLatin1Char(';')) {
            const auto it = named.constFind(value.mid(i + 1, j - i - 1).toLower());
            if (it != named.constEnd()) {
                out += *it;
                i = j + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// A link or image address that can run nothing: no scheme (a relative address) or one of the
// harmless schemes; images may also be data: images.
bool safeUrl(const QString& decoded, UrlKind kind)
{
    QString url;
    for (const QChar c : decoded) {
        // Browsers skip blanks and control characters inside a scheme ("java\tscript:").
        if (c.unicode() > 0x20 && c.unicode() != 0x7F)
            url += c.toLower();
    }
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return true;
    static const QRegularExpression pathPart(QStringLiteral("[/?#]"));
    const qsizetype pathStart = url.indexOf(pathPart);
    if (pathStart >= 0 && pathStart < colon)
        return true;
    const QString scheme = url.left(colon);
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return true;
    if (kind == UrlKind::Link)
        return scheme == QLatin1String("mailto") || scheme == QLatin1String("pellora");
    return url.startsWith(QLatin1String("data:image/"));
}

QString encodeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case 0: break;
        default: out += c;
        }
    }
    return out;
}

bool isTagNameStart(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
           || c == QLatin1Char('\f');
}

struct Attribute {
    QString name;
    QString value;
    bool hasValue = false;
};

class Sanitizer {
public:
    explicit Sanitizer(const QString& html) : zIn(html) { zOut.reserve(html.size()); }

    QString run()
    {
        while (zAt < zIn.size()) {
            const QChar c = zIn.at(zAt);
            if (c == QLatin1Char('<'))
                markup();
            else
                text(c);
        }
        return zOut;
    }

private:
    void text(QChar c)
    {
        if (c == QLatin1Char('>'))
            zOut += QStringLiteral("&gt;");
        else if (c.unicode() != 0)
            zOut += c;
        ++zAt;
    }

    bool startsWith(const char* text) const
    {
        return QStringView(zIn).mid(zAt).startsWith(QLatin1String(text), Qt::CaseInsensitive);
    }

    void skipPast(const QString& end)
    {
        const qsizetype found = zIn.indexOf(end, zAt, Qt::CaseInsensitive);
        zAt = found < 0 ? zIn.size() : found + end.size();
    }

    void markup()
    {
        if (startsWith("<!--")) {
            zAt += 4;
            skipPast(QStringLiteral("-->"));
            return;
        }
        const QChar next = zAt + 1 < zIn.size() ? zIn.at(zAt + 1) : QChar();
        if (next == QLatin1Char('!') || next == QLatin1Char('?')) {
            skipPast(QStringLiteral(">"));
            return;
        }
        if (next == QLatin1Char('/') && zAt + 2 < zIn.size() && isTagNameStart(zIn.at(zAt + 2))) {
            zAt += 2;
            const QString name = tagName();
            skipPast(QStringLiteral(">"));
            if (allowedElements().contains(name) && !voidElements().contains(name))
                zOut += QStringLiteral("</") + name + QLatin1Char('>');
            return;
        }
        if (!isTagNameStart(next)) {
            zOut += QStringLiteral("&lt;");
            ++zAt;
            return;
        }
        ++zAt;
        const QString name = tagName();
        QList<Attribute> attributes;
        if (!readAttributes(attributes)) {
            // A tag cut off by the end of the text is no tag, and nothing of it is text.
            zAt = zIn.size();
            return;
        }
        if (droppedVoidElements().contains(name))
            return;
        if (droppedElements().contains(name)) {
            skipPast(QStringLiteral("</") + name);
            skipPast(QStringLiteral(">"));
            return;
        }
        if (allowedElements().contains(name))
            writeTag(name, attributes);
    }

    QString tagName()
    {
        QString name;
        while (zAt < zIn.size()) {
            const QChar c = zIn.at(zAt);
            if (isSpace(c) || c == QLatin1Char('/') || c == QLatin1Char('>'))
                break;
            name += c.toLower();
            ++zAt;
        }
        return name;
    }

    // Reads up to and past the tag's ">"; false when the text ends first.
    bool readAttributes(QList<Attribute>& attributes)
    {
        for (;;) {
            while (zAt < zIn.size() && (isSpace(zIn.at(zAt)) || zIn.at(zAt) == QLatin1Char('/')))
                ++zAt;
            if (zAt >= zIn.size())
                return false;
            if (zIn.at(zAt) == QLatin1Char('>')) {
                ++zAt;
                return true;
            }
            Attribute attribute;
            // A name starts with any character, "=" included, then runs to a separator.
            do {
                attribute.name += zIn.at(zAt).toLower();
                ++zAt;
            } while (zAt < zIn.size() && !isSpace(zIn.at(zAt)) && zIn.at(zAt) != QLatin1Char('/')
                     && zIn.at(zAt) != QLatin1Char('>') && zIn.at(zAt) != QLatin1Char('='));
            while (zAt < zIn.size() && isSpace(zIn.at(zAt)))
                ++zAt;
            if (zAt < zIn.size() && zIn.at(zAt) == QLatin1Char('=')) {
                ++zAt;
                while (zAt < zIn.size() && isSpace(zIn.at(zAt)))
                    ++zAt;
                if (zAt >= zIn.size())
                    return false;
                attribute.hasValue = true;
                const QChar quote = zIn.at(zAt);
                if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
                    const qsizetype end = zIn.indexOf(quote, zAt + 1);
                    if (end < 0)
                        return false;
                    attribute.value = zIn.mid(zAt + 1, end - zAt - 1);
                    zAt = end + 1;
                } else {
                    const qsizetype start = zAt;
                    while (zAt < zIn.size() && !isSpace(zIn.at(zAt)) && zIn.at(zAt) != QLatin1Char('>'))
                        ++zAt;
                    attribute.value = zIn.mid(start, zAt - start);
                }
            }
            attributes.append(attribute);
        }
    }

    void writeTag(const QString& name, const QList<Attribute>& attributes)
    {
        if (name == QLatin1String("input")) {
            // Only the check boxes of task lists.
            bool checkbox = false;
            for (const Attribute& a : attributes)
                checkbox = checkbox || (a.name == QLatin1String("type")
                                        && decodeReferences(a.value).trimmed().toLower() == QLatin1String("checkbox"));
            if (!checkbox)
                return;
        }
        QString tag = QLatin1Char('<') + name;
        QSet<QString> written;
        for (const Attribute& a : attributes) {
            if (written.contains(a.name) || !attributeAllowed(name, a.name))
                continue;
            const QString value = decodeReferences(a.value);
            if (a.name == QLatin1String("href") && !safeUrl(value, UrlKind::Link))
                continue;
            if (a.name == QLatin1String("src") && !safeUrl(value, UrlKind::Image))
                continue;
            written.insert(a.name);
            tag += QLatin1Char(' ') + a.name;
            if (a.hasValue)
                tag += QStringLiteral("=\"") + encodeValue(value) + QLatin1Char('"');
        }
        if (name == QLatin1String("input") && !written.contains(QStringLiteral("disabled")))
            tag += QStringLiteral(" disabled");
        tag += voidElements().contains(name) ? QStringLiteral(" />") : QStringLiteral(">");
        zOut += tag;
    }

    const QString& zIn;
    QString zOut;
    qsizetype zAt = 0;
};

} // namespace

QString sanitizeHtml(const QString& html)
{
    return Sanitizer(html).run();
}
