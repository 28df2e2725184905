#include "settingsconf.h"

using Vimu::String;

namespace {

// U+2023 TRIANGULAR BULLET in UTF-8.
#define PELLORA_TRIANGULAR_BULLET "\xE2\x80\xA3"

} // namespace

xAdditionalTaskData::xAdditionalTaskData(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), lastEvent(this, "lastEvent", false), tags(this, "tags/tag", false)
{
}

xAdditionalTaskData::~xAdditionalTaskData() = default;

xDefaultsData::xDefaultsData(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      enabled(this, "enabled", false),
      filterToDo(this, "filterToDo"),
      filterInbox(this, "filterInbox"),
      columnsToDo(this, "columnsToDo"),
      columnsInbox(this, "columnsInbox")
{
}

xDefaultsData::~xDefaultsData() = default;

xSettings::xSettings()
    : Vimu::xmlDoubleRoot(String("settings"), false, String(), String()),
      thumbKeepAspect(this, "thumbKeepAspect", false),
      nameSeparator(this, "nameSeparator", String(PELLORA_TRIANGULAR_BULLET)),
      parentNameSeparator(this, "parentNameSeparator", String(" " PELLORA_TRIANGULAR_BULLET " ")),
      customNames(this, "customNames", false),
      throughForum(this, "throughForum", false),
      sortTaskByOrder(this, "sortTaskByOrder", false),
      myPages(this, "myPages", false),
      useAdditionalTaskData(this, "useAdditionalTaskData", false),
      additionalTaskData(this, "additionalTaskData"),
      defaultsData(this, "defaultsData")
{
}

xSettings::~xSettings() = default;
