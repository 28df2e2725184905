// The running server stand-in (tests/server/stand-in) as a test sees it: the values of the
// environment file that PELLORA_STANDIN_ENV names. A test that needs the stand-in asks for
// the ctest fixture "server" (pellora_add_tests ... FIXTURES server) and reads here where
// the instance listens:
//
//     const StandIn::Env& env = StandIn::Env::get();
//     std::string port = env["STANDIN_PGPORT"];          // throws when the key is missing
//     int login = env.port("STANDIN_LOGIN_PORT");
//
// The file is KEY=value lines in shell syntax (values in single quotes where needed); the
// keys are listed in tests/server/README.md. A missing file or key throws
// std::runtime_error, which fails the test that asked.
#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace StandIn {

class Env {
public:
    // The file of this test run, read once.
    static const Env& get()
    {
        static const Env env(path());
        return env;
    }

    static std::string path()
    {
        const char* file = std::getenv("PELLORA_STANDIN_ENV");
        if (!file || !*file)
            throw std::runtime_error("PELLORA_STANDIN_ENV is not set: run the test through ctest "
                                     "(fixture \"server\") or after tests/server/stand-in start");
        return file;
    }

    explicit Env(const std::string& file)
    {
        std::ifstream in(file);
        if (!in)
            throw std::runtime_error("the stand-in's environment file " + file + " is missing");
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            if (line.empty() || line[0] == '#' || eq == std::string::npos)
                continue;
            zValues[line.substr(0, eq)] = unquote(line.substr(eq + 1));
        }
    }

    bool has(const std::string& key) const { return zValues.count(key) != 0; }

    const std::string& operator[](const std::string& key) const
    {
        const auto it = zValues.find(key);
        if (it == zValues.end())
            throw std::runtime_error("the stand-in's environment has no " + key);
        return it->second;
    }

    int port(const std::string& key) const { return std::stoi((*this)[key]); }

private:
    // Shell words as the stand-in writes them: bare characters and '...' parts.
    static std::string unquote(const std::string& text)
    {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\'') {
                const auto end = text.find('\'', i + 1);
                out += text.substr(i + 1, end - i - 1);
                i = end == std::string::npos ? text.size() : end;
            } else if (text[i] == '"') {
                const auto end = text.find('"', i + 1);
                out += text.substr(i + 1, end - i - 1);
                i = end == std::string::npos ? text.size() : end;
            } else {
                out += text[i];
            }
        }
        return out;
    }

    std::map<std::string, std::string> zValues;
};

} // namespace StandIn
