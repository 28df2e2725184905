// The translator's cache lookup, what a message viewer does for every message it shows,
// over 10 000 cached translations, against a plain QHash of the same keys. A lookup never
// touches the network. Prints the time ratio of the two.
#include "support/timesreporter.h"

#include "zotranslator.h"
#include "zovalues.h"

#include <vimu/path.h>
#include <vimu/vimu.h>

#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int entries = 10000;

std::unique_ptr<ZoTranslator> translator;
QHash<QString, QString> plain;

void fill()
{
    QString xml = QStringLiteral("<translator><language>en</language><dicts><dict><langTo>en</langTo><translations>");
    for (int i = 0; i < entries; ++i) {
        const QString text = QStringLiteral("translated message %1").arg(i);
        xml += QStringLiteral("<translation><id>%1</id><text>%2</text><date>%3</date><langFrom>ru</langFrom></translation>")
                   .arg(i)
                   .arg(text)
                   .arg(1700000000000LL + i);
        plain.insert(QString::number(i), text);
    }
    xml += QStringLiteral("</translations></dict></dicts></translator>");
    translator = std::make_unique<ZoTranslator>(QString(), toVimuString(xml));
}

void BM_CachedTranslation(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        const auto found = translator->cachedTranslation(QString::number(i), 1700000000000LL + i);
        benchmark::DoNotOptimize(found);
        i = (i + 7919) % entries;
    }
}
BENCHMARK(BM_CachedTranslation)->UseRealTime();

void BM_PlainHash(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        const QString found = plain.value(QString::number(i));
        benchmark::DoNotOptimize(found);
        i = (i + 7919) % entries;
    }
}
BENCHMARK(BM_PlainHash)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    Vimu::init();
    QTemporaryDir config;
    Vimu::Path::setUserLocalConfigDir(toVimuString(config.path()));
    QCoreApplication app(argc, argv);
    fill();
    benchmark::Initialize(&argc, argv);
    VimuBench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("Translator cache vs QHash", "BM_CachedTranslation/real_time", "BM_PlainHash/real_time");
    benchmark::Shutdown();
    // Stored into the throw-away folder.
    translator.reset();
    return 0;
}
