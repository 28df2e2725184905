// WebEditorObject: the program's side of the Markdown editor page shown in the rich-text
// editor. It owns the loopback WebSocket server the page connects to, keeps the program's
// copy of the page's state (text, caret, formatting, link under the caret), sends the
// editing commands and handles the page's reports. QML sees it as `editorObject`.
//
//     auto* object = new WebEditorObject(editor);
//     view->rootContext()->setContextProperty("editorObject", object);   // page loads `url`
//     object->setText(draft);
//     object->toggleStrong();
//     const QString text = object->markdown();    // may wait up to 1 s for the page
//
// The page's answers are awaited in a loop that processes all events, so a caller may be
// re-entered while it waits. GUI thread.
#pragma once

#include <QObject>
#include <QPoint>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class ZoQTextEdit;
class ZoQWebSocketServer;

class WebEditorObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString url READ url NOTIFY urlChanged)
    Q_PROPERTY(QStringList spellDictList READ spellDictList NOTIFY spellDictListChanged)
    Q_PROPERTY(bool isSpell READ isSpell WRITE setIsSpell NOTIFY isSpellChanged)
public:
    enum State { MarkdownStale = 1, CaretStale = 2, ResendMarkdown = 4 };

    // The editor is not the parent: its owner decides the object's lifetime.
    explicit WebEditorObject(ZoQTextEdit* editor);
    ~WebEditorObject() override;

    // The page's address with the channel's address and token in "webChannelBaseUrl".
    QString url() const;
    QStringList spellDictList() const;
    bool isSpell() const;
    void setIsSpell(bool value);

    QString markdown();
    void setText(const QString& text);
    // The addresses of the mentions ([@name](mailto:address)) in order, with repeats.
    QStringList mentionedEmails();
    QPoint caretPosition();
    void setFontSize(const int& size);

    void toggleStrong();
    void toggleEmph();
    void toggleStrike();
    void toggleCode();
    void toggleCodeBlock();
    void toggleQuote();
    void toggleList();
    void toggleOrderedList();
    void increaseIndent();
    void decreaseIndent();
    void insertDivider();
    void setHeading(const int& level);
    void insertLink(const QString& caption, const QString& link);
    void insertImages(const QStringList& files);
    void insertMention(const QString& name, const QString& email);
    // HTML (its body) or markdown, shown as a quotation.
    void insertQuote(const QString& text);
    // HTML is reduced to plain text.
    void insertText(const QString& text);
    void sendCommand(const QString& method, const QVariantList& params);

    bool isStrong() const;
    bool isEmph() const;
    bool isStrike() const;
    bool isCode() const;
    bool isCodeBlock() const;
    bool isBlockQuote() const;
    bool isList() const;
    bool isOrderedList() const;
    int heading() const;
    QString currentLinkCaption() const { return linkCaption; }
    QString currentLinkUrl() const { return linkUrl; }

    quint32 stateBits() const { return state; }
    ZoQWebSocketServer* webSocketServer() const { return server; }

    // Pasted HTML made safe for the page, each image turned into a local file (downloaded,
    // decoded or, for a file URL, checked) or left out; the files made go to `images`.
    static QString rewritePastedHtml(const QString& html, QStringList& images);

    Q_INVOKABLE void turnSpellDict(const QString& dict, bool enabled);
    Q_INVOKABLE void checkConnection();

signals:
    void imageInserted(const QString& file);
    void mentionRequested();
    void urlChanged();
    void spellDictListChanged();
    void isSpellChanged();
    void currentFormatChanged();
    void textChanged();

private slots:
    void initWebServer();
    void processCommand(const QString& method, const QVariant& params);
    void reloadEditor();

private:
    void send(const QString& method, const QVariantList& params);
    void format(const QVariantList& params);
    // Processes events until the bit clears or a second has passed.
    void waitFor(State bit);

    ZoQWebSocketServer* server;
    quint32 state = 0;
    int fontSize = 0;
    QString markdownCopy;
    QPoint caret;
    QVariantMap formatMap;
    QString linkCaption;
    QString linkUrl;
    QStringList installedDictionaries;
};
