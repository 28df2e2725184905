// Loading and storing a configuration of 10 000 values, beside a bare Expat parse of the
// same file (no handlers: the least any XML reader can do); the ratio is printed at the end.
//
//   vimu_xmlcfg_bench [--benchmark_filter=...]

#include <vimu/xmlcfg.h>

#include <benchmark/benchmark.h>

#include "support/timesreporter.h"
#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

using Vimu::String;

// Ten values of mixed types; a thousand of them make the file.
struct Row : Vimu::xmlStruct {
    Row(Vimu::xmlContainer* parent, const String& name)
        : xmlStruct(parent, name), id(this, "id"), size(this, "size", 0LL), ratio(this, "ratio", 0.0),
          on(this, "on", false), name(this, "name"), note(this, "note", ""), when(this, "when", Vimu::TimeStamp()),
          key(this, "key", Vimu::Buffer<char, 512>()), net(this, "net", Vimu::IpAddrMask()), port(this, "port", 0)
    {
    }
    Vimu::xmlInt id;
    Vimu::xmlInt64 size;
    Vimu::xmlDouble ratio;
    Vimu::xmlBool on;
    Vimu::xmlString name;
    Vimu::xmlString note;
    Vimu::xmlTimeStamp when;
    Vimu::xmlBinary key;
    Vimu::xmlIpAddrMask net;
    Vimu::xmlInt port;
};

struct Big : Vimu::xmlRoot {
    Big() : rows(this, "rows/row", false) {}
    Vimu::xmlArray<Row> rows;
};

constexpr int kRows = 1000;

void fill(Big& big)
{
    const Vimu::TimeStamp base = Vimu::TimeStamp::fromISOStr("2024-02-07T09:05:03Z");
    for (int i = 0; i < kRows; ++i) {
        Row& r = big.rows.xAppend();
        r.id.xSet(i);
        r.size.xSet(1000000007LL * i);
        r.ratio.xSet(i / 7.0);
        r.on.xSet(i % 2 == 0);
        r.name.xSet(String("row number %1").a(i));
        r.note.xSet(String("a <note> & \"quote\" %1").a(i));
        Vimu::TimeStamp t = base;
        t += i * 60.0;
        r.when.xSet(t);
        const char bytes[16] = {static_cast<char>(i), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        r.key.xSet(Vimu::Buffer<char, 512>(bytes, 16));
        r.net.xSet(Vimu::IpAddrMask(0x0000000Au | (static_cast<unsigned>(i % 256) << 8), 24));
        r.port.xSet(1024 + i);
    }
}

// The configuration file, written once into a private folder.
class Files {
public:
    Files()
    {
        char name[] = "/tmp/xmlcfgbenchXXXXXX";
        if (!mkdtemp(name))
            std::abort();
        zDir = name;
        Big big;
        fill(big);
        big.xStore(Vimu::Path(path().c_str()));
        std::ifstream in(path(), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        zText = all.str();
    }
    ~Files() { std::filesystem::remove_all(zDir); }
    std::string path() const { return zDir + "/big.conf"; }
    std::string storePath() const { return zDir + "/stored.conf"; }
    const std::string& text() const { return zText; }

private:
    std::string zDir;
    std::string zText;
};

Files& files()
{
    static Files f;
    return f;
}

void BM_BareExpatParse(benchmark::State& state)
{
    const std::string path = files().path();
    for (auto _ : state) {
        // Read the file as the loader does, then parse without handlers.
        std::FILE* f = std::fopen(path.c_str(), "rb");
        XML_Parser parser = XML_ParserCreate("UTF-8");
        void* buffer = XML_GetBuffer(parser, static_cast<int>(files().text().size()));
        const std::size_t n = std::fread(buffer, 1, files().text().size(), f);
        std::fclose(f);
        if (XML_ParseBuffer(parser, static_cast<int>(n), 1) != XML_STATUS_OK)
            state.SkipWithError("Expat refused the file");
        XML_ParserFree(parser);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files().text().size()));
}
BENCHMARK(BM_BareExpatParse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Load(benchmark::State& state)
{
    const Vimu::Path path(files().path().c_str());
    Big big;
    for (auto _ : state)
        big.xLoad(path);
    if (big.rows.xSize() != kRows)
        state.SkipWithError("wrong row count");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files().text().size()));
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StoreToString(benchmark::State& state)
{
    Big big;
    fill(big);
    for (auto _ : state)
        benchmark::DoNotOptimize(big.xStoreToString());
}
BENCHMARK(BM_StoreToString)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole safe store: write, flush to the disk, read back, rename.
void BM_Store(benchmark::State& state)
{
    Big big;
    fill(big);
    const Vimu::Path path(files().storePath().c_str());
    for (auto _ : state)
        big.xStore(path);
}
BENCHMARK(BM_Store)->Unit(benchmark::kMillisecond)->UseRealTime();


} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    VimuBench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTime ratio, configuration load / bare Expat parse of the same %d-value file\n", kRows * 10);
    reporter.printRatio("Load vs bare Expat parse", "BM_Load/real_time", "BM_BareExpatParse/real_time");
    benchmark::Shutdown();
    return 0;
}
