// The rich-text editor: tool bar, QML view of the Markdown page, draft.
#include "zotextedit.h"

#include "zoapplication.h"
#include "zocombobox.h"
#include "zodialog.h"
#include "zofiles.h"
#include "zohtml.h"
#include "zoinsertlink.h"
#include "zopopupexchange.h"
#include "zoscissors.h"
#include "zostylesettings.h"
#include "zowebeditor.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int autosaveMs = 2000;

QString general(const char* text) { return QCoreApplication::translate("QObject", text); }

// The web view claims editing keys (Ctrl+B among them) before the window's shortcuts see
// them: the editor's own shortcuts are kept from it, so they reach the editor's actions.
class OwnShortcuts : public QObject {
public:
    OwnShortcuts(ZoQTextEdit* editor) : QObject(editor), zEditor(editor) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (QAction* action : zEditor->findChildren<QAction*>(Qt::FindDirectChildrenOnly))
            if (action->isEnabled() && !action->shortcut().isEmpty()
                && action->shortcut().matches(pressed) == QKeySequence::ExactMatch) {
                event->ignore();
                return true;
            }
        return false;
    }

private:
    ZoQTextEdit* zEditor;
};

} // namespace

ZoQTextEdit::ZoQTextEdit(QWidget* parent) : ZoStatWidget<ZoQWidgetPrivate>(parent)
{
    auto* layout = new QVBoxLayout(this);
    zEditorObject = new WebEditorObject(this);
    zToolBar = new ZoStyleIcon<ZoStatWidget<ZoQToolBarPrivate>>(this);
    zToolBar->setIconSize(defaultIconSize());
    zSaveTimer = new QTimer(this);
    zSaveTimer->setSingleShot(true);
    zSaveTimer->setInterval(autosaveMs);

    connect(zEditorObject, SIGNAL(currentFormatChanged()), this, SLOT(currentFormatChanged()));
    connect(zEditorObject, SIGNAL(textChanged()), zSaveTimer, SLOT(start()));
    connect(zSaveTimer, SIGNAL(timeout()), this, SLOT(saveText()));
    connect(zEditorObject, SIGNAL(imageInserted(QString)), this, SIGNAL(imageInserted(QString)));
    connect(zEditorObject, SIGNAL(mentionRequested()), this, SLOT(addUser()));

    layout->addWidget(zToolBar);
    layout->setContentsMargins(9, 0, 9, 0);
    layout->setSpacing(2);

    boldAction = makeAction(QStringLiteral(":/style/wh_bold.png"), tr("Bold"), SLOT(textBold()), true);
    boldAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    italicAction = makeAction(QStringLiteral(":/style/wh_italic.png"), tr("Italic"), SLOT(textItalic()), true);
    italicAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    strikeAction = makeAction(QStringLiteral(":/style/wh_strikethrough.png"), tr("Strikethrough"), SLOT(textStrike()), true);
    strikeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    quoteAction = makeAction(QStringLiteral(":/style/wh_quote_mark.png"), tr("Quote"), SLOT(textQuote()), true);
    codeAction = makeAction(QStringLiteral(":/style/wh_code_inline.png"), tr("Inline code"), SLOT(textCode()), true);
    codeBlockAction = makeAction(QStringLiteral(":/style/wh_code_block.png"), tr("Code block"), SLOT(textCodeBlock()), true);
    insertImageAction = makeAction(QStringLiteral(":/style/wh_icon-picture.png"), tr("Insert image..."), SLOT(insertImage()), false);
    linkAction = makeAction(QStringLiteral(":/style/wh_link.png"), general("Insert/Edit link..."), SLOT(hyperlink()), true);
    linkAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    listAction = makeAction(QStringLiteral(":/style/wh_list_marker.png"), general("List"), SLOT(textList()), true);
    orderedListAction = makeAction(QStringLiteral(":/style/wh_list_ordered.png"), general("Ordered list"), SLOT(textOrderedList()), true);
    indentIncreaseAction = makeAction(QStringLiteral(":/style/wh_ident_increase.png"), general("Increase list indent"),
                                      SLOT(textIndentIncrease()), false);
    indentIncreaseAction->setEnabled(false);
    indentDecreaseAction = makeAction(QStringLiteral(":/style/wh_ident_decrease.png"), general("Decrease list indent"),
                                      SLOT(textIndentDecrease()), false);
    indentDecreaseAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Backtab));
    indentDecreaseAction->setEnabled(false);
    hrLineAction = makeAction(QStringLiteral(":/style/wh_hr_line.png"), general("Insert horizontal line"), SLOT(textHrLine()), false);
    addUserAction = makeAction(QStringLiteral(":/style/add_user.svg"), tr("Add user"), SLOT(addUser()), false);

    headingBox = new ZoQComboBox(zToolBar);
    headingBox->addItems({tr("Paragraph"), tr("Heading 1"), tr("Heading 2"), tr("Heading 3"), tr("Heading 4"),
                          tr("Heading 5"), tr("Heading 6")});
    headingBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(headingBox, SIGNAL(activated(int)), this, SLOT(textHeading(int)));

    addToolBarActions(zToolBar, {boldAction, italicAction, strikeAction});
    zToolBar->addSeparator();
    addToolBarActions(zToolBar, {quoteAction, codeAction, codeBlockAction});
    zToolBar->addSeparator();
    zToolBar->addWidget(headingBox);
    zToolBar->addSeparator();
    addToolBarActions(zToolBar, {listAction, orderedListAction, indentIncreaseAction, indentDecreaseAction});
    zToolBar->addSeparator();
    addToolBarActions(zToolBar, {hrLineAction, insertImageAction, linkAction, addUserAction});
}

ZoQTextEdit::~ZoQTextEdit()
{
    // The view's items and the page's context refer to the component and the editor object:
    // they go only after the view.
    delete zView;
    zView = nullptr;
    delete zComponent;
    delete zEditorObject;
}

QAction* ZoQTextEdit::makeAction(const QString& icon, const QString& text, const char* slot, bool checkable)
{
    auto* action = new ZoStyleIcon<QAction>(icon, text, this);
    action->setCheckable(checkable);
    connect(action, SIGNAL(triggered()), this, slot);
    return action;
}

void ZoQTextEdit::createView(QQmlEngine* engine)
{
    if (zView || !engine)
        return;
    auto* context = new QQmlContext(engine->rootContext(), engine);
    context->setContextProperty(QStringLiteral("editorObject"), zEditorObject);
    const QUrl document(QStringLiteral("qrc:/qml/WebTextEdit.qml"));
    zComponent = new QQmlComponent(engine, document);
    QObject* root = zComponent->create(context);
    auto* item = qobject_cast<QQuickItem*>(root);
    if (!item) {
        if (zComponent->isError())
            qWarning("ZoQTextEdit: %s", qPrintable(zComponent->errorString()));
        delete root;
    }
    zView = new QQuickWidget(engine, this);
    zView->setContent(document, zComponent, item);
    zView->setResizeMode(QQuickWidget::SizeRootObjectToView);
    zView->setMinimumHeight(60);
    // Drops on the editor are its owner's to handle, not the page's.
    zView->setAcceptDrops(false);
    zView->installEventFilter(new OwnShortcuts(this));
    layout()->addWidget(zView);
}

void ZoQTextEdit::setMentionPopup(ZoPopupExchangeView* popup)
{
    zMentionPopup = popup;
    if (popup)
        connect(popup, SIGNAL(dismissed()), this, SLOT(focusView()), Qt::UniqueConnection);
}

void ZoQTextEdit::focusView()
{
    if (zView && !zView->hasFocus())
        zView->setFocus(Qt::OtherFocusReason);
}

void ZoQTextEdit::setText(const QString& text, int) { zEditorObject->setText(text); }
QString ZoQTextEdit::markdown() { return zEditorObject->markdown(); }
QString ZoQTextEdit::html() { return markdownToHtml(markdown(), false); }
QString ZoQTextEdit::plainText() { return htmlToPlainText(markdownToHtml(markdown(), false)); }
QStringList ZoQTextEdit::mentionedEmails() { return zEditorObject->mentionedEmails(); }

void ZoQTextEdit::insertMention(const QString& name, const QString& email)
{
    zEditorObject->insertMention(name, email);
    focusView();
}

void ZoQTextEdit::insertQuote(const QString& text) { zEditorObject->insertQuote(text); }
void ZoQTextEdit::insertText(const QString& text) { zEditorObject->insertText(text); }

void ZoQTextEdit::currentFormatChanged()
{
    headingBox->setCurrentIndex(zEditorObject->heading());
    boldAction->setChecked(zEditorObject->isStrong());
    italicAction->setChecked(zEditorObject->isEmph());
    strikeAction->setChecked(zEditorObject->isStrike());
    quoteAction->setChecked(zEditorObject->isBlockQuote());
    codeAction->setChecked(zEditorObject->isCode());
    codeBlockAction->setChecked(zEditorObject->isCodeBlock());
    listAction->setChecked(zEditorObject->isList());
    orderedListAction->setChecked(zEditorObject->isOrderedList());
    linkAction->setChecked(!zEditorObject->currentLinkUrl().isEmpty());
    const bool inList = zEditorObject->isList() || zEditorObject->isOrderedList();
    indentIncreaseAction->setEnabled(inList);
    indentDecreaseAction->setEnabled(inList);
}

// The page toggles and reports back through currentFormatChanged: no state is sent from here.
void ZoQTextEdit::textBold() { zEditorObject->toggleStrong(); }
void ZoQTextEdit::textItalic() { zEditorObject->toggleEmph(); }
void ZoQTextEdit::textStrike() { zEditorObject->toggleStrike(); }
void ZoQTextEdit::textQuote() { zEditorObject->toggleQuote(); }
void ZoQTextEdit::textCode() { zEditorObject->toggleCode(); }
void ZoQTextEdit::textCodeBlock() { zEditorObject->toggleCodeBlock(); }
void ZoQTextEdit::textList() { zEditorObject->toggleList(); }
void ZoQTextEdit::textOrderedList() { zEditorObject->toggleOrderedList(); }
void ZoQTextEdit::textIndentIncrease() { zEditorObject->increaseIndent(); }
void ZoQTextEdit::textIndentDecrease() { zEditorObject->decreaseIndent(); }
void ZoQTextEdit::textHrLine() { zEditorObject->insertDivider(); }

void ZoQTextEdit::textHeading(int size)
{
    zEditorObject->setHeading(size);
    focusView();
}

void ZoQTextEdit::hyperlink()
{
    if (!zLinkDialog)
        zLinkDialog = new ZoWInsertLink(this);
    zLinkDialog->setLink(zEditorObject->currentLinkUrl(), zEditorObject->currentLinkCaption());
    bool inserted = false;
    if (zLinkDialog->exec() == 1) {
        const QString address = zLinkDialog->url();
        const QString text = zLinkDialog->linkText();
        if (!address.isEmpty() || !text.isEmpty()) {
            zEditorObject->insertLink(text.isEmpty() ? address : text, address);
            inserted = true;
        }
    }
    focusView();
    // The trigger toggled the action: the page's last report decides its state again.
    if (!inserted)
        currentFormatChanged();
}

void ZoQTextEdit::insertImage()
{
    QStringList images;
    for (const QString& file : chooseOpenFiles(tr("Select image(s)"), QStringLiteral("Images (*.png *.jpg *.jpeg)"), this)) {
        const QString suffix = QFileInfo(file).suffix().toLower();
        if (suffix == QLatin1String("png") || suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
            images.append(file);
    }
    if (!images.isEmpty())
        zEditorObject->insertImages(images);
    focusView();
}

void ZoQTextEdit::startScissors()
{
    if (ZoQScissorsDialog::capture(nullptr, QString()) == 1)
        zEditorObject->insertImages({ZoQScissorsDialog::lastCapturePath});
}

void ZoQTextEdit::addUser()
{
    if (!zMentionPopup || !zView)
        return;
    QPoint position = zEditorObject->caretPosition() + zView->pos();
    position = mapToGlobal(position);
    position.ry() += 10;
    zMentionPopup->show(position);
}

void ZoQTextEdit::applyFormat(const Format& format)
{
    if (!markdown().isEmpty())
        return;
    boldAction->setChecked(format.bold);
    italicAction->setChecked(format.italic);
    strikeAction->setChecked(format.strike);
    zEditorObject->setHeading(format.heading);
    focusView();
    if (format.bold)
        zEditorObject->toggleStrong();
    if (format.italic)
        zEditorObject->toggleEmph();
    if (format.strike)
        zEditorObject->toggleStrike();
}

ZoQTextEdit::Format ZoQTextEdit::headingFormat() const
{
    Format format;
    format.heading = headingBox->currentIndex();
    return format;
}

ZoQTextEdit::Format ZoQTextEdit::currentTextFormat() const
{
    Format format;
    format.bold = boldAction->isChecked();
    format.italic = italicAction->isChecked();
    format.strike = strikeAction->isChecked();
    format.heading = headingBox->currentIndex();
    return format;
}

QString ZoQTextEdit::draftPath() { return applicationTempDir() + QStringLiteral("/textEditorData"); }

void ZoQTextEdit::saveText()
{
    zTypingLanguage = keyboardLanguage();
    saveDraft(false);
}

void ZoQTextEdit::saveDraft(bool force)
{
    if (!isVisible() && !(force && zSaveTimer->isActive()))
        return;
    const QString text = markdown();
    if (text.isEmpty()) {
        zSaveTimer->stop();
        QFile::remove(draftPath());
        return;
    }
    // Written whole or not at all: a crash midway leaves the previous draft.
    QSaveFile file(draftPath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(text.toUtf8());
    file.commit();
}

void ZoQTextEdit::loadDraft()
{
    zSaveTimer->stop();
    QFile file(draftPath());
    if (file.open(QIODevice::ReadOnly))
        setText(QString::fromUtf8(file.readAll()));
    else
        setText(QString());
}

void ZoQTextEdit::removeDraft()
{
    zSaveTimer->stop();
    QFile::remove(draftPath());
}

QString scaleFontSizes(const QString& html, const int& delta)
{
    if (html.isEmpty() || delta == 0)
        return html;
    static const QRegularExpression size(QStringLiteral("(?:font-size\\s*:\\s*)(\\d+)(?:px|pt)"));
    QString result;
    qsizetype last = 0;
    for (const QRegularExpressionMatch& match : size.globalMatch(html)) {
        result += QStringView(html).mid(last, match.capturedStart(1) - last);
        result += QString::number(qMax(2, match.captured(1).toInt() + delta));
        last = match.capturedEnd(1);
    }
    result += QStringView(html).mid(last);
    return result;
}
