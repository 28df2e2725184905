// Number texts of Vimu::String against QString and the standard library on the same
// values: integers in decimal, doubles in the general ("%.6g") and fixed ("%.2f") forms,
// and reading integers and doubles back. std::to_chars / std::from_chars into a plain
// buffer are the floor. After the usual table the program prints, for each operation, the
// time of Vimu::String divided by that of QString and of the standard library.
#include <vimu/string.h>

#include <benchmark/benchmark.h>

#include "support/timesreporter.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kCount = 1024;

std::vector<long long> makeInts()
{
    std::mt19937_64 rng(1);
    std::vector<long long> v;
    for (int i = 0; i < kCount; ++i)
        v.push_back(static_cast<long long>(rng() >> (rng() % 64)) * (i % 2 ? -1 : 1));
    return v;
}

std::vector<double> makeDoubles()
{
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-12, 12);
    std::vector<double> v;
    for (int i = 0; i < kCount; ++i)
        v.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
    return v;
}

const std::vector<long long> kInts = makeInts();
const std::vector<double> kDoubles = makeDoubles();

template <typename T, typename F> std::vector<std::string> texts(const std::vector<T>& values, F format)
{
    std::vector<std::string> out;
    char buf[64];
    for (T v : values)
        out.emplace_back(buf, format(buf, v));
    return out;
}

const std::vector<std::string> kIntTexts = texts(kInts, [](char* b, long long v) {
    return static_cast<std::size_t>(std::to_chars(b, b + 64, v).ptr - b);
});
const std::vector<std::string> kDoubleTexts = texts(kDoubles, [](char* b, double v) {
    return static_cast<std::size_t>(std::to_chars(b, b + 64, v).ptr - b);
});

// ---- Formatting ----

void formatIntVimu(benchmark::State& state)
{
    for (auto _ : state)
        for (long long v : kInts)
            benchmark::DoNotOptimize(Vimu::String::number(v));
}

void formatIntQt(benchmark::State& state)
{
    for (auto _ : state)
        for (long long v : kInts)
            benchmark::DoNotOptimize(QString::number(v));
}

void formatIntStd(benchmark::State& state)
{
    char buf[32];
    for (auto _ : state)
        for (long long v : kInts)
            benchmark::DoNotOptimize(std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void formatGeneralVimu(benchmark::State& state)
{
    for (auto _ : state)
        for (double v : kDoubles)
            benchmark::DoNotOptimize(Vimu::String::number(v, "%.6g"));
}

void formatGeneralQt(benchmark::State& state)
{
    for (auto _ : state)
        for (double v : kDoubles)
            benchmark::DoNotOptimize(QString::number(v, 'g', 6));
}

void formatGeneralStd(benchmark::State& state)
{
    char buf[64];
    for (auto _ : state)
        for (double v : kDoubles)
            benchmark::DoNotOptimize(std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6).ptr);
}

void formatFixedVimu(benchmark::State& state)
{
    for (auto _ : state)
        for (double v : kDoubles)
            benchmark::DoNotOptimize(Vimu::String::number(v, "%.2f"));
}

void formatFixedQt(benchmark::State& state)
{
    for (auto _ : state)
        for (double v : kDoubles)
            benchmark::DoNotOptimize(QString::number(v, 'f', 2));
}

void formatFixedStd(benchmark::State& state)
{
    char buf[64];
    for (auto _ : state)
        for (double v : kDoubles)
            benchmark::DoNotOptimize(std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2).ptr);
}

// ---- Parsing ----

std::vector<Vimu::String> vimuTexts(const std::vector<std::string>& in)
{
    std::vector<Vimu::String> out;
    for (const std::string& s : in)
        out.emplace_back(s.c_str());
    return out;
}

std::vector<QString> qtTexts(const std::vector<std::string>& in)
{
    std::vector<QString> out;
    for (const std::string& s : in)
        out.push_back(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
    return out;
}

void parseIntVimu(benchmark::State& state)
{
    const auto in = vimuTexts(kIntTexts);
    bool ok;
    for (auto _ : state)
        for (const Vimu::String& s : in)
            benchmark::DoNotOptimize(s.asLongLong(&ok));
}

void parseIntQt(benchmark::State& state)
{
    const auto in = qtTexts(kIntTexts);
    bool ok;
    for (auto _ : state)
        for (const QString& s : in)
            benchmark::DoNotOptimize(s.toLongLong(&ok));
}

void parseIntStd(benchmark::State& state)
{
    long long v;
    for (auto _ : state)
        for (const std::string& s : kIntTexts)
            benchmark::DoNotOptimize(std::from_chars(s.data(), s.data() + s.size(), v).ptr);
}

void parseDoubleVimu(benchmark::State& state)
{
    const auto in = vimuTexts(kDoubleTexts);
    bool ok;
    for (auto _ : state)
        for (const Vimu::String& s : in)
            benchmark::DoNotOptimize(s.asDouble(&ok));
}

void parseDoubleQt(benchmark::State& state)
{
    const auto in = qtTexts(kDoubleTexts);
    bool ok;
    for (auto _ : state)
        for (const QString& s : in)
            benchmark::DoNotOptimize(s.toDouble(&ok));
}

void parseDoubleStd(benchmark::State& state)
{
    double v;
    for (auto _ : state)
        for (const std::string& s : kDoubleTexts)
            benchmark::DoNotOptimize(std::from_chars(s.data(), s.data() + s.size(), v).ptr);
}

BENCHMARK(formatIntVimu)->Name("format_int/vimu");
BENCHMARK(formatIntQt)->Name("format_int/qt");
BENCHMARK(formatIntStd)->Name("format_int/std");
BENCHMARK(formatGeneralVimu)->Name("format_g/vimu");
BENCHMARK(formatGeneralQt)->Name("format_g/qt");
BENCHMARK(formatGeneralStd)->Name("format_g/std");
BENCHMARK(formatFixedVimu)->Name("format_f/vimu");
BENCHMARK(formatFixedQt)->Name("format_f/qt");
BENCHMARK(formatFixedStd)->Name("format_f/std");
BENCHMARK(parseIntVimu)->Name("parse_int/vimu");
BENCHMARK(parseIntQt)->Name("parse_int/qt");
BENCHMARK(parseIntStd)->Name("parse_int/std");
BENCHMARK(parseDoubleVimu)->Name("parse_double/vimu");
BENCHMARK(parseDoubleQt)->Name("parse_double/qt");
BENCHMARK(parseDoubleStd)->Name("parse_double/std");

// Our time beside the two alternatives' for each operation.
void printRatios(const VimuBench::TimesReporter& reporter)
{
    std::printf("\nns per %d values\n%-14s %12s %12s %12s %9s %9s\n", kCount, "operation", "vimu", "qt", "std",
                "vimu/qt", "vimu/std");
    for (const char* op : {"format_int", "format_g", "format_f", "parse_int", "parse_double"}) {
        const std::string name(op);
        const double vimu = reporter.time(name + "/vimu");
        const double qt = reporter.time(name + "/qt");
        const double other = reporter.time(name + "/std");
        if (vimu < 0 || qt < 0 || other < 0)
            continue;
        std::printf("%-14s %12.0f %12.0f %12.0f %9.2f %9.2f\n", op, vimu, qt, other,
                    vimu / qt, vimu / other);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    VimuBench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
