// markdownToHtml over a corpus of messages against bare cmark-gfm with the same extensions
// and options: what the replacements, the UTF-16 conversions and (in rich-text mode) the
// rework for Qt's engine cost. Prints the time ratios.
#include "support/timesreporter.h"

#include "zohtml.h"

#include <QDir>
#include <QGuiApplication>
#include <QStringList>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <vector>

namespace {

// Messages as people write them: the test corpus, repeated with numbers so that no two are
// equal.
const std::vector<QString>& messages()
{
    static const std::vector<QString> corpus = [] {
        const QDir folder(QStringLiteral(ZOQT_MARKDOWN_CORPUS));
        std::vector<QString> texts;
        for (int round = 0; round < 20; ++round) {
            for (const QString& name : folder.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name)) {
                QFile file(folder.filePath(name));
                if (file.open(QIODevice::ReadOnly))
                    texts.push_back(QString::fromUtf8(file.readAll()) + QStringLiteral("\n\nRound %1.\n").arg(round));
            }
        }
        return texts;
    }();
    return corpus;
}

void BM_MarkdownToHtml(benchmark::State& state)
{
    const bool rich = state.range(0) != 0;
    for (auto _ : state) {
        qsizetype total = 0;
        for (const QString& text : messages())
            total += markdownToHtml(text, rich).size();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_MarkdownToHtml)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareCmark(benchmark::State& state)
{
    cmark_gfm_core_extensions_ensure_registered();
    std::vector<QByteArray> utf8;
    for (const QString& text : messages())
        utf8.push_back(text.toUtf8());
    for (auto _ : state) {
        size_t total = 0;
        for (const QByteArray& text : utf8) {
            cmark_parser* parser = cmark_parser_new(CMARK_OPT_UNSAFE);
            for (const char* name : {"table", "autolink", "strikethrough", "tasklist", "tagfilter"})
                cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
            cmark_parser_feed(parser, text.constData(), static_cast<size_t>(text.size()));
            cmark_node* document = cmark_parser_finish(parser);
            char* html = cmark_render_html(document, CMARK_OPT_UNSAFE, cmark_parser_get_syntax_extensions(parser));
            total += strlen(html);
            cmark_get_default_mem_allocator()->free(html);
            cmark_node_free(document);
            cmark_parser_free(parser);
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_BareCmark)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    VimuBench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("markdownToHtml (plain) vs bare cmark-gfm", "BM_MarkdownToHtml/0/real_time",
                        "BM_BareCmark/real_time");
    reporter.printRatio("markdownToHtml (rich) vs bare cmark-gfm", "BM_MarkdownToHtml/1/real_time",
                        "BM_BareCmark/real_time");
    benchmark::Shutdown();
    return 0;
}
