// The rewrite of a message's Markdown images of local files to their file links, and the
// export entry's travel through an export's parameter list.
#include <ifaceDurno/durnorecords.h>
#include <ifaceDurno/ifacedurno.h>

#include <gtest/gtest.h>

#include <QMap>

namespace {

std::string rewrite(const QString& text, const QMap<QString, QString>& links)
{
    return IFaceDurno::rewriteImageLinks(text, links).toStdString();
}

TEST(ImageLinks, LocalImagesPointAtTheirLinks)
{
    const QString link = "https://h.test/thumba.php?hash=AB&pid=7";
    EXPECT_EQ(rewrite("x ![/home/u/a.png](file:///home/u/a.png) y", {{"/home/u/a.png", link}}),
              "x ![a.png](https://h.test/thumba.php?hash=AB&pid=7) y");
    // Every image of the file, none of another.
    EXPECT_EQ(rewrite("![/a.png](1) ![/b.png](2) ![/a.png](3)", {{"/a.png", "L"}}), "![a.png](L) ![/b.png](2) ![a.png](L)");
    EXPECT_EQ(rewrite("no image here", {{"/a.png", "L"}}), "no image here");
    // Both files, in ascending order of their keys; the links are text, not patterns.
    EXPECT_EQ(rewrite("![/b.png](x)![/a.png](y)", {{"/b.png", "\\1$1"}, {"/a.png", "&"}}), "![b.png](\\1$1)![a.png](&)");
    // A name with brackets matches only where the text escapes them, as the key does.
    const QString key = "/u/b\\[1\\].png";
    EXPECT_EQ(rewrite("![/u/b\\[1\\].png](f)", {{key, "L"}}), "![b\\[1\\].png](L)");
    EXPECT_EQ(rewrite("![/u/b[1].png](f)", {{key, "L"}}), "![/u/b[1].png](f)");
    // Pattern characters in a path are taken as they are.
    EXPECT_EQ(rewrite("![/u/a+b.(png)](f) ![/u/aab.(png)](f)", {{"/u/a+b.(png)", "L"}}),
              "![a+b.(png)](L) ![/u/aab.(png)](f)");
}

TEST(ImageLinks, ExportEntriesTravelAsElevenValues)
{
    ExportEntry e;
    e.path = "/p/a b.png";
    e.hashText = "AB";
    e.messageId = (qint64(1) << 40) + 3;
    e.groupId = 4;
    e.tag = 6;
    e.size = (qint64(1) << 33);
    e.fileName = "a b.png";
    e.description = "d";
    e.projectId = 77;
    e.folder = "/f";
    e.option = 9;
    const QVariantList params = e.toParams();
    ASSERT_EQ(params.size(), 11);
    ExportEntry back;
    ExportEntry::fromParams(back, params);
    EXPECT_EQ(back.toParams(), params);
    EXPECT_EQ(back.messageId, e.messageId);
    EXPECT_EQ(back.size, e.size);
    // The two-value lists of maintenance uploads are no entry.
    ExportEntry untouched;
    ExportEntry::fromParams(untouched, QVariantList{"IS_DUMP", "x"});
    EXPECT_EQ(untouched.messageId, -2);
}

} // namespace
