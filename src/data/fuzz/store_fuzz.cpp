// Result tables of any shape fed to the cache's import operations (tag columns, reports,
// attachment records, link rows, group pairs, status history): short rows, odd cell types and texts built to
// split ("-%*%-", "1; ; 2") must neither crash nor read past a row.

#include "cachedbmodels.h"
#include "cachemanager.h"

#include "engine/sqlresult.h"
#include "support/fuzzsupport.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>

namespace {

const char* const words[] = {"-%*%-", "1; ; 2", "; ", "b", "A", "c", "12", "x-%*%-", "", "3; 5"};

QVariant cell(fuzz::Bytes& in)
{
    switch (in.next() % 6) {
    case 0: return QVariant();
    case 1: return in.next() % 8;
    case 2: return in.pick(words);
    case 3: return in.next() / 7.0;
    case 4: return QDateTime::fromSecsSinceEpoch(in.next() * 3600, Qt::UTC);
    default: {
        const QString a = in.pick(words);
        return a + in.pick(words);
    }
    }
}

CacheManager& manager()
{
    static CacheManager* cache = [] {
        // Link rows reach the Gantt cache, whose query sender logs.
        fuzz::startProcess(nullptr);
        auto* made = new CacheManager;
        for (int tag = 0; tag < 8; ++tag)
            made->cacheDbModels->tagRows.insert(tag, RowRef(new SqlTable::Row{tag, "t", tag, 0, 1}));
        // Statuses of kinds 0 to 3 in universe 1, where project 1 lies.
        for (int status = 0; status < 8; ++status)
            made->cacheDbModels->statusRows.insert(status, RowRef(new SqlTable::Row{status, "s", status % 4, 0, 0, 0, 0, 1}));
        made->projectUniverses.insert(1, 1);
        return made;
    }();
    return *cache;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Bytes in(data, size);
    CacheManager& cache = manager();
    const SqlTable table = fuzz::table(in, 22, 12, 24, [&] { return cell(in); });
    QList<int> ids;
    for (int i = 0; i < table.rows.size(); ++i)
        ids.append(1 + in.next() % 8);

    cache.importResultRows(in.next() % 8, cache.tagColumnRows, ids, table, in.next() % 2);
    cache.importUserReports(cache.userReportRows, ids, 1 + in.next() % 3, table, false);
    cache.addReportLikes(cache.userReportRows, table);
    cache.attachmentGroups->rows.insert(groupKey(1, 1), RowGroup{table.rows, false});
    cache.attachmentRecord(1, 1);
    cache.groupResultRows(nullptr, cache.listCache(4, QString()), cache.attachmentGroups, ids, table);
    cache.applyLinkRows(ids, table.rows, in.next() % 2);
    cache.storeTaskRows(ids, table);
    ListChange change;
    cache.updateGroupPairs(change, cache.listCache(32, "fuzz"), cache.taskRowCache, ids, table.rows, {}, in.next() % 2,
                           false);
    // Histories grow with every answer: each input starts them afresh, and a second answer
    // continues what the first stored.
    cache.ganttRows->clear();
    cache.factRows->clear();
    const qint64 project = in.next() % 3;
    cache.importGanttRows(project, QSet<int>(ids.begin(), ids.end()), table);
    cache.importGanttRows(project, {}, table);
    return 0;
}
