// The search tab sets that the search tabs exchange with the server as XML text (the
// global and the user's search configuration); no file of their own.
//
//     xSearchTabs tabs;
//     tabs.xLoadFromString(serverText);        // Vimu::Error on a text that is not a set
//     ...
//     const Vimu::String text = tabs.xStoreToString();
#pragma once

#include "panelconf.h"

#include <vimu/xmlroot.h>

// One parameter of a search preset.
class xPresetParam : public Vimu::xmlStruct {
public:
    xPresetParam(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~xPresetParam() override;

    Vimu::xmlString param;
    Vimu::xmlString value;
    Vimu::xmlBool enabled;
};

// One search preset.
class xPreset : public Vimu::xmlStruct {
public:
    xPreset(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~xPreset() override;

    Vimu::xmlString preset;
    Vimu::xmlInt typeSearch;
    Vimu::xmlArray<xPresetParam> params;
    Vimu::xmlInt typeQuery;
    Vimu::xmlString sqlCustomQuery;
};

// A set of presets; the search tabs and tools copy whole sets with assign.
class xPresetArray : public Vimu::xmlArray<xPreset> {
public:
    using Vimu::xmlArray<xPreset>::xmlArray;

    // Replaces this array's own elements with copies of the other's, in order.
    xPresetArray& assign(const Vimu::xmlArray<xPreset>& other)
    {
        Vimu::xmlArray<xPreset>::operator=(other);
        return *this;
    }
};

// One search tab.
class xSearchTab : public Vimu::xmlStruct {
public:
    xSearchTab(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~xSearchTab() override;

    Vimu::xmlString search;
    Vimu::xmlString folder;
    Vimu::xmlString searchTab;
    Vimu::xmlInt limitSearch;
    Vimu::xmlInt resultSearch;
    // Accumulative.
    xPresetArray presets;
    // When the tab was last changed; the time the record is built by default.
    Vimu::xmlTimeStamp timeModified;
    XmlWSearch view;
    Vimu::xmlInt unid;
};

class xSearchTabs : public Vimu::xmlRoot {
public:
    xSearchTabs();
    ~xSearchTabs() override;

    Vimu::xmlArray<xSearchTab> userSearchTabs;
    Vimu::xmlInt64 universeId;
};
