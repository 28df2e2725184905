// Looking up exports of the main executable.
#include "platform/mainexe.h"

#include <dlfcn.h>
#include <link.h>

namespace Vimu::Platform {

namespace {

struct Probe {
    const void* address;
    bool inside = false;
};

// The loader reports the main executable first; one look at it is enough.
int checkMainProgram(dl_phdr_info* info, size_t, void* data)
{
    Probe* probe = static_cast<Probe*>(data);
    const ElfW(Addr) address = reinterpret_cast<ElfW(Addr)>(probe->address);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        const ElfW(Addr) start = info->dlpi_addr + ph.p_vaddr;
        if (address >= start && address < start + ph.p_memsz) {
            probe->inside = true;
            break;
        }
    }
    return 1;
}

} // namespace

bool mainExecutableSymbol(const char* name, void*& symbol)
{
    symbol = nullptr;
    void* self = dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
    if (!self)
        return false;
    void* found = dlsym(self, name);
    dlclose(self);
    if (!found)
        return true;
    Probe probe{found};
    dl_iterate_phdr(checkMainProgram, &probe);
    if (probe.inside)
        symbol = found;
    return true;
}

} // namespace Vimu::Platform
