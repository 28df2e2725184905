// Result tables of any shape fed to the cache's import operations (tag columns, reports,
// attachment records, link rows, group pairs, status history): short rows, odd cell types and texts built to
// split ("-%*%-", "1; ; 2") must neither crash nor read past a row.

#include "cachedbmodels.h"
#include "cachemanager.h"

#include "engine/sqlresult.h"

#include <vimu/vimu.h>

#include <QDateTime>

#include <cstddef>
#include <cstdint>

namespace {

const char* const words[] = {"-%*%-", "1; ; 2", "; ", "b", "A", "c", "12", "x-%*%-", "", "3; 5"};

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : zData(data), zSize(size) {}
    int next() { return zAt < zSize ? zData[zAt++] : 0; }

    QVariant cell()
    {
        switch (next() % 6) {
        case 0: return QVariant();
        case 1: return next() % 8;
        case 2: return QString::fromLatin1(words[next() % std::size(words)]);
        case 3: return next() / 7.0;
        case 4: return QDateTime::fromSecsSinceEpoch(next() * 3600, Qt::UTC);
        default: {
            const QString a = QString::fromLatin1(words[next() % std::size(words)]);
            return a + QString::fromLatin1(words[next() % std::size(words)]);
        }
        }
    }

    SqlTable table()
    {
        SqlTable out;
        for (int c = 0; c < 22; ++c)
            out.columns << QString::number(c);
        const int rows = next() % 12;
        for (int r = 0; r < rows; ++r) {
            const int cells = next() % 24;
            SqlTable::Row row;
            for (int c = 0; c < cells; ++c)
                row.append(cell());
            out.rows.append(RowRef(new SqlTable::Row(row)));
        }
        return out;
    }

private:
    const std::uint8_t* zData;
    std::size_t zSize;
    std::size_t zAt = 0;
};

CacheManager& manager()
{
    static CacheManager* cache = [] {
        // Link rows reach the Gantt cache, whose query sender logs.
        Vimu::init(true);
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
    Reader in(data, size);
    CacheManager& cache = manager();
    const SqlTable table = in.table();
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
