// Python output into the log file of the program's temporary folder, and back to the
// process's own streams.
#include "support/fdcapture.h"
#include "support/pytest.h"
#include "support/tempdir.h"

#include "pyguard.h"
#include "pysession.h"

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class OutputTest : public PythonTest {
protected:
    void SetUp() override
    {
        // A windowed program: no terminal, so output goes to the log file.
        setPyConsole(PyConsole::Detached);
        fs::create_directory(temp);
        fs::permissions(temp, fs::perms::owner_all);
        host.tempDir = QString::fromStdString(temp);
        setPyHost(&host);
    }
    void TearDown() override
    {
        destroyPySession();
        setPyHost(nullptr);
    }

    std::string logFile() const { return temp + "/pellora.python.log.txt"; }

    static bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

    VimuTest::TempDir dir;
    const std::string temp = dir.file("temp");
    RecordingHost host;
};

TEST_F(OutputTest, PluginOutputGoesToThePrivateLogFile)
{
    std::ofstream(logFile()) << "left from the last run\n";
    ASSERT_NE(pySession(), nullptr);
    EXPECT_EQ(run("import sys\n"
                  "print('printed')\n"
                  "print('complained', file=sys.stderr)\n"
                  "assert sys.stdout is sys.stderr\n"
                  "assert sys.stdout.name == '" + logFile() + "'\n"
                  "sys.stdout.flush()\n"),
              "");
    EXPECT_EQ(readFile(logFile()), "printed\ncomplained\n") << "each redirection starts the file afresh";
    struct stat info {};
    ASSERT_EQ(stat(logFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Asking again while the file is open opens no second one.
    setPythonOutputRedirect(true);
    EXPECT_EQ(run("print('more')\nsys.stdout.flush()\n"), "");
    EXPECT_EQ(readFile(logFile()), "printed\ncomplained\nmore\n");

    // The session's end closes the file after putting the streams back.
    destroyPySession();
    EXPECT_EQ(run("assert not sys.stdout.closed and sys.stdout.name == '<stdout>'\n"), "");
}

TEST_F(OutputTest, LinkPlantedAtTheLogFileIsNotFollowed)
{
    const std::string target = dir.write("elsewhere.txt", "untouched\n");
    fs::create_symlink(target, logFile());
    mark();
    ASSERT_NE(pySession(), nullptr);
    EXPECT_EQ(logCount("Python output stays where it was"), 1);
    EXPECT_EQ(run("import sys\n"
                  "assert sys.stdout is sys.__stdout__ and sys.stderr is sys.__stderr__\n"
                  "print('to the process')\n"),
              "");
    EXPECT_EQ(readFile(target), "untouched\n");
    EXPECT_TRUE(fs::is_symlink(logFile()));
}

// The process's descriptors 0 to 2 stay the program's whatever becomes of the streams
// Python made over them: a later file never takes their place.
TEST_F(OutputTest, RestoredStreamsLeaveTheDescriptorsOpen)
{
    const bool inputOpen = isOpen(0);
    ASSERT_TRUE(isOpen(1) && isOpen(2));
    ASSERT_NE(pySession(), nullptr);
    for (int round = 0; round < 2; ++round) {
        setPythonOutputRedirect(false);
        setPythonOutputRedirect(true);
        EXPECT_EQ(run("import gc\ngc.collect()\n"), "");
    }
    setPythonOutputRedirect(false);
    EXPECT_EQ(run("import gc\ngc.collect()\n"), "");
    EXPECT_EQ(isOpen(0), inputOpen);
    EXPECT_TRUE(isOpen(1));
    EXPECT_TRUE(isOpen(2));

    FdCapture out(1);
    EXPECT_EQ(run("import sys\n"
                  "assert sys.stdout.name == '<stdout>' and sys.stderr.name == '<stderr>'\n"
                  "print('reaches descriptor 1')\n"
                  "sys.stdout.flush()\n"),
              "");
    EXPECT_EQ(out.text(), "reaches descriptor 1\n");
    out.release();
    EXPECT_EQ(run(inputOpen ? "assert sys.stdin.name == '<stdin>'\n" : "assert sys.stdin is None\n"), "");
}

TEST_F(OutputTest, StreamsOfClosedDescriptorsAreNone)
{
    ASSERT_NE(pySession(), nullptr);
    const int saved = dup(0);
    close(0);
    setPythonOutputRedirect(false);
    if (saved >= 0) {
        dup2(saved, 0);
        close(saved);
    }
    EXPECT_EQ(run("import sys\nassert sys.stdin is None\nassert sys.stdout.name == '<stdout>'\n"), "");
}

TEST_F(OutputTest, NothingMovesWhileAConsoleIsAttached)
{
    setPyConsole(PyConsole::Attached);
    ASSERT_NE(pySession(), nullptr);
    EXPECT_FALSE(fs::exists(logFile()));
    EXPECT_EQ(run("import sys\nassert sys.stdout is sys.__stdout__\n"), "");
    setPythonOutputRedirect(false);
    EXPECT_EQ(run("assert sys.stdout is sys.__stdout__\n"), "");
}

} // namespace
