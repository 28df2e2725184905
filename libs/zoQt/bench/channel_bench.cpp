// A round trip over the local command channel (the page sends a command, the program answers
// with a call) against the same exchange over a bare QWebSocket pair: what the token check,
// the transport, the JSON envelope and the command signal cost. Prints the time ratio.
#include "support/timesreporter.h"

#include "zowebsocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QUrl>

#include <memory>

namespace {

constexpr int kRoundTrips = 200;

// Runs the loop until `done` or 10 s.
void runUntil(const bool& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

const QString kCommand = QStringLiteral("{\"method\":\"setCaretPosition\",\"params\":[{\"left\":120,\"top\":40}]}");

// The page sends the command kRoundTrips times, each time waiting for the answer.
void exchange(QWebSocket& page, const int& answers)
{
    const int start = answers;
    for (int i = 1; i <= kRoundTrips; ++i) {
        page.sendTextMessage(kCommand);
        while (answers < start + i && page.state() == QAbstractSocket::ConnectedState)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
}

void BM_Channel(benchmark::State& state)
{
    ZoQWebSocketServer server(nullptr, 0);
    QWebSocket page(QStringLiteral("null"));
    bool connected = false;
    QObject::connect(&server, &ZoQWebSocketServer::transportChanged, [&] { connected = true; });
    page.open(QUrl(server.pageAddress()));
    runUntil(connected);
    if (!connected) {
        state.SkipWithError("the page did not connect");
        return;
    }
    int answers = 0;
    QObject::connect(&server, &ZoQWebSocketServer::commandReceived, [&](const QString& method, const QVariant& params) {
        server.sendJsCall(method, params.toList());
    });
    QObject::connect(&page, &QWebSocket::textMessageReceived, [&](const QString&) { ++answers; });
    for (auto _ : state)
        exchange(page, answers);
}
BENCHMARK(BM_Channel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareWebSocket(benchmark::State& state)
{
    QWebSocketServer server(QStringLiteral("bare"), QWebSocketServer::NonSecureMode);
    server.listen(QHostAddress::LocalHost, 0);
    std::unique_ptr<QWebSocket> program;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        program.reset(server.nextPendingConnection());
        // The same work on the way: parse the command, build and write the answer.
        QObject::connect(program.get(), &QWebSocket::textMessageReceived, [&](const QString& text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            QJsonObject answer;
            answer.insert(QStringLiteral("method"), message.value(QStringLiteral("method")));
            answer.insert(QStringLiteral("params"), message.value(QStringLiteral("params")));
            program->sendTextMessage(QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
        });
    });
    QWebSocket page;
    bool connected = false;
    QObject::connect(&page, &QWebSocket::connected, [&] { connected = true; });
    page.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server.serverPort())));
    runUntil(connected);
    while (!program && connected)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    int answers = 0;
    QObject::connect(&page, &QWebSocket::textMessageReceived, [&](const QString&) { ++answers; });
    for (auto _ : state)
        exchange(page, answers);
}
BENCHMARK(BM_BareWebSocket)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    VimuBench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("channel round trip vs bare QWebSocket pair", "BM_Channel/real_time",
                        "BM_BareWebSocket/real_time");
    benchmark::Shutdown();
    return 0;
}
