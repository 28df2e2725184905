// Loading plug-in packages into the session: which plug-ins, which modules and functions,
// callable keys, the module search path, and which modules a reload runs again.
#include "support/pluginhome.h"
#include "support/pytest.h"

#include "pyguard.h"
#include "pyinterpreter.h"
#include "pyloader.h"
#include "pysession.h"

#include <vimu/outlog.h>

namespace {

class LoaderTest : public PythonTest {
protected:
    static QStringList moduleNames(const PyModules* set)
    {
        QStringList names;
        for (const PyModuleItem* module : set->modules())
            names << module->name;
        return names;
    }
    // The text of a Python expression, evaluated under a guard.
    static std::string text(const std::string& expression)
    {
        PyGuard guard;
        PyObject* value = eval(expression);
        PyObject* str = value ? PyObject_Str(value) : nullptr;
        const std::string result = str ? PyUnicode_AsUTF8(str) : "?";
        Py_XDECREF(str);
        Py_XDECREF(value);
        return result;
    }

    PluginHome home;
};

TEST_F(LoaderTest, WithoutPluginsTheFrontEndPackageLoads)
{
    home.load();
    PySession* session = pySession();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->packageIds(), QStringList{"PYTHON_FRONT_UID"});
    EXPECT_TRUE(session->package("PYTHON_FRONT_UID")->modules().isEmpty()) << "py-frontend is empty here";

    const PyModules* system = session->systemModules();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->pluginId(), "pellora");
    EXPECT_EQ(moduleNames(system), QStringList{"pellora.events"});
    PyGuard guard;
    EXPECT_TRUE(PyCallable_Check(system->function("pellora.events", "EventError")));
    for (const auto& classes : session->eventClassTable()) {
        EXPECT_NE(system->function("pellora.events", classes.first), nullptr) << classes.first.toStdString();
        EXPECT_NE(system->function("pellora.events", classes.second), nullptr) << classes.second.toStdString();
    }
}

TEST_F(LoaderTest, PackagesBindTheHookModulesTheyHave)
{
    home.registerDeveloperPlugins({{"alpha", 5}, {"beta", 5}, {"broken", 5}, {"menus", 5}});
    home.load();
    mark();
    PySession* session = pySession();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->packageIds(), (QStringList{home.id("alpha"), home.id("beta"), home.id("broken"), home.id("menus")}));

    const PyModules* alpha = session->package(home.id("alpha"));
    EXPECT_EQ(moduleNames(alpha), (QStringList{"event", "logoff"}));
    EXPECT_FALSE(alpha->hasModule("menu"));

    // An event module with the before hook alone stays; the other two are null.
    const PyModules* beta = session->package(home.id("beta"));
    EXPECT_TRUE(beta->hasModule("event"));
    EXPECT_NE(beta->function("event", "before_event"), nullptr);
    EXPECT_EQ(beta->function("event", "after_event"), nullptr);
    EXPECT_EQ(logCount("'after_event' function does not exist in 'event' module"), 1);
    EXPECT_EQ(logCount("'error_event' function does not exist in 'event' module"), 1);

    // A module that raises while imported is left out; the package's others load, and a
    // name bound to something else than a function is kept with a warning.
    const PyModules* broken = session->package(home.id("broken"));
    EXPECT_EQ(moduleNames(broken), (QStringList{"menu", "gui"}));
    EXPECT_EQ(logCount("broken on import"), 1);
    EXPECT_EQ(logCount("'init_menu' of 'menu' module is not callable"), 1);
    EXPECT_EQ(moduleNames(session->package(home.id("menus"))), (QStringList{"menu", "action", "gui"}));

    // The modules are imported under "<package>.<module>".
    EXPECT_EQ(text("sorted(m for m in __import__('sys').modules if m.startswith('alpha'))"),
              "['alpha', 'alpha.event', 'alpha.logoff']");
}

TEST_F(LoaderTest, OnlyEnabledPluginsWithAbsoluteFoldersLoad)
{
    home.registerDeveloperPlugins({{"alpha", 5}, {"beta", 5}});
    {
        xPlugins file;
        file.xLoad();
        file.pyplugins[1].flags.xSet(1);
        file.pyplugins.xInsert(2);
        file.pyplugins[2].typeInstall.xSet(2);
        file.pyplugins[2].path.xSet(Vimu::String("relative/gamma"));
        file.xStore();
    }
    home.load();
    mark();
    PySession* session = pySession();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->packageIds(), QStringList{home.id("alpha")});
    EXPECT_EQ(logCount("Plug-in relative/gamma is not loaded: its folder 'relative' is not an absolute path"), 1);
}

TEST_F(LoaderTest, LoadingAgainReplacesTheSetFromImportedModules)
{
    home.registerDeveloperPlugins({{"reloady", 5}});
    home.load();
    PySession* session = pySession();
    ASSERT_NE(session, nullptr);
    const std::string searchPath = text("__import__('sys').path");
    const QString id = home.id("reloady");
    const PyModules* first = session->package(id);

    home.clearCalls();
    session->loadPackage(id);
    EXPECT_EQ(session->packageIds(), QStringList{id});
    EXPECT_NE(session->package(id), first);
    EXPECT_TRUE(session->package(id)->hasModule("event"));
    EXPECT_EQ(PluginHome::calls(), "[]") << "no module file runs again";
    EXPECT_EQ(text("__import__('sys').path"), searchPath);
}

// A callable key names its module from the plug-in's folder: "<id>|tools.tick" is tools.py
// of the folder that holds the package, imported as "tools".
TEST_F(LoaderTest, CallableKeysBindIntoTheirPlugin)
{
    home.registerDeveloperPlugins({{"alpha", 5}});
    home.load();
    PySession* session = pySession();
    ASSERT_NE(session, nullptr);
    const QString id = home.id("alpha");
    const std::string searchPath = text("__import__('sys').path");

    ASSERT_GT(session->startPluginTimer(id + "|tools.tick", 3600000), 0);
    session->addActionKey("other|tools.run");
    session->loadPackage(id);
    const PyModules* alpha = session->package(id);
    EXPECT_EQ(moduleNames(alpha), (QStringList{"event", "logoff", id + "|tools"}));
    EXPECT_NE(alpha->function(id + "|tools", "tick"), nullptr);
    EXPECT_EQ(alpha->function(id + "|tools", "run"), nullptr) << "another plug-in's key";
    EXPECT_EQ(text("__import__('sys').modules['tools'].__file__"), home.folder() + "/tools.py");
    EXPECT_EQ(text("__import__('sys').path"), searchPath);
}

TEST_F(LoaderTest, ModuleLevelCodeMeetsTheSessionBeingBuilt)
{
    home.registerDeveloperPlugins({{"early", 5}});
    home.load();
    mark();
    ASSERT_NE(pySession(), nullptr);
    EXPECT_EQ(logCount("Python modules is loading..."), 1);
    EXPECT_EQ(PluginHome::calls(), "[('early', 'loading', \"'print_info' function is not implemented\")]");
}

// Support modules run again on a reload; hook modules, modules named like them and
// bundled libraries never do, nor the modules of a package whose name only starts alike.
TEST_F(LoaderTest, ReloadRunsSupportModulesOnly)
{
    home.registerDeveloperPlugins({{"reloady", 5}, {"reloady2", 5}});
    home.load();
    ASSERT_NE(pySession(), nullptr);
    EXPECT_EQ(PluginHome::calls(), "[('run', 'reloady.eventlog'), ('run', 'reloady.pyqtx'), ('run', 'reloady.tools'), "
                                   "('run', 'reloady.libs3.a'), ('run', 'reloady.event'), ('run', 'reloady2.event')]");
    home.control("{'reloady.version': 2}");

    pySession()->reloadPluginModules();
    EXPECT_EQ(PluginHome::calls(), "[('run', 'reloady.tools')]");
    EXPECT_EQ(text("__import__('sys').modules['reloady.event'].tools.VERSION"), "2");

    // A restart binds the hooks again from the imported modules and reloads the rest.
    home.clearCalls();
    restartPython();
    EXPECT_EQ(PluginHome::calls(), "[('run', 'reloady.tools')]");

    home.clearCalls();
    setAutoReloadPython(true);
    EXPECT_TRUE(PySession::hasEventHook());
    EXPECT_EQ(PluginHome::calls(), "[('run', 'reloady.tools')]");
    setAutoReloadPython(false);
}

TEST_F(LoaderTest, SearchPathIsRestoredWhateverHappens)
{
    ASSERT_NE(pySession(), nullptr);
    PyGuard guard;
    const std::string before = text("__import__('sys').path");
    {
        PySearchPath path;
        EXPECT_FALSE(path.setFirst("relative"));
        EXPECT_FALSE(path.setFirst(""));
        EXPECT_EQ(text("__import__('sys').path"), before);
        EXPECT_TRUE(path.setFirst("/first"));
        EXPECT_EQ(text("__import__('sys').path[0]"), "/first");
        EXPECT_EQ(run("import sys\nsys.path.append('/added')\n"), "");
        PyErr_SetString(PyExc_KeyError, "kept");
    }
    EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_KeyError)) << "a pending error stays pending";
    PyErr_Clear();
    EXPECT_EQ(text("__import__('sys').path"), before);
}

} // namespace
