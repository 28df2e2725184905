// Tag filters built from arbitrary texts and tried on values of every type: filters or a
// Vimu::Error, never anything else.

#include "catalog/tagschema.h"
#include "config/durnaconfig.h"
#include "livetree/tagfilter.h"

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
    std::list<Durnavel::FilterRef> filters;
    try {
        Durnavel::buildTagFilters(*schema, Vimu::String::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size)),
                                  filters);
    } catch (const Vimu::Error&) {
    }
    const Vimu::Variant values[] = {Vimu::Variant(), Vimu::Variant(7), Vimu::Variant(7LL), Vimu::Variant(2.5),
                                    Vimu::Variant("text"), Vimu::Variant(Vimu::TimeStamp::fromMilleniumSec(1e8))};
    for (const Durnavel::FilterRef& filter : filters) {
        for (const Vimu::Variant& value : values) {
            try {
                filter->test(value);
            } catch (const Vimu::Error&) {
            }
        }
    }
    return 0;
}
