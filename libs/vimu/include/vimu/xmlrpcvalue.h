// The values of a received XML-RPC message: a small tree of counted entries.
//
// A call's parameters, a response's result values and a fault's payload arrive as Scalars
// (one Vimu::Variant each), Arrays (ordered children) and Structs (members by name). Only
// the message readers of <vimu/xmlrpcmsg.h> build such a tree; once a reader's constructor
// has returned, nothing changes it, so any number of threads may read one tree at once.
// Code that serves or makes calls mostly reads parameters through TemplateParam:
//
//     Vimu::XmlRpc::RequestParser call(body);
//     int id = Vimu::XmlRpc::TemplateParam<int>(&call, 1);          // parameters count from 1
//     const Vimu::XmlRpc::Struct& opts = call.params()[1].castStruct();
//
// Integers arrive as 64-bit values whichever element carried them; a nil value is a Scalar
// holding the empty Variant, so it keeps its place among its siblings. Failures are
// Vimu::Error values: 6005 for a cast to the wrong kind or an index outside an Array, 6007
// for an empty child slot, 6202 for a struct member without a name or a repeated one.
#pragma once

#include <vimu/error.h>
#include <vimu/global.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/variant.h>

#include <map>
#include <type_traits>
#include <vector>

namespace Vimu {
namespace XmlRpc {

class Scalar;
class Struct;
class Array;
// The message reader's tree builder; the only code that adds children and sets values.
class XmlRpcParser;

class VIMU_EXPORT Entry {
public:
    enum Type { typeScalar = 0, typeStruct = 1, typeArray = 2 };

    virtual Type type() const = 0;
    virtual ~Entry();

    // The entry as that kind; errInvalidArgument "Entry is not Scalar" (Array, Struct)
    // when it is another.
    const Scalar& castScalar() const;
    Scalar& castScalar();
    const Array& castArray() const;
    Array& castArray();
    const Struct& castStruct() const;
    Struct& castStruct();
    // A copy of the Scalar's value; fails as castScalar does.
    Variant scalarValue() const;
};

class VIMU_EXPORT Scalar : public Entry {
public:
    Type type() const override { return typeScalar; }

    const Variant& value() const noexcept { return zValue; }
    operator const Variant&() const noexcept { return zValue; }
    const Variant* operator->() const noexcept { return &zValue; }

protected:
    void setValue(const Variant& value) { zValue = value; }

private:
    friend class XmlRpcParser;

    Variant zValue;
};

class VIMU_EXPORT Array : public Entry {
public:
    using Children = std::vector<Ref<Entry>>;

    Type type() const override { return typeArray; }

    int size() const noexcept { return static_cast<int>(zValue.size()); }
    // errInvalidArgument "Array::operator[]: Index beyond Array" outside 0..size-1.
    const Entry& operator[](int index) const;
    const Children& value() const noexcept { return zValue; }

protected:
    void addChild(const Ref<Entry>& child) { zValue.push_back(child); }

private:
    friend class XmlRpcParser;

    Children zValue;
};

class VIMU_EXPORT Struct : public Entry {
public:
    // Members come back in name order, not in the order they were received.
    using Members = std::map<String, Ref<Entry>>;

    Type type() const override { return typeStruct; }

    const Members& value() const noexcept { return zValue; }

protected:
    // Stores the entry under the pending name and clears that name. Without a pending name:
    // errXmlCfgParseError "Struct member has no name"; a name already present: 6202
    // "Duplicate struct value: " and the name, and the first value stays.
    void addChild(const Ref<Entry>& child);

private:
    friend class XmlRpcParser;

    Members zValue;
    // The member name read most recently and not yet used.
    String zName;
};

// The values of a call or a response: the children of one root Array, never missing.
class VIMU_EXPORT Params {
public:
    const Array& params() const { return zRoot->castArray(); }

protected:
    // An empty root Array.
    Params();

    ConstRef<Entry> zRoot;
};

// Parameter `number` (counted from 1) of a received message, converted to T on every use
// with the Variant conversions and their errors. The Params must outlive the accessor.
template <class T> class TemplateParam {
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, long long> || std::is_same_v<T, double>
                      || std::is_same_v<T, bool> || std::is_same_v<T, String> || std::is_same_v<T, TimeStamp>,
                  "XML-RPC parameters read as int, long long, double, bool, String or TimeStamp");

public:
    TemplateParam(const Params* params, int number) : zParams(params), zIndex(number > 0 ? number - 1 : -1) {}

    operator T() const
    {
        const Variant value = zParams->params()[zIndex].scalarValue();
        if constexpr (std::is_same_v<T, int>)
            return value.asInt32();
        else if constexpr (std::is_same_v<T, long long>)
            return value.asInt64();
        else if constexpr (std::is_same_v<T, double>)
            return value.asDouble();
        else if constexpr (std::is_same_v<T, bool>)
            return value.asBool();
        else if constexpr (std::is_same_v<T, String>)
            return value.asString();
        else
            return value.asTimeStamp();
    }

private:
    const Params* zParams;
    int zIndex;
};

} // namespace XmlRpc
} // namespace Vimu
