#include "pyinterpreter.h"

#include "pyguard.h"
#include "pyplugins.h"
#include "pytext_p.h"

#include "pylayout.h"

#include <vimu/dirscan.h>
#include <vimu/log.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

bool initializeFailed = false;

QString join(const QString& folder, const char* name)
{
    return folder + QLatin1Char('/') + QLatin1String(name);
}

QStringList fromLiterals(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// Texts go to the interpreter as UTF-8 (it decodes with UTF-8 once pre-initialised so); an
// empty one leaves the interpreter's own choice.
bool setText(PyConfig& config, wchar_t** field, const QString& text)
{
    return text.isEmpty() || !PyStatus_Exception(PyConfig_SetBytesString(&config, field, text.toUtf8().constData()));
}

bool appendText(PyWideStringList& list, const QString& text)
{
    wchar_t* wide = Py_DecodeLocale(text.toUtf8().constData(), nullptr);
    if (!wide)
        return false;
    const bool ok = !PyStatus_Exception(PyWideStringList_Append(&list, wide));
    PyMem_RawFree(wide);
    return ok;
}

void logFailure(const PyStatus& status)
{
    Vimu::String text("Python start-up: ");
    text << (status.err_msg ? status.err_msg : "failed");
    if (status.func)
        text << " (" << status.func << ")";
    Vimu::printDebug(1, text);
}

} // namespace

PyStartSettings& pyStartSettings()
{
    static PyStartSettings settings;
    return settings;
}

Vimu::String applicationDir()
{
    return toVimu(QDir::cleanPath(QCoreApplication::applicationDirPath()));
}

QString pySitePackagesDir()
{
    return join(toQString(applicationDir()), "py-site-packages");
}

QString pyBackendDir()
{
    return join(toQString(applicationDir()), "py-backend");
}

QString pyFrontendDir()
{
    return join(toQString(applicationDir()), "py-frontend");
}

QString pythonSystemHome()
{
    return QString::fromUtf8(PELLORA_PYTHON_HOME);
}

QString pythonDynloadDir()
{
    return QString::fromUtf8(PELLORA_PYTHON_DYNLOAD_DIR);
}

QString pythonQtDir()
{
    return QString::fromUtf8(PELLORA_PYTHON_QT_DIR);
}

bool setPythonSearchPath()
{
    // The path Debian's interpreter takes by itself: its standard library and extension modules.
    QStringList result = fromLiterals({PELLORA_PYTHON_DEFAULT_PATH});
    Vimu::printDebug(2, Vimu::String("Old python path is '%1'").a(toVimu(result.join(QLatin1Char(';')))));

    const QVariantList ids = pyPlugins().loadList();
    const QString sitePackages = pySitePackagesDir();
    QStringList entries;
    entries << toQString(applicationDir()) << sitePackages << fromLiterals({PELLORA_PYTHON_STDLIB_PATH})
            << pythonDynloadDir() << pythonQtDir() << pyBackendDir();
    if (ids.isEmpty())
        entries << pyFrontendDir();
    try {
        const Vimu::ScanDir zips(Vimu::Path(toVimu(sitePackages)), false, Vimu::String("*.zip"));
        for (const Vimu::ScanFile& file : zips.files)
            entries << toQString(*file.fullName(zips));
    } catch (const Vimu::Error& error) {
        Vimu::printError(error, Vimu::String());
        return false;
    }

    for (const QString& entry : entries) {
        if (!result.contains(entry))
            result.append(entry);
    }
    PyStartSettings& settings = pyStartSettings();
    settings.searchPath = result;
    settings.searchPathSet = true;
    return true;
}

bool pyInitializeInterpreter(const QList<PyBuiltinModule>& modules)
{
    if (Py_IsInitialized())
        return true;
    if (initializeFailed)
        return false;
    initializeFailed = true;

    PyPreConfig preconfig;
    PyPreConfig_InitIsolatedConfig(&preconfig);
    preconfig.utf8_mode = 1;
    PyStatus status = Py_PreInitialize(&preconfig);
    if (PyStatus_Exception(status)) {
        logFailure(status);
        return false;
    }

    for (const PyBuiltinModule& module : modules) {
        if (PyImport_AppendInittab(module.name, module.init) != 0) {
            Vimu::printDebug(1, Vimu::String("Python start-up: module %1 cannot be registered")
                                    .a(Vimu::String(module.name)));
            return false;
        }
    }

    const PyStartSettings& settings = pyStartSettings();
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.install_signal_handlers = 0; // SIGINT and SIGPIPE stay the base library's
    config.site_import = 0;             // the path is exactly the one built here
    config.user_site_directory = 0;
    config.safe_path = 1;
    config.pathconfig_warnings = 0;
    bool ok = setText(config, &config.program_name, settings.programName) &&
              setText(config, &config.home, settings.home);
    if (ok && settings.searchPathSet) {
        config.module_search_paths_set = 1;
        for (const QString& entry : settings.searchPath)
            ok = ok && appendText(config.module_search_paths, entry);
    }
    if (!ok) {
        Vimu::printDebug(1, "Python start-up: the settings cannot be handed over");
        PyConfig_Clear(&config);
        return false;
    }
    status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) {
        logFailure(status);
        return false;
    }
    initializeFailed = false;
    pyReleaseAfterStart();
    return true;
}

void pyFinalizeInterpreter()
{
    if (!Py_IsInitialized())
        return;
    pyReacquireForFinalize();
    if (Py_FinalizeEx() < 0)
        Vimu::printWarning("Python finalisation could not flush its buffered data");
}
