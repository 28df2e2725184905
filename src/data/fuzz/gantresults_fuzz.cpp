// Answers of any shape handed to the Gantt holder's result operation, for every procedure it
// knows and one it does not, with parameters of the right and of the wrong kind; then a
// failure of a query made of the same procedures. Short rows, odd cell types, empty answers
// and parameter lists that are too short must neither crash nor read past a row; the state
// they leave feeds the next input.

#include "cachegant.h"

#include "catalogue/querycatalogue.h"
#include "engine/sqlresult.h"

#include <vimu/error.h>
#include <vimu/vimu.h>

#include <QCoreApplication>

#include <QDateTime>

#include <cstddef>
#include <cstdint>

namespace {

const int procedures[] = {4, 507, 508, 509, 511, 530, 531, 533, 536, 540, 541, 551, 10100, 10103, 10104, 999, 537};

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : zData(data), zSize(size) {}
    int next() { return zAt < zSize ? zData[zAt++] : 0; }

    QVariant cell()
    {
        switch (next() % 6) {
        case 0: return QVariant();
        case 1: return next() % 12;
        case 2: return QString::number(next() % 12);
        case 3: return next() / 7.0;
        case 4: return QDateTime::fromSecsSinceEpoch(next() * 86400, Qt::UTC);
        default: return QDate(2026, 1, 1).addDays(next() % 40);
        }
    }

    SqlTable table()
    {
        SqlTable out;
        for (int c = 0; c < 20; ++c)
            out.columns << QString::number(c);
        const int rows = next() % 10;
        for (int r = 0; r < rows; ++r) {
            SqlTable::Row row;
            const int cells = next() % 22;
            for (int c = 0; c < cells; ++c)
                row.append(cell());
            out.rows.append(RowRef(new SqlTable::Row(row)));
        }
        return out;
    }

    Vimu::Variant value()
    {
        switch (next() % 5) {
        case 0: return Vimu::Variant();
        case 1: return Vimu::Variant(static_cast<long long>(next() % 12));
        case 2: return Vimu::Variant(next() % 2 == 0);
        case 3: {
            Vimu::Variant::StringList ids;
            for (int n = next() % 4; n > 0; --n)
                ids.push_back(Vimu::String(std::to_string(next() % 12).c_str()));
            return Vimu::Variant(ids);
        }
        default: return Vimu::Variant(Vimu::String("x"));
        }
    }

    PSql::Params params()
    {
        PSql::Params out(new PSql::ParamValues);
        for (int n = next() % 4; n > 0; --n)
            out->push_back(value());
        return out;
    }

private:
    const std::uint8_t* zData;
    std::size_t zSize;
    std::size_t zAt = 0;
};

CacheGant& gant()
{
    static CacheGant* made = [] {
        static int argc = 1;
        static char name[] = "gantresults_fuzz";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
        // The holder's sender logs through the base library.
        Vimu::init(true);
        if (!queryCatalogue)
            queryCatalogue = new QueryCatalogue;
        auto* cache = new CacheManager;
        cache->clusterLookup = [](qint64 id, int) { return static_cast<int>(id % 3); };
        return cache->cacheGant();
    }();
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    CacheGant& cache = gant();
    CSql::QueryRef failed(new CSql::Query);
    for (int step = 1 + in.next() % 4; step > 0; --step) {
        const int procedure = procedures[in.next() % std::size(procedures)];
        failed->addProcedure(procedure, ParamList());
        try {
            cache.holder()->result(in.next(), SqlTableRef(new SqlTable(in.table())), procedure, in.params());
        } catch (const Vimu::Error&) {
            // A refused answer is reported by the request engine; here it only must not crash.
        }
    }
    cache.holder()->error(failed, Vimu::Error());
    if (in.next() % 16 == 0)
        cache.clear();
    return 0;
}
