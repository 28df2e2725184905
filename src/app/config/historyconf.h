// The navigation history: the addresses visited through the address bar and the entries of
// the parent path widget. A double root "history" (history.conf, history.personal.conf)
// loaded at login; the periodic save writes it only while "saveHistory" is on, and the
// shut-down drops it unwritten.
//
//     xHistory history;
//     history.xLoad();
//     xUrl& visited = history.urls.xAppend();
//     visited.url.xSet(Vimu::String("pellora://task?id=7"));
//     if (history.saveHistory.xGet())
//         history.xStore();
#pragma once

#include <vimu/xmlarray.h>
#include <vimu/xmlroot.h>
#include <vimu/xmltree.h>
#include <vimu/xmlvalue.h>

// One history entry.
class xUrl : public Vimu::xmlStruct {
public:
    xUrl(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~xUrl() override;
    xUrl& operator=(const xUrl& other) = default;

    Vimu::xmlString thumb;
    Vimu::xmlString name;
    // Server id of the task; -2 for none.
    Vimu::xmlInt64 uid;
    Vimu::xmlString url;
    Vimu::xmlInt64 date;
};

class xHistory : public Vimu::xmlDoubleRoot {
public:
    xHistory();
    ~xHistory() override;

    Vimu::xmlArray<xUrl> urls;
    // Days a visited address stays in the history.
    Vimu::xmlInt daysHistory;
    Vimu::xmlBool saveHistory;
    Vimu::xmlArray<xUrl> parents;
    // Index of the current entry of "parents/parent".
    Vimu::xmlInt currentParent;
    Vimu::xmlInt maxParents;
};
