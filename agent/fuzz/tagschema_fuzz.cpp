// Tag schemas read from arbitrary files: a schema, whose lists and look-ups then work, or
// a Vimu::Error.

#include "catalog/tagschema.h"
#include "config/durnaconfig.h"

#include <vimu/error.h>
#include <vimu/vimu.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::unique_ptr<Durnavel::xDurnaConfig> conf;
std::string file;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Vimu::init(true);
    conf = std::make_unique<Durnavel::xDurnaConfig>(true, Vimu::String("durnavel"));
    const char* tmp = std::getenv("TMPDIR");
    file = std::string(tmp && *tmp ? tmp : "/tmp") + "/tagschema-fuzz-" + std::to_string(::getpid()) + ".xml";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    try {
        const Durnavel::TagSchema schema(Vimu::Path(file.c_str()), *conf);
        schema.tagListTable();
        schema.enumListTable();
        for (const auto& [id, tag] : schema.tags()) {
            if (schema.findTag(id) != &tag)
                __builtin_trap();
        }
        schema.isFileProperty(schema.mtmTagId);
    } catch (const Vimu::Error&) {
    }
    std::remove(file.c_str());
    return 0;
}
