#include <vimu/htmlstrip.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

namespace {

TEST(HtmlStripTest, TableOfPages)
{
    struct Case {
        const char* html;
        const char* expected;
    };
    const Case cases[] = {
        // Only the body's text counts; pieces are trimmed and each is followed by one blank,
        // which stays before a following line feed and at the very end.
        {"<html><head><title>T</title></head><body><p>Hello\n  world</p></body></html>", "Hello\n  world "},
        {"<body>one <b>two</b>   three</body>", "one two three "},
        {"<body>a<br>b<BR/>c</body>", "a \nb \nc "},
        {"<BODY class=\"x\"><P>para</P><div>block</DIV>end", "para \n\nblock \n\nend "},
        {"<body><ul><li>one<li>two</ul></body>", "\none \ntwo "},
        {"<body><table><tr><td>x</td></tr></table>", "x "},
        // Without a body only the tags' line feeds come out, and those at the end go.
        {"<p>outside</p><br>", ""},
        {"<p>a</p><li>b", ""},
        // A bare script tag hides the script; one with attributes does not.
        {"<body>a<script>var x = 1;</script>b</body>", "a b "},
        {"<body>a<SCRIPT>x</Script>b</body>", "a b "},
        {"<body>a<script type=\"text/javascript\">f()</script>b</body>", "a f() b "},
        // Entities, "&amp;" last; numeric ones and "&nbsp;" stay.
        {"<body>&lt;tag&gt; &bull; &trade;&copy;&reg; &lsaquo;&rsaquo; 1&frasl;2 &amp;lt; &nbsp;&#169;</body>",
         "<tag>  *  (tm)(C)(R) <> 1/2 &lt; &nbsp;&#169; "},
        // An unclosed tag ends the walk.
        {"<body>kept<never closed", "kept "},
        {"<body>Grüße, <i>Welt</i></body>", "Grüße, Welt "},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VimuTest::text(Vimu::htmlStrip(Vimu::String(c.html))), c.expected) << c.html;
}

TEST(HtmlStripTest, ANullTextGivesEmptyText)
{
    EXPECT_TRUE(Vimu::htmlStrip(Vimu::String()).isEmpty());
}

} // namespace
