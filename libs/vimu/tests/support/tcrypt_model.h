// The Python model of the crypto primitives (tcrypt_model.py beside this file), run as a
// child process by the tcrypt tests, and the hex texts that its commands take.
//
//     std::vector<std::string> answers = VimuTest::runTcryptModel("crc 616263\n");
//     EXPECT_EQ(answers.at(0), "CA07DB20");
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace VimuTest {

// Upper-case hex of bytes; "-" for none, as the model reads it.
inline std::string hexBytes(const void* data, std::size_t size)
{
    if (size == 0)
        return "-";
    static const char digits[] = "0123456789ABCDEF";
    const auto* p = static_cast<const unsigned char*>(data);
    std::string s;
    s.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

inline std::string hexWord(std::uint32_t w)
{
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", w);
    return buf;
}

// One answer line per command line; empty (with a test failure) when the model fails.
inline std::vector<std::string> runTcryptModel(const std::string& commands)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/vimu-tcrypt-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        ADD_FAILURE() << "mkstemp failed";
        return {};
    }
    const bool written = ::write(fd, commands.data(), commands.size()) == static_cast<ssize_t>(commands.size());
    ::close(fd);
    std::vector<std::string> lines;
    if (written) {
        const std::string command =
            std::string("'") + TEST_PYTHON + "' '" + TEST_SOURCE_DIR + "/support/tcrypt_model.py' < '" + path + "'";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            std::string output;
            char buf[65536];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
                output.append(buf, n);
            const int status = pclose(pipe);
            if (status != 0) {
                ADD_FAILURE() << "the model failed with status " << status;
            } else {
                std::istringstream in(output);
                for (std::string line; std::getline(in, line);)
                    lines.push_back(line);
            }
        } else {
            ADD_FAILURE() << "popen failed";
        }
    } else {
        ADD_FAILURE() << "could not write the model's input";
    }
    unlink(path.c_str());
    return lines;
}

} // namespace VimuTest
