// The columns configuration: the column sets of every header view of the program in one
// file pair ("columns.conf" and "columns.personal.conf"), with the default set of each kind of
// view. The application loads it once with its built-in defaults document and stores it from
// time to time; header views find their set in it by name (ZoQHeaderView::loadColumns).
//
// A view names its set in its own record with a text "<instance>.<default set>", for example
// "navigator_panel1.last_tasks_panel". A name without a dot is completed with the XML path of
// the value that holds it: the value "tasks" at "gui/main[0]/columns" names the set
// "gui_main_0__columns.tasks", whose defaults are the set "tasks".
//
//     ZoConf::ColumnsConf columns;
//     columns.xLoad(builtInDefaults);
//     ZoConf::ColumnsLookup found = columns.findColumns(record.columns);
//     // found.view: the view's own set (appended when new); found.family: its defaults or null
//
// GUI thread (the thread of the configuration's owner).
#pragma once

#include "zolayoutconf.h"

#include <vimu/xmlroot.h>
#include <vimu/xmlvalue.h>

#include <QString>

namespace ZoConf {

struct ColumnsLookup {
    // The view's own set; null only when the lookup had none to give.
    XmlColumnsView* view = nullptr;
    // The default set of the view's kind; null when the name names none.
    const XmlColumnsView* family = nullptr;
};

struct ColumnsConf : Vimu::xmlDoubleRoot {
    ColumnsConf();
    ~ColumnsConf() override;

    // Finds the sets of the view whose set name `keyNode` holds. With `inline_` (a set the
    // view keeps in its own record) that is the view's set; otherwise the last element of
    // "tables/table" of that name, a new one when there is none. Elements of the user's own
    // with an empty name are dropped on the way. An element the global file gave is copied
    // into the user's part first, so that what the view changes in it is stored.
    ColumnsLookup findColumns(const Vimu::xmlString& keyNode, XmlColumnsView* inline_ = nullptr);

    // Accumulative: the global file's sets stay ahead of the user's.
    Vimu::xmlArray<XmlColumnsView> defaultColumns;
    Vimu::xmlArray<XmlColumnsView> tables;
};

// The set name that the value names: its text, completed with its XML path when it has no dot.
QString columnsSetName(const Vimu::xmlString& keyNode);
// The same for a key and the path of the value that holds it ("gui/main[0]/columns").
QString columnsSetName(const QString& keyPath, const QString& key);

} // namespace ZoConf
