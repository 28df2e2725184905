// What the widget library's tests share: one offscreen application per test program, the
// user's configuration folder moved into a temporary folder, and small file helpers.
//
//     ZoTest::app();                                   // first thing in a GUI test
//     ZoTest::writeFile(dir + "/style.conf", xml);
//     const QString out = ZoTest::run(TEST_PYTHON, {"-c", script});
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>

// Texts in test messages as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace ZoTest {

// The program's QApplication ("pellora"), created on first use with the offscreen platform
// and the software Quick back end, the base library started, and the user's configuration
// folder pointed at configDir().
QApplication* app();
// Screens of the offscreen platform for this test program instead of its one default screen,
// as the platform's configuration ({"screens": [{"name": "A", "x": 0, "y": 0, "width": 1920,
// "height": 1040, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}, ...]}); before app().
void useScreens(const QByteArray& json);
// The process-wide style object with its settings window (the built-in brand, the "Dark"
// theme), created on first use; the library's pixel ratio is the application's.
void styleWithPages();
// Makes the theme of the built-in brand ("Dark", "Light") current, as the user would.
void useTheme(const QString& theme);
// The temporary folder that stands for the user's configuration folder of this program.
QString configDir();

// A mark in the base library's log, and the texts (without their prefixes) of the lines
// written after it.
qsizetype logMark();
QStringList logLinesSince(qsizetype mark);

// Runs `act` on the active modal widget as soon as one is shown (within 20 s), or on the first
// one that `which` accepts; for modal loops that the test starts right after.
void onModal(const std::function<void(QWidget*)>& act, const std::function<bool(QWidget*)>& which = {});
// Processes events until the condition holds or the time is up; the condition's last value.
bool waitFor(const std::function<bool()>& condition, int msec = 5000);

void writeFile(const QString& path, const QByteArray& data);
QByteArray readFile(const QString& path);
// Runs a program to its end (at most 120 s) and returns what it wrote to standard output;
// a failure to start or a non-zero exit fails the current test.
QString run(const QString& program, const QStringList& arguments);

// The HTTP server of support/http_peer.py on loopback, serving a folder of its own, for as
// long as the object lives.
class HttpPeer {
public:
    HttpPeer();
    ~HttpPeer();
    HttpPeer(const HttpPeer&) = delete;
    HttpPeer& operator=(const HttpPeer&) = delete;

    // "http://127.0.0.1:<port>/<path>"
    QString url(const QString& path) const;
    // Puts a file where the server serves it.
    void serve(const QString& path, const QByteArray& data) const;

private:
    struct Data;
    Data* zData;
};

} // namespace ZoTest
