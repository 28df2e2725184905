// The Markdown editor object against a scripted page (python3-websockets): what it sends on
// connecting and for each operation, how it takes the page's reports, the one-second waits,
// the reload after the page has gone, and pasted HTML turned into local files.
#include "support/zotest.h"
#include "support/wspage.h"

#include "zofiles.h"
#include "zowebeditor.h"
#include "zowebsocket.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <memory>

namespace {

bool waitFor(const std::function<bool()>& condition) { return ZoTest::pageWait(condition, 30000); }

QJsonObject messageOf(const QString& line)
{
    if (!line.startsWith("msg "))
        return QJsonObject{{"line", line}};
    return QJsonDocument::fromJson(line.mid(4).toUtf8()).object();
}

class WebEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZoTest::styleWithPages();
        setApplicationTempDir(temp.path());
        editor = std::make_unique<WebEditorObject>(nullptr);
    }
    void TearDown() override
    {
        page.reset();
        editor.reset();
        setApplicationTempDir(QString());
    }

    // A page that has connected and taken the greeting; the methods of the greeting.
    QStringList connectPage()
    {
        QSignalSpy changed(editor->webSocketServer(), SIGNAL(transportChanged()));
        page = std::make_unique<ZoTest::WsPage>(editor->webSocketServer()->pageAddress(), "file://");
        EXPECT_EQ(page->opening(), "open");
        EXPECT_TRUE(waitFor([&] { return changed.size() == 1; }));
        QStringList methods;
        for (int i = 0; i < 3; ++i)
            methods.append(next().value("method").toString());
        return methods;
    }
    QJsonObject next(int seconds = 20) { return messageOf(page->receive(seconds)); }
    // Sends from the page and lets the editor take it in.
    void report(const QByteArray& json, const std::function<bool()>& done)
    {
        page->send(json);
        EXPECT_TRUE(waitFor(done)) << json.constData();
    }

    QTemporaryDir temp;
    std::unique_ptr<WebEditorObject> editor;
    std::unique_ptr<ZoTest::WsPage> page;
};

} // namespace

TEST_F(WebEditorTest, AddressCarriesTheChannel)
{
    const QUrl url(editor->url());
    EXPECT_EQ(url.scheme(), "file");
    EXPECT_TRUE(url.path().endsWith("/web/md-editor/index.html"));
    EXPECT_EQ(QUrlQuery(url).queryItemValue("webChannelBaseUrl", QUrl::FullyDecoded),
              editor->webSocketServer()->pageAddress());
}

TEST_F(WebEditorTest, GreetsThePageAndSendsCommands)
{
    EXPECT_EQ(connectPage(), QStringList({"setPalette", "setLocale", "setFontSize"}));

    editor->setText("");
    EXPECT_EQ(page->receive(), R"(msg {"method":"setMarkdown","params":[""]})");
    EXPECT_EQ(editor->stateBits() & WebEditorObject::MarkdownStale, 0u);
    editor->setText("<html><body><p>x</p><script>alert(1)</script></body></html>");
    const QJsonObject html = next();
    EXPECT_EQ(html.value("method"), "setHtml");
    EXPECT_FALSE(html.value("params").toArray().at(0).toString().contains("script"));
    editor->setHeading(2);
    EXPECT_EQ(page->receive(), R"(msg {"method":"formatMarkdown","params":["heading",2]})");

    QSignalSpy inserted(editor.get(), SIGNAL(imageInserted(QString)));
    editor->insertImages({"/tmp/a b.png", ""});
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(page->receive(),
              R"(msg {"method":"formatMarkdown","params":["image",[{"caption":"/tmp/a b.png","link":"file:///tmp/a b.png"}]]})");
    editor->insertImages({});
    editor->insertQuote("<!DOCTYPE html><HTML><BODY class=\"x\"><p>said</p></BODY></HTML>");
    EXPECT_EQ(page->receive(), R"(msg {"method":"formatMarkdown","params":["quote","<p>said</p>"]})");
}

TEST_F(WebEditorTest, TakesThePageReports)
{
    connectPage();
    QSignalSpy mentions(editor.get(), SIGNAL(mentionRequested()));
    QSignalSpy formats(editor.get(), SIGNAL(currentFormatChanged()));

    report(R"({"method":"setMarkdown","params":["kept"]})", [&] { return editor->markdown() == "kept"; });
    // Two params, or a bare string, change nothing; the next report shows they were taken in.
    page->send(R"({"method":"setMarkdown","params":["a","b"]})");
    page->send(R"({"method":"setMarkdown","params":"c"})");
    report(R"({"method":"setCaretPosition","params":[{"left":1,"top":2}]})",
           [&] { return editor->caretPosition() == QPoint(1, 2); });
    EXPECT_EQ(editor->markdown(), "kept");

    report(R"({"method":"openMention","params":[{"left":120,"top":40}]})", [&] { return mentions.size() == 1; });
    EXPECT_EQ(editor->caretPosition(), QPoint(120, 40));
    report(R"({"method":"setFormatting","params":[{"strong":true,"heading":2}]})", [&] { return formats.size() == 1; });
    EXPECT_TRUE(editor->isStrong());
    EXPECT_FALSE(editor->isEmph());
    EXPECT_EQ(editor->heading(), 2);
    report(R"({"method":"setLink","params":[{"caption":"Site","link":"https://example.org"}]})",
           [&] { return formats.size() == 2; });
    EXPECT_EQ(editor->currentLinkCaption(), "Site");
    EXPECT_EQ(editor->currentLinkUrl(), "https://example.org");
    EXPECT_EQ(mentions.size(), 1);
}

TEST_F(WebEditorTest, WaitsAtMostASecondForAnswers)
{
    connectPage();
    QSignalSpy changed(editor.get(), SIGNAL(textChanged()));
    report(R"({"method":"updateMarkdown"})", [&] { return changed.size() == 1; });
    // The page withholds its answer: the old copy comes back and the text stays stale.
    EXPECT_EQ(editor->markdown(), "");
    EXPECT_EQ(next().value("method"), "getMarkdown");
    EXPECT_NE(editor->stateBits() & WebEditorObject::MarkdownStale, 0u);

    // An answer that arrives during the wait ends it.
    page->send(R"j({"method":"setMarkdown","params":["[@Ann](mailto:ann@x.org) and [@Ann](mailto:ann@x.org)"]})j");
    EXPECT_EQ(editor->mentionedEmails(), QStringList({"ann@x.org", "ann@x.org"}));
}

TEST_F(WebEditorTest, ReloadsAndResendsAfterThePageHasGone)
{
    connectPage();
    report(R"({"method":"setMarkdown","params":["draft"]})", [&] { return editor->markdown() == "draft"; });
    QSignalSpy urlChanged(editor.get(), SIGNAL(urlChanged()));
    page->close();
    ASSERT_TRUE(waitFor([&] { return editor->webSocketServer()->transport()->socket() == nullptr; }));
    editor->toggleStrong();
    EXPECT_EQ(urlChanged.size(), 1);
    EXPECT_EQ(connectPage(), QStringList({"setPalette", "setLocale", "setFontSize"}));
    EXPECT_EQ(page->receive(), R"(msg {"method":"setMarkdown","params":["draft"]})");
}

TEST_F(WebEditorTest, PastedImagesBecomeLocalFiles)
{
    connectPage();
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QString data = "data:image/png;base64," + QString::fromLatin1(png.toBase64());
    QSignalSpy inserted(editor.get(), SIGNAL(imageInserted(QString)));
    const QJsonObject paste{
        {"method", "willPaste"},
        {"params", QJsonArray{QString("<p>a<img src=\"%1\">b<img src=\"ftp://h/x.png\"><img src=\"%1\"></p>").arg(data)}}};
    page->send(QJsonDocument(paste).toJson(QJsonDocument::Compact));
    const QJsonObject answer = next();
    EXPECT_EQ(answer.value("method"), "paste");
    const QString html = answer.value("params").toArray().at(0).toString();
    EXPECT_FALSE(html.contains("ftp:"));
    EXPECT_FALSE(html.contains("data:"));
    ASSERT_TRUE(waitFor([&] { return inserted.size() == 1; }));
    const QString file = inserted.first().first().toString();
    EXPECT_EQ(QFileInfo(file).path(), temp.path());
    EXPECT_EQ(html, QString("<p>a<img alt=\"%1\" src=\"%2\">b<img alt=\"%1\" src=\"%2\"></p>")
                        .arg(file, QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)));
}
