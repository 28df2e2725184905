// The insert-link dialog: the scheme that follows the address and the address it gives.
#include "support/zotest.h"

#include "zoinsertlink.h"

#include <gtest/gtest.h>

TEST(InsertLink, SchemeFollowsTheAddress)
{
    ZoTest::app();
    ZoWInsertLink dialog;
    const auto& form = dialog.linkForm();
    EXPECT_EQ(form.scheme->count(), 6);
    dialog.setLink("", "");
    EXPECT_EQ(form.scheme->currentText(), "custom");
    EXPECT_EQ(dialog.windowTitle(), "Edit link");
    form.url->setText("https:x");
    EXPECT_EQ(form.scheme->currentText(), "https");
    // A scheme chosen first is undone by typing an address without one.
    form.scheme->setCurrentText("ftp");
    form.url->setText("host/x");
    EXPECT_EQ(form.scheme->currentText(), "custom");
    EXPECT_EQ(dialog.url(), "host/x");
    dialog.setLink(" https://a", "");
    EXPECT_EQ(form.scheme->currentText(), "custom");
}

TEST(InsertLink, AddressUnderEachScheme)
{
    ZoTest::app();
    ZoWInsertLink dialog;
    const auto& form = dialog.linkForm();
    const struct {
        const char* address;
        const char* text;
        const char* scheme;
        const char* expected;
    } cases[] = {
        {"a@b.c", "", "custom", "a@b.c"},
        {"a@b.c", "", "mailto", "mailto:a@b.c"},
        {"a@b.c", "", "ftp", "ftp://a@b.c"},
        {"example.org", "", "https", "https://example.org"},
        {"", "  example   org ", "https", "https://example org"},
        {"https:// a   b", "", "https", "https:// a b"},
        {"/tmp/a b.txt", "", "file", "file:///tmp/a b.txt"},
        {"", "shown", "file", ""},
        {"", "", "http", ""},
        {"javascript:alert(1)", "", "custom", ""},
        {" Java\tScript:alert(1)", "", "custom", ""},
        {"vbscript:x", "", "custom", ""},
        {"data:text/html,x", "", "custom", ""},
    };
    for (const auto& c : cases) {
        dialog.setLink(c.address, c.text);
        form.scheme->setCurrentText(c.scheme);
        EXPECT_EQ(dialog.url(), QString(c.expected)) << c.address << " under " << c.scheme;
    }
    dialog.setLink("example.org", "");
    form.scheme->setCurrentText("https");
    EXPECT_EQ(dialog.linkText(), "https://example.org");
}

TEST(InsertLink, PrepareInsertKeepsOnlyAnAddress)
{
    ZoTest::app();
    ZoWInsertLink dialog;
    EXPECT_EQ(dialog.prepareInsert("mailto:x@y.z"), "mailto:x@y.z");
    EXPECT_EQ(dialog.linkForm().scheme->currentText(), "mailto");
    EXPECT_EQ(dialog.prepareInsert("plain words"), "");
    EXPECT_EQ(dialog.linkForm().text->text(), "plain words");
    EXPECT_EQ(dialog.windowTitle(), "Insert link");
}
