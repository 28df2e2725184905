// The asset description reader over arbitrary documents: what it gives back to the store,
// or a Vimu::Error.

#include "catalog/tagschema.h"
#include "config/durnaconfig.h"
#include "livetree/assetxml.h"

#include <vimu/error.h>
#include <vimu/vimu.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

std::unique_ptr<Durnavel::xDurnaConfig> conf;
std::unique_ptr<Durnavel::TagSchema> schema;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Vimu::init(true);
    conf = std::make_unique<Durnavel::xDurnaConfig>(true, Vimu::String("durnavel"));
    schema = std::make_unique<Durnavel::TagSchema>(Vimu::Path(), *conf);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        Durnavel::XInfoAsset description;
        description.xLoadFromString(Vimu::String::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size)));
        const Durnavel::AssetXmlValues values = Durnavel::readAssetXml(description, *schema);
        for (const auto& [tagId, value] : values.scalars)
            if (!schema->findTag(tagId))
                __builtin_trap();
    } catch (const Vimu::Error&) {
    }
    return 0;
}
