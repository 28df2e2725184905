// Task period descriptions as the server hands them over: any text parses without a fault,
// adds periods only from objects with both times, and never takes anything back.

#include "taskperiods.h"

#include "support/fuzzsupport.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TaskPeriods periods;
    periods.parse(text);
    const qsizetype skips = periods.skipPeriods.size();
    const qsizetype labeled = periods.labeledPeriods.size();
    // Nothing can come from fewer bytes than an object with two keys takes.
    fuzz::check(skips + labeled == 0 || size >= 20);
    // Parsing again appends the same again.
    periods.parse(text);
    fuzz::check(periods.skipPeriods.size() == 2 * skips);
    fuzz::check(periods.labeledPeriods.size() == 2 * labeled);
    return 0;
}
