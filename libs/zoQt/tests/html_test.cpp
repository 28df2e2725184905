// HTML tables byte for byte, and the small HTML helpers.
#include "support/zotest.h"

#include "zohtml.h"

#include <gtest/gtest.h>

namespace {

class HtmlTest : public ::testing::Test {
protected:
    void SetUp() override { ZoTest::app(); }
};

TEST_F(HtmlTest, TableWithABorder)
{
    HtmlTable table(1, QColor(QStringLiteral("#ff0000")));
    const int row = table.addRow();
    EXPECT_EQ(row, 0);
    EXPECT_TRUE(table.addCell(row, QStringLiteral("A")));
    EXPECT_EQ(table.toHtml(),
              QStringLiteral("<table border=\"0\" style=\"border-style:inset; border-width:1px; border-color:#ff0000; "
                             "border-spacing:0px; border-collapse:collapse;\" cellpadding=\"2\" cellspacing=\"0\">"
                             "<tr><td>A</td></tr></table>"));
    const QString escaped = table.toEscapedHtml();
    EXPECT_TRUE(escaped.startsWith(QStringLiteral("&lt;table border=\"0\""))) << escaped.toStdString();
    EXPECT_TRUE(escaped.endsWith(QStringLiteral("&lt;tr&gt;&lt;td&gt;A&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;")));
}

TEST_F(HtmlTest, TableWithoutABorder)
{
    HtmlTable table;
    table.setWidth(80, false);
    table.setAlignment(Qt::AlignCenter);
    table.setSpacing(1, 3);
    table.setCaption(QStringLiteral("Cap"), Qt::AlignLeft);
    const int row = table.addRow(Qt::AlignTop);
    table.addHeaderCell(row, QStringLiteral("H"));
    EXPECT_FALSE(table.addCell(1, QStringLiteral("x")));
    EXPECT_FALSE(table.addCell(-1, QStringLiteral("x")));
    EXPECT_EQ(table.toHtml(), QStringLiteral("<table width=\"80%\" align=\"center\" valign=\"middle\" cellpadding=\"3\" "
                                             "cellspacing=\"1\"><caption  align=\"left\">Cap</caption>"
                                             "<tr valign=\"top\"><th>H</th></tr></table>"));
}

TEST_F(HtmlTest, CellStyles)
{
    HtmlTable table;
    const int row = table.addRow();
    HtmlTable::CellStyle nowrap;
    nowrap.wrap = false;
    table.addCell(row, QStringLiteral("n"), nowrap);

    HtmlTable::CellStyle sized;
    sized.size = QSize(50, 20);
    sized.sizeInPixels = false;
    sized.span = QSize(2, 3);
    sized.color = QColor(1, 2, 3);
    sized.background = QColor(255, 255, 255);
    sized.marginTop = 1;
    sized.marginLeft = 4;
    sized.alignment = Qt::AlignRight | Qt::AlignBottom;
    table.addCell(row, QStringLiteral("s"), sized);

    table.addImage(row, QStringLiteral("data:image/png;base64,AA"), QSize(100, 50));
    HtmlTable::CellStyle fixed;
    fixed.size = QSize(30, 0);
    table.addImage(row, QStringLiteral("b.png"), QSize(0, 0), fixed);

    EXPECT_EQ(table.toHtml(),
              QStringLiteral("<table cellpadding=\"2\" cellspacing=\"0\"><tr>"
                             "<td><div  style=\" white-space:nowrap;\">n</div></td>"
                             "<td align=\"right\" valign=\"bottom\" width=\"50%\" height=\"20%\" colspan=\"2\" rowspan=\"3\""
                             " style=\"color:#010203\" style=\"background:#ffffff\">"
                             "<div  style=\"margin:1px 0px 0px 4px;\">s</div></td>"
                             "<td width=\"110\" height=\"60\"><img style=\"margin: 5px 5px 5px 5px;\" "
                             "src=\"data:image/png;base64,AA\" width=\"100\" height=\"50\" /></td>"
                             "<td width=\"30\"><img style=\"margin: 5px 5px 5px 5px;\" src=\"b.png\" /></td>"
                             "</tr></table>"));
}

TEST_F(HtmlTest, AlignmentAttributes)
{
    EXPECT_EQ(htmlAlignAttributes(0), QString());
    EXPECT_EQ(htmlAlignAttributes(Qt::AlignLeft | Qt::AlignRight), QStringLiteral(" align=\"left\""));
    EXPECT_EQ(htmlAlignAttributes(Qt::AlignHCenter | Qt::AlignVCenter),
              QStringLiteral(" align=\"center\" valign=\"middle\""));
    EXPECT_EQ(htmlAlignAttributes(Qt::AlignJustify | Qt::AlignBottom),
              QStringLiteral(" align=\"justify\" valign=\"bottom\""));
}

TEST_F(HtmlTest, ImageSources)
{
    const QString html = QStringLiteral("<p><img src=\"a.png\"> <img  alt=\"x\" src = \"b.png\" width=\"3\"/>"
                                        "<img src='c.png'><img src=\"a.png\"></p><imgsrc=\"d.png\">");
    EXPECT_EQ(imageSourcesFromHtml(html, false), (QStringList{"a.png", "b.png"}));
    EXPECT_EQ(imageSourcesFromHtml(html, true),
              (QStringList{"<img src=\"a.png\">", "<img  alt=\"x\" src = \"b.png\" width=\"3\"/>"}));
    EXPECT_TRUE(imageSourcesFromHtml(QStringLiteral("<img src=\"open"), false).isEmpty());

    QString sized = QStringLiteral("<img alt=\"1\" src=\"a.png\" width=\"9\"><img src=\"b.png\"><img src=\"a.png\">");
    EXPECT_EQ(setImageSizeInHtml(sized, QStringLiteral("a.png"), QSize(10, 20)),
              QStringLiteral("<img src=\"a.png\" width=\"10\" height=\"20\"><img src=\"b.png\">"
                             "<img src=\"a.png\" width=\"10\" height=\"20\">"));
    QString special = QStringLiteral("<img src=\"c:\\1.png\">");
    EXPECT_EQ(setImageSizeInHtml(special, QStringLiteral("c:\\1.png"), QSize(1, 2)),
              QStringLiteral("<img src=\"c:\\1.png\" width=\"1\" height=\"2\">"));
}

TEST_F(HtmlTest, TagsAndAnchors)
{
    HtmlImageTag image;
    parseImageTag(image, QStringLiteral("x <img src=\"pic.png\" width=\"3\"> y"));
    EXPECT_EQ(image.tag, QStringLiteral("<img src=\"pic.png\" width=\"3\">"));
    EXPECT_EQ(image.src, QStringLiteral("pic.png"));
    EXPECT_EQ(image.quote, QStringLiteral("\""));
    parseImageTag(image, QStringLiteral("<img src='q.png'>"));
    EXPECT_EQ(image.src, QStringLiteral("q.png"));
    EXPECT_EQ(image.quote, QStringLiteral("'"));
    parseImageTag(image, QStringLiteral("no image here"));
    EXPECT_EQ(image.src, QStringLiteral("q.png"));

    HtmlAnchor anchor;
    const QString html = QStringLiteral("<p>see <a href=\"https://x.org/a\"><b></b>the page</a> now</p>");
    parseAnchor(anchor, html, QStringLiteral("<a href=\"https://x.org/a\">"));
    EXPECT_EQ(anchor.element, QStringLiteral("<a href=\"https://x.org/a\"><b></b>the page</a>"));
    EXPECT_EQ(anchor.href, QStringLiteral("https://x.org/a"));
    EXPECT_EQ(anchor.text, QStringLiteral("the page"));
    parseAnchor(anchor, html, QStringLiteral("<a href=\"other\">"));
    EXPECT_EQ(anchor.href, QStringLiteral("https://x.org/a"));

    EXPECT_EQ(textAfterTags(QStringLiteral("<p><b>bold</b> rest"), 0), QStringLiteral("bold"));
    EXPECT_EQ(textAfterTags(QStringLiteral("<p><b>"), 0), QString());
    EXPECT_EQ(textAfterTags(QStringLiteral("<p>tail"), 0), QStringLiteral("tail"));
}

TEST_F(HtmlTest, DetectionAndPlainText)
{
    EXPECT_TRUE(isHtmlText(QStringLiteral("<HTML><body>x")));
    EXPECT_TRUE(isHtmlText(QStringLiteral("<!doctype html>")));
    EXPECT_TRUE(isHtmlText(QStringLiteral("<body>")));
    EXPECT_FALSE(isHtmlText(QStringLiteral(" <html>")));
    EXPECT_FALSE(isHtmlText(QStringLiteral("<p>")));
    EXPECT_EQ(htmlToPlainText(QStringLiteral("<p>one &amp; <b>two</b></p>")), QStringLiteral("one & two"));
    const QString html = plainTextToHtml(QStringLiteral("a < b"));
    EXPECT_TRUE(html.contains(QStringLiteral("a &lt; b")));
    EXPECT_EQ(htmlToPlainText(html), QStringLiteral("a < b"));
}

} // namespace
