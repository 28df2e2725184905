#include "support/pluginhome.h"

#include "support/pytest.h"

#include "pyguard.h"
#include "pysession.h"

#include <vimu/path.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The journal module of the fixture plug-ins, or None before one ran.
std::string evalJournal(const std::string& code)
{
    return PythonTest::run("import sys\n"
                           "_journal = sys.modules.get('journal')\n" +
                           code);
}

} // namespace

PluginHome::PluginHome()
{
    fs::copy(fs::path(PythonTest::sourceDir()) / "plugins", fs::path(dir.str()) / "plugins",
             fs::copy_options::recursive);
    fs::create_directories(fs::path(dir.str()) / "config");
    Vimu::Path::setUserLocalConfigDir(Vimu::String(configFile("").c_str()));
}

PluginHome::~PluginHome()
{
    destroyPySession();
    registry.reset();
}

std::string PluginHome::folder() const
{
    return dir.file("plugins");
}

QString PluginHome::id(const char* package) const
{
    return QString::fromStdString(folder() + "/" + package);
}

std::string PluginHome::configFile(const char* name) const
{
    return dir.file("config") + (*name ? "/" : "") + name;
}

void PluginHome::registerDeveloperPlugins(const std::vector<std::pair<std::string, int>>& packages)
{
    xPlugins file;
    file.use.xSet(true);
    file.enabledDevelop.xSet(true);
    for (const auto& [package, universe] : packages) {
        file.pyplugins.xInsert(file.pyplugins.xSize());
        xPlugin& entry = file.pyplugins[file.pyplugins.xSize() - 1];
        entry.typeInstall.xSet(2);
        entry.unid.xSet(universe);
        entry.path.xSet(Vimu::String((folder() + "/" + package).c_str()));
    }
    file.xStore();
}

void PluginHome::load()
{
    registry.reset();
    loadPluginsConfig(config);
    registry = std::make_unique<PyPlugins>(&config);
}

std::string PluginHome::calls()
{
    PyGuard guard;
    PyObject* text = nullptr;
    if (evalJournal("_calls = repr(_journal.calls) if _journal else '[]'\n").empty())
        text = PythonTest::eval("_calls");
    const std::string result = text && PyUnicode_Check(text) ? PyUnicode_AsUTF8(text) : "?";
    Py_XDECREF(text);
    return result;
}

void PluginHome::control(const std::string& dict) const
{
    // Imported from the plug-in folder as the plug-ins import it, when none did yet.
    EXPECT_NE(pySession(), nullptr);
    EXPECT_EQ(PythonTest::run("import sys\n"
                              "if 'journal' not in sys.modules:\n"
                              "    sys.path.insert(0, '" + folder() + "')\n"
                              "    try:\n"
                              "        import journal\n"
                              "    finally:\n"
                              "        sys.path.pop(0)\n"
                              "sys.modules['journal'].control.clear()\n"
                              "sys.modules['journal'].control.update(" + dict + ")\n"
                              "sys.modules['journal'].calls.clear()\n"),
              "");
}

void PluginHome::clearCalls()
{
    EXPECT_EQ(evalJournal("if _journal: _journal.calls.clear()\n"), "");
}
