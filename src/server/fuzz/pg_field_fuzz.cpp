// The result side of the PostgreSQL driver: field conversion of any text under every type
// oid of the driver's table, over results made with PQmakeEmptyPGresult and PQsetvalue.
// A field gives a Variant of its column's type, or a Vimu::Error; nothing else.
//
// Input: the first byte picks the oid (and, with its top bit, a NULL field); the rest is
// the field's text.

#include "engine/pg/query.h"

#include <vimu/error.h>

#include <libpq-fe.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr unsigned int kOids[] = {16, 17, 20, 21, 23, 24, 25, 28, 29, 700, 701, 702, 703, 1082, 1083, 1114, 1184,
                                  1266, 1700, 2278, 1043, 1007};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const unsigned int oid = kOids[(data[0] & 0x7F) % (sizeof kOids / sizeof kOids[0])];
    const bool null = data[0] & 0x80;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // libpq's fields are zero-terminated texts: a zero byte ends one.
    text = text.substr(0, text.find('\0'));

    PGresult* made = PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK);
    PGresAttDesc column{};
    column.name = const_cast<char*>("f");
    column.typid = oid;
    column.typlen = -1;
    check(PQsetResultAttrs(made, 1, &column) != 0);
    check(PQsetvalue(made, 0, 0, null ? nullptr : text.data(), null ? -1 : static_cast<int>(text.size())) != 0);
    const PSql::Result result(made, PSql::Params(), 0);

    const Vimu::Variant::Type type = PSql::typeOfOid(oid);
    check(result.type(0) == type);
    try {
        int bytes = -2;
        const Vimu::Variant value = result.data(0, 0, &bytes);
        check(value.type() == type);
        check(value.isNull() == null);
        check(bytes == (null ? 0 : static_cast<int>(text.size())));
    } catch (const Vimu::Error&) {
        // Text that is no value of the type.
    }
    return 0;
}
