// The built-in document of the columns configuration (ZoConf::ColumnsConf): the default
// column set of every kind of view, 24 sets under "defaultColumns/defaults". The application
// loads the columns configuration over it and, when the files do not load, from it alone:
//
//     ZoConf::ColumnsConf columns;
//     const Vimu::Error failed = loadWithDefaults(columns, columnsDefaultsDocument());
#pragma once

#include <vimu/string.h>

const Vimu::String& columnsDefaultsDocument();
