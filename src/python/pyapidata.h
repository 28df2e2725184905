// What the plug-in API reads of the session's data services: the task cache with its id map
// and shared models, and the user-id translations between the plug-ins' view and the
// session's.
//
// Plug-ins see user ids as their server cluster numbers them; the session tags them per
// cluster (the JSON-RPC backend) or uses them as they are (the direct database backend):
//
//     const int sessionId = userIdToServer(12, pyCurrentCluster());   // before sending
//     const int pluginId = userIdFromServer(sessionId);                // 12 again
//
// GUI thread only.
#pragma once

#include "rowcache.h"

#include <vimu/variant.h>

#include <QList>
#include <QString>
#include <QVariant>

class CacheDbModels;
class CacheManager;

// The session's task cache and its shared models; "Task cache is not available" before
// log-on.
CacheManager& pyCacheManager();
CacheDbModels& pyDbModels();
// The first row of a shared model (kind without parameter, loaded when needed) whose column
// holds the value; an empty reference when none does.
RowRef pyModelRow(int kind, int column, const QVariant& value);
// The same in a binding model of the parameter.
RowRef pyBindingRow(int kind, const QVariant& param, int column, const QVariant& value);

// User ids (id kind 7) from the plug-in's view into the session's, for a cluster, and back.
int userIdToServer(int id, int cluster);
QList<QVariant> userIdsToServer(const QList<QVariant>& ids, int cluster);
int userIdFromServer(int id);

// Query parameters: ids as one array of decimal texts (an array of one id for one), values as
// an array of their texts, a 64-bit integer.
Vimu::Variant idArray(const QList<qint64>& ids);
Vimu::Variant textArray(const QList<QVariant>& values);
Vimu::Variant int64Value(qint64 value);

// "%1" of a text filled with the value: the plug-in API's messages.
QString apiText(const char* format, qint64 first);
QString apiText(const char* format, qint64 first, qint64 second);
