#include <vimu/error.h>
#include <vimu/table.h>

namespace Vimu {

Table::Table() = default;

Table::Table(const Columns& columns) : zColumns(columns) {}

Table::Table(const char* columns)
{
    initColumns(columns);
}

Table::Table(const char* columns, const RowRef& row)
{
    initColumns(columns);
    if (~row)
        push_back(row);
}

Table::Table(const char* columns, const Variant& value)
{
    initColumns(columns);
    // A single value is a row of its own, whatever the names say: callers use it to return
    // one scalar under a column title.
    zRows.push_back(RowRef(new Row(1, value)));
}

Table::~Table() = default;

void Table::initColumns(const char* columns)
{
    zColumns.clear();
    for (String& name : String(columns).split(Char(','), 0, true))
        zColumns.push_back(name.trim());
}

Table::Row& Table::row(int index)
{
    if (index < 0 || index >= size())
        throw errInvalidArgument("Table::row. Bad index");
    return *zRows[static_cast<std::size_t>(index)];
}

const Table::Row& Table::row(int index) const
{
    if (index < 0 || index >= size())
        throw errInvalidArgument("Table::row. Bad index");
    return *zRows[static_cast<std::size_t>(index)];
}

const Table::RowRef& Table::rowRef(int index) const
{
    if (index < 0 || index >= size())
        throw errInvalidArgument("Table::rowRef. Bad index");
    return zRows[static_cast<std::size_t>(index)];
}

void Table::push_back(const RowRef& row)
{
    if (!row)
        throw errObjectIsClosed();
    if (!zColumns.empty() && row->size() != zColumns.size())
        throw errFormatError("row is inconsistent with table");
    zRows.push_back(row);
}

Table& Table::merge(const Table& other)
{
    if (!zColumns.empty()) {
        if (other.zColumns.size() != zColumns.size())
            throw errInvalidArgument("merging table has different columns");
        for (std::size_t i = 0; i < zColumns.size(); ++i)
            if (zColumns[i] != other.zColumns[i])
                throw errInvalidArgument("merging table has different columns");
    } else if (&other != this) {
        zColumns = other.zColumns;
    }
    // Counted first: merging a table into itself appends each of its rows once.
    const int count = other.size();
    for (int i = 0; i < count; ++i) {
        // A copy: the element may belong to the vector that grows below.
        const RowRef row = other.zRows[static_cast<std::size_t>(i)];
        push_back(row);
    }
    return *this;
}

} // namespace Vimu
