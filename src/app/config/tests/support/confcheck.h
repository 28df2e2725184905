// Test helpers of the configuration roots: a private configuration folder per test, golden
// files of stored roots, and the check that a written file is XML any reader takes.
//
//     class MyTest : public ConfTest::Folder {};
//     TEST_F(MyTest, Stores) {
//         root.xStore();
//         ConfTest::expectGolden(personal("gui"), "gui.golden.xml");
//     }
//
// A golden file that no longer matches is rewritten when PELLORA_UPDATE_GOLDEN is set, for a
// deliberate change of the format; the test still fails that run.
#pragma once

#include "tests/support/expecterror.h"
#include "tests/support/tempdir.h"

#include <vimu/path.h>
#include <vimu/vimu.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace ConfTest {

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// `path` parses with Python's xml.etree and its root element is "config".
inline void expectXmlParses(const std::string& path)
{
    const std::string command = std::string(TEST_PYTHON)
                                + " -c \"import sys, xml.etree.ElementTree as E; "
                                  "sys.exit(0 if E.parse(sys.argv[1]).getroot().tag == 'config' else 1)\" '"
                                + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << path;
}

// The file's text equals the golden file tests/data/<name>, and it parses as XML.
inline void expectGolden(const std::string& path, const std::string& name)
{
    const std::string golden = std::string(TEST_SOURCE_DIR) + "/data/" + name;
    const std::string actual = readFile(path);
    const std::string expected = readFile(golden);
    EXPECT_EQ(actual, expected) << "golden file " << golden;
    if (actual != expected && std::getenv("PELLORA_UPDATE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << actual;
    expectXmlParses(path);
}

// A test with the base library started and a configuration folder of its own: personal
// files go to <tmp>/user, and no global file is found unless a test writes one where a
// root's variable points.
class Folder : public ::testing::Test {
protected:
    void SetUp() override
    {
        Vimu::init(true);
        Vimu::Path::setUserLocalConfigDir(Vimu::String(dir.file("user").c_str()));
    }
    void TearDown() override
    {
        Vimu::Path::setUserLocalConfigDir(Vimu::String());
        Vimu::done();
    }
    // The personal file of the root named `name`.
    std::string personal(const std::string& name) const { return dir.file("user/" + name + ".personal.conf"); }
    // Writes a configuration document of `body` into `path` (under the test's folder).
    std::string writeConf(const std::string& path, const std::string& body) const
    {
        std::filesystem::create_directories(std::filesystem::path(dir.file(path)).parent_path());
        return dir.write(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>" + body + "</config>\n");
    }

    VimuTest::TempDir dir;
};

} // namespace ConfTest
