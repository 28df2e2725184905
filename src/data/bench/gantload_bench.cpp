// A 10 000-task project loaded into the Gantt cache and refreshed after one task changed,
// beside the floor: the same server functions called through libpq with their answers read
// whole. Runs against the server stand-in (PELLORA_STANDIN_ENV names the running instance,
// as under ctest).
//
//   data_gantload_bench            prints times in ms and the two ratios (cache / floor)
#include "cachegant.h"
#include "taskrow.h"

#include "support/requesttest.h"

#include "catalogue/querycatalogue.h"

#include <QElapsedTimer>

#include <cstdio>
#include <string>

namespace {

constexpr int kTasks = 10000;

double timed(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e6;
}

// The floor: the batch's functions as one libpq caller would run them, answers read whole.
double floorRun(const std::string& project, const std::string& mark, const std::string& changed)
{
    PgTest::Superuser& su = PgTest::superuser();
    return timed([&] {
        su.exec("select now()");
        su.exec("select count(*) from \"dumpProject\"($1, " + mark + ")", {project});
        su.exec("select count(*) from \"dumpProjectStatus\"($1, " + mark + ")", {project});
        su.exec("select count(*) from \"ggLinksList_00\"(array[$1::bigint], " + mark + ")", {project});
        if (!changed.empty())
            su.exec("select count(*) from \"taskQuery_13\"(array[$1::bigint])", {changed});
    });
}

} // namespace

int main()
{
    RequestTest::app();
    if (!queryCatalogue)
        queryCatalogue = new QueryCatalogue;
    RequestTest::Session session(true, "gantbench");
    PgTest::superuser().exec("select set_config('pellora.usid', '2', false)");
    const std::string project = *PgTest::superuser().value("select ctl_gantt_project($1)", {std::to_string(kTasks)});
    const std::string root =
        *PgTest::superuser().value("select min(id)::text from tasks where project_id = $1", {project});

    CacheManager manager;
    manager.attachServices(&session.connection, nullptr);
    manager.clusterLookup = [](qint64, int) { return 1; };
    CacheGant* gant = manager.cacheGant();
    QList<QVariant> row(TaskCol::Count);
    row[TaskCol::Id] = std::stoll(root);
    row[TaskCol::Project] = std::stoll(project);
    const int rootId = manager.localId(std::stoll(root));
    manager.taskRowCache->store(rootId, RowRef(new SqlTable::Row(row)));
    const auto settle = [&] { RequestTest::waitFor([&] { return gant->holder()->pendingCount() == 0; }, 120000); };

    const double load = timed([&] {
        gant->queryGant(rootId, {});
        settle();
    });
    const double loadFloor = floorRun(project, "null", std::string());

    // The floor of the refresh asks from the mark the cache's refresh asks from.
    const std::string mark = "'" + gant->holder()->projectMarks.value(std::stoll(project)).mtm.toUTC()
                                       .toString(Qt::ISODateWithMs).toStdString() + "'";
    const std::string changed = std::to_string(std::stoll(root) + kTasks / 2);
    PgTest::superuser().exec("update tasks set name = 'Changed' where id = $1", {changed});
    const double refresh = timed([&] {
        gant->refreshGant({});
        settle();
    });
    const double refreshFloor = floorRun(project, mark, changed);

    std::printf("load of %d tasks: cache %.1f ms, floor %.1f ms, ratio %.2f\n", kTasks + 1, load, loadFloor,
                load / loadFloor);
    std::printf("refresh after one change: cache %.1f ms, floor %.1f ms, ratio %.2f\n", refresh, refreshFloor,
                refresh / refreshFloor);
    return 0;
}
