// ZoQTextEdit: the widget in which messages are written. A formatting tool bar sits above a
// QML view ("qrc:/qml/WebTextEdit.qml") that shows the Markdown editor page; the page holds
// the text and talks to the program through the editor's WebEditorObject. The owner sets and
// reads the text, inserts quotations, mentions and images, and keeps a draft that is saved
// while the user types.
//
//     auto* editor = new ZoQTextEdit(this);
//     editor->setMentionPopup(picker);          // before the view, once
//     editor->createView(engine);               // engine with the library's ":/qml" imports
//     editor->loadDraft();
//     ...
//     send(editor->markdown());                 // may wait up to 1 s for the page
//     editor->removeDraft();
//
// The text reads wait for the page in a loop that processes all events, so a caller may be
// re-entered while it waits. GUI thread.
#pragma once

#include "zostatwidget.h"
#include "zostyleicon.h"
#include "zotoolbar.h"
#include "zowidgets.h"

#include <QString>
#include <QStringList>

class QQmlComponent;
class QQmlEngine;
class QQuickWidget;
class QTimer;
class WebEditorObject;
class ZoPopupExchangeView;
class ZoQComboBox;
class ZoWInsertLink;

class ZoQTextEdit : public ZoStatWidget<ZoQWidgetPrivate> {
    Q_OBJECT
public:
    // A starting format the owner keeps and applies to an empty text.
    struct Format {
        bool bold = false;
        bool italic = false;
        bool strike = false;
        int heading = 0;
    };

    explicit ZoQTextEdit(QWidget* parent);
    ~ZoQTextEdit() override;

    // Creates the QML view once; later calls do nothing.
    void createView(QQmlEngine* engine);
    // Not owned; shown by addUser and at every mention the page asks for.
    void setMentionPopup(ZoPopupExchangeView* popup);
    void focusView();

    // The second argument is not used.
    void setText(const QString& text, int = 0);
    QString markdown();
    QString html();
    QString plainText();
    QStringList mentionedEmails();
    void insertMention(const QString& name, const QString& email);
    void insertQuote(const QString& text);
    void insertText(const QString& text);
    // The keyboard's language at the last autosave.
    QString typingLanguage() const { return zTypingLanguage; }
    // For the message being edited; nothing needs it yet.
    template <class Row> void setMessage(const Row&) {}

    // Only on an empty text: the flags and the heading become the page's.
    void applyFormat(const Format& format);
    // The heading box's level, flags off.
    Format headingFormat() const;
    Format currentTextFormat() const;

    // Writes the text (or removes the file for an empty one) while the editor is shown, or,
    // with force, while a change is still waiting for its autosave.
    void saveDraft(bool force);
    void loadDraft();
    void removeDraft();
    // "<temporary folder>/textEditorData", shared by every editor of the process.
    static QString draftPath();

    WebEditorObject* editorObject() const { return zEditorObject; }
    QQuickWidget* view() const { return zView; }
    QAction* boldAction = nullptr;
    QAction* linkAction = nullptr;
    QAction* italicAction = nullptr;
    QAction* strikeAction = nullptr;
    QAction* addUserAction = nullptr;
    QAction* listAction = nullptr;
    QAction* orderedListAction = nullptr;
    QAction* hrLineAction = nullptr;
    QAction* quoteAction = nullptr;
    QAction* codeAction = nullptr;
    QAction* codeBlockAction = nullptr;
    QAction* indentIncreaseAction = nullptr;
    QAction* indentDecreaseAction = nullptr;
    QAction* insertImageAction = nullptr;
    ZoQComboBox* headingBox = nullptr;

signals:
    void imageInserted(QString image);

private slots:
    void currentFormatChanged();
    void insertImage();
    void hyperlink();
    void startScissors();
    void textBold();
    void textItalic();
    void textStrike();
    void textList();
    void textOrderedList();
    void textIndentIncrease();
    void textIndentDecrease();
    void textHeading(int size);
    void textHrLine();
    void textQuote();
    void textCode();
    void textCodeBlock();
    void saveText();
    void addUser();

private:
    QAction* makeAction(const QString& icon, const QString& text, const char* slot, bool checkable);

    QString zTypingLanguage;
    ZoWInsertLink* zLinkDialog = nullptr;
    ZoStyleIcon<ZoStatWidget<ZoQToolBarPrivate>>* zToolBar = nullptr;
    WebEditorObject* zEditorObject = nullptr;
    QQmlComponent* zComponent = nullptr;
    QQuickWidget* zView = nullptr;
    ZoPopupExchangeView* zMentionPopup = nullptr;
    QTimer* zSaveTimer = nullptr;
};

// Every "font-size: N px|pt" of the HTML moved by delta, never below 2.
QString scaleFontSizes(const QString& html, const int& delta);
