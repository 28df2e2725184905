// What the window-state records share: the empty byte default of their saved states, and
// the dates some of them take when they are built.
//
// Every record here declares its members in its constructor in the order they are written
// in the file, and destroys them in the reverse order. Records copy member by member through
// their implicit assignment: a value with its state, a nested record through its own
// assignment, an array element by element (Vimu::xmlArray's assignment).
#pragma once

#include <vimu/xmlarray.h>
#include <vimu/xmltree.h>
#include <vimu/xmlvalue.h>

namespace GuiRecords {

// The default of every saved splitter, header or view state: no bytes.
const Vimu::Buffer<char, 512>& noBytes();
// The process's current folder, the default of the records' last-used folders.
Vimu::String currentFolder();
// Today as a Julian day number, and the same day one calendar month earlier (the 31st moves
// to the last day of a shorter month).
int todayJulianDay();
int monthAgoJulianDay();

} // namespace GuiRecords
