// Ingesting a large file into the catalog (hashing it, moving it in and recording it)
// beside the least any ingestion does: reading the same bytes and renaming the file. The
// ratio is printed at the end.
//
//   agent_ingest_bench [--benchmark_filter=...]     INGEST_BENCH_MB: file size (1024)

#include "catalog/catalog.h"
#include "catalog/dbcatalog.h"
#include "config/durnaconfig.h"

#include <vimu/file.h>
#include <vimu/vimu.h>

#include <benchmark/benchmark.h>

#include "support/timesreporter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Vimu::Path;
using Vimu::String;

constexpr unsigned int kChunk = 131072;

std::size_t fileMegabytes()
{
    const char* v = std::getenv("INGEST_BENCH_MB");
    const long n = v ? std::strtol(v, nullptr, 10) : 1024;
    return n > 0 ? static_cast<std::size_t>(n) : 1024;
}

// The file and a catalog root beside it, in one private folder.
class Setup {
public:
    Setup()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ingestbenchXXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        zDir = pattern;
        std::filesystem::create_directories(zDir + "/root");
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 2654435761u >> 13);
        std::FILE* f = std::fopen(source().c_str(), "wb");
        for (std::size_t mb = 0; mb < fileMegabytes(); ++mb) {
            block[0] = static_cast<char>(mb);
            std::fwrite(block.data(), 1, block.size(), f);
        }
        std::fclose(f);

        zConf = std::make_unique<Durnavel::xDurnaConfig>(true, String("durnavel"));
        zConf->xLoad();
        const String root((zDir + "/root").c_str());
        const Path dbFolder = Durnavel::Catalog::catalogDatabaseFolder(root, zConf->catalog, &zStop);
        zStore = std::make_unique<Durnavel::DBCatalog>(zConf->catalog.DB, dbFolder);
        zCatalog = std::make_unique<Durnavel::Catalog>(zConf->catalog, root, String(""), *zStore, &zStop);
    }
    ~Setup()
    {
        zCatalog.reset();
        zStore.reset();
        zConf.reset();
        std::filesystem::remove_all(zDir);
    }
    std::string source() const { return zDir + "/big.bin"; }
    std::string target() const { return zDir + "/root/bench/big.bin"; }
    Durnavel::Catalog& catalog() { return *zCatalog; }
    std::size_t bytes() const { return fileMegabytes() << 20; }

private:
    std::string zDir;
    Vimu::SyncEvent zStop;
    std::unique_ptr<Durnavel::xDurnaConfig> zConf;
    std::unique_ptr<Durnavel::DBCatalog> zStore;
    std::unique_ptr<Durnavel::Catalog> zCatalog;
};

Setup& setup()
{
    static Setup s;
    return s;
}

void BM_Ingest(benchmark::State& state)
{
    Setup& s = setup();
    const Path source(s.source().c_str());
    for (auto _ : state) {
        const tcrypt::Hash hash = s.catalog().ingestInPlace(source, String("bench/big.bin"), 1);
        state.PauseTiming();
        std::filesystem::rename(s.target(), s.source());
        s.catalog().store().catalogDeleteHash(hash);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes()));
}
BENCHMARK(BM_Ingest)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor: the same bytes read in the same chunks, then one rename.
void BM_ReadAndRename(benchmark::State& state)
{
    Setup& s = setup();
    std::filesystem::create_directories(std::filesystem::path(s.target()).parent_path());
    std::vector<char> buffer(kChunk);
    for (auto _ : state) {
        Vimu::File in(Path(s.source().c_str()), Vimu::File::omRead | Vimu::File::omSequentialScan);
        std::uint64_t total = 0;
        while (const unsigned int n = in.read(buffer.data(), kChunk))
            total += n;
        in.close();
        std::filesystem::rename(s.source(), s.target());
        benchmark::DoNotOptimize(total);
        state.PauseTiming();
        std::filesystem::rename(s.target(), s.source());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes()));
}
BENCHMARK(BM_ReadAndRename)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    Vimu::init(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    VimuBench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTime ratio, catalog ingestion (hash, move, record) / read and rename of the same %zu MiB file\n",
                fileMegabytes());
    reporter.printRatio("Ingest vs read and rename", "BM_Ingest/iterations:3/real_time",
                        "BM_ReadAndRename/iterations:3/real_time");
    benchmark::Shutdown();
    Vimu::done();
    return 0;
}
