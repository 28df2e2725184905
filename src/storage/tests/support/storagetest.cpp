#include "support/storagetest.h"

#include "tests/support/childpeer.h"

#include <vimu/thread.h>
#include <vimu/timer.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

namespace StorageTest {

bool eventually(const std::function<bool()>& predicate, double seconds)
{
    const Vimu::Timer limit(seconds);
    while (!predicate()) {
        if (limit.expired())
            return false;
        Vimu::Thread::sleep(Vimu::Timer(0.02));
    }
    return true;
}

Vimu::String vs(const std::string& s) { return Vimu::String(s.c_str()); }

std::string hex(const void* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string hex(const tcrypt::Hash& hash) { return hex(hash.words, 32); }

int freePort() { return VimuTest::freePort(); }

std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 engine(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(engine());
    return bytes;
}

std::string contents(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- Recorder ----

struct Recorder::Shared {
    mutable std::mutex lock;
    std::vector<Status> statuses;
    std::vector<FileEvent> files;
    int connects = 0;
    int disconnects = 0;
    int transfers = 0;
};

Vimu::Ref<IDurno::ClientDelegate> Recorder::make(std::shared_ptr<Recorder>* view)
{
    auto* recorder = new Recorder();
    recorder->zShared = std::make_shared<Shared>();
    // The test keeps a view on what the client reports, whoever lets go of it last.
    auto shadow = std::make_shared<Recorder>();
    shadow->zShared = recorder->zShared;
    *view = shadow;
    return Vimu::Ref<IDurno::ClientDelegate>(recorder);
}

void Recorder::onConnected(IDurno::Client*)
{
    std::lock_guard<std::mutex> hold(zShared->lock);
    ++zShared->connects;
}

void Recorder::onDisconnected(IDurno::Client*)
{
    std::lock_guard<std::mutex> hold(zShared->lock);
    ++zShared->disconnects;
}

void Recorder::onTransferRequested(int, const tcrypt::Hash&, const Vimu::String&, const std::vector<Vimu::String>&,
                                   bool, bool)
{
    std::lock_guard<std::mutex> hold(zShared->lock);
    ++zShared->transfers;
}

void Recorder::onFileEvent(int direction, const tcrypt::Hash& hash, const Vimu::Path& path)
{
    std::lock_guard<std::mutex> hold(zShared->lock);
    zShared->files.push_back(FileEvent{direction, hash, text(*path)});
}

void Recorder::onStatus(IDurno::Client*, int status, const Vimu::String& message)
{
    const double now = Vimu::Timer::ticksToSec(Vimu::Timer::tick());
    std::lock_guard<std::mutex> hold(zShared->lock);
    zShared->statuses.push_back(Status{status, text(message), now});
}

std::vector<Recorder::Status> Recorder::statuses() const
{
    std::lock_guard<std::mutex> hold(zShared->lock);
    return zShared->statuses;
}

std::vector<Recorder::FileEvent> Recorder::fileEvents() const
{
    std::lock_guard<std::mutex> hold(zShared->lock);
    return zShared->files;
}

int Recorder::count(int code, const std::string& part) const
{
    int n = 0;
    for (const Status& s : statuses())
        if (s.code == code && s.text.find(part) != std::string::npos)
            ++n;
    return n;
}

int Recorder::connects() const
{
    std::lock_guard<std::mutex> hold(zShared->lock);
    return zShared->connects;
}

int Recorder::disconnects() const
{
    std::lock_guard<std::mutex> hold(zShared->lock);
    return zShared->disconnects;
}

int Recorder::transferRequests() const
{
    std::lock_guard<std::mutex> hold(zShared->lock);
    return zShared->transfers;
}

std::string Recorder::dump() const
{
    std::string out;
    for (const Status& s : statuses())
        out += std::to_string(s.code) + " " + s.text + "\n";
    return out;
}

// ---- PyPeer ----

struct PyPeer::Impl {
    std::filesystem::path file;
    std::unique_ptr<VimuTest::Child> child;
};

PyPeer::PyPeer(const std::string& body, const std::vector<std::string>& args) : zImpl(std::make_unique<Impl>())
{
    static std::atomic<int> count{0};
    zImpl->file = std::filesystem::temp_directory_path() /
                  ("storage-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count) + ".py");
    std::ofstream(zImpl->file) << "import os, struct, sys, time\nsys.path.insert(0, '" << TEST_SOURCE_DIR
                               << "/support')\nsys.path.insert(0, '" << AGENT_TEST_DIR
                               << "/support')\nfrom agentpeer import *\nfrom controlpeer import *\n"
                               << body;
    std::vector<std::string> argv{TEST_PYTHON, "-u", zImpl->file.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    zImpl->child = std::make_unique<VimuTest::Child>(argv);
}

PyPeer::~PyPeer()
{
    zImpl->child.reset();
    std::filesystem::remove(zImpl->file);
}

std::string PyPeer::line(double seconds) { return zImpl->child->line(seconds); }

std::string PyPeer::until(const std::string& prefix, double seconds)
{
    const Vimu::Timer limit(seconds);
    while (!limit.expired()) {
        const std::string l = line(limit.restSec());
        if (l.rfind(prefix, 0) == 0)
            return l;
    }
    return std::string();
}

std::string PyPeer::rest(double seconds) { return zImpl->child->rest(seconds); }

} // namespace StorageTest
