// Markdown to HTML: the plain mode equals the cmark-gfm program with the same extensions on
// a corpus of messages, and the rich-text mode reworks the HTML as Qt's engine needs it.
#include "support/zotest.h"

#include "zohtml.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPalette>
#include <QTemporaryDir>

namespace {

// The body of a rich-text page, after checking the page around it.
QString richBody(const QString& page)
{
    const QString head = QStringLiteral("<!DOCTYPE html><html><head><style>");
    const QString open = QStringLiteral("</style></head><body>");
    const QString close = QStringLiteral("</body></html>");
    EXPECT_TRUE(page.startsWith(head)) << page.left(80).toStdString();
    EXPECT_TRUE(page.endsWith(close));
    const qsizetype at = page.indexOf(open);
    if (at < 0)
        return QString();
    return page.mid(at + open.size(), page.size() - at - open.size() - close.size());
}

class MarkdownTest : public ::testing::Test {
protected:
    void SetUp() override { ZoTest::app(); }
};

TEST_F(MarkdownTest, PlainModeEqualsCmarkGfm)
{
    const QDir corpus(QStringLiteral(TEST_SOURCE_DIR "/data/markdown"));
    const QStringList files = corpus.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 5);
    QTemporaryDir work;
    for (const QString& name : files) {
        const QString markdown = QString::fromUtf8(ZoTest::readFile(corpus.filePath(name)));
        // What the function feeds cmark-gfm after its two replacements.
        QString fed = markdown;
        fed.replace(QStringLiteral("<br>"), QStringLiteral("<br/>"));
        fed.replace(QStringLiteral("  \n"), QStringLiteral("\n\n"));
        const QString input = work.filePath(name);
        ZoTest::writeFile(input, fed.toUtf8());
        const QString expected =
            ZoTest::run(QStringLiteral("cmark-gfm"), {QStringLiteral("--unsafe"), QStringLiteral("-e"), QStringLiteral("table"),
                                                      QStringLiteral("-e"), QStringLiteral("autolink"), QStringLiteral("-e"),
                                                      QStringLiteral("strikethrough"), QStringLiteral("-e"),
                                                      QStringLiteral("tasklist"), QStringLiteral("-e"),
                                                      QStringLiteral("tagfilter"), input});
        ASSERT_FALSE(expected.isEmpty()) << name.toStdString();
        EXPECT_EQ(markdownToHtml(markdown, false), expected) << name.toStdString();
    }
    EXPECT_TRUE(markdownToHtml(QString(), false).isEmpty());
    EXPECT_TRUE(markdownToHtml(QString(), true).isEmpty());
}

TEST_F(MarkdownTest, OrderedListsThatStartLaterAreNumberedInTheItems)
{
    EXPECT_EQ(richBody(markdownToHtml(QStringLiteral("3. a\n4. b\n"), true)),
              QStringLiteral("<ol style=\"list-style-type: none;margin-left: 17px\" start=\"3\">\n<li>3. a</li>\n"
                             "<li>4. b</li>\n</ol>\n"));
    // Paragraph items take the number inside the paragraph.
    EXPECT_EQ(richBody(markdownToHtml(QStringLiteral("7. seven\n\n8. eight\n"), true)),
              QStringLiteral("<ol style=\"list-style-type: none;margin-left: 17px\" start=\"7\">\n<li>\n<p>7. seven</p>\n"
                             "</li>\n<li>\n<p>8. eight</p>\n</li>\n</ol>\n"));
    // A list from 1 keeps the engine's numbers.
    EXPECT_EQ(richBody(markdownToHtml(QStringLiteral("1. a\n2. b\n"), true)),
              QStringLiteral("<ol>\n<li>a</li>\n<li>b</li>\n</ol>\n"));

    QString twenty;
    for (int i = 0; i < 20; ++i)
        twenty += QStringLiteral("%1. item\n").arg(5 + i);
    const QString body = richBody(markdownToHtml(twenty, true));
    for (int number = 5; number <= 24; ++number)
        EXPECT_TRUE(body.contains(QStringLiteral("<li>%1. item</li>").arg(number))) << number;
    EXPECT_FALSE(body.contains(QStringLiteral("<li>25.")));
}

TEST_F(MarkdownTest, RichTextReworkForQt)
{
    // Strike-through: <s> for Qt, <del> and no page in the plain mode.
    EXPECT_EQ(richBody(markdownToHtml(QStringLiteral("~~gone~~"), true)), QStringLiteral("<p><s>gone</s></p>\n"));
    EXPECT_EQ(markdownToHtml(QStringLiteral("~~gone~~"), false), QStringLiteral("<p><del>gone</del></p>\n"));
    // Code blocks lose the line break before their end.
    EXPECT_EQ(richBody(markdownToHtml(QStringLiteral("```\ncode\n```\n"), true)),
              QStringLiteral("<pre><code>code</code></pre>\n"));
    // A break after a paragraph moves into it.
    EXPECT_EQ(richBody(markdownToHtml(QStringLiteral("para\n\n<br>\n"), true)), QStringLiteral("<p>para<br/></p>\n"));
    EXPECT_EQ(richBody(markdownToHtml(QStringLiteral("- a\n\n- b\n\n<br>\n"), true)),
              QStringLiteral("<ul>\n<li>\n<p>a</p>\n</li>\n<li>\n<p>b<br/></p>\n</li>\n</ul>\n"));
}

TEST_F(MarkdownTest, ServiceImagesReferToTheirHash)
{
    const QString body = richBody(markdownToHtml(
        QStringLiteral("![one](https://files.example.org/get?id=1&hash=f00d&s=2) ![two \\[b\\]](http://h/x?hash=beef)"),
        true));
    EXPECT_EQ(body, QStringLiteral("<p><img src=\"f00d\" alt=\"one\" /> <img src=\"beef\" alt=\"two [b]\" /></p>\n"));
    // The plain mode leaves the addresses alone.
    EXPECT_TRUE(markdownToHtml(QStringLiteral("![one](https://h/get?hash=f00d)"), false).contains(QStringLiteral("hash=f00d")));
}

TEST_F(MarkdownTest, PageStyleTakesTheWindowColour)
{
    const QString page = markdownToHtml(QStringLiteral("text"), true);
    const QString window = QGuiApplication::palette().color(QPalette::Window).name();
    EXPECT_TRUE(page.contains(QStringLiteral("border-top: 1px solid ") + window)) << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("@color_base")));
    EXPECT_TRUE(page.contains(QStringLiteral("blockquote { border-left: 4px solid red; }")));
}

} // namespace
