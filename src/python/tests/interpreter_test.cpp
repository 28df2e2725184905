// The interpreter as the program starts and ends it, in folder layouts and environments of
// its own: each case runs the host program (tests/host/pyhost.cpp) as a child process.
#include "support/pytest.h"
#include "support/tempdir.h"

#include "pysession.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;

    // Occurrences in both outputs (errors and warnings go to the error side).
    int count(const std::string& text) const
    {
        int n = 0;
        for (const std::string* side : {&out, &err}) {
            for (std::size_t at = side->find(text); at != std::string::npos; at = side->find(text, at + 1))
                ++n;
        }
        return n;
    }
};

class InterpreterTest : public PythonTest {
protected:
    // Runs a host program with the commands, in `folder`, with the environment changes.
    static Outcome host(const std::string& program, const QStringList& commands, const std::string& folder,
                        const QList<QPair<QString, QString>>& environment = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const auto& [name, value] : environment)
            env.insert(name, value);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QString::fromStdString(folder));
        process.start(QString::fromStdString(program), commands);
        Outcome outcome;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished(10000);
            ADD_FAILURE() << "the host program did not finish";
        }
        outcome.out = process.readAllStandardOutput().toStdString();
        outcome.err = process.readAllStandardError().toStdString();
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return outcome;
    }

    // A copy of the host program in `folder`, with the folders the runtime expects beside it
    // when `withFolders` is set.
    static std::string install(const fs::path& folder, bool withFolders)
    {
        const fs::path built(PYHOST);
        fs::create_directories(folder);
        fs::copy_file(built, folder / built.filename());
        if (withFolders) {
            for (const char* name : {"py-site-packages", "py-backend", "py-frontend"})
                fs::copy(built.parent_path() / name, folder / name, fs::copy_options::recursive);
        }
        return (folder / built.filename()).string();
    }
};

TEST_F(InterpreterTest, MissingFoldersAreReportedOnceUntilRestart)
{
    VimuTest::TempDir dir;
    const std::string program = install(fs::path(dir.str()) / "bin", false);
    const Outcome outcome = host(program, {"instance", "instance", "restart", "instance"}, dir.str());
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.count("session: no"), 3) << outcome.out;
    const std::string missing = dir.str() + "/bin/py-site-packages could not be found";
    EXPECT_EQ(outcome.count(missing), 2) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.count("Python has been restarted"), 1);
    EXPECT_EQ(outcome.count("Python version is"), 0);
    EXPECT_EQ(outcome.count("exit: clean"), 1);
}

// Python ignores its environment variables, the user's site folder and the current folder,
// and the folders beside the program count.
TEST_F(InterpreterTest, IsolatedFromItsEnvironment)
{
    VimuTest::TempDir dir;
    const fs::path root(dir.str());
    for (const char* folder : {"cwd", "pythonpath", "home/.local/lib/python3.11/site-packages"})
        fs::create_directories(root / folder);
    dir.write("cwd/evil_cwd.py", "raise SystemExit('imported from the current folder')\n");
    dir.write("cwd/py_pellora_core.py", "raise SystemExit('shadowed a built-in module')\n");
    dir.write("pythonpath/evil_path.py", "raise SystemExit('imported from PYTHONPATH')\n");
    dir.write("home/.local/lib/python3.11/site-packages/evil_user.py",
              "raise SystemExit('imported from the user site')\n");
    dir.write("startup.py", "open(" + std::string("'") + dir.str() + "/started', 'w').close()\n");
    const std::string script = dir.write("probe.py",
        "import importlib, os, sys\n"
        "for name in ('evil_cwd', 'evil_path', 'evil_user'):\n"
        "    try:\n"
        "        importlib.import_module(name)\n"
        "    except ModuleNotFoundError:\n"
        "        pass\n"
        "    else:\n"
        "        raise AssertionError(name)\n"
        "import py_pellora_core\n"
        "assert py_pellora_core.__doc__ == 'Pellora python API 1.1'\n"
        "assert sys.flags.isolated and sys.flags.safe_path and sys.flags.ignore_environment\n"
        "assert not any('" + dir.str() + "' in p for p in sys.path), sys.path\n"
        "assert os.environ['PYTHONPATH'].endswith('pythonpath')\n");
    const Outcome outcome =
        host(PYHOST, {"instance", "run=" + QString::fromStdString(script)}, dir.file("cwd"),
             {{"PYTHONPATH", QString::fromStdString(dir.file("pythonpath"))},
              {"PYTHONSTARTUP", QString::fromStdString(dir.file("startup.py"))},
              {"PYTHONHOME", "/nonexistent"},
              {"PYTHONINSPECT", "1"},
              {"PYTHONVERBOSE", "1"},
              {"HOME", QString::fromStdString(dir.file("home"))}});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.count("session: yes"), 1) << outcome.out;
    EXPECT_EQ(outcome.count("run: ok"), 1) << outcome.out;
    EXPECT_FALSE(fs::exists(root / "started"));
    EXPECT_EQ(outcome.err.find("import "), std::string::npos) << "PYTHONVERBOSE was heard";
}

TEST_F(InterpreterTest, NonAsciiProgramFolderUnderCLocale)
{
    VimuTest::TempDir dir;
    const fs::path folder = fs::path(dir.str()) / "prögrämm ж";
    const std::string program = install(folder, true);
    std::ofstream((folder / "py-backend" / "probe_backend.py").string()) << "WHERE = __file__\n";
    const std::string script = (folder / "probe.py").string();
    std::ofstream(script) << "import sys, probe_backend\n"
                             "assert 'prögrämm ж' in probe_backend.WHERE, probe_backend.WHERE\n"
                             "assert sys.getfilesystemencoding() == 'utf-8'\n"
                             "assert sys.flags.utf8_mode\n"
                             "assert any(p.endswith('prögrämm ж/py-site-packages') for p in sys.path), sys.path\n"
                             "import pellora.events\n";
    const Outcome outcome = host(program, {"instance", "run=" + QString::fromStdString(script)}, dir.str(),
                                 {{"LANG", "C"}, {"LC_ALL", "C"}});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.count("run: ok"), 1) << outcome.out;
    EXPECT_EQ(outcome.count("prögrämm ж/py-site-packages"), 1) << "the path as logged";
}

// Every zip archive directly in "py-site-packages" joins the path after "py-backend", in
// name order; one in a subfolder does not.
TEST_F(InterpreterTest, ZipArchivesJoinThePath)
{
    VimuTest::TempDir dir;
    const fs::path folder = fs::path(dir.str()) / "bin";
    const std::string program = install(folder, true);
    const std::string site = (folder / "py-site-packages").string();
    ASSERT_NE(pySession(), nullptr) << "this process's interpreter writes the archives";
    ASSERT_EQ(run("import os, zipfile\n"
                  "site = '" + site + "'\n"
                  "os.mkdir(site + '/sub')\n"
                  "for name, module in (('b.zip', 'from_b'), ('a.zip', 'from_a'), ('sub/c.zip', 'from_c')):\n"
                  "    with zipfile.ZipFile(site + '/' + name, 'w') as archive:\n"
                  "        archive.writestr(module + '.py', 'HERE = True\\n')\n"),
              "");
    const std::string script = dir.write("probe.py",
        "import sys, from_a, from_b\n"
        "site = '" + site + "'\n"
        "where = [sys.path.index(p) for p in ('" + (folder / "py-backend").string() + "', site + '/a.zip', site + '/b.zip')]\n"
        "assert where == sorted(where), sys.path\n"
        "assert not any(p.endswith('c.zip') for p in sys.path), sys.path\n");
    const Outcome outcome = host(program, {"instance", "run=" + QString::fromStdString(script)}, dir.str());
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.count("run: ok"), 1) << outcome.out << outcome.err;
}

// Python installs no signal handlers: Ctrl+C still reaches the base library's catcher.
TEST_F(InterpreterTest, InterruptReachesTheBaseLibrary)
{
    VimuTest::TempDir dir;
    const Outcome outcome = host(PYHOST, {"instance", "sigint"}, dir.str());
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.count("session: yes"), 1) << outcome.out;
    EXPECT_EQ(outcome.count("sigint: caught"), 1) << outcome.out;
}

// Widgets made from Python, owned by Python or parented to the program's, go with the
// interpreter before the application, and the program ends cleanly.
TEST_F(InterpreterTest, ProgramWithPythonWidgetsExitsCleanly)
{
    VimuTest::TempDir dir;
    const std::string script = dir.write("widgets.py",
        "import builtins\n"
        "from PyQt6.QtCore import QTimer, QEventLoop\n"
        "from PyQt6.QtWidgets import QApplication, QLabel, QVBoxLayout, QWidget\n"
        "window = QWidget()\n"
        "window.setLayout(QVBoxLayout())\n"
        "window.layout().addWidget(QLabel('owned by Python'))\n"
        "window.show()\n"
        "child = QLabel('owned by the program', host_widget)\n"
        "host_widget.show()\n"
        "builtins.kept = (window, child, QTimer(window))\n"
        "loop = QEventLoop()\n"
        "QTimer.singleShot(50, loop.quit)\n"
        "loop.exec()\n"
        "assert QApplication.instance() is not None\n");
    const Outcome outcome = host(PYHOST, {"instance", "wrap", "run=" + QString::fromStdString(script)}, dir.str());
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.count("run: ok"), 1) << outcome.out;
    EXPECT_EQ(outcome.count("exit: clean"), 1) << outcome.out;
    EXPECT_EQ(outcome.err.find("QApplication"), std::string::npos) << outcome.err;
}

} // namespace
