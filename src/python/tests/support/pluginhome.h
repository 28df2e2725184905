// A configuration home of the test's own: the fixture plug-ins (tests/plugins) copied into
// its folder "plugins", the "plugins" record in its configuration folder and a registry
// over the record. The fixture plug-ins note what they do in their module "journal" and
// end their hooks as the test asks there.
//
//     PluginHome home;
//     home.registerDeveloperPlugins({{"alpha", 5}, {"beta", 5}});   // the "plugins" file
//     home.load();                                                    // record and registry
//     ASSERT_NE(pySession(), nullptr);
//     home.control("{'alpha.before': 'no'}");                         // alpha's hook raises
//     EXPECT_EQ(home.calls(), "[('alpha', 'before', ...)]");
#pragma once

#include "support/tempdir.h"

#include "pyconfig.h"
#include "pyplugins.h"

#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class PluginHome {
public:
    PluginHome();
    // The session goes first, then the registry.
    ~PluginHome();
    PluginHome(const PluginHome&) = delete;
    PluginHome& operator=(const PluginHome&) = delete;

    // The folder holding the fixture packages (F), and the identifier of a developer
    // plug-in there ("F/<package>").
    std::string folder() const;
    QString id(const char* package) const;
    // A file of the configuration folder.
    std::string configFile(const char* name) const;

    // Writes the "plugins" file: developer mode on, one developer entry per package with
    // its universe.
    void registerDeveloperPlugins(const std::vector<std::pair<std::string, int>>& packages);
    // Loads the record as the application does and makes the registry.
    void load();

    // The journal's calls as Python writes them; "[]" before any plug-in ran.
    static std::string calls();
    // Sets the journal's control to a Python dict and empties its calls; the session starts
    // when there is none.
    void control(const std::string& dict) const;
    static void clearCalls();

    VimuTest::TempDir dir;
    xPlugins config;
    std::unique_ptr<PyPlugins> registry;
};
