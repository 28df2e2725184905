// Run-time libraries: dlopen, dlsym, dlclose and dlinfo.
#include "platform/dynlib.h"

#include <dlfcn.h>
#include <link.h>

namespace Vimu::Platform {

namespace {

std::string loaderError()
{
    const char* text = dlerror();
    return text ? std::string(text) : std::string();
}

} // namespace

void* libraryLoad(const char* path, std::string& error)
{
    dlerror();
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        error = loaderError();
    return handle;
}

void* libraryMainProgram(std::string& error)
{
    dlerror();
    void* handle = dlopen(nullptr, RTLD_NOW);
    if (!handle)
        error = loaderError();
    return handle;
}

void libraryFree(void* handle)
{
    if (handle)
        dlclose(handle);
}

void* librarySymbol(void* handle, const char* name)
{
    if (!handle || !name)
        return nullptr;
    dlerror();
    return dlsym(handle, name);
}

std::string librarySystemPath(const char* fileName)
{
    if (!fileName || !*fileName)
        return std::string();
    void* handle = dlopen(fileName, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        dlerror();
        return std::string();
    }
    std::string path;
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
        path = map->l_name;
    dlclose(handle);
    return path;
}

} // namespace Vimu::Platform
