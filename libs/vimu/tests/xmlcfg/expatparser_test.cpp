// The Expat wrapper: the events it delivers, its two attributes, its error texts, and
// errors thrown by event handlers.
#include <vimu/expatparser.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <string>

using Vimu::Error;
using Vimu::String;
using VimuTest::text;

namespace {

// Writes every event as one line.
class Recorder : public Vimu::ExpadParser {
public:
    std::string events;
    // Throws from the start of this element, when set.
    std::string failAt;

    bool run(const std::string& doc) { return parse(doc.data(), static_cast<int>(doc.size())); }

protected:
    void zStartElement(const String& name, const String& value, int lock) override
    {
        if (text(name) == failAt)
            throw Error(6203, "handler failed");
        events += "start " + text(name) + " value=" + text(value) + " lock=" + std::to_string(lock) + "\n";
    }
    void zEndElement(const String& name) override { events += "end " + text(name) + "\n"; }
    void zCharacterData(String t) override { events += "text " + text(t) + "\n"; }
    void zComment(String t) override { events += "comment " + text(t) + "\n"; }
};

TEST(ExpadParser, EventsAndAttributes)
{
    Recorder p;
    ASSERT_TRUE(p.run("<a Value=\"x\" Lock=\"on\"><b value=\"no\" LOCK=\"1\" other=\"z\"/><!-- c --><c Lock=\"0\""
                      " Value=\"\"><![CDATA[<d>]]></c></a>"));
    EXPECT_EQ(p.events, "start a value=x lock=1\n"
                        "start b value=<null> lock=-1\n"
                        "end b\n"
                        "comment  c \n"
                        "start c value= lock=0\n"
                        "text <d>\n"
                        "end c\n"
                        "end a\n");
}

TEST(ExpadParser, DeclaredEncodingIsOverridden)
{
    Recorder p;
    ASSERT_TRUE(p.run("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xc3\xa9</a>"));
    EXPECT_EQ(p.events, "start a value=<null> lock=-1\ntext \xc3\xa9\nend a\n");
}

TEST(ExpadParser, ErrorTextNamesMessageLineAndSource)
{
    Recorder p;
    EXPECT_FALSE(p.run("<a>\n<b>\n"));
    EXPECT_EQ(text(p.errorText(String("conf.xml"))), "no element found\nline: 3\nconf.xml");
}

TEST(ExpadParser, HandlerErrorsStopTheParseUnchanged)
{
    Recorder p;
    p.failAt = "b";
    EXPECT_VIMU_ERROR(p.run("<a><b/><c/><c/></a>"), 6203, "handler failed");
    EXPECT_EQ(p.events, "start a value=<null> lock=-1\n");

    Recorder lock;
    EXPECT_VIMU_ERROR(lock.run("<a><b Lock=\"maybe\"/></a>"), 6008, "Convert to Bool failed : maybe");
}

TEST(ExpadParser, ParsesFromItsOwnBuffer)
{
    Recorder p;
    const std::string doc = "<a>1</a>";
    char* buffer = static_cast<char*>(p.buffer(static_cast<int>(doc.size())));
    ASSERT_NE(buffer, nullptr);
    doc.copy(buffer, doc.size());
    ASSERT_TRUE(p.parseBuffer(static_cast<int>(doc.size())));
    EXPECT_EQ(p.events, "start a value=<null> lock=-1\ntext 1\nend a\n");
}

} // namespace
