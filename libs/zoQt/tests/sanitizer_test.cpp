// The allow-list sanitiser of HTML for web views: what stays, what goes, and the tricks that
// must not get through.
#include "zohtml.h"

#include <gtest/gtest.h>

namespace {

TEST(SanitizerTest, AllowedMarkupStays)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<p>Hello <b>world</b> &amp; more</p>", "<p>Hello <b>world</b> &amp; more</p>"},
        {"<a href=\"https://example.org/a?b=1&amp;c=2\" title=\"T\">x</a>",
         "<a href=\"https://example.org/a?b=1&amp;c=2\" title=\"T\">x</a>"},
        {"<a href='relative/page.html'>r</a>", "<a href=\"relative/page.html\">r</a>"},
        {"<a href=\"mailto:ann@example.org\">m</a>", "<a href=\"mailto:ann@example.org\">m</a>"},
        {"<a href=\"pellora://task/5\">t</a>", "<a href=\"pellora://task/5\">t</a>"},
        {"<img src=\"data:image/png;base64,AAA=\" alt=\"a\" width=\"5\">",
         "<img src=\"data:image/png;base64,AAA=\" alt=\"a\" width=\"5\" />"},
        {"<ul>\n<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> done</li>\n</ul>",
         "<ul>\n<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> done</li>\n</ul>"},
        {"<TABLE><TR><TD ALIGN=right colspan=2>1</TD></TR></TABLE>",
         "<table><tr><td align=\"right\" colspan=\"2\">1</td></tr></table>"},
        {"<pre><code class=\"language-python\">x &lt; 1</code></pre>",
         "<pre><code class=\"language-python\">x &lt; 1</code></pre>"},
        {"<ol start=\"3\"><li>a</li></ol>", "<ol start=\"3\"><li>a</li></ol>"},
        {"<br><hr/>", "<br /><hr />"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitizeHtml(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(SanitizerTest, ScriptsAndDangerousAttributesGo)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a<script>alert(1)</script>b", "ab"},
        {"a<SCRIPT type=x>if (a<b) alert(1)</SCRIPT >b", "ab"},
        {"<style>body{background:url(javascript:x)}</style>c", "c"},
        {"<iframe src=\"https://evil\"><p>inside</p></iframe>after", "after"},
        {"<svg><script>alert(1)</script></svg>x", "x"},
        {"<img src=x onerror=\"alert(1)\">", "<img src=\"x\" />"},
        {"<p onclick='x()' style=\"color:red\" id=\"main\">t</p>", "<p>t</p>"},
        {"<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\" JaVaScRiPt:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"java&#x09;script:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"&#106;avascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"&#x6A&#x61vascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"javascript&colon;alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"vbscript:x\">x</a>", "<a>x</a>"},
        {"<a href=\"data:text/html,<script>x</script>\">x</a>", "<a>x</a>"},
        {"<img src=\"javascript:x\">", "<img />"},
        {"<input type=\"text\" value=\"x\"><input type=checkbox>", "<input type=\"checkbox\" disabled />"},
        {"<form action=\"https://evil\"><button>go</button></form>rest", "rest"},
        {"<meta http-equiv=\"refresh\" content=\"0;url=https://evil\">text", "text"},
        {"<object data=\"x.swf\"><embed src=\"x.swf\"></object>z", "z"},
        {"<!-- <script>alert(1)</script> -->ok", "ok"},
        {"<![CDATA[<script>]]>ok", "]]&gt;ok"},
        {"<unknown attr=1>kept text</unknown>", "kept text"},
        {"1 < 2 > 0 <3", "1 &lt; 2 &gt; 0 &lt;3"},
        {"<a href=\"x\" title=\"&quot;><script>alert(1)</script>\">t</a>",
         "<a href=\"x\" title=\"&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\">t</a>"},
        {"<b <script>x</b>", "<b>x</b>"},
        {"<a href=\"https://ok\" href=\"javascript:x\">t</a>", "<a href=\"https://ok\">t</a>"},
        {"<p>cut <a href=\"x", "<p>cut "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitizeHtml(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(SanitizerTest, SanitisingTwiceChangesNothing)
{
    for (const char* html : {"<p>a &amp; b &lt;c&gt;</p>", "<a href=\"x?a=1&b=2\">l</a>", "<input type=checkbox checked>",
                             "<img alt='&#34;quoted&#34;' src=x>", "x > y"}) {
        const QString once = sanitizeHtml(QString::fromUtf8(html));
        EXPECT_EQ(sanitizeHtml(once), once) << html;
    }
}

} // namespace
