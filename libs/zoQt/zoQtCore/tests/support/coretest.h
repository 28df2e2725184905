// What the tests of the widget library's Qt-Core part share: one QCoreApplication per test
// program, the base library started, and the user's configuration folder moved into a
// temporary folder (where the usage-statistics document is stored).
//
//     ZoCoreTest::app();                         // first thing in a test that needs Qt's loop
//     ZoCoreTest::spin(50);                      // runs the event loop for 50 ms
#pragma once

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace ZoCoreTest {

QCoreApplication* app();
// The temporary folder that stands for the user's configuration folder.
QString configDir();
// Runs the event loop for that long.
void spin(int msec);
// Runs the event loop until the condition holds or the time is up; the condition's last answer.
bool waitFor(const std::function<bool()>& condition, int msec);

} // namespace ZoCoreTest
