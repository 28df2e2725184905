// How long the program takes from its start to the empty main window (logged in from a saved
// account against the server stand-in) and from a termination request to its exit, beside a
// minimal Qt Widgets program doing the same (show a window, quit). Offscreen, 10 runs each,
// median reported. Run by hand with the stand-in running:
//
//     tests/server/stand-in start && PELLORA_STANDIN_ENV=build/stand-in/test/stand-in.env \
//         build/debug/bin/app_startup_bench
#include "support/programenv.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// The minimal program: this binary with "--minimal".
int minimalProgram(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setObjectName(QStringLiteral("main_window"));
    window.show();
    std::printf("navigate /\n");
    std::fflush(stdout);
    std::signal(SIGTERM, [](int) { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); });
    return app.exec();
}

QString selfPath;

void measure(benchmark::State& state, bool minimal)
{
    static ProgramEnv env;
    static bool prepared = false;
    if (!minimal && !prepared) {
        ProgramEnv::saveDemoAccount(env);
        prepared = true;
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<QProcess> program;
        if (minimal) {
            program = std::make_unique<QProcess>();
            program->setProcessEnvironment(env.environment());
            program->setProcessChannelMode(QProcess::MergedChannels);
            program->start(selfPath, {QStringLiteral("--minimal")});
        } else {
            program = env.start({});
        }
        QString output;
        if (!ProgramEnv::waitForOutput(*program, output, QStringLiteral("navigate /"), 60000)) {
            state.SkipWithError("the main window did not show");
            return;
        }
        const double shown = clock.nsecsElapsed() / 1e9;
        clock.restart();
        ::kill(static_cast<pid_t>(program->processId()), SIGTERM);
        program->waitForFinished(60000);
        const double ended = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(state.range(0) == 0 ? shown : ended);
    }
}

void BM_Pellora(benchmark::State& state)
{
    measure(state, false);
}

void BM_MinimalWidgets(benchmark::State& state)
{
    measure(state, true);
}

// Argument 0: start to main window; 1: termination request to exit.
BENCHMARK(BM_Pellora)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(10)->ReportAggregatesOnly(true)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinimalWidgets)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(10)->ReportAggregatesOnly(true)
    ->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--minimal") == 0)
        return minimalProgram(argc, argv);
    selfPath = QString::fromLocal8Bit(argv[0]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
