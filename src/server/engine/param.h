// The parameters of one statement of a server request.
//
// Every procedure of a request (CSql::Query) carries a ParamBlock: one Param per "?" of
// its catalogue text, in placeholder order. A Param holds a value, stands for SQL NULL,
// waits for the result of an earlier statement (PUTOFF), stands for a nested procedure
// call (PROCEDURE: its value is the catalogue id of the nested entry, whose own parameters
// the request keeps in additiveProcedures), or carries one value per server cluster.
//
//     ParamBlock block;
//     block << Param(userId) << Param::null() << Param::putoff();
//     ParamList::toString(block.params);       // "5,NULL,PUTOFF"
//     ParamList::fillPutoff(block, taskId);    // the PUTOFF becomes a value
//
// Appending through the block keeps its two flags right; code that edits `params` in
// place keeps them itself.
#pragma once

#include <vimu/ref.h>
#include <vimu/variant.h>

#include <QList>
#include <QString>

#include <vector>

namespace PSql {
// The flat values of a prepared request, statement after statement; an empty reference
// means no values at all.
using ParamValues = std::vector<Vimu::Variant>;
using Params = Vimu::Ref<ParamValues>;
} // namespace PSql

// One value of a per-cluster parameter; cluster -1 stands for no cluster.
struct ClusterValue {
    int cluster = -1;
    Vimu::Variant value;
};

// The values of a per-cluster parameter; `untranslated` marks a list with an id that the
// cluster id map does not know.
struct ClusterValueList {
    QList<ClusterValue> values;
    bool untranslated = false;
};

class Param {
public:
    enum State : int {
        NoSet = -1,
        Null = 0,
        Value = 1,
        Procedure = 2,
        Putoff = 3,
        PerCluster = 4
    };

    // No value given (NO_SET).
    Param() = default;
    // A plain value.
    Param(const Vimu::Variant& value) : state(Value), value(value) {}
    Param(int state, const Vimu::Variant& value) : state(state), value(value) {}
    // One value per server cluster.
    explicit Param(const ClusterValueList& values) : state(PerCluster), clusterValues(values) {}

    static Param null() { return Param(Null, Vimu::Variant()); }
    // The call of catalogue entry `procedureId` in place of this placeholder.
    static Param procedure(int procedureId) { return Param(Procedure, Vimu::Variant(procedureId)); }
    static Param putoff() { return Param(Putoff, Vimu::Variant()); }

    // "NO_SET", "NULL", the value's text, "PROCEDURE <id>", "PUTOFF", or the cluster values
    // as "<cluster> : <value>" joined by ", ". An unknown state logs a warning and gives an
    // empty text.
    QString toString() const;

    // A value as the log and the error texts show it: the base library's text form, byte
    // arrays by their length only.
    static QString valueText(const Vimu::Variant& value);

    int state = NoSet;
    Vimu::Variant value;
    ClusterValueList clusterValues;
};

class ParamBlock {
public:
    // Sets hasPutoff for a PUTOFF parameter and hasProcedure for a PROCEDURE one.
    ParamBlock& append(const Param& param);
    ParamBlock& operator<<(const Param& param) { return append(param); }

    // The parameters' texts joined by ",".
    static QString toString(const QList<Param>& params);
    // Each parameter's text replaced by "***": the form for procedures whose values carry
    // passwords, keys or certificates.
    static QString hiddenText(const QList<Param>& params);
    // One value per parameter, in order; a NULL parameter gives a null value whatever it
    // holds.
    static QList<Vimu::Variant> values(const QList<Param>& params);
    // Every PUTOFF parameter becomes a plain value; hasPutoff is cleared when one was
    // found, otherwise an error line is logged and the flag stays.
    static void fillPutoff(ParamBlock& block, const Vimu::Variant& value);

    QList<Param> params;
    // PUTOFF parameters wait for their value.
    bool hasPutoff = false;
    // Some parameter stands for a nested procedure.
    bool hasProcedure = false;
};

// The name the request object and its builders use for a block.
using ParamList = ParamBlock;
