// Answers of any shape handed to the Gantt holder's result operation, for every procedure it
// knows and one it does not, with parameters of the right and of the wrong kind; then a
// failure of a query made of the same procedures. Short rows, odd cell types, empty answers
// and parameter lists that are too short must neither crash nor read past a row; the state
// they leave feeds the next input.

#include "cachegant.h"

#include "catalogue/querycatalogue.h"
#include "engine/sqlresult.h"
#include "support/fuzzsupport.h"

#include <vimu/error.h>

#include <QDateTime>

#include <cstddef>
#include <cstdint>

namespace {

const int procedures[] = {4, 507, 508, 509, 511, 530, 531, 533, 536, 540, 541, 551, 10100, 10103, 10104, 999, 537};

QVariant cell(fuzz::Bytes& in)
{
    switch (in.next() % 6) {
    case 0: return QVariant();
    case 1: return in.next() % 12;
    case 2: return QString::number(in.next() % 12);
    case 3: return in.next() / 7.0;
    case 4: return QDateTime::fromSecsSinceEpoch(in.next() * 86400, Qt::UTC);
    default: return QDate(2026, 1, 1).addDays(in.next() % 40);
    }
}

SqlTable table(fuzz::Bytes& in)
{
    return fuzz::table(in, 20, 10, 22, [&] { return cell(in); });
}

Vimu::Variant value(fuzz::Bytes& in)
{
    switch (in.next() % 5) {
    case 0: return Vimu::Variant();
    case 1: return Vimu::Variant(static_cast<long long>(in.next() % 12));
    case 2: return Vimu::Variant(in.next() % 2 == 0);
    case 3: {
        Vimu::Variant::StringList ids;
        for (int n = in.next() % 4; n > 0; --n)
            ids.push_back(Vimu::String(std::to_string(in.next() % 12).c_str()));
        return Vimu::Variant(ids);
    }
    default: return Vimu::Variant(Vimu::String("x"));
    }
}

PSql::Params params(fuzz::Bytes& in)
{
    PSql::Params out(new PSql::ParamValues);
    for (int n = in.next() % 4; n > 0; --n)
        out->push_back(value(in));
    return out;
}

CacheGant& gant()
{
    static CacheGant* made = [] {
        // The holder's sender logs through the base library.
        fuzz::startProcess("gantresults_fuzz");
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
    fuzz::Bytes in(data, size);
    CacheGant& cache = gant();
    CSql::QueryRef failed(new CSql::Query);
    for (int step = 1 + in.next() % 4; step > 0; --step) {
        const int procedure = procedures[in.next() % std::size(procedures)];
        failed->addProcedure(procedure, ParamList());
        try {
            cache.holder()->result(in.next(), SqlTableRef(new SqlTable(table(in))), procedure, params(in));
        } catch (const Vimu::Error&) {
            // A refused answer is reported by the request engine; here it only must not crash.
        }
    }
    cache.holder()->error(failed, Vimu::Error());
    if (in.next() % 16 == 0)
        cache.clear();
    return 0;
}
