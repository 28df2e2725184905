// Arbitrary bytes as the personal file of the main, GUI and columns roots, over their
// defaults and built-in documents, and as the search tab text a server sends. A load either
// goes through or raises the base library's error; a root that loaded is written out again.
// The first byte picks the root.
#include "columnsdefaults.h"
#include "guiconf.h"
#include "mainconf.h"
#include "searchtabsconf.h"

#include <vimu/path.h>
#include <vimu/vimu.h>

#include <zocolumnsconf.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

std::string gFolder;

void writePersonal(const char* root, const std::uint8_t* data, std::size_t size)
{
    const std::string path = gFolder + "/" + root + ".personal.conf";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

template <class Root> void loadPersonal(Root& root, const char* name, const std::uint8_t* data, std::size_t size,
                                        const Vimu::String& defaults)
{
    writePersonal(name, data, size);
    try {
        root.xLoad(defaults);
        (void)root.xStoreToString();
    } catch (const Vimu::Error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Vimu::init(true);
    char folder[] = "/tmp/confroots-fuzz-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    gFolder = folder;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(gFolder, ignored);
    });
    Vimu::Path::setUserLocalConfigDir(Vimu::String(folder));
    // No global main file from the environment: the one of the fuzzed text alone.
    setenv("PELLORA_MAIN_CONF", (gFolder + "/global").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t which = data[0] % 4;
    ++data;
    --size;
    switch (which) {
    case 0: {
        MainConf::Root root;
        loadPersonal(root, "main", data, size, Vimu::String());
        break;
    }
    case 1: {
        GuiConf root;
        loadPersonal(root, "gui", data, size, GuiConf::defaultsDocument());
        break;
    }
    case 2: {
        ZoConf::ColumnsConf root;
        loadPersonal(root, "columns", data, size, columnsDefaultsDocument());
        break;
    }
    default: {
        xSearchTabs tabs;
        try {
            tabs.xLoadFromString(Vimu::String(data, static_cast<int>(size)));
            (void)tabs.xStoreToString();
        } catch (const Vimu::Error&) {
        }
        break;
    }
    }
    return 0;
}
