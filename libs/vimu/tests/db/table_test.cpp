#include <vimu/error.h>
#include <vimu/table.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Vimu::Table;
using Vimu::TableRef;
using Vimu::Variant;

std::vector<std::string> names(const Table& t)
{
    std::vector<std::string> out;
    for (const Vimu::String& name : t.columns())
        out.push_back(VimuTest::text(name));
    return out;
}

Table::RowRef row(std::initializer_list<Variant> values)
{
    return Table::RowRef(new Table::Row(values));
}

TEST(TableTest, ColumnTextIsCutAtCommasAndTrimmed)
{
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"id,name", {"id", "name"}},
        {" id ,\tname , size ", {"id", "name", "size"}},
        {"a,,b", {"a", "", "b"}},
        {"", {""}},
        {"a,", {"a", ""}},
        {"Grüße, x", {"Grüße", "x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(Table(c.text)), c.expected) << c.text;

    EXPECT_EQ(names(Table(Table::Columns{Vimu::String("x"), Vimu::String(" y ")})),
              (std::vector<std::string>{"x", " y "}));
    EXPECT_TRUE(Table().columns().empty());
}

TEST(TableTest, ConstructorsWithARowOrAValue)
{
    const Table withRow("a, b", row({Variant(1), Variant(2)}));
    EXPECT_EQ(withRow.size(), 1);
    EXPECT_EQ(Table("a, b", Table::RowRef()).size(), 0);
    EXPECT_VIMU_ERROR(Table("a, b, c", row({Variant(1)})), 6008, "row is inconsistent with table");

    // One value makes a one-value row, whatever the column count.
    const Table scalar("count, extra", Variant(42));
    EXPECT_EQ(scalar.columns().size(), 2u);
    ASSERT_EQ(scalar.size(), 1);
    ASSERT_EQ(scalar.row(0).size(), 1u);
    EXPECT_EQ(scalar.row(0)[0].asInt32(), 42);
}

TEST(TableTest, AppendingChecksTheRowLengthAgainstTheNames)
{
    Table named("a, b, c");
    const Table::RowRef two = row({Variant(1), Variant(2)});
    EXPECT_VIMU_ERROR(named.push_back(two), 6008, "row is inconsistent with table");
    EXPECT_EQ(named.size(), 0);
    EXPECT_VIMU_ERROR(named.push_back(Table::RowRef()), 6007, nullptr);
    named.push_back(row({Variant(1), Variant(2), Variant(3)}));
    EXPECT_EQ(named.size(), 1);

    Table free;
    free.push_back(two);
    free.push_back(row({Variant(1)}));
    EXPECT_EQ(free.size(), 2);
    EXPECT_EQ(free.rowRef(0).constObj(), two.constObj());
}

TEST(TableTest, IndexesOutsideTheRowsAreRefused)
{
    Table t("a");
    EXPECT_VIMU_ERROR(t.row(0), 6005, "Table::row. Bad index");
    t.push_back(row({Variant(1)}));
    t.push_back(row({Variant(2)}));
    const Table& constT = t;
    for (int bad : {-1, 2}) {
        EXPECT_VIMU_ERROR(t.row(bad), 6005, "Table::row. Bad index");
        EXPECT_VIMU_ERROR(constT.row(bad), 6005, "Table::row. Bad index");
        EXPECT_VIMU_ERROR(t.rowRef(bad), 6005, "Table::rowRef. Bad index");
    }
    TableRef ref(new Table("a"));
    ref->push_back(row({Variant(7)}));
    EXPECT_EQ(ref[0][0].asInt32(), 7);
    const TableRef& constRef = ref;
    EXPECT_EQ(constRef[0][0].asInt32(), 7);
    EXPECT_VIMU_ERROR(ref[1], 6005, "Table::row. Bad index");
    EXPECT_VIMU_ERROR(ref[-1], 6005, "Table::row. Bad index");
}

TEST(TableTest, MergeSharesRowsAndChecksNames)
{
    Table source("id, name");
    source.push_back(row({Variant(1), Variant("a")}));
    source.push_back(row({Variant(2), Variant("b")}));

    Table unnamed;
    unnamed.merge(source);
    EXPECT_EQ(names(unnamed), names(source));
    EXPECT_EQ(unnamed.size(), 2);

    Table same("id, name");
    same.push_back(row({Variant(0), Variant("z")}));
    EXPECT_EQ(&same.merge(source), &same);
    ASSERT_EQ(same.size(), 3);
    // Rows are shared, not copied.
    same.row(1)[1] = Variant("changed");
    EXPECT_EQ(VimuTest::text(source.row(0)[1].asString()), "changed");

    Table otherCase("ID, name");
    EXPECT_VIMU_ERROR(otherCase.merge(source), 6005, "merging table has different columns");
    Table fewer("id");
    EXPECT_VIMU_ERROR(fewer.merge(source), 6005, "merging table has different columns");
    EXPECT_EQ(fewer.size(), 0);

    // A row changed in place to another length fails in the row loop; the rows before it
    // stay appended.
    Table changed("a, b");
    changed.push_back(row({Variant(1), Variant(2)}));
    changed.push_back(row({Variant(3), Variant(4)}));
    changed.row(1).pop_back();
    Table strict("a, b");
    EXPECT_VIMU_ERROR(strict.merge(changed), 6008, "row is inconsistent with table");
    EXPECT_EQ(strict.size(), 1);
}

TEST(TableTest, MergingATableIntoItselfAppendsEachRowOnce)
{
    Table t("a");
    t.push_back(row({Variant(1)}));
    t.push_back(row({Variant(2)}));
    t.merge(t);
    ASSERT_EQ(t.size(), 4);
    EXPECT_EQ(t.rowRef(2).constObj(), t.rowRef(0).constObj());

    Table unnamed;
    unnamed.push_back(row({Variant(1), Variant(2)}));
    unnamed.merge(unnamed);
    EXPECT_EQ(unnamed.size(), 2);
    EXPECT_TRUE(unnamed.columns().empty());
}

TEST(TableTest, HandlesShareTheTable)
{
    TableRef empty;
    EXPECT_TRUE(!empty);
    TableRef a(new Table("x"));
    TableRef b = a;
    TableRef c(std::move(b));
    EXPECT_EQ(b.constObj(), a.constObj()); // moving shares like copying
    EXPECT_EQ(a.refCounter(), 3);
    c = TableRef(new Table("y"));
    EXPECT_EQ(a.refCounter(), 2);
}

} // namespace
