// Recolouring style icons: colorizeImage (one pass over the scan lines) against a QPainter
// fill in SourceIn mode on icons of 24 to 256 pixels; and a style change that recolours 200
// themed actions, with the pixmap cache cold (emptied, as a new style leaves it) and warm.
// Prints the time ratios.
#include "support/timesreporter.h"

#include "zoapplication.h"
#include "zoimages.h"
#include "zosettingswidget.h"
#include "zostyleicon.h"
#include "zostylesettings.h"
#include "zovalues.h"

#include <vimu/path.h>
#include <vimu/vimu.h>

#include <QApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

const int kSizes[] = {24, 32, 48, 64, 128, 256};

// A monochrome icon with anti-aliased edges, as the style icons are.
QImage icon(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QSvgRenderer(QStringLiteral(":/svg/info.svg")).render(&painter);
    return image;
}

void BM_ColorizeImage(benchmark::State& state)
{
    const QImage source = icon(static_cast<int>(state.range(0)));
    const QColor color(80, 160, 240);
    for (auto _ : state) {
        QImage image = source.copy();
        colorizeImage(image, color);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_SourceInFill(benchmark::State& state)
{
    const QImage source = icon(static_cast<int>(state.range(0)));
    const QColor color(80, 160, 240);
    for (auto _ : state) {
        QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// 200 themed actions over the library's twenty-odd style icons.
std::vector<std::unique_ptr<ZoStyleIcon<QAction>>>& actions()
{
    static std::vector<std::unique_ptr<ZoStyleIcon<QAction>>> list = [] {
        static const char* const names[] = {"save", "folder", "link", "plus", "answers", "back", "forward",
                                            "bold", "italic", "cancel", "help", "pin", "pin_filled",
                                            "date_to", "code_block", "code_inline", "list_marker",
                                            "list_ordered", "quote_mark", "strikethrough"};
        std::vector<std::unique_ptr<ZoStyleIcon<QAction>>> made;
        for (int i = 0; i < 200; ++i)
            made.push_back(std::make_unique<ZoStyleIcon<QAction>>(
                QStringLiteral(":/style/wh_%1.png").arg(QLatin1String(names[i % 20])), QStringLiteral("Action"),
                nullptr));
        return made;
    }();
    return list;
}

void BM_StyleChange(benchmark::State& state)
{
    const bool cold = state.range(0) == 0;
    ZoStyleSettings* settings = styleSettings();
    actions();
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            settings->iconCache.clear();
            state.ResumeTiming();
        }
        emit settings->settingsPages->applyPreset();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(actions().size()));
}

} // namespace

BENCHMARK(BM_ColorizeImage)->Arg(24)->Arg(32)->Arg(48)->Arg(64)->Arg(128)->Arg(256);
BENCHMARK(BM_SourceInFill)->Arg(24)->Arg(32)->Arg(48)->Arg(64)->Arg(128)->Arg(256);
BENCHMARK(BM_StyleChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Vimu::init();
    QTemporaryDir config;
    Vimu::Path::setUserLocalConfigDir(toVimuString(config.path()));
    createStyleSettingsWithPages(Vimu::String(), false, Vimu::String(), toVimuString(config.path()));
    setDevicePixelRatio(app.devicePixelRatio());

    benchmark::Initialize(&argc, argv);
    VimuBench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int side : kSizes) {
        const std::string size = std::to_string(side);
        reporter.printRatio(("colorizeImage vs SourceIn fill, " + size + " px").c_str(), "BM_ColorizeImage/" + size,
                            "BM_SourceInFill/" + size);
    }
    reporter.printRatio("style change, cold vs warm cache", "BM_StyleChange/0/real_time", "BM_StyleChange/1/real_time");
    actions().clear();
    benchmark::Shutdown();
    return 0;
}
