#include "historyconf.h"

xUrl::xUrl(Vimu::xmlContainer* parent, const Vimu::String& key)
    : Vimu::xmlStruct(parent, key),
      thumb(this, "thumb", Vimu::String("")),
      name(this, "name", Vimu::String("")),
      uid(this, "uid", -2LL),
      url(this, "url", Vimu::String("")),
      date(this, "date", 0LL)
{
}

xUrl::~xUrl() = default;

xHistory::xHistory()
    : Vimu::xmlDoubleRoot(Vimu::String("history"), false, Vimu::String(), Vimu::String()),
      urls(this, "urls/url", false),
      daysHistory(this, "daysHistory", 7),
      saveHistory(this, "saveHistory", true),
      parents(this, "parents/parent", false),
      currentParent(this, "currentParent", 0),
      maxParents(this, "maxParents", 20)
{
}

xHistory::~xHistory() = default;
