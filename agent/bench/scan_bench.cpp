// The root scanner over a root of many small files: its first scan (the walk that lists the
// files and the next one, which hashes and records them) and a rescan with nothing changed,
// beside the least either does: a bare walk of the same tree and hashing the same bytes.
// The ratios are printed at the end. The scanner paces itself (80 ms of rest for each 256
// files once 10 ms of work have passed), and that pause is part of what is measured.
//
//   agent_scan_bench [--benchmark_filter=...]     SCAN_BENCH_FILES: file count (100000)

#include "catalog/catalog.h"
#include "catalog/dbcatalog.h"
#include "catalog/scanroot.h"
#include "config/durnaconfig.h"
#include "transfer/storagepath.h"

#include <vimu/dirscan.h>
#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/thread.h>
#include <vimu/vimu.h>

#include <benchmark/benchmark.h>

#include "support/timesreporter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using Vimu::Path;
using Vimu::String;

std::size_t fileCount()
{
    const char* v = std::getenv("SCAN_BENCH_FILES");
    const long n = v ? std::strtol(v, nullptr, 10) : 100000;
    return n > 0 ? static_cast<std::size_t>(n) : 100000;
}

// The tree: 100 files a folder, each of 100 to 1000 bytes.
class Tree {
public:
    Tree()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/scanbenchXXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        zDir = pattern;
        std::string bytes(1000, 'x');
        for (std::size_t i = 0; i < fileCount(); ++i) {
            const std::string folder = root() + "/d" + std::to_string(i / 100);
            if (i % 100 == 0)
                std::filesystem::create_directories(folder);
            bytes[0] = static_cast<char>(i);
            bytes[1] = static_cast<char>(i >> 8);
            bytes[2] = static_cast<char>(i >> 16);
            std::ofstream(folder + "/f" + std::to_string(i) + ".bin", std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(100 + i % 900));
        }
    }
    ~Tree() { std::filesystem::remove_all(zDir); }
    std::string root() const { return zDir + "/root"; }

private:
    std::string zDir;
};

Tree& tree()
{
    static Tree t;
    return t;
}

// A catalog of the tree and its scanner; the store starts empty.
class Scanning {
public:
    Scanning()
    {
        std::filesystem::remove_all(tree().root() + "/.system");
        zConf = std::make_unique<Durnavel::xDurnaConfig>(true, String("durnavel"));
        zConf->xLoad();
        const String root(tree().root().c_str());
        zStore = std::make_unique<Durnavel::DBCatalog>(
            zConf->catalog.DB, Durnavel::Catalog::catalogDatabaseFolder(root, zConf->catalog, &zStop));
        zCatalog = std::make_unique<Durnavel::Catalog>(zConf->catalog, root, String(""), *zStore, &zStop);
    }
    ~Scanning()
    {
        zScanner.reset();
        zCatalog.reset();
        zStore.reset();
    }
    void start()
    {
        zScanner = std::make_unique<Durnavel::ScanRootThread>(zConf->catalog, *zCatalog, Vimu::SyncEvent(true), 1,
                                                              false, zStop);
    }
    // Asks for a scan at once and waits for it to end.
    void waitScans(std::uint32_t n, bool hangUp)
    {
        if (hangUp)
            Vimu::hupEvent().set();
        while (zScanner->scansDone() < n)
            Vimu::Thread::sleep(Vimu::Timer(0.005));
    }
    std::uint32_t scansDone() const { return zScanner->scansDone(); }

private:
    Vimu::SyncEvent zStop;
    std::unique_ptr<Durnavel::xDurnaConfig> zConf;
    std::unique_ptr<Durnavel::DBCatalog> zStore;
    std::unique_ptr<Durnavel::Catalog> zCatalog;
    std::unique_ptr<Durnavel::ScanRootThread> zScanner;
};

// The catalog that the first scan fills is the one the rescans walk again.
std::unique_ptr<Scanning> gScanning;

void scanFirst()
{
    gScanning = std::make_unique<Scanning>();
    gScanning->start();
    gScanning->waitScans(1, false);
    gScanning->waitScans(2, true);
}

void BM_FirstScanAndHashing(benchmark::State& state)
{
    tree();
    for (auto _ : state) {
        state.PauseTiming();
        gScanning.reset();
        state.ResumeTiming();
        scanFirst();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * fileCount()));
}
BENCHMARK(BM_FirstScanAndHashing)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_RescanUnchanged(benchmark::State& state)
{
    tree();
    if (!gScanning)
        scanFirst();
    for (auto _ : state)
        gScanning->waitScans(gScanning->scansDone() + 1, true);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * fileCount()));
}
BENCHMARK(BM_RescanUnchanged)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor of a scan: listing every folder of the tree.
void BM_BareWalk(benchmark::State& state)
{
    tree();
    for (auto _ : state) {
        Vimu::ScanDir walk(Path(tree().root().c_str()));
        walk.scan(true, String(), nullptr, false, false);
        benchmark::DoNotOptimize(walk.stat().fileCount);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * fileCount()));
}
BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor of hashing: every file's bytes through the content hash, one after the other.
void BM_HashOnly(benchmark::State& state)
{
    tree();
    for (auto _ : state) {
        for (std::size_t i = 0; i < fileCount(); ++i) {
            const std::string name = tree().root() + "/d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".bin";
            benchmark::DoNotOptimize(Durnavel::hashFile(Path(name.c_str()), nullptr));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * fileCount()));
}
BENCHMARK(BM_HashOnly)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    Vimu::init(true);
    // One line for each of many files would measure the log.
    Vimu::out().setDebugLevel(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    VimuBench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTime ratios over a root of %zu small files\n", fileCount());
    reporter.printRatio("First scan with hashing vs bare walk", "BM_FirstScanAndHashing/iterations:1/real_time",
                        "BM_BareWalk/iterations:3/real_time");
    reporter.printRatio("First scan with hashing vs hashing alone", "BM_FirstScanAndHashing/iterations:1/real_time",
                        "BM_HashOnly/iterations:1/real_time");
    reporter.printRatio("Rescan, nothing changed, vs bare walk", "BM_RescanUnchanged/iterations:3/real_time",
                        "BM_BareWalk/iterations:3/real_time");
    gScanning.reset();
    benchmark::Shutdown();
    Vimu::done();
    return 0;
}
