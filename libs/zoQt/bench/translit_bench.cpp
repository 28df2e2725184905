// Transliterated matching against a plain caseless QString::contains over 100 000 task names,
// the work a filter does on every keystroke. Prints the time ratio of the two.
#include "support/timesreporter.h"

#include "zotranslit.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <vector>

namespace {

const std::vector<QString>& taskNames()
{
    static const std::vector<QString> names = [] {
        const QStringList words = {"Проект", "сцена", "анимация", "render", "Layout", "монтаж", "звук",
                                   "review", "модель", "texture", "Light", "композитинг", "эпизод", "shot"};
        QRandomGenerator random(7);
        std::vector<QString> built;
        built.reserve(100000);
        for (int i = 0; i < 100000; ++i) {
            QString name;
            for (int w = 0; w < 4; ++w)
                name += words.at(random.bounded(words.size())) + QLatin1Char(' ');
            built.push_back(name + QString::number(i));
        }
        return built;
    }();
    return names;
}

// A pattern typed on the wrong layout: only the transliterated forms find it.
const QString kPattern = QStringLiteral("vjynf;");

void BM_Transliterated(benchmark::State& state)
{
    for (auto _ : state) {
        int found = 0;
        for (const QString& name : taskNames())
            found += matchesWithTransliteration(name, kPattern, Qt::CaseInsensitive);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_Transliterated)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Contains(benchmark::State& state)
{
    for (auto _ : state) {
        int found = 0;
        for (const QString& name : taskNames())
            found += name.contains(kPattern, Qt::CaseInsensitive);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_Contains)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VimuBench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("Transliterated vs contains", "BM_Transliterated/real_time", "BM_Contains/real_time");
    benchmark::Shutdown();
    return 0;
}
