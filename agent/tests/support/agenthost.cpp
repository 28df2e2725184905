#include "support/agenthost.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace AgentTest {

namespace {

using Clock = std::chrono::steady_clock;

std::string programFolder()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return ".";
    return std::filesystem::path(std::string(buffer, static_cast<std::size_t>(n))).parent_path().string();
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

} // namespace

std::string loopbackAddress(int index)
{
    const unsigned pid = static_cast<unsigned>(::getpid());
    return "127." + std::to_string(1 + (pid / 254) % 254) + "." + std::to_string(1 + pid % 254) + "." +
           std::to_string(2 + index);
}

std::string AgentHost::defaultMainConf(const std::string& folder)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n<log><debugLevel>3</debugLevel></log>\n"
           "<default><durnavel><root>" +
           folder + "/root</root></durnavel></default>\n</config>\n";
}

std::string AgentHost::defaultAgentConf(const std::string& address, const std::string& catalog,
                                        const std::string& tcpServer, const std::string& sections)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n"
           "<catalog><wait_catalog>1</wait_catalog><defragment_time>5</defragment_time>" +
           catalog + "</catalog>\n<tcpServer><bindAddress>" + address + "</bindAddress>" + tcpServer +
           "</tcpServer>\n" + sections + "</config>\n";
}

AgentHost::AgentHost(const std::string& folder, const std::string& address, HostFiles files)
    : zFolder(folder), zAddress(address)
{
    std::filesystem::create_directories(zFolder + "/xdg");
    if (files.writeMainConf)
        writeFile(zFolder + "/main.conf", files.mainConf.empty() ? defaultMainConf(zFolder) : files.mainConf);
    if (files.writeAgentConf)
        writeFile(zFolder + "/agent.win.conf", files.agentConf.empty() ? defaultAgentConf(zAddress) : files.agentConf);
}

AgentHost::~AgentHost()
{
    if (zPid > 0 && !zEnded)
        stop(5.0);
}

void AgentHost::start(bool inProcess, const std::string& extraArgs)
{
    std::vector<std::string> args{programFolder() + "/durnavel-host"};
    if (inProcess)
        args.push_back("--in-process");
    else {
        args.push_back("--config");
        args.push_back(zFolder + "/agent");
    }
    if (!extraArgs.empty())
        args.push_back(extraArgs);

    std::vector<std::string> env;
    const auto replaced = [](const std::string& entry) {
        for (const char* name : {"HOME=", "XDG_CONFIG_HOME=", "PELLORA_MAIN_CONF=", "DURNAVEL_CFG="})
            if (entry.rfind(name, 0) == 0)
                return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!replaced(*e))
            env.push_back(*e);
    env.push_back("HOME=" + zFolder);
    env.push_back("XDG_CONFIG_HOME=" + zFolder + "/xdg");
    env.push_back("PELLORA_MAIN_CONF=" + zFolder + "/main.conf");
    env.push_back("DURNAVEL_CFG=" + zFolder);

    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string logFile = zFolder + "/host.log";
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const int rc = posix_spawn(&zPid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error(std::string("posix_spawn durnavel-host: ") + std::strerror(rc));
    zEnded = false;
}

bool AgentHost::waitReady(double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (logHas("DURNAVEL-HOST READY"))
            return true;
        if (!running())
            return logHas("DURNAVEL-HOST READY");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool AgentHost::running()
{
    if (zPid <= 0 || zEnded)
        return false;
    int status = 0;
    const pid_t r = ::waitpid(zPid, &status, WNOHANG);
    if (r == zPid) {
        zEnded = true;
        zStatus = status;
        return false;
    }
    return true;
}

int AgentHost::wait(double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (running()) {
        if (Clock::now() >= deadline)
            return -1000;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(zStatus))
        return WEXITSTATUS(zStatus);
    if (WIFSIGNALED(zStatus))
        return -WTERMSIG(zStatus);
    return -1;
}

void AgentHost::signal(int sig) const
{
    if (zPid > 0 && !zEnded)
        ::kill(zPid, sig);
}

int AgentHost::stop(double killAfter)
{
    signal(SIGTERM);
    const int code = wait(killAfter);
    if (code != -1000)
        return code;
    signal(SIGKILL);
    return wait(10.0);
}

std::string AgentHost::log() const
{
    std::ifstream in(zFolder + "/host.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace AgentTest
