// A program that lives as the application does around the Python runtime: the base
// library started with its signal catcher, a QApplication, the session, and at the end the
// session, the interpreter and the application going in that order. The tests copy it into
// folder layouts of their own and run it in environments of their own; it logs to standard
// output and reports each step there.
//
//     pyhost instance run=script.py restart instance sigint
//
//   instance      asks for the session: "session: yes" or "session: no"
//   restart       restartPython()
//   run=<file>    runs a Python file: "run: ok" or "run: <exception text>"
//   wrap          hands a widget of the program to Python as builtins.host_widget
//   sigint        sends itself SIGINT: "sigint: caught" once the base library's catcher saw it
#include "pyerrors.h"
#include "pyguard.h"
#include "pysession.h"
#include "pywidget.h"

#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/timer.h>
#include <vimu/vimu.h>

#include <QApplication>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string runFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream code;
    code << in.rdbuf();
    PyGuard guard;
    PyObject* globals = PyDict_New();
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    PyObject* result = PyRun_String(code.str().c_str(), Py_file_input, globals, globals);
    Py_DECREF(globals);
    if (result) {
        Py_DECREF(result);
        return "ok";
    }
    // The program's own way: the traceback to Python's standard error, the text here.
    Vimu::Error error;
    pythonErrorToError(error, false);
    return error.msg().isEmpty() ? std::string("stopped") : std::string(error.msg().utf8());
}

} // namespace

int main(int argc, char** argv)
{
    Vimu::init();
    Vimu::out().setPrompt("pyhost", Vimu::OutLog::ltProgram);
    Vimu::out().setDebugLevel(4);
    Vimu::catchTermSignal();
    auto app = std::make_unique<QApplication>(argc, argv);
    std::unique_ptr<QWidget> hostWidget;

    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        if (command == "instance") {
            say(std::string("session: ") + (pySession() ? "yes" : "no"));
        } else if (command == "restart") {
            restartPython();
        } else if (command.rfind("run=", 0) == 0) {
            say("run: " + runFile(command.substr(4)));
        } else if (command == "wrap") {
            hostWidget = std::make_unique<QWidget>();
            hostWidget->setObjectName("host");
            PyGuard guard;
            PyObject* wrapped = pyWrapWidget(hostWidget.get());
            PyDict_SetItemString(PyEval_GetBuiltins(), "host_widget", wrapped);
            Py_DECREF(wrapped);
        } else if (command == "sigint") {
            std::raise(SIGINT);
            const bool caught = Vimu::termEvent().wait(Vimu::Timer(10.0));
            say(std::string("sigint: ") + (caught ? "caught" : "lost"));
        } else {
            say("unknown command " + command);
            return 2;
        }
    }

    destroyPySession();
    finalizePython();
    hostWidget.reset();
    app.reset();
    Vimu::done();
    say("exit: clean");
    return 0;
}
