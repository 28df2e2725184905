// The XML configuration records in one include: the tree (<vimu/xmltree.h>), its typed
// values (<vimu/xmlvalue.h>), arrays (<vimu/xmlarray.h>) and the roots kept in files
// (<vimu/xmlroot.h>).
#pragma once

#include <vimu/xmlarray.h>
#include <vimu/xmlroot.h>
#include <vimu/xmltree.h>
#include <vimu/xmlvalue.h>
