// The Markdown editor page's text operations (etc/web/md-editor/markdown.js), run in a
// JavaScript engine of Qt's: each command on a text and a selection, and the formatting the
// page reports at a position.
#include "support/zotest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJSEngine>
#include <QJSValue>

namespace {

class MdPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile script(TEST_SOURCE_DIR "/../etc/web/md-editor/markdown.js");
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        const QJSValue loaded = engine.evaluate(QString::fromUtf8(script.readAll()), script.fileName());
        ASSERT_FALSE(loaded.isError()) << loaded.toString().toStdString();
        md = engine.globalObject().property("MdText");
        ASSERT_TRUE(md.isObject());
    }

    // The text after the command, with the selection marked as [ and ].
    QString run(const QString& text, int start, int end, const QString& params)
    {
        const QJSValue edit = md.property("format").call(
            {text, start, end, engine.evaluate("(" + params + ")"), engine.evaluate("(function (h) { return h; })")});
        if (edit.isError())
            return "error: " + edit.toString();
        if (edit.isNull())
            return "unchanged";
        QString after = md.property("apply").call({text, edit}).toString();
        const int selStart = edit.property("selStart").toInt();
        const int selEnd = edit.property("selEnd").toInt();
        after.insert(selEnd, ']');
        after.insert(selStart, '[');
        return after;
    }
    QString formatAt(const QString& text, int position)
    {
        const QJSValue format = md.property("formatAt").call({text, position});
        QStringList on;
        for (const char* key : {"strong", "emph", "strike", "code", "codeBlock", "blockQuote", "list", "orderedList"})
            if (format.property(key).toBool())
                on.append(key);
        if (format.property("heading").toInt() > 0)
            on.append("h" + QString::number(format.property("heading").toInt()));
        return on.join(',');
    }

    QApplication* application = ZoTest::app();   // before the engine
    QJSEngine engine;
    QJSValue md;
};

} // namespace

TEST_F(MdPageTest, CommandsOnTheSelection)
{
    const struct {
        const char* text;
        int start;
        int end;
        const char* params;
        const char* expected;
    } cases[] = {
        {"hello", 0, 5, R"(["strong"])", "**[hello]**"},
        {"**hello**", 2, 7, R"(["strong"])", "[hello]"},
        {"a", 1, 1, R"(["strong"])", "a**[]**"},
        {"say it", 4, 6, R"(["emph"])", "say *[it]*"},
        {"x", 0, 1, R"(["code"])", "`[x]`"},
        {"x\ny", 0, 3, R"(["list"])", "- [x\n- y]"},
        {"- x\n- y", 0, 7, R"(["list"])", "[x\ny]"},
        {"x\ny", 0, 3, R"(["orderedList"])", "1. [x\n2. y]"},
        {"x", 0, 1, R"(["quote"])", "> [x]"},
        {"title", 5, 5, R"(["heading", 2])", "## title[]"},
        {"## title", 8, 8, R"(["heading", 0])", "title[]"},
        {"code", 0, 4, R"(["codeBlock"])", "```\n[code]\n```"},
        {"```\ncode\n```", 5, 5, R"(["codeBlock"])", "c[]ode"},
        {"- a", 3, 3, R"(["indent_inc"])", "  - a[]"},
        {"  - a", 5, 5, R"(["indent_dec"])", "- a[]"},
        {"plain", 5, 5, R"(["indent_inc"])", "unchanged"},
        {"ab", 1, 1, R"(["divider"])", "a\n\n---\n\n[]b"},
        {"@", 1, 1, R"(["mention", [{"name": "Ann", "email": "ann@x.org"}]])", "[@Ann](mailto:ann@x.org) []"},
        {"x", 1, 1, R"(["link", {"caption": "a]b", "link": "https://e.org/x y"}])", "x[a\\]b](<https://e.org/x y>)[]"},
        {"[old](https://a)", 3, 3, R"(["link", {"caption": "new", "link": "https://b"}])", "[new](https://b)[]"},
        {"", 0, 0, R"(["image", [{"caption": "/tmp/a.png", "link": "file:///tmp/a.png"}]])",
         "![/tmp/a.png](file:///tmp/a.png)[]"},
        {"", 0, 0, R"(["quote", "said\nthis"])", "> said\n> this\n[]"},
        {"ab", 1, 1, R"(["text", "xy"])", "axy[]b"},
        {"ab", 1, 1, R"(["unknown"])", "unchanged"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.text, c.start, c.end, c.params), c.expected) << c.text << " " << c.params;
}

TEST_F(MdPageTest, FormattingAtAPosition)
{
    const struct {
        const char* text;
        int position;
        const char* expected;
    } cases[] = {
        {"a **bold** b", 5, "strong"},
        {"a **bold** b", 11, ""},
        {"*it* and **b**", 2, "emph"},
        {"~~gone~~", 3, "strike"},
        {"`x` y", 1, "code"},
        {"`**x**`", 3, "code"},
        {"```\nx\n```", 4, "codeBlock"},
        {"> quoted", 3, "blockQuote"},
        {"- item", 3, "list"},
        {"12. item", 5, "orderedList"},
        {"### head", 5, "h3"},
        {"---", 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatAt(c.text, c.position), c.expected) << c.text << " at " << c.position;
}
