// The configuration loads of the program's start: the main configuration, the GUI
// configuration with its built-in document, the columns configuration with its built-in
// document, and the task display settings; each beside a bare Expat parse of the same texts
// (no handlers: the least any XML reader can do). The ratios are printed at the end.
//
//   guiconf_startconf_bench [--benchmark_filter=...]

#include "columnsdefaults.h"
#include "guiconf.h"
#include "mainconf.h"
#include "settingsconf.h"

#include <vimu/path.h>
#include <vimu/vimu.h>

#include <zocolumnsconf.h>

#include <benchmark/benchmark.h>

#include "support/timesreporter.h"
#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Vimu::String;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A user's configuration folder with a personal file of each root, as a user who has worked
// with the program for a while has them.
class Files {
public:
    Files()
    {
        char name[] = "/tmp/startconfbenchXXXXXX";
        if (!mkdtemp(name))
            std::abort();
        zDir = name;
        Vimu::Path::setUserLocalConfigDir(String(name));
        setenv("PELLORA_MAIN_CONF", (zDir + "/global").c_str(), 1);
        {
            MainConf::Root main;
            main.xLoad();
            for (int i = 0; i < 8; ++i) {
                MainConf::Conf& profile = main.conf.xAppend();
                profile.name.xSet(String("profile %1").a(i));
                profile.db.address.xSet(String("db%1.pellora.test:45432").a(i));
                profile.useProxy.xSet(i % 2 == 0);
            }
            main.activeConf.xSet(String("profile 3"));
            main.xStore();
        }
        {
            GuiConf gui;
            gui.xLoad(GuiConf::defaultsDocument());
            for (int i = 0; i < 20; ++i) {
                XmlDialogValue& value = gui.dialogValues.xAppend();
                value.key.xSet(String("dialog%1").a(i));
                value.intValue.xSet(i);
            }
            gui.windowMain.presetsDocks.xAppend().name.xSet(String("Mine"));
            gui.verticalTabsHidden[0].hiddenTabs.xAppend().xSet(String("Links"));
            gui.minToTray.xSet(1);
            gui.xStore();
        }
        {
            ZoConf::ColumnsConf columns;
            columns.xLoad(columnsDefaultsDocument());
            for (int i = 0; i < 40; ++i) {
                ZoConf::XmlColumnsView& set = columns.tables.xAppend();
                set.name.xSet(String("view%1.tasks_folder").a(i));
                for (int c = 0; c < 12; ++c) {
                    ZoConf::XmlColumn& column = set.columns.xAppend();
                    column.name.xSet(String("column%1").a(c));
                    column.position.xSet(c);
                    column.size.xSet(60 + c);
                }
            }
            columns.xStore();
        }
        {
            xSettings settings;
            settings.xLoad();
            settings.useAdditionalTaskData.xSet(true);
            settings.defaultsData.enabled.xSet(true);
            settings.xStore();
        }
    }
    ~Files() { std::filesystem::remove_all(zDir); }

    // The texts each load parses: the built-in document (when the root has one) and the
    // personal file.
    std::vector<std::string> texts(const char* root, const String& defaults) const
    {
        std::vector<std::string> out;
        if (!defaults.isEmpty())
            out.emplace_back(reinterpret_cast<const char*>(defaults.constData()), static_cast<std::size_t>(defaults.size().bytes()));
        out.push_back(readAll(zDir + "/" + root + ".personal.conf"));
        return out;
    }

private:
    std::string zDir;
};

Files& files()
{
    static Files f;
    return f;
}

void bareExpat(benchmark::State& state, const std::vector<std::string>& texts)
{
    std::size_t bytes = 0;
    for (const std::string& t : texts)
        bytes += t.size();
    for (auto _ : state) {
        for (const std::string& t : texts) {
            XML_Parser parser = XML_ParserCreate("UTF-8");
            if (XML_Parse(parser, t.data(), static_cast<int>(t.size()), 1) != XML_STATUS_OK)
                state.SkipWithError("Expat refused a text");
            XML_ParserFree(parser);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_MainLoad(benchmark::State& state)
{
    files();
    MainConf::Root root;
    for (auto _ : state)
        root.xLoad();
    if (root.conf.xSize() != 8)
        state.SkipWithError("profiles missing");
}
BENCHMARK(BM_MainLoad)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MainExpat(benchmark::State& state) { bareExpat(state, files().texts("main", String())); }
BENCHMARK(BM_MainExpat)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GuiLoad(benchmark::State& state)
{
    files();
    GuiConf root;
    for (auto _ : state)
        root.xLoad(GuiConf::defaultsDocument());
    if (root.dialogValues.xSize() != 20)
        state.SkipWithError("dialog values missing");
}
BENCHMARK(BM_GuiLoad)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GuiExpat(benchmark::State& state) { bareExpat(state, files().texts("gui", GuiConf::defaultsDocument())); }
BENCHMARK(BM_GuiExpat)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ColumnsLoad(benchmark::State& state)
{
    files();
    ZoConf::ColumnsConf root;
    for (auto _ : state)
        root.xLoad(columnsDefaultsDocument());
    if (root.tables.xSize() != 40 || root.defaultColumns.xSize() != 24)
        state.SkipWithError("column sets missing");
}
BENCHMARK(BM_ColumnsLoad)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ColumnsExpat(benchmark::State& state)
{
    bareExpat(state, files().texts("columns", columnsDefaultsDocument()));
}
BENCHMARK(BM_ColumnsExpat)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SettingsLoad(benchmark::State& state)
{
    files();
    xSettings root;
    for (auto _ : state)
        root.xLoad();
}
BENCHMARK(BM_SettingsLoad)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SettingsExpat(benchmark::State& state) { bareExpat(state, files().texts("settings", String())); }
BENCHMARK(BM_SettingsExpat)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    Vimu::init(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    VimuBench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTime ratio, configuration load (file search and reading included) / bare Expat parse of its texts\n");
    reporter.printRatio("Main", "BM_MainLoad/real_time", "BM_MainExpat/real_time");
    reporter.printRatio("GUI with its built-in document", "BM_GuiLoad/real_time", "BM_GuiExpat/real_time");
    reporter.printRatio("Columns with its built-in document", "BM_ColumnsLoad/real_time", "BM_ColumnsExpat/real_time");
    reporter.printRatio("Settings", "BM_SettingsLoad/real_time", "BM_SettingsExpat/real_time");
    benchmark::Shutdown();
    Vimu::done();
    return 0;
}
