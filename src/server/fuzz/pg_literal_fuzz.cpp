// The statement side of the PostgreSQL driver: putting literals in place of the "?"
// placeholders of any text. Every placeholder is replaced once and nothing else changes:
// with "?" as every literal the text comes back as it was; with empty literals exactly the
// placeholders' question marks are gone; and what a literal brings in (quotes, question
// marks) is never read again.

#include "engine/pg/query.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string sql(reinterpret_cast<const char*>(data), size);
    const int n = PSql::countPlaceholders(sql);
    check(n >= 0 && static_cast<std::size_t>(n) <= sql.size());

    // Nothing else changed.
    check(PSql::bindPlaceholders(sql, std::vector<std::string>(n, "?")) == sql);

    // Each placeholder is one "?" of the text, replaced once.
    const std::string without = PSql::bindPlaceholders(sql, std::vector<std::string>(n, ""));
    check(without.size() == sql.size() - static_cast<std::size_t>(n));
    std::size_t j = 0;
    int removed = 0;
    for (char c : sql) {
        if (j < without.size() && without[j] == c) {
            ++j;
        } else {
            check(c == '?');
            ++removed;
        }
    }
    check(j == without.size() && removed == n);

    // Literals that would open a quote or look like placeholders are not read again, and
    // placeholders beyond the list stay as they are.
    const std::string hostile = "'?\"$$--/*";
    const std::size_t half = static_cast<std::size_t>(n) / 2;
    const std::string bound = PSql::bindPlaceholders(sql, std::vector<std::string>(half, hostile));
    check(bound.size() == sql.size() + half * (hostile.size() - 1));
    return 0;
}
