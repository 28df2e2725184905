#include "support/agenttest.h"

#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/vimu.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace AgentTest {

Run shell(const std::string& command)
{
    Run run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char chunk[4096];
    while (std::size_t n = fread(chunk, 1, sizeof chunk, pipe))
        run.output.append(chunk, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string quoted(const std::string& word)
{
    std::string out("'");
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

void fillFolder(const std::string& folder, int count, std::size_t bytes)
{
    std::filesystem::create_directories(folder);
    const std::string body(bytes, 'x');
    char name[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "/f%04d", i);
        std::ofstream(folder + name, std::ios::binary) << body;
    }
}

std::string sqlite(const std::string& db, const std::string& sql)
{
    // A running agent may hold the database's write lock for a moment: the tool waits for it
    // rather than answering "database is locked".
    return shell("sqlite3 -cmd '.timeout 20000' " + quoted(db) + " " + quoted(sql)).output;
}

std::string python(const std::string& script, const std::string& args)
{
    // Scripts of one test may run side by side (a site beside its client): each has a file.
    static std::atomic<int> count{0};
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("agent-test-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(++count) + ".py");
    std::ofstream(file) << script;
    const Run run = shell(std::string(TEST_PYTHON) + " " + quoted(file.string()) + " " + args);
    std::filesystem::remove(file);
    return run.output;
}

std::string peer(const std::string& body, const std::string& args)
{
    const std::string preamble = "import os, struct, sys, time\nsys.path.insert(0, " +
                                 quoted(std::string(TEST_SOURCE_DIR) + "/support") +
                                 ")\nfrom agentpeer import *\n";
    return python(preamble + body, args);
}

void Fixture::SetUp()
{
    Vimu::init(true);
    // Trace lines up to level 3 reach the log the tests read.
    Vimu::out().setDebugLevel(3);
    // A slow run (a loaded machine, the sanitizers) logs more between what a test looks
    // for; the tests read the whole of it.
    Vimu::out().setHistoryLimit(200000);
    std::filesystem::create_directories(zDir.str() + "/xdg");
}

void Fixture::TearDown() { Vimu::done(); }

std::string Fixture::log() const
{
    Vimu::OutLog::History history;
    Vimu::out().fetchHistory(history, 0, 0);
    std::string all;
    for (const auto& line : history)
        all += text(line.text) + "\n";
    return all;
}

int Fixture::logCount(const std::string& part) const
{
    const std::string all = log();
    int count = 0;
    for (std::size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + part.size()))
        ++count;
    return count;
}

void Fixture::write(const std::string& name, const std::string& bytes) const
{
    const std::filesystem::path full(zDir.file(name));
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << bytes;
}

} // namespace AgentTest
