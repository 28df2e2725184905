// The task display settings: a double root "settings" (settings.conf,
// settings.personal.conf) read when the application is built and never stored by the
// program. It says how task names are composed, what additional data task rows show and
// the defaults of the To Do and Inbox pages.
#pragma once

#include "taskviewconf.h"

#include <vimu/xmlroot.h>

// What the additional data of a task row is.
class xAdditionalTaskData : public Vimu::xmlStruct {
public:
    xAdditionalTaskData(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~xAdditionalTaskData() override;

    Vimu::xmlBool lastEvent;
    Vimu::xmlArray<Vimu::xmlInt64> tags;
};

// Defaults of the To Do and Inbox pages.
class xDefaultsData : public Vimu::xmlStruct {
public:
    xDefaultsData(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~xDefaultsData() override;

    Vimu::xmlBool enabled;
    XmlWTasksFilter filterToDo;
    XmlWTasksFilter filterInbox;
    XmlWidgetColumns columnsToDo;
    XmlWidgetColumns columnsInbox;
};

class xSettings : public Vimu::xmlDoubleRoot {
public:
    xSettings();
    ~xSettings() override;

    Vimu::xmlBool thumbKeepAspect;
    // U+2023 alone.
    Vimu::xmlString nameSeparator;
    // U+2023 between two blanks.
    Vimu::xmlString parentNameSeparator;
    Vimu::xmlBool customNames;
    Vimu::xmlBool throughForum;
    Vimu::xmlBool sortTaskByOrder;
    Vimu::xmlBool myPages;
    Vimu::xmlBool useAdditionalTaskData;
    xAdditionalTaskData additionalTaskData;
    xDefaultsData defaultsData;
};
