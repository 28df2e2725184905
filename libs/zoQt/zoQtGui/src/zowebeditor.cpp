// The program's side of the Markdown editor page.
#include "zowebeditor.h"

#include <vimu/error.h>
#include <vimu/log.h>

#include "zodownload.h"
#include "zohtml.h"
#include "zoimages.h"
#include "zosettingswidget.h"
#include "zostyleservices.h"
#include "zostylesettings.h"
#include "zostylesingleton.h"
#include "zovalues.h"
#include "zowebsocket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {

constexpr int pageAnswerMs = 1000;

// A local file for a pasted image source; empty when it cannot be made one.
QString localImageFor(const QString& source)
{
    try {
        if (source.startsWith(QLatin1String("http")))
            return downloadToFile(QUrl(source, QUrl::TolerantMode));
        if (source.startsWith(QLatin1String("data:")))
            return saveImageToTemp(loadImage(source, QColor(), QSize()), QString());
        if (source.startsWith(QLatin1String("file:"))) {
            const QString path = QUrl(source).toLocalFile();
            return !path.isEmpty() && !QImage(path).isNull() ? path : QString();
        }
    } catch (const Vimu::Error& error) {
        Vimu::printWarning("WebEditorObject", toVimuString(QStringLiteral("pasted image %1 skipped").arg(source)));
    }
    return QString();
}

} // namespace

WebEditorObject::WebEditorObject(ZoQTextEdit* /*editor*/) : QObject(nullptr), server(new ZoQWebSocketServer(this, 0))
{
    installedDictionaries = availableDictionaries();
    if (ZoStyleSettings* settings = styleSettings())
        if (settings->settingsPages)
            connect(settings->settingsPages, SIGNAL(applyPreset()), this, SLOT(initWebServer()), Qt::UniqueConnection);
    connect(server, SIGNAL(transportChanged()), this, SLOT(initWebServer()));
    connect(server, SIGNAL(transportInvalidated()), this, SLOT(reloadEditor()));
    connect(server, SIGNAL(commandReceived(QString, QVariant)), this, SLOT(processCommand(QString, QVariant)));
}

WebEditorObject::~WebEditorObject() { delete server; }

QString WebEditorObject::url() const
{
    QUrl page = QUrl::fromLocalFile(appEtcFolder() + QStringLiteral("web/md-editor/index.html"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("webChannelBaseUrl"), QString::fromLatin1(QUrl::toPercentEncoding(server->pageAddress())));
    page.setQuery(query);
    return page.toString(QUrl::FullyEncoded);
}

QStringList WebEditorObject::spellDictList() const
{
    QStringList chosen;
    for (const QString& name : spellDictionaries())
        if (installedDictionaries.contains(name))
            chosen.append(name);
    return chosen;
}

bool WebEditorObject::isSpell() const
{
    const ZoStyleSettings* settings = styleSettings();
    return !settings || !settings->noSpell;
}

void WebEditorObject::setIsSpell(bool value)
{
    setNoSpell(!value);
    emit isSpellChanged();
}

void WebEditorObject::turnSpellDict(const QString& dict, bool enabled)
{
    if (enabled)
        loadSpellDictionaries(dict);
    else
        removeSpellDictionary(dict);
    emit spellDictListChanged();
}

void WebEditorObject::send(const QString& method, const QVariantList& params)
{
    // An empty list is still an array: the page always gets "params":[...].
    server->sendCall(method, QJsonValue::fromVariant(params));
}

void WebEditorObject::waitFor(State bit)
{
    const QDeadlineTimer deadline(pageAnswerMs);
    while ((state & bit) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

QString WebEditorObject::markdown()
{
    if (state & MarkdownStale) {
        send(QStringLiteral("getMarkdown"), {});
        waitFor(MarkdownStale);
    }
    return markdownCopy;
}

QPoint WebEditorObject::caretPosition()
{
    if (state & CaretStale) {
        send(QStringLiteral("getCaretPosition"), {});
        waitFor(CaretStale);
    }
    return caret;
}

void WebEditorObject::checkConnection()
{
    state |= CaretStale;
    send(QStringLiteral("getCaretPosition"), {});
    waitFor(CaretStale);
}

QStringList WebEditorObject::mentionedEmails()
{
    static const QRegularExpression mention(QStringLiteral("\\[@[^\\]]*\\]\\(mailto:([^\\)]+)\\)"));
    QStringList emails;
    for (const QRegularExpressionMatch& match : mention.globalMatch(markdown()))
        emails.append(match.captured(1));
    return emails;
}

void WebEditorObject::setText(const QString& text)
{
    if (text.isEmpty()) {
        markdownCopy.clear();
        state &= ~MarkdownStale;
        send(QStringLiteral("setMarkdown"), {QString()});
        return;
    }
    state |= MarkdownStale;
    if (isHtmlText(text))
        send(QStringLiteral("setHtml"), {sanitizeHtml(text)});
    else
        send(QStringLiteral("setMarkdown"), {text});
}

void WebEditorObject::setFontSize(const int& size)
{
    fontSize = size;
    send(QStringLiteral("setFontSize"), {size});
}

void WebEditorObject::format(const QVariantList& params)
{
    state |= MarkdownStale;
    send(QStringLiteral("formatMarkdown"), params);
}

void WebEditorObject::toggleStrong() { format({QStringLiteral("strong")}); }
void WebEditorObject::toggleEmph() { format({QStringLiteral("emph")}); }
void WebEditorObject::toggleStrike() { format({QStringLiteral("strike")}); }
void WebEditorObject::toggleCode() { format({QStringLiteral("code")}); }
void WebEditorObject::toggleCodeBlock() { format({QStringLiteral("codeBlock")}); }
void WebEditorObject::toggleQuote() { format({QStringLiteral("quote")}); }
void WebEditorObject::toggleList() { format({QStringLiteral("list")}); }
void WebEditorObject::toggleOrderedList() { format({QStringLiteral("orderedList")}); }
void WebEditorObject::increaseIndent() { format({QStringLiteral("indent_inc")}); }
void WebEditorObject::decreaseIndent() { format({QStringLiteral("indent_dec")}); }
void WebEditorObject::insertDivider() { format({QStringLiteral("divider")}); }
void WebEditorObject::setHeading(const int& level) { format({QStringLiteral("heading"), level}); }

void WebEditorObject::insertLink(const QString& caption, const QString& link)
{
    format({QStringLiteral("link"), QVariantMap{{QStringLiteral("caption"), caption}, {QStringLiteral("link"), link}}});
}

void WebEditorObject::insertImages(const QStringList& files)
{
    QVariantList images;
    for (const QString& file : files) {
        if (file.isEmpty())
            continue;
        const QUrl fileUrl = QUrl::fromLocalFile(file);
        images.append(QVariantMap{{QStringLiteral("caption"), fileUrl.toLocalFile()},
                                  {QStringLiteral("link"), fileUrl.toString()}});
        emit imageInserted(file);
    }
    if (!images.isEmpty())
        format({QStringLiteral("image"), images});
}

void WebEditorObject::insertMention(const QString& name, const QString& email)
{
    format({QStringLiteral("mention"),
            QVariantList{QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("email"), email}}}});
}

void WebEditorObject::insertQuote(const QString& text)
{
    if (text.isEmpty())
        return;
    QString html;
    if (isHtmlText(text)) {
        static const QRegularExpression body(QStringLiteral("<body[^>]*>(.*)</body>"),
                                             QRegularExpression::CaseInsensitiveOption
                                                 | QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = body.match(text);
        html = match.hasMatch() ? match.captured(1) : text;
    } else {
        html = markdownToHtml(text, false);
    }
    format({QStringLiteral("quote"), sanitizeHtml(html)});
}

void WebEditorObject::insertText(const QString& text)
{
    format({QStringLiteral("text"), isHtmlText(text) ? htmlToPlainText(text) : text});
}

void WebEditorObject::sendCommand(const QString& method, const QVariantList& params)
{
    state |= MarkdownStale;
    send(method, params);
}

namespace {

bool formatFlag(const QVariantMap& map, const char* key) { return map.value(QLatin1String(key)).toBool(); }

} // namespace

bool WebEditorObject::isStrong() const { return formatFlag(formatMap, "strong"); }
bool WebEditorObject::isEmph() const { return formatFlag(formatMap, "emph"); }
bool WebEditorObject::isStrike() const { return formatFlag(formatMap, "strike"); }
bool WebEditorObject::isCode() const { return formatFlag(formatMap, "code"); }
bool WebEditorObject::isCodeBlock() const { return formatFlag(formatMap, "codeBlock"); }
bool WebEditorObject::isBlockQuote() const { return formatFlag(formatMap, "blockQuote"); }
bool WebEditorObject::isList() const { return formatFlag(formatMap, "list"); }
bool WebEditorObject::isOrderedList() const { return formatFlag(formatMap, "orderedList"); }
int WebEditorObject::heading() const { return qBound(0, formatMap.value(QStringLiteral("heading")).toInt(), 6); }

void WebEditorObject::initWebServer()
{
    send(QStringLiteral("setPalette"), {ZoStyleSingleton::instance()->styleColorsMap()});
    send(QStringLiteral("setLocale"), {localeNameForLanguage()});
    send(QStringLiteral("setFontSize"), {fontSize});
    if (state & ResendMarkdown) {
        state &= ~ResendMarkdown;
        send(QStringLiteral("setMarkdown"), {markdownCopy});
    }
}

void WebEditorObject::reloadEditor()
{
    state |= ResendMarkdown;
    emit urlChanged();
}

QString WebEditorObject::rewritePastedHtml(const QString& html, QStringList& images)
{
    // Outside HTML: nothing of it runs in the page, and it reaches no local file of its own.
    QString safe = sanitizeHtml(html);
    static const QRegularExpression srcOf(QStringLiteral("<img[^>]*?\\s+src\\s*=\\s*\"([^\"]*)\"[^>]*?>"));
    // Each tag is paired with the source it carries itself, so equal sources in different
    // tags cannot shift the pairing.
    for (const QString& tag : imageSourcesFromHtml(safe, true)) {
        const QRegularExpressionMatch match = srcOf.match(tag);
        const QString path = match.hasMatch() ? localImageFor(match.captured(1)) : QString();
        QString replacement;
        if (!path.isEmpty()) {
            images.append(path);
            const QUrl fileUrl = QUrl::fromLocalFile(path);
            replacement = QStringLiteral("<img alt=\"%1\" src=\"%2\">")
                              .arg(fileUrl.toLocalFile().toHtmlEscaped(), fileUrl.toString(QUrl::FullyEncoded));
        }
        safe.replace(tag, replacement);
    }
    // An image whose address the sanitiser refused has no source left: it goes too.
    static const QRegularExpression withoutSource(QStringLiteral("<img\\b(?![^>]*\\ssrc\\s*=)[^>]*>"),
                                                  QRegularExpression::CaseInsensitiveOption);
    safe.remove(withoutSource);
    return safe;
}

void WebEditorObject::processCommand(const QString& method, const QVariant& params)
{
    const QVariantList list = params.typeId() == QMetaType::QVariantList ? params.toList() : QVariantList();
    const bool one = list.size() == 1;
    if (method == QLatin1String("setMarkdown")) {
        if (one) {
            markdownCopy = list.first().toString();
            state &= ~MarkdownStale;
        }
    } else if (method == QLatin1String("setCaretPosition") || method == QLatin1String("openMention")) {
        if (one) {
            const QVariantMap position = list.first().toMap();
            caret = QPoint(position.value(QStringLiteral("left")).toInt(), position.value(QStringLiteral("top")).toInt());
            state &= ~CaretStale;
            if (method == QLatin1String("openMention"))
                emit mentionRequested();
        }
    } else if (method == QLatin1String("setFormatting")) {
        if (one) {
            formatMap = list.first().toMap();
            emit currentFormatChanged();
        }
    } else if (method == QLatin1String("setLink")) {
        if (one) {
            const QVariantMap link = list.first().toMap();
            linkCaption = link.value(QStringLiteral("caption")).toString();
            linkUrl = link.value(QStringLiteral("link")).toString();
            state |= CaretStale;
            emit currentFormatChanged();
        }
    } else if (method == QLatin1String("updateMarkdown")) {
        state |= MarkdownStale | CaretStale;
        emit textChanged();
    } else if (method == QLatin1String("willPaste")) {
        if (one) {
            QStringList images;
            const QString html = rewritePastedHtml(list.first().toString(), images);
            state |= MarkdownStale;
            send(QStringLiteral("paste"), {html});
            // The page has the images before the owner hears of them.
            for (const QString& image : images)
                QTimer::singleShot(0, this, [this, image] { emit imageInserted(image); });
        }
    }
}
