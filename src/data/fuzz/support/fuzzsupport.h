// What the data layer's fuzz targets share: the input read one byte at a time, result tables
// built from it, the process set-up, and a check that stops the run.
//
//   fuzz::Bytes in(data, size);
//   const SqlTable table = fuzz::table(in, 20, 10, 22, [&] { return QVariant(in.next()); });
#pragma once

#include "engine/sqlresult.h"

#include <vimu/vimu.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz {

// The bytes of one input, one at a time; zeros once they run out.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : zData(data), zSize(size) {}
    int next() { return zAt < zSize ? zData[zAt++] : 0; }
    template <std::size_t N> QString pick(const char* const (&words)[N])
    {
        return QString::fromLatin1(words[static_cast<std::size_t>(next()) % N]);
    }

private:
    const std::uint8_t* zData;
    std::size_t zSize;
    std::size_t zAt = 0;
};

// A table of `columns` named columns and fewer than `rowLimit` rows, each of fewer than
// `cellLimit` cells that cell() makes: rows shorter and longer than the columns.
template <class Cell> SqlTable table(Bytes& in, int columns, int rowLimit, int cellLimit, Cell cell)
{
    SqlTable out;
    for (int c = 0; c < columns; ++c)
        out.columns << QString::number(c);
    const int rows = in.next() % rowLimit;
    for (int r = 0; r < rows; ++r) {
        const int cells = in.next() % cellLimit;
        SqlTable::Row row;
        for (int c = 0; c < cells; ++c)
            row.append(cell());
        out.rows.append(SqlTable::RowRef(new SqlTable::Row(row)));
    }
    return out;
}

// The process set-up of a target, done once: the core application that models and senders
// need (none when `application` is null), then the base library, through which the cache's
// senders log.
inline void startProcess(const char* application)
{
    if (application && !QCoreApplication::instance()) {
        static int argc = 1;
        static QByteArray name(application);
        static char* argv[] = {name.data(), nullptr};
        new QCoreApplication(argc, argv);
    }
    Vimu::init(true);
}

// Ends the run as a crash when a property does not hold.
inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace fuzz
