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

#include <ostream>

// Texts in test messages as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace ZoTest {

// The program's QApplication ("pellora"), created on first use with the offscreen platform
// and the software Quick back end, the base library started, and the user's configuration
// folder pointed at configDir().
QApplication* app();
// The temporary folder that stands for the user's configuration folder of this program.
QString configDir();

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
