#include "recordbase.h"

#include <vimu/path.h>

#include <QDate>

namespace GuiRecords {

const Vimu::Buffer<char, 512>& noBytes()
{
    static const Vimu::Buffer<char, 512> empty;
    return empty;
}

Vimu::String currentFolder()
{
    return *Vimu::Path::currentDir();
}

int todayJulianDay()
{
    return static_cast<int>(QDate::currentDate().toJulianDay());
}

int monthAgoJulianDay()
{
    return static_cast<int>(QDate::currentDate().addMonths(-1).toJulianDay());
}

} // namespace GuiRecords
