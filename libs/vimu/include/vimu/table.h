// Vimu::Table: the in-memory result table of the library, and Vimu::TableRef, its counted
// handle.
//
// A table is an ordered list of column names and an ordered list of shared rows. A row is a
// counted vector of Vimu::Variant values (Table::RowRef), so appending a row, or merging a
// table into another, shares the row object instead of copying its values: a change made
// through one holder shows in every table that holds the row. The database API returns every
// result as a table; the storage agent and the review-list document build their own.
//
//     Vimu::TableRef t(new Vimu::Table("id, name"));
//     t->push_back(Vimu::Table::RowRef(new Vimu::Table::Row{Vimu::Variant(1), Vimu::Variant("a")}));
//     Vimu::String name = t[0][1].asString();        // rows by position, cells by position
//
// There is no index, no sorting and no searching, and no lock: a table that several threads
// see is changed by one thread at a time, or only read.
#pragma once

#include <vimu/global.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/variant.h>

#include <vector>

namespace Vimu {

class VIMU_EXPORT Table {
public:
    using Row = std::vector<Variant>;
    using RowRef = Ref<Row>;
    using Columns = std::vector<String>;

    // No columns, no rows.
    Table();
    explicit Table(const Columns& columns);
    // Names from a comma-separated text, each trimmed; an empty piece is a column with an
    // empty name (an empty or null text gives one such column).
    explicit Table(const char* columns);
    // ... and the row appended when the reference holds one.
    Table(const char* columns, const RowRef& row);
    // ... and one row of exactly one value, a copy of `value`, whatever the column count.
    Table(const char* columns, const Variant& value);
    ~Table();

    const Columns& columns() const noexcept { return zColumns; }
    int size() const noexcept { return static_cast<int>(zRows.size()); }
    // The values of row `index`; errInvalidArgument "Table::row. Bad index" outside 0..size-1.
    Row& row(int index);
    const Row& row(int index) const;
    // The shared row itself; errInvalidArgument "Table::rowRef. Bad index" outside the rows.
    const RowRef& rowRef(int index) const;
    // Shares the row. A reference without a row throws errObjectIsClosed; with column names,
    // a row of another length throws errFormatError "row is inconsistent with table".
    void push_back(const RowRef& row);
    // Appends the other table's rows (shared), taking its column names when this table has
    // none. With names of its own, the other's must be the same, in the same order and case,
    // or errInvalidArgument "merging table has different columns" is thrown before anything
    // changes. Merging a table into itself appends each of its rows once.
    Table& merge(const Table& other);

protected:
    // Replaces the column names with those of the comma-separated text.
    void initColumns(const char* columns);

private:
    Columns zColumns;
    std::vector<RowRef> zRows;
};

// The counted handle of a table; copies (and moves) share the table, the last one deletes it.
class VIMU_EXPORT TableRef : public Ref<Table> {
public:
    TableRef() noexcept = default;
    explicit TableRef(Table* table) : Ref<Table>(table) {}
    TableRef(const TableRef& other) : Ref<Table>(other) {}
    // Shares like a copy: the source keeps its table.
    TableRef(TableRef&& other) : Ref<Table>(other) {}
    TableRef& operator=(const TableRef& other)
    {
        Ref<Table>::operator=(other);
        return *this;
    }
    TableRef& operator=(TableRef&& other)
    {
        Ref<Table>::operator=(other);
        return *this;
    }

    // Table::row of the referenced table, with its failures.
    Table::Row& operator[](int index) { return obj()->row(index); }
    const Table::Row& operator[](int index) const { return constObj()->row(index); }
};

} // namespace Vimu
