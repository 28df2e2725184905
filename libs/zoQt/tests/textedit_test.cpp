// The rich-text editor against a scripted page (python3-websockets) standing in for the web
// view: its actions and heading box send the page's commands and follow its reports, the
// starting format, the link dialog, the draft, and the font sizes of message HTML.
#include "support/zotest.h"
#include "support/wspage.h"

#include "zocombobox.h"
#include "zofiles.h"
#include "zoinsertlink.h"
#include "zotextedit.h"
#include "zowebeditor.h"
#include "zowebsocket.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

bool waitFor(const std::function<bool()>& condition) { return ZoTest::pageWait(condition, 30000); }

class TextEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZoTest::styleWithPages();
        setApplicationTempDir(temp.path());
        editor = std::make_unique<ZoQTextEdit>(nullptr);
        WebEditorObject* object = editor->editorObject();
        QSignalSpy changed(object->webSocketServer(), SIGNAL(transportChanged()));
        page = std::make_unique<ZoTest::WsPage>(object->webSocketServer()->pageAddress(), "file://");
        ASSERT_EQ(page->opening(), "open");
        ASSERT_TRUE(waitFor([&] { return changed.size() == 1; }));
        for (int i = 0; i < 3; ++i)
            page->receive();
    }
    void TearDown() override
    {
        page.reset();
        editor.reset();
        setApplicationTempDir(QString());
    }

    QString next(int seconds = 20) { return page->receive(seconds); }
    void report(const QByteArray& json, const std::function<bool()>& done)
    {
        page->send(json);
        EXPECT_TRUE(waitFor(done)) << json.constData();
    }
    void reportFormat(const QByteArray& format)
    {
        QSignalSpy formats(editor->editorObject(), SIGNAL(currentFormatChanged()));
        report(R"({"method":"setFormatting","params":[)" + format + "]}", [&] { return formats.size() == 1; });
    }
    // The page's text as the editor last heard it, without a question pending.
    void reportText(const QString& text)
    {
        const QJsonObject message{{"method", "setMarkdown"}, {"params", QJsonArray{text}}};
        page->send(QJsonDocument(message).toJson(QJsonDocument::Compact));
        // Read only once the report is in: a question to the page would be left in its queue.
        EXPECT_TRUE(waitFor([&] {
            return !(editor->editorObject()->stateBits() & WebEditorObject::MarkdownStale) && editor->markdown() == text;
        }));
    }

    QTemporaryDir temp;
    std::unique_ptr<ZoQTextEdit> editor;
    std::unique_ptr<ZoTest::WsPage> page;
};

} // namespace

TEST_F(TextEditTest, ActionsAndShortcutsSendTheToggles)
{
    editor->show();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    const struct {
        QKeySequence keys;
        const char* sent;
    } shortcuts[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_B), R"(["strong"])"},
        {QKeySequence(Qt::CTRL | Qt::Key_I), R"(["emph"])"},
        {QKeySequence(Qt::CTRL | Qt::Key_T), R"(["strike"])"},
    };
    for (const auto& shortcut : shortcuts) {
        QTest::keySequence(editor.get(), shortcut.keys);
        EXPECT_EQ(next(), QString(R"(msg {"method":"formatMarkdown","params":%1})").arg(shortcut.sent));
    }
    // Outside a list the indent actions are off: Shift+Tab sends nothing.
    QTest::keySequence(editor.get(), QKeySequence(Qt::SHIFT | Qt::Key_Backtab));
    const struct {
        QAction* action;
        const char* sent;
    } actions[] = {
        {editor->quoteAction, R"(["quote"])"},       {editor->codeAction, R"(["code"])"},
        {editor->codeBlockAction, R"(["codeBlock"])"}, {editor->listAction, R"(["list"])"},
        {editor->orderedListAction, R"(["orderedList"])"}, {editor->hrLineAction, R"(["divider"])"},
    };
    for (const auto& row : actions) {
        row.action->trigger();
        EXPECT_EQ(next(), QString(R"(msg {"method":"formatMarkdown","params":%1})").arg(row.sent));
    }

    reportFormat(R"({"list":true})");
    QTest::keySequence(editor.get(), QKeySequence(Qt::SHIFT | Qt::Key_Backtab));
    EXPECT_EQ(next(), R"(msg {"method":"formatMarkdown","params":["indent_dec"]})");
    editor->indentIncreaseAction->trigger();
    EXPECT_EQ(next(), R"(msg {"method":"formatMarkdown","params":["indent_inc"]})");
}

TEST_F(TextEditTest, FollowsTheReportedFormat)
{
    editor->boldAction->trigger();      // the page has not answered: the action shows the toggle
    next();
    reportFormat(R"({"heading":3,"list":true,"strong":false})");
    EXPECT_EQ(editor->headingBox->currentText(), "Heading 3");
    EXPECT_FALSE(editor->boldAction->isChecked());
    EXPECT_TRUE(editor->listAction->isChecked());
    EXPECT_TRUE(editor->indentIncreaseAction->isEnabled());
    EXPECT_TRUE(editor->indentDecreaseAction->isEnabled());
    reportFormat(R"({"strong":true,"blockQuote":true})");
    EXPECT_EQ(editor->headingBox->currentIndex(), 0);
    EXPECT_TRUE(editor->boldAction->isChecked());
    EXPECT_TRUE(editor->quoteAction->isChecked());
    EXPECT_FALSE(editor->indentIncreaseAction->isEnabled());
    EXPECT_FALSE(editor->indentDecreaseAction->isEnabled());

    QSignalSpy formats(editor->editorObject(), SIGNAL(currentFormatChanged()));
    report(R"({"method":"setLink","params":[{"caption":"Site","link":"https://example.org"}]})",
           [&] { return formats.size() == 1; });
    EXPECT_TRUE(editor->linkAction->isChecked());

    editor->headingBox->activated(2);
    EXPECT_EQ(next(), R"(msg {"method":"formatMarkdown","params":["heading",2]})");
    EXPECT_EQ(editor->headingFormat().heading, editor->headingBox->currentIndex());
}

TEST_F(TextEditTest, StartingFormatOnlyOnAnEmptyText)
{
    editor->setText("");
    next();
    ZoQTextEdit::Format format;
    format.bold = true;
    format.heading = 1;
    editor->applyFormat(format);
    EXPECT_TRUE(editor->boldAction->isChecked());
    EXPECT_EQ(next(), R"(msg {"method":"formatMarkdown","params":["heading",1]})");
    EXPECT_EQ(next(), R"(msg {"method":"formatMarkdown","params":["strong"]})");

    reportText("words");
    format.italic = true;
    editor->applyFormat(format);
    EXPECT_EQ(next(1), "timeout");
}

TEST_F(TextEditTest, LinkDialogInsertsOrRestoresTheAction)
{
    QSignalSpy formats(editor->editorObject(), SIGNAL(currentFormatChanged()));
    report(R"({"method":"setLink","params":[{"caption":"","link":""}]})", [&] { return formats.size() == 1; });

    // Cancelled: the toggle of the trigger is undone.
    ZoTest::onModal([](QWidget* modal) { QMetaObject::invokeMethod(modal, "close", Qt::QueuedConnection); });
    editor->linkAction->trigger();
    EXPECT_FALSE(editor->linkAction->isChecked());

    ZoTest::onModal([](QWidget* modal) {
        QTest::keyClicks(modal->findChild<QLineEdit*>("url"), "example.org");
        modal->findChild<QComboBox*>("scheme")->setCurrentText("https");
        QMetaObject::invokeMethod(modal, "ok", Qt::QueuedConnection);
    });
    editor->linkAction->trigger();
    const QString sent = next();
    EXPECT_TRUE(sent.startsWith(R"(msg {"method":"formatMarkdown","params":["link",)")) << sent.toStdString();
    EXPECT_TRUE(sent.contains(R"("link":"https://example.org")")) << sent.toStdString();
    EXPECT_TRUE(sent.contains(R"("caption":"https://example.org")")) << sent.toStdString();
}

TEST_F(TextEditTest, DraftFollowsTheText)
{
    const QString draft = ZoQTextEdit::draftPath();
    EXPECT_EQ(draft, temp.path() + "/textEditorData");

    // Hidden: an autosave writes nothing; a forced save only while a change is pending.
    reportText("first");
    editor->saveDraft(false);
    editor->saveDraft(true);
    EXPECT_FALSE(QFile::exists(draft));
    QSignalSpy changed(editor->editorObject(), SIGNAL(textChanged()));
    report(R"({"method":"updateMarkdown","params":[]})", [&] { return changed.size() == 1; });
    reportText("pending");
    editor->saveDraft(true);
    EXPECT_EQ(ZoTest::readFile(draft), "pending");

    editor->show();
    report(R"({"method":"updateMarkdown","params":[]})", [&] { return changed.size() == 2; });
    reportText("Привет, **мир**");
    // The autosave comes two seconds after the last change.
    ASSERT_TRUE(waitFor([&] { return ZoTest::readFile(draft) == QString("Привет, **мир**").toUtf8(); }));

    report(R"({"method":"updateMarkdown","params":[]})", [&] { return changed.size() == 3; });
    reportText("");
    ASSERT_TRUE(waitFor([&] { return !QFile::exists(draft); }));

    ZoTest::writeFile(draft, "restored");
    editor->loadDraft();
    EXPECT_EQ(next(), R"(msg {"method":"setMarkdown","params":["restored"]})");
    editor->removeDraft();
    EXPECT_FALSE(QFile::exists(draft));
    editor->loadDraft();
    EXPECT_EQ(next(), R"(msg {"method":"setMarkdown","params":[""]})");
}

TEST_F(TextEditTest, TextReadsGoThroughMarkdown)
{
    reportText("**bold** and [@Ann](mailto:ann@x.org)");
    EXPECT_TRUE(editor->html().contains("<strong>bold</strong>"));
    EXPECT_EQ(editor->plainText().trimmed(), "bold and @Ann");
    EXPECT_EQ(editor->mentionedEmails(), QStringList({"ann@x.org"}));
    QSignalSpy images(editor.get(), SIGNAL(imageInserted(QString)));
    editor->editorObject()->insertImages({temp.path() + "/a.png"});
    EXPECT_EQ(images.size(), 1);
}

TEST(ScaleFontSizes, MovesEverySizeNeverBelowTwo)
{
    const struct {
        const char* html;
        int delta;
        const char* expected;
    } cases[] = {
        {"<p style=\"font-size:12px\">a</p><p style=\"font-size : 1pt\">b</p>", -3,
         "<p style=\"font-size:9px\">a</p><p style=\"font-size : 2pt\">b</p>"},
        {"<span style=\"font-size:9pt\">x</span><span style=\"font-size:100px\">y</span>", 2,
         "<span style=\"font-size:11pt\">x</span><span style=\"font-size:102px\">y</span>"},
        {"<p style=\"font-size:12em\">kept</p>", 5, "<p style=\"font-size:12em\">kept</p>"},
        {"<p style=\"font-size:12px\">a</p>", 0, "<p style=\"font-size:12px\">a</p>"},
        {"", 4, ""},
    };
    for (const auto& row : cases)
        EXPECT_EQ(scaleFontSizes(row.html, row.delta), row.expected) << row.html;
}
