// The live tree's initial scan of a root beside a bare walk of the same folders, and the
// tag store's reading of the tags of many assets beside one bare SQLite query of the same
// rows. The ratios are printed at the end.
//
//   agent_livetree_bench [--benchmark_filter=...]     LIVETREE_BENCH_FILES: files (100000)

#include "catalog/dbtags.h"
#include "catalog/tagschema.h"
#include "config/durnaconfig.h"
#include "livetree/livetree.h"

#include <vimu/vimu.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "support/timesreporter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <ftw.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Vimu::Path;
using Vimu::String;

constexpr int kFilesPerFolder = 100;

int fileCount()
{
    const char* v = std::getenv("LIVETREE_BENCH_FILES");
    const long n = v ? std::strtol(v, nullptr, 10) : 100000;
    return n > 0 ? static_cast<int>(n) : 100000;
}

// A root of fileCount() files, 100 to a folder, and a tag store with two values for each
// of as many assets.
class Setup : public Durnavel::LiveTreeOwner {
public:
    Setup()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/livetreebenchXXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        zDir = pattern;
        for (int i = 0; i < fileCount(); ++i) {
            const std::string folder = zDir + "/root/d" + std::to_string(i / kFilesPerFolder);
            if (i % kFilesPerFolder == 0)
                std::filesystem::create_directories(folder);
            const int fd = ::open((folder + "/f" + std::to_string(i) + ".dat").c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd < 0 || ::write(fd, "x", static_cast<std::size_t>(i % 3)) < 0)
                std::abort();
            ::close(fd);
        }
        zConf = std::make_unique<Durnavel::xDurnaConfig>(true, String("durnavel"));
        zSchema = std::make_unique<Durnavel::TagSchema>(Path(), *zConf);

        Durnavel::DBTagsMaster tags(Path((zDir + "/tags.sqlite").c_str()), zSchema.get());
        Durnavel::DbTransaction tr(tags, true);
        for (int i = 0; i < fileCount(); ++i) {
            zAids.push_back(tcrypt::Hash::fromRand());
            tags.addTagValue(1, zAids.back(), Vimu::Variant(static_cast<long long>(i)));
            tags.addTagValue(2, zAids.back(), Vimu::Variant(String("meta text")));
        }
        tr.commit();
    }
    ~Setup() override { std::filesystem::remove_all(zDir); }

    const Durnavel::xMosaic& mosaicConfig() const override { return zConf->mosaic; }
    const Durnavel::TagSchema& tagSchema() const override { return *zSchema; }

    std::string root() const { return zDir + "/root"; }
    std::string treeStore() const { return zDir + "/tree.sqlite"; }
    std::string tagStore() const { return zDir + "/tags.sqlite"; }
    const std::vector<tcrypt::Hash>& aids() const { return zAids; }
    const Durnavel::TagSchema& schema() const { return *zSchema; }

private:
    std::string zDir;
    std::unique_ptr<Durnavel::xDurnaConfig> zConf;
    std::unique_ptr<Durnavel::TagSchema> zSchema;
    std::vector<tcrypt::Hash> zAids;
};

Setup& setup()
{
    static Setup s;
    return s;
}

// A tree on the root with a new store: every node is new, as at the first start.
void BM_InitialScan(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(s.treeStore());
        Durnavel::DBTagsMasterRef store(new Durnavel::DBTagsMaster(Path(s.treeStore().c_str()), &s.schema()));
        state.ResumeTiming();
        Durnavel::LiveTreeRef tree =
            Durnavel::LiveTree::create(Durnavel::LiveTree::kindLocal, s, Path(s.root().c_str()), String("bench"), store);
        if (!tree->initialScanEvent().wait(Vimu::Timer(3600.0)))
            std::abort();
        state.PauseTiming();
        tree->stopAndWait();
        tree = Durnavel::LiveTreeRef();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * fileCount());
}
BENCHMARK(BM_InitialScan)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

std::int64_t walked = 0;
int countEntry(const char*, const struct stat* st, int, struct FTW*)
{
    walked += st->st_size + 1;
    return 0;
}

// The floor: every folder listed and every entry's size and time read.
void BM_BareWalk(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        walked = 0;
        if (nftw(s.root().c_str(), &countEntry, 64, FTW_PHYS) != 0)
            std::abort();
        benchmark::DoNotOptimize(walked);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * fileCount());
}
BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LoadTags(benchmark::State& state)
{
    Setup& s = setup();
    Durnavel::DBTagsMaster tags(Path(s.tagStore().c_str()), &s.schema());
    for (auto _ : state) {
        Vimu::TableRef rows = tags.tagValuesOf(s.aids());
        if (rows->size() != 2 * fileCount())
            std::abort();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * fileCount());
}
BENCHMARK(BM_LoadTags)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor: the same rows read by one query straight from SQLite.
void BM_BareQuery(benchmark::State& state)
{
    Setup& s = setup();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(s.tagStore().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT aid, tagid, val FROM tag_val_int UNION ALL SELECT aid, tagid, val FROM tag_val_real "
                       "UNION ALL SELECT aid, tagid, val FROM tag_val_text",
                       -1, &query, nullptr);
    for (auto _ : state) {
        int rows = 0;
        std::int64_t bytes = 0;
        while (sqlite3_step(query) == SQLITE_ROW) {
            bytes += sqlite3_column_bytes(query, 0) + sqlite3_column_int(query, 1) + sqlite3_column_bytes(query, 2);
            ++rows;
        }
        sqlite3_reset(query);
        if (rows != 2 * fileCount())
            std::abort();
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * fileCount());
}
BENCHMARK(BM_BareQuery)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    Vimu::init(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    VimuBench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTime ratios for a root of %d files\n", fileCount());
    reporter.printRatio("Initial scan vs bare walk", "BM_InitialScan/iterations:3/real_time",
                        "BM_BareWalk/iterations:3/real_time");
    reporter.printRatio("Tags of every asset vs one bare query", "BM_LoadTags/iterations:3/real_time",
                        "BM_BareQuery/iterations:3/real_time");
    benchmark::Shutdown();
    Vimu::done();
    return 0;
}
