// Tag filters: building them from their XML text, what each operator passes, and the
// refusals of the building.
#include "livetree/tagfilter.h"

#include "support/tagstore.h"

using Durnavel::FilterRef;
using Durnavel::FilterTag;
using Vimu::String;
using Vimu::Variant;

using AgentTest::text;

namespace {

class TagFilterTest : public AgentTest::TagStoreFixture {
protected:
    std::list<FilterRef> build(const std::string& tags)
    {
        std::list<FilterRef> filters;
        Durnavel::buildTagFilters(schema(), String(("<config><filter>" + tags + "</filter></config>").c_str()), filters);
        return filters;
    }
    static std::string condition(int id, const char* op, const std::string& values)
    {
        return "<tag><id>" + std::to_string(id) + "</id><operator>" + op + "</operator>" + values + "</tag>";
    }
};

TEST_F(TagFilterTest, Operators)
{
    const std::string ints = "<int><value>2</value><value>3</value><value>4294967297</value></int>";
    struct Case {
        const char* op;
        std::vector<int> passes;
    };
    // Values 0 to 4 against the constant 2 (the first value), or the set {1, 2, 3} for "in".
    const Case cases[] = {{"==", {2}}, {"!=", {0, 1, 3, 4}}, {"&lt;", {0, 1}}, {"&gt;", {3, 4}},
                          {"&lt;=", {0, 1, 2}}, {"&gt;=", {2, 3, 4}}, {"In", {1, 2, 3}}};
    for (const Case& c : cases) {
        const auto filters = build(condition(AgentTest::tagSize, c.op, ints));
        ASSERT_EQ(filters.size(), 1u);
        std::vector<int> passed;
        for (int v = 0; v <= 4; ++v)
            if (filters.front()->test(Variant(static_cast<long long>(v))))
                passed.push_back(v);
        EXPECT_EQ(passed, c.passes) << c.op;
    }

    const auto several = build(condition(AgentTest::tagNote, "==", "<str><value>red</value></str>") +
                               condition(AgentTest::tagState, "in", "<int><value>70</value></int>") +
                               condition(AgentTest::tagRate, "&gt;=", "<float><value>1.5</value></float>") +
                               condition(AgentTest::tagDue, "&lt;", "<timestamp><value>2024-02-07T09:05:03Z</value></timestamp>"));
    ASSERT_EQ(several.size(), 4u);
    auto it = several.begin();
    EXPECT_TRUE((*it)->test(Variant("red")));
    EXPECT_FALSE((*it)->test(Variant("Red")));
    const auto& note = static_cast<const FilterTag&>(**it);
    EXPECT_TRUE(note.inheritable);
    EXPECT_EQ(note.tagId, AgentTest::tagNote);
    ++it;
    EXPECT_TRUE((*it)->test(Variant(70)));
    ++it;
    EXPECT_TRUE((*it)->test(Variant(1.5)));
    EXPECT_FALSE(static_cast<const FilterTag&>(**it).inheritable);
    ++it;
    EXPECT_TRUE((*it)->test(Variant(Vimu::TimeStamp::fromISOStr(String("2020-01-01T00:00:00Z")))));
    // An ordering of values that do not order is refused; equality never is.
    EXPECT_VIMU_ERROR((*it)->test(Variant("text")), 6005, nullptr);
    EXPECT_FALSE(several.front()->test(Variant(5)));

    // "in" on a string tag has no set: nothing passes, whatever the value.
    const auto inText = build(condition(AgentTest::tagNote, "in", "<str><value>7</value></str>"));
    EXPECT_FALSE(inText.front()->test(Variant("7")));
    EXPECT_FALSE(inText.front()->test(Variant(7)));
    EXPECT_TRUE(build("").empty());
}

TEST_F(TagFilterTest, Refusals)
{
    struct Case {
        std::string tags;
        int code;
        const char* message;
        std::size_t built;
    };
    const Case cases[] = {
        {condition(99, "==", "<int><value>1</value></int>"), 6005, "Tag is not found. ID: 99", 0},
        {condition(AgentTest::tagSize, "=~", "<int><value>1</value></int>"), 6005, "Unknown operator=~", 0},
        {condition(AgentTest::tagSize, "==", ""), 6005, "<int/value> values is absent", 0},
        {condition(AgentTest::tagDue, "==", ""), 6005, "<timestamp/value> values is absent", 0},
        {condition(AgentTest::tagRate, "==", "<float><value>1</value><value>2</value></float>"), 6005,
         "Multiple Float values", 0},
        {condition(AgentTest::tagNote, "==", "<str><value>a</value><value>b</value></str>"), 6005,
         "Multiple String values", 0},
        {condition(AgentTest::tagSize, "==", "<int><value>1</value></int>") + condition(99, "==", ""), 6005,
         "Tag is not found. ID: 99", 1},
    };
    for (const Case& c : cases) {
        std::list<FilterRef> filters;
        const Vimu::Error e = VimuTest::thrown([&] {
            Durnavel::buildTagFilters(schema(), String(("<config><filter>" + c.tags + "</filter></config>").c_str()),
                                      filters);
        });
        EXPECT_EQ(e.code(), c.code) << c.tags;
        EXPECT_EQ(text(e.msg()), c.message);
        EXPECT_EQ(filters.size(), c.built);
    }
    EXPECT_NE(VimuTest::thrown([&] { build("<tag>"); }).code(), -1);

    // An external entity is never read in.
    write("secret.txt", "2");
    const std::string withEntity = "<!DOCTYPE config [<!ENTITY e SYSTEM \"file://" + file("secret.txt") +
                                   "\">]><config><filter>" +
                                   condition(AgentTest::tagNote, "==", "<str><value>&e;</value></str>") +
                                   "</filter></config>";
    std::list<FilterRef> filters;
    const Vimu::Error e =
        VimuTest::thrown([&] { Durnavel::buildTagFilters(schema(), String(withEntity.c_str()), filters); });
    // Refusing the document would do as well as leaving the entity out.
    if (e.code() == -1) {
        ASSERT_EQ(filters.size(), 1u);
        EXPECT_FALSE(filters.front()->test(Variant("2")));
        EXPECT_EQ(text(static_cast<const FilterTag&>(*filters.front()).value.asString()).find('2'), std::string::npos);
    }
}

} // namespace
