#include "searchtabsconf.h"

using Vimu::String;

xPresetParam::xPresetParam(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      param(this, "param", String("")),
      value(this, "value", String("")),
      enabled(this, "enabled", true)
{
}

xPresetParam::~xPresetParam() = default;

xPreset::xPreset(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      preset(this, "preset", String("")),
      typeSearch(this, "typeSearch", -1),
      params(this, "params/entry", false),
      typeQuery(this, "typeQuery", 0),
      sqlCustomQuery(this, "sqlCustomQuery", String(""))
{
}

xPreset::~xPreset() = default;

xSearchTab::xSearchTab(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      search(this, "search", String("")),
      folder(this, "folder", String("")),
      searchTab(this, "searchTab", String("")),
      limitSearch(this, "limitSearch", 10000),
      resultSearch(this, "resultSearch", 10000),
      presets(this, "presets/entry", true),
      timeModified(this, "timeModified", Vimu::TimeStamp::now()),
      view(this, "view"),
      unid(this, "unid", -2)
{
}

xSearchTab::~xSearchTab() = default;

xSearchTabs::xSearchTabs()
    : userSearchTabs(this, "userSearchTabs/searchTabs", false), universeId(this, "universeId", 0LL)
{
}

xSearchTabs::~xSearchTabs() = default;
