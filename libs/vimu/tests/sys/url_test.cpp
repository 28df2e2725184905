// URL values (parsing, arguments, source text, connect address, decoding) and the per-user
// scheme handler, written under temporary XDG folders.
#include <vimu/error.h>
#include <vimu/url.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using Vimu::String;
using Vimu::Url;
using VimuTest::text;

namespace {

constexpr int kInvalidArgument = 6005;
constexpr int kObjectIsClosed = 6007;
constexpr int kFormatError = 6008;
constexpr int kSystemFailure = 6000;
constexpr const char* kNull = "<null>";

std::map<std::string, std::string> argsOf(const Url& url)
{
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : url.args())
        out[text(name)] = text(value);
    return out;
}

} // namespace

// ---- Parsing ----

TEST(Url, ParsesTheParts)
{
    struct Case {
        const char* input;
        const char* protocol;
        const char* user;
        const char* password;
        const char* host;
        const char* resource;
        std::map<std::string, std::string> args;
    };
    const std::vector<Case> cases = {
        {"http://u1@example:8080/a/b?x=1&Y=2", "http", "u1", kNull, "example:8080", "a/b", {{"x", "1"}, {"Y", "2"}}},
        {"ftp://ann:se:cret@host/f", "ftp", "ann", "se:cret", "host", "f", {}},
        {"ftp://ann:@host", "ftp", "ann", "", "host", "/", {}},
        {"example", kNull, kNull, kNull, "example", "/", {}},
        {"http://example/", "http", kNull, kNull, "example", "/", {}},
        {"http://example", "http", kNull, kNull, "example", "/", {}},
        {"http://example/x", "http", kNull, kNull, "example", "x", {}},
        {"/index.html", kNull, kNull, kNull, "", "index.html", {}},
        // The "@" search covers the path too.
        {"http://example/p@q", "http", "example/p", kNull, "q", "/", {}},
        // Without a scheme, a "://" in the query still counts as one.
        {"/a?u=x://y", "/a?u=x", kNull, kNull, "y", "/", {}},
        // The first occurrence of a name wins, whatever its case; a value may hold "=".
        {"http://h/r?a=1&A=2&a=3", "http", kNull, kNull, "h", "r", {{"a", "1"}}},
        {"http://h/r?a=b=c&e=", "http", kNull, kNull, "h", "r", {{"a", "b=c"}, {"e", ""}}},
        // Nothing is decoded.
        {"http://h/a%20b?q=x+y%21", "http", kNull, kNull, "h", "a%20b", {{"q", "x+y%21"}}},
        {"pellora://task?id=12", "pellora", kNull, kNull, "task", "/", {{"id", "12"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Url url{String(c.input)};
        EXPECT_EQ(text(url.protocol()), c.protocol);
        EXPECT_EQ(text(url.user()), c.user);
        EXPECT_EQ(text(url.password()), c.password);
        EXPECT_EQ(text(url.host()), c.host);
        EXPECT_EQ(text(url.resource()), c.resource);
        EXPECT_EQ(argsOf(url), c.args);
        EXPECT_EQ(text(url.asStr()), c.input);
    }
}

TEST(Url, BadQueries)
{
    // An empty query is one empty piece, and so is the gap between two "&".
    EXPECT_VIMU_ERROR(Url(String("http://h/r?")), 400, "Bad arguments format: ");
    EXPECT_VIMU_ERROR(Url(String("http://h/r?a=1&&b=2")), 400, "Bad arguments format: ");
    EXPECT_VIMU_ERROR(Url(String("http://h/r?a=1&flag")), 400, "Bad arguments format: flag");
}

TEST(Url, ArgumentsAndSourceText)
{
    const Url url(String("http://u1@example:8080/a/b?x=1&Y=2"));
    EXPECT_EQ(text(url.arg("y")), "2");
    EXPECT_EQ(text(url.arg("Y")), "2");
    EXPECT_EQ(text(url.arg("X", "none")), "1");
    EXPECT_EQ(text(url.arg("z", "none")), "none");
    EXPECT_VIMU_ERROR(url.arg("z"), kObjectIsClosed, "Specified key has not found: z");

    // Copies carry every part, the source text included.
    Url copy(url);
    EXPECT_EQ(text(copy.asStr()), "http://u1@example:8080/a/b?x=1&Y=2");
    Url moved(std::move(copy));
    EXPECT_EQ(text(moved.arg("x")), "1");

    // A changed value has no text any more; nothing is composed from the parts.
    Url changed(url);
    changed.setHost("other:81").setUser("bob");
    EXPECT_EQ(text(changed.host()), "other:81");
    EXPECT_EQ(text(changed.user()), "bob");
    EXPECT_EQ(text(changed.resource()), "a/b");
    EXPECT_VIMU_ERROR(changed.asStr(), kObjectIsClosed, "URL is empty or modified");
    EXPECT_VIMU_ERROR(Url().asStr(), kObjectIsClosed, "URL is empty or modified");
    EXPECT_VIMU_ERROR(Url(String("")).asStr(), kObjectIsClosed, "URL is empty or modified");

    Url built;
    built.setProtocl("https").setPassword("pw").setResource("r");
    EXPECT_EQ(text(built.protocol()), "https");
    EXPECT_EQ(text(built.password()), "pw");
    EXPECT_EQ(text(built.resource()), "r");
    EXPECT_TRUE(built.host().isNull());
    EXPECT_TRUE(built.args().empty());
}

TEST(Url, ConnectAddress)
{
    struct Case {
        const char* scheme;
        const char* host;
        const char* address; // null: the error below
        const char* error;
    };
    const std::vector<Case> cases = {
        {"http", "example", "example:80", nullptr},
        {"https", "example", "example:443", nullptr},
        {"http", "example:8080", "example:8080", nullptr},
        {"gopher", "example:70", "example:70", nullptr},
        {nullptr, "example:70", "example:70", nullptr},
        {"HTTP", "example", nullptr, "Unknown protocol: HTTP"},
        {"ftp", "example", nullptr, "Unknown protocol: ftp"},
        {nullptr, "example", nullptr, "Neither protocol nor port is specified"},
        {"", "example", nullptr, "Neither protocol nor port is specified"},
        {"http", "a:1:2", nullptr, "Invalid URL host: a:1:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scheme ? c.scheme : "<null>") + " " + c.host);
        Url url;
        url.setProtocl(c.scheme ? String(c.scheme) : String()).setHost(c.host);
        if (c.address)
            EXPECT_EQ(text(url.connectAddress()), c.address);
        else
            EXPECT_VIMU_ERROR(url.connectAddress(), kInvalidArgument, c.error);
    }
    EXPECT_EQ(text(Url(String("https://user:pw@host/x?a=1")).connectAddress()), "host:443");
}

TEST(Url, Decode)
{
    struct Case {
        const char* input;
        const char* decoded;
    };
    const std::vector<Case> cases = {
        {"a+b", "a b"},
        {"a%20b", "a b"},
        {"%41%62", "Ab"},
        // Decoded bytes are not decoded again.
        {"%2541", "%41"},
        {"%e2%82%AC", "\xE2\x82\xAC"},
        // A zero byte ends the text.
        {"ab%00cd", "ab"},
        {"", ""},
        {"/path/x.html?q=1", "/path/x.html?q=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(text(Url::urlDecode(String(c.input))), c.decoded);
    }
    EXPECT_TRUE(Url::urlDecode(String()).isNull());

    for (const char* bad : {"%", "ab%", "ab%4"})
        EXPECT_VIMU_ERROR(Url::urlDecode(String(bad)), kFormatError, "Bad URL encode format");
    // Only two hexadecimal digits make an escape.
    for (const char* bad : {"%zz", "%4g", "%-1", "%+1", "% 1", "%\xC3\xA9"})
        EXPECT_VIMU_ERROR(Url::urlDecode(String(bad)), kFormatError, nullptr);
}

// ---- Scheme handler ----

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeAll(const std::string& path, const std::string& data, mode_t mode = 0644)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << data;
    }
    ::chmod(path.c_str(), mode);
}

std::string selfPath()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// The value of a key in the [Desktop Entry] group, still escaped.
std::string entryValue(const std::string& entry, const std::string& key)
{
    std::istringstream in(entry);
    std::string line;
    bool group = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[')
            group = line == "[Desktop Entry]";
        else if (group && line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    return "<absent>";
}

// An Exec value as a desktop environment reads it: the string escapes, then "%%" as a
// literal percent (other field codes kept), then the quoting of the arguments.
std::vector<std::string> execArguments(const std::string& value)
{
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char c = value[++i];
            unescaped.push_back(c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c);
        } else {
            unescaped.push_back(value[i]);
        }
    }
    std::string codes;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        codes.push_back(unescaped[i]);
        if (unescaped[i] == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%')
            ++i;
    }
    std::vector<std::string> args;
    std::string current;
    bool inArg = false;
    bool quoted = false;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const char c = codes[i];
        if (quoted) {
            if (c == '\\' && i + 1 < codes.size() && std::string("\"`$\\").find(codes[i + 1]) != std::string::npos)
                current.push_back(codes[++i]);
            else if (c == '"')
                quoted = false;
            else
                current.push_back(c);
        } else if (c == '"') {
            quoted = inArg = true;
        } else if (c == ' ') {
            if (inArg)
                args.push_back(current);
            current.clear();
            inArg = false;
        } else {
            current.push_back(c);
            inArg = true;
        }
    }
    if (inArg)
        args.push_back(current);
    return args;
}

// Runs a program with the environment of this process; its exit status, or -1.
int runAndWait(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 || std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Temporary XDG folders and a PATH of our own, so that nothing of the user's desktop is
// touched and the test decides whether xdg-mime exists.
class UrlScheme : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vimu-url-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        bin = root + "/bin";
        ASSERT_EQ(::mkdir(bin.c_str(), 0700), 0);
        saveEnv({"XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME", "PATH"});
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::setenv("HOME", (root + "/home").c_str(), 1);
        ::setenv("PATH", bin.c_str(), 1);
    }

    void TearDown() override
    {
        for (const auto& [name, value] : saved) {
            if (value == "\x01unset")
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        runAndWait({"/bin/rm", "-rf", root});
    }

    void saveEnv(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            saved[name] = value ? value : "\x01unset";
        }
    }

    std::string entryPath(const std::string& dataHome, const char* scheme) const
    {
        return dataHome + "/applications/" + scheme + "-url-handler.desktop";
    }

    // A stand-in for xdg-mime: "default" records its arguments, "query default" answers
    // what was recorded (or `answer` when given), and it fails with `exitCode`.
    void installFakeXdgMime(int exitCode = 0, const std::string& answer = std::string())
    {
        const std::string log = root + "/xdg-mime.log";
        std::string script = "#!/bin/sh\n";
        script += "echo \"$@\" >> '" + log + "'\n";
        if (exitCode != 0)
            script += "echo 'cannot do that' >&2; exit " + std::to_string(exitCode) + "\n";
        script += "if [ \"$1\" = default ]; then echo \"$2\" > '" + root + "/default'; exit 0; fi\n";
        if (!answer.empty())
            script += "echo '" + answer + "'; exit 0\n";
        script += "/bin/cat '" + root + "/default' 2>/dev/null; exit 0\n";
        writeAll(bin + "/xdg-mime", script, 0755);
    }

    std::string root;
    std::string bin;
    std::map<std::string, std::string> saved;
};

} // namespace

TEST_F(UrlScheme, WritesTheDesktopEntry)
{
    EXPECT_FALSE(Vimu::urlCheckProtoCmd("pellora"));
    Vimu::urlRegisterProtoCmd("pellora");

    const std::string path = entryPath(root + "/data", "pellora");
    const std::string entry = readAll(path);
    EXPECT_EQ(entryValue(entry, "Type"), "Application");
    EXPECT_EQ(entryValue(entry, "MimeType"), "x-scheme-handler/pellora;");
    EXPECT_EQ(execArguments(entryValue(entry, "Exec")), (std::vector<std::string>{selfPath(), "%u"}));
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    EXPECT_TRUE(Vimu::urlCheckProtoCmd("pellora"));
    // Scheme names match without regard to case.
    EXPECT_TRUE(Vimu::urlCheckProtoCmd("Pellora"));
    EXPECT_FALSE(Vimu::urlCheckProtoCmd("other"));

    // Registering again leaves the same entry.
    Vimu::urlRegisterProtoCmd("PELLORA");
    EXPECT_EQ(readAll(path), entry);

    // Without XDG_DATA_HOME (or with a relative one, which does not count) the entry goes
    // under ~/.local/share.
    ::setenv("XDG_DATA_HOME", "relative/dir", 1);
    Vimu::urlRegisterProtoCmd("pellora");
    EXPECT_EQ(readAll(entryPath(root + "/home/.local/share", "pellora")), entry);
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(Vimu::urlCheckProtoCmd("pellora"));
}

TEST_F(UrlScheme, AnotherProgramIsNotUs)
{
    Vimu::urlRegisterProtoCmd("pellora");
    const std::string path = entryPath(root + "/data", "pellora");
    const std::string entry = readAll(path);
    const std::string exec = entryValue(entry, "Exec");

    // As after the program moved: another path in the Exec line.
    std::string moved = entry;
    moved.replace(moved.find(exec), exec.size(), "\"/opt/elsewhere/pellora\" %u");
    writeAll(path, moved);
    EXPECT_FALSE(Vimu::urlCheckProtoCmd("pellora"));

    // Paths are case-sensitive here: a different case is a different program.
    std::string upper = entry;
    std::string upperExec = exec;
    for (char& c : upperExec)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    upper.replace(upper.find(exec), exec.size(), upperExec);
    writeAll(path, upper);
    EXPECT_FALSE(Vimu::urlCheckProtoCmd("pellora"));

    // The entry must also declare the scheme.
    std::string noType = entry;
    noType.replace(noType.find("x-scheme-handler/pellora"), 24, "text/plain");
    writeAll(path, noType);
    EXPECT_FALSE(Vimu::urlCheckProtoCmd("pellora"));

    Vimu::urlRegisterProtoCmd("pellora");
    EXPECT_TRUE(Vimu::urlCheckProtoCmd("pellora"));
}

TEST_F(UrlScheme, OnlySchemeNamesAreAccepted)
{
    for (const char* bad : {"", "../evil", "a/b", "a b", "1abc", "-x", "x\ny", "pellora;rm"}) {
        SCOPED_TRACE(bad);
        EXPECT_VIMU_ERROR(Vimu::urlRegisterProtoCmd(bad), kInvalidArgument, nullptr);
        EXPECT_FALSE(Vimu::urlCheckProtoCmd(bad));
    }
    // Nothing was written anywhere.
    struct stat st{};
    EXPECT_NE(::stat((root + "/data").c_str(), &st), 0);
    EXPECT_NE(::stat((root + "/evil-url-handler.desktop").c_str(), &st), 0);

    Vimu::urlRegisterProtoCmd("web+pellora.v2-x");
    EXPECT_TRUE(Vimu::urlCheckProtoCmd("web+pellora.v2-x"));
}

TEST_F(UrlScheme, AFolderInTheWayIsASystemError)
{
    ASSERT_EQ(::mkdir((root + "/data").c_str(), 0700), 0);
    writeAll(root + "/data/applications", "not a folder");
    EXPECT_VIMU_ERROR(Vimu::urlRegisterProtoCmd("pellora"), 3, nullptr);
    EXPECT_FALSE(Vimu::urlCheckProtoCmd("pellora"));
}

TEST_F(UrlScheme, MadeTheDefaultThroughXdgMime)
{
    installFakeXdgMime();
    Vimu::urlRegisterProtoCmd("pellora");
    EXPECT_EQ(readAll(root + "/xdg-mime.log"), "default pellora-url-handler.desktop x-scheme-handler/pellora\n");
    EXPECT_TRUE(Vimu::urlCheckProtoCmd("pellora"));
    EXPECT_EQ(readAll(root + "/xdg-mime.log"),
              "default pellora-url-handler.desktop x-scheme-handler/pellora\n"
              "query default x-scheme-handler/pellora\n");

    // Another application took the scheme over.
    installFakeXdgMime(0, "browser.desktop");
    EXPECT_FALSE(Vimu::urlCheckProtoCmd("pellora"));

    // A failing tool fails the registration, with what it said.
    installFakeXdgMime(3);
    try {
        Vimu::urlRegisterProtoCmd("pellora");
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), kSystemFailure);
        EXPECT_NE(text(e.msg()).find("exit code 3"), std::string::npos) << text(e.msg());
        EXPECT_NE(text(e.msg()).find("cannot do that"), std::string::npos) << text(e.msg());
    }
    EXPECT_FALSE(Vimu::urlCheckProtoCmd("pellora"));
}

TEST_F(UrlScheme, WithTheSystemXdgMime)
{
    const char* candidates[] = {"/usr/bin/xdg-mime", "/usr/local/bin/xdg-mime"};
    std::string tool;
    for (const char* c : candidates)
        if (::access(c, X_OK) == 0)
            tool = c;
    if (tool.empty())
        GTEST_SKIP() << "xdg-mime is not installed";
    ::setenv("PATH", (std::string(tool.substr(0, tool.rfind('/'))) + ":/usr/bin:/bin").c_str(), 1);
    Vimu::urlRegisterProtoCmd("pellora");
    EXPECT_TRUE(Vimu::urlCheckProtoCmd("pellora"));
    // The choice is the user's, in the (temporary) configuration folder.
    EXPECT_NE(readAll(root + "/config/mimeapps.list").find("x-scheme-handler/pellora=pellora-url-handler.desktop"),
              std::string::npos);

    const char* validator = "/usr/bin/desktop-file-validate";
    if (::access(validator, X_OK) == 0) {
        EXPECT_EQ(runAndWait({validator, entryPath(root + "/data", "pellora")}), 0);
    }
}

// Registers from a copy of this program; run by QuotesTheProgramPath.
TEST_F(UrlScheme, ChildRegisters)
{
    const char* dataHome = std::getenv("VIMU_URL_CHILD_DATA_HOME");
    if (!dataHome)
        GTEST_SKIP() << "runs only as the child of QuotesTheProgramPath";
    ::setenv("XDG_DATA_HOME", dataHome, 1);
    Vimu::urlRegisterProtoCmd("pellora");
    EXPECT_TRUE(Vimu::urlCheckProtoCmd("pellora"));
}

TEST_F(UrlScheme, QuotesTheProgramPath)
{
    // Every character that the desktop entry, its Exec quoting or its field codes treat
    // specially, in the folder and file names of a copy of this program.
    const std::string dir = root + "/dir with space $HOME `x` 'q' \"dq\" 100% a\\b";
    const std::string copy = dir + "/prog %u ;&|<>*?#()~";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(runAndWait({"/bin/cp", selfPath(), copy}), 0);

    const std::string dataHome = root + "/child-data";
    ::setenv("VIMU_URL_CHILD_DATA_HOME", dataHome.c_str(), 1);
    const int status = runAndWait({copy, "--gtest_filter=UrlScheme.ChildRegisters"});
    ::unsetenv("VIMU_URL_CHILD_DATA_HOME");
    ASSERT_EQ(status, 0);

    const std::string entry = readAll(entryPath(dataHome, "pellora"));
    EXPECT_EQ(execArguments(entryValue(entry, "Exec")), (std::vector<std::string>{copy, "%u"})) << entry;
    // This program is not the one registered there.
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    EXPECT_FALSE(Vimu::urlCheckProtoCmd("pellora"));

    const char* validator = "/usr/bin/desktop-file-validate";
    if (::access(validator, X_OK) == 0) {
        EXPECT_EQ(runAndWait({validator, entryPath(dataHome, "pellora")}), 0);
    }
}

TEST(UrlSchemeHook, RegisterMacHandlerDoesNothing)
{
    Vimu::urlRegisterMacHandler([](const String&) { FAIL() << "never called here"; });
    Vimu::urlRegisterMacHandler(nullptr);
}
