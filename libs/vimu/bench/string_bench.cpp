// Vimu::String against QString and std::string on the same texts: copying, appending,
// searching and stepping forward through UTF-8 (UTF-16 for QString). After the usual
// table, the program prints for each operation the time of Vimu::String divided by the
// best of the other two (below 1.0: Vimu::String is the fastest).
#include <vimu/string.h>

#include <benchmark/benchmark.h>

#include "support/timesreporter.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// A mixed-script text: Latin, Cyrillic, Greek, CJK, Arabic and an emoji per sentence.
std::string mixedText(int sentences)
{
    const std::string sentence =
        "The quick brown fox \xD0\xB1\xD1\x8B\xD1\x81\xD1\x82\xD1\x80\xD0\xB0\xD1\x8F "
        "\xCE\xB1\xCE\xBB\xCF\x8E\xCF\x80\xCE\xB7\xCE\xBE "
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E "
        "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xF0\x9F\x98\x80 jumps over the lazy dog. ";
    std::string out;
    for (int i = 0; i < sentences; ++i)
        out += sentence;
    return out;
}

Vimu::String vimu(const std::string& s)
{
    return Vimu::String(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
}

QString qt(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

const std::string kShort = "file-storage.log.txt";               // 20 bytes: local, beyond small-string room of std::string
const std::string kLong = mixedText(12);                           // about 1.2 kB
const std::string kHaystack = mixedText(100) + "needle in the text"; // about 10 kB, the match at the end
const std::string kNeedle = "needle in";
const std::string kPiece = "piece \xC3\xA9t\xC3\xA9 ";              // 12 bytes, 10 characters

// ---- Copy ----

template <typename S> void copyLoop(benchmark::State& state, const S& source)
{
    for (auto _ : state) {
        S copy(source);
        benchmark::DoNotOptimize(copy);
    }
}

void copyShortVimu(benchmark::State& state) { copyLoop(state, vimu(kShort)); }
void copyShortQt(benchmark::State& state) { copyLoop(state, qt(kShort)); }
void copyShortStd(benchmark::State& state) { copyLoop(state, kShort); }
void copyLongVimu(benchmark::State& state) { copyLoop(state, vimu(kLong)); }
void copyLongQt(benchmark::State& state) { copyLoop(state, qt(kLong)); }
void copyLongStd(benchmark::State& state) { copyLoop(state, kLong); }

// ---- Append: a text built from 1000 pieces ----

constexpr int kPieces = 1000;

void appendVimu(benchmark::State& state)
{
    const Vimu::String piece = vimu(kPiece);
    for (auto _ : state) {
        Vimu::String out;
        for (int i = 0; i < kPieces; ++i)
            out.append(piece);
        benchmark::DoNotOptimize(out.constData());
    }
}

void appendQt(benchmark::State& state)
{
    const QString piece = qt(kPiece);
    for (auto _ : state) {
        QString out;
        for (int i = 0; i < kPieces; ++i)
            out.append(piece);
        benchmark::DoNotOptimize(out.constData());
    }
}

void appendStd(benchmark::State& state)
{
    const std::string piece = kPiece;
    for (auto _ : state) {
        std::string out;
        for (int i = 0; i < kPieces; ++i)
            out.append(piece);
        benchmark::DoNotOptimize(out.data());
    }
}

// ---- Find: a 9-character pattern at the end of about 10 kB ----

void findVimu(benchmark::State& state)
{
    const Vimu::String text = vimu(kHaystack);
    const Vimu::String needle = vimu(kNeedle);
    for (auto _ : state)
        benchmark::DoNotOptimize(text.indexOf(needle).cur());
}

void findQt(benchmark::State& state)
{
    const QString text = qt(kHaystack);
    const QString needle = qt(kNeedle);
    for (auto _ : state)
        benchmark::DoNotOptimize(text.indexOf(needle));
}

void findStd(benchmark::State& state)
{
    const std::string text = kHaystack;
    const std::string needle = kNeedle;
    for (auto _ : state)
        benchmark::DoNotOptimize(text.find(needle));
}

// ---- Stepping: every code point of the mixed text, summed ----

void stepVimu(benchmark::State& state)
{
    const Vimu::String text = vimu(kLong);
    const unsigned char* p = text.constData();
    const int length = text.size().bytes();
    const bool latin = text.isLatin();
    for (auto _ : state) {
        unsigned sum = 0;
        Vimu::StrCur pos;
        for (Vimu::Char c = pos.next(p, length, latin); c.ucs() != Vimu::Char::EndOfString; c = pos.next(p, length, latin))
            sum += c.ucs();
        benchmark::DoNotOptimize(sum);
    }
}

void stepQt(benchmark::State& state)
{
    const QString text = qt(kLong);
    for (auto _ : state) {
        unsigned sum = 0;
        const QChar* p = text.constData();
        const QChar* end = p + text.size();
        while (p < end) {
            const QChar c = *p++;
            if (c.isHighSurrogate() && p < end && p->isLowSurrogate())
                sum += QChar::surrogateToUcs4(c, *p++);
            else
                sum += c.unicode();
        }
        benchmark::DoNotOptimize(sum);
    }
}

// What code over std::string writes by hand: lead byte, length, continuation bytes.
void stepStd(benchmark::State& state)
{
    const std::string text = kLong;
    for (auto _ : state) {
        unsigned sum = 0;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
        const unsigned char* end = p + text.size();
        while (p < end) {
            const unsigned char b = *p;
            int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            if (end - p < n)
                break;
            unsigned code = n == 1 ? b : n == 2 ? b & 0x1Fu : n == 3 ? b & 0x0Fu : b & 0x07u;
            for (int i = 1; i < n; ++i)
                code = (code << 6) | (p[i] & 0x3Fu);
            sum += code;
            p += n;
        }
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(copyShortVimu)->Name("copy_short/vimu");
BENCHMARK(copyShortQt)->Name("copy_short/qt");
BENCHMARK(copyShortStd)->Name("copy_short/std");
BENCHMARK(copyLongVimu)->Name("copy_long/vimu");
BENCHMARK(copyLongQt)->Name("copy_long/qt");
BENCHMARK(copyLongStd)->Name("copy_long/std");
BENCHMARK(appendVimu)->Name("append/vimu");
BENCHMARK(appendQt)->Name("append/qt");
BENCHMARK(appendStd)->Name("append/std");
BENCHMARK(findVimu)->Name("find/vimu");
BENCHMARK(findQt)->Name("find/qt");
BENCHMARK(findStd)->Name("find/std");
BENCHMARK(stepVimu)->Name("utf8_step/vimu");
BENCHMARK(stepQt)->Name("utf8_step/qt");
BENCHMARK(stepStd)->Name("utf8_step/std");

// Our time beside the two alternatives' for each operation.
void printRatios(const VimuBench::TimesReporter& reporter)
{
    std::printf("\n%-12s %12s %12s %12s %10s\n", "operation", "vimu", "qt", "std", "vimu/best");
    for (const char* op : {"copy_short", "copy_long", "append", "find", "utf8_step"}) {
        const std::string name(op);
        const double vimu = reporter.time(name + "/vimu");
        const double qt = reporter.time(name + "/qt");
        const double other = reporter.time(name + "/std");
        if (vimu < 0 || qt < 0 || other < 0)
            continue;
        const double best = std::min(qt, other);
        std::printf("%-12s %12.2f %12.2f %12.2f %10.2f\n", op, vimu, qt, other,
                    vimu / best);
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
