// Variant values: storage, conversions and comparison.
#include <vimu/variant.h>

#include <vimu/error.h>
#include <vimu/strcompare.h>
#include <vimu/strnumber.h>

#include "text/numconv_p.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace Vimu {

namespace {

constexpr int kHashSize = 32;

Error convertError(const char* target)
{
    String text("Convert to '");
    text << target << "' failed";
    return Error(Error::codeFormatError, text);
}

bool isNumeric(Variant::Type t) noexcept
{
    return t == Variant::tpInt32 || t == Variant::tpInt64 || t == Variant::tpFloat || t == Variant::tpDouble;
}

// Out of range and NaN give the lowest value, as the processor's own conversion does.
int doubleToInt32(double v) noexcept
{
    if (v > -2147483649.0 && v < 2147483648.0)
        return static_cast<int>(v);
    return INT_MIN;
}

bool sameText(const String& a, const String& b)
{
    return Internal::strcmp(a.constData(), a.size(), b.constData(), b.size()) == 0;
}

} // namespace

const int Variant::sizeOf = sizeof(Variant);

// ---- ByteArray ----

Variant::ByteArray::ByteArray(const char* bytes, int length)
{
    if (length < 0)
        length = bytes ? static_cast<int>(std::strlen(bytes)) : 0;
    if (length <= 0 || !bytes)
        return;
    std::memcpy(zAlloc(length), bytes, static_cast<std::size_t>(length));
}

char* Variant::ByteArray::zAlloc(int length)
{
    // From 64 bytes on the zero byte no longer fits in place: a block takes them.
    char* out = zBytes.reserve(length + 1);
    out[length] = 0;
    zBytes.setLength(length);
    return out;
}

bool Variant::ByteArray::operator==(const ByteArray& o) const noexcept
{
    const int n = size();
    return n == o.size() && (n == 0 || std::memcmp(constData(), o.constData(), static_cast<std::size_t>(n)) == 0);
}

// ---- Construction and storage ----

Variant::Variant() noexcept : zType(tpNone) {}

Variant::Variant(Type t) : zType(static_cast<unsigned int>(t) | tpNull)
{
    if (t == tpString)
        new (&zData.text) String();
}

Variant::Variant(bool value) : zType(tpBool)
{
    zData.i32 = value ? 1 : 0;
}

Variant::Variant(int value) : zType(tpInt32)
{
    zData.i32 = value;
}

Variant::Variant(long long value) : zType(tpInt64)
{
    zData.i64 = value;
}

Variant::Variant(float value) : zType(tpFloat)
{
    zData.f32 = value;
}

Variant::Variant(double value) : zType(tpDouble)
{
    zData.f64 = value;
}

Variant::Variant(const Vimu::String& text) : zType(tpString)
{
    new (&zData.text) String(text);
}

Variant::Variant(const char* utf8) : Variant(Vimu::String(utf8)) {}

Variant::Variant(const StringList& list) : zType(tpStringList)
{
    zData.list = new StringList(list);
}

Variant::Variant(const ByteArray& bytes) : zType(tpByteArray)
{
    new (&zData.bytes) ByteArray(bytes);
}

Variant::Variant(const Date& date) : zType(tpDate)
{
    new (&zData.date) Date(date);
}

Variant::Variant(const Time& time) : zType(tpTime)
{
    new (&zData.time) Time(time);
}

Variant::Variant(const TimeStamp& stamp) : zType(tpTimeStamp)
{
    new (&zData.stamp) TimeStamp(stamp);
}

Variant::Variant(const tcrypt::Hash& hash) : Variant(ByteArray(reinterpret_cast<const char*>(&hash), kHashSize)) {}

Variant::Variant(const Variant& other) : zType(tpNone)
{
    const Type t = other.type();
    if (other.isNull()) {
        zType = static_cast<unsigned int>(t) | tpNull;
        if (t == tpString)
            new (&zData.text) String();
        return;
    }
    switch (t) {
    case tpString:
        new (&zData.text) String(other.zData.text);
        break;
    case tpStringList:
        zData.list = new StringList(*other.zData.list);
        break;
    case tpByteArray:
        new (&zData.bytes) ByteArray(other.zData.bytes);
        break;
    default:
        // The rest are plain values.
        std::memcpy(static_cast<void*>(&zData), &other.zData, sizeof(zData));
        break;
    }
    zType = t;
}

Variant::Variant(Variant&& other) noexcept : zType(tpNone)
{
    zTake(other);
}

Variant::~Variant()
{
    clear();
}

void Variant::zRelease() noexcept
{
    switch (type()) {
    case tpString:
        zData.text.~String();
        break;
    case tpStringList:
        if (!(zType & tpNull))
            delete zData.list;
        break;
    case tpByteArray:
        if (!(zType & tpNull))
            zData.bytes.~ByteArray();
        break;
    default:
        break;
    }
}

void Variant::zTake(Variant& other) noexcept
{
    const Type t = other.type();
    const bool held = !(other.zType & tpNull);
    if (t == tpString)
        new (&zData.text) String(static_cast<Vimu::String&&>(other.zData.text));
    else if (t == tpByteArray && held)
        new (&zData.bytes) ByteArray(static_cast<ByteArray&&>(other.zData.bytes));
    else
        // Plain values and the list pointer move as they are; the other lets go below.
        std::memcpy(static_cast<void*>(&zData), &other.zData, sizeof(zData));
    zType = other.zType;
    if (t == tpStringList)
        other.zType = tpNone; // the list is ours now
    else
        other.clear();
}

void Variant::zAssign(Variant&& other) noexcept
{
    zRelease();
    zType = tpNone;
    zTake(other);
}

Variant& Variant::operator=(const Variant& other)
{
    if (this != &other) {
        // The copy first: a failing copy leaves this value as it was.
        Variant copy(other);
        zAssign(std::move(copy));
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept
{
    if (this != &other)
        zAssign(std::move(other));
    return *this;
}

bool Variant::isNull() const noexcept
{
    const Type t = type();
    return (zType & tpNull) || t == tpNone || (t == tpString && zData.text.isNull());
}

void Variant::clear() noexcept
{
    zRelease();
    zType = tpNone;
}

// ---- Setters ----
// Each builds the new value first, so a setter given a part of this Variant's own value
// (v.setString(v.asStringRef())) reads it before it is released.

Variant& Variant::setBool(bool value)
{
    zAssign(Variant(value));
    return *this;
}

Variant& Variant::setInt32(int value)
{
    zAssign(Variant(value));
    return *this;
}

Variant& Variant::setInt64(long long value)
{
    zAssign(Variant(value));
    return *this;
}

Variant& Variant::setFloat(float value)
{
    zAssign(Variant(value));
    return *this;
}

Variant& Variant::setDouble(double value)
{
    zAssign(Variant(value));
    return *this;
}

Variant& Variant::setString(const String& text)
{
    zAssign(Variant(static_cast<const Vimu::String&>(text)));
    return *this;
}

Variant& Variant::setStringList(const StringList& list)
{
    zAssign(Variant(list));
    return *this;
}

Variant& Variant::setByteArray(const ByteArray& bytes)
{
    zAssign(Variant(bytes));
    return *this;
}

Variant& Variant::setDate(const Date& date)
{
    zAssign(Variant(date));
    return *this;
}

Variant& Variant::setTime(const Time& time)
{
    zAssign(Variant(time));
    return *this;
}

Variant& Variant::setTimeStamp(const TimeStamp& stamp)
{
    zAssign(Variant(stamp));
    return *this;
}

Variant& Variant::setHash(const tcrypt::Hash& hash)
{
    zAssign(Variant(hash));
    return *this;
}

// ---- Conversions ----

void Variant::xCheckNull() const
{
    if (isNull())
        throw Error(Error::codeObjectIsClosed, "Variant is NULL");
}

bool Variant::asBool() const
{
    xCheckNull();
    switch (type()) {
    case tpBool:
    case tpInt32:
        return zData.i32 != 0;
    case tpInt64:
        return zData.i64 != 0;
    case tpString: {
        bool ok = false;
        const bool value = Internal::toBool(zData.text.constData(), zData.text.size(), &ok);
        if (ok)
            return value;
        break;
    }
    default:
        break;
    }
    throw convertError("Bool");
}

int Variant::asInt32() const
{
    xCheckNull();
    switch (type()) {
    case tpBool:
    case tpInt32:
        return zData.i32;
    case tpInt64:
        // The lower bound is kept symmetric with the upper one.
        if (zData.i64 < -2147483647LL || zData.i64 > 2147483647LL)
            throw errBufferTooSmall("Variant::asInt32");
        return static_cast<int>(zData.i64);
    case tpFloat:
        return doubleToInt32(zData.f32);
    case tpDouble:
        return doubleToInt32(zData.f64);
    case tpString: {
        bool ok = false;
        const int value = Internal::toInt(zData.text.constData(), zData.text.size(), 10, &ok, false);
        if (ok)
            return value;
        break;
    }
    default:
        break;
    }
    throw convertError("Int32");
}

long long Variant::asInt64() const
{
    xCheckNull();
    switch (type()) {
    case tpBool:
    case tpInt32:
        return zData.i32;
    case tpInt64:
        return zData.i64;
    case tpFloat:
        return Internal::truncToInt64(zData.f32);
    case tpDouble:
        return Internal::truncToInt64(zData.f64);
    case tpString: {
        bool ok = false;
        const long long value =
            Internal::stringToLongLong(zData.text.constData(), zData.text.size(), 10, &ok, false);
        if (ok)
            return value;
        break;
    }
    default:
        break;
    }
    throw convertError("Int64");
}

float Variant::asFloat() const
{
    xCheckNull();
    switch (type()) {
    case tpInt32:
        return static_cast<float>(zData.i32);
    case tpInt64:
        return static_cast<float>(zData.i64);
    case tpFloat:
        return zData.f32;
    case tpDouble:
        return static_cast<float>(zData.f64);
    case tpString: {
        bool ok = false;
        const double value = Internal::stringToDouble(zData.text.constData(), zData.text.size(), &ok, false);
        if (ok)
            return static_cast<float>(value);
        break;
    }
    default:
        break;
    }
    throw convertError("Float");
}

double Variant::asDouble() const
{
    xCheckNull();
    switch (type()) {
    case tpInt32:
        return zData.i32;
    case tpInt64:
        return static_cast<double>(zData.i64);
    case tpFloat:
        return zData.f32;
    case tpDouble:
        return zData.f64;
    case tpString: {
        bool ok = false;
        const double value = Internal::stringToDouble(zData.text.constData(), zData.text.size(), &ok, false);
        if (ok)
            return value;
        break;
    }
    default:
        break;
    }
    throw convertError("Double");
}

Variant::String Variant::asString() const
{
    if (isNull())
        return String();
    switch (type()) {
    case tpBool:
        return String(zData.i32 ? Internal::sTrue() : Internal::sFalse());
    case tpInt32:
        return Internal::longLongToString(zData.i32, "%d");
    case tpInt64:
        return Internal::longLongToString(zData.i64, "%d");
    case tpFloat:
        return Internal::doubleToString(zData.f32, "%.6g");
    case tpDouble:
        return Internal::doubleToString(zData.f64, "%.6g");
    case tpString:
        return zData.text;
    case tpStringList:
        return Vimu::String::join(*zData.list, ',');
    case tpDate:
        return zData.date.dateISOString();
    case tpTime:
        return zData.time.timeISOString(false);
    case tpTimeStamp:
        return zData.stamp.local().asString(IsoDateTime);
    default:
        break;
    }
    throw convertError("String");
}

Variant::StringList Variant::asStringList() const
{
    if (isNull())
        return StringList();
    if (type() == tpStringList)
        return *zData.list;
    return StringList{asString()};
}

Variant::ByteArray Variant::asByteArray() const
{
    if (isNull())
        return ByteArray();
    switch (type()) {
    case tpInt32:
    case tpFloat:
        return ByteArray(reinterpret_cast<const char*>(&zData), 4);
    case tpInt64:
    case tpDouble:
        return ByteArray(reinterpret_cast<const char*>(&zData), 8);
    case tpString: {
        // The text's UTF-8 bytes, whatever the process locale, and the zero byte that ends
        // them: a conversion to a local code page would lose the characters it lacks.
        const int n = zData.text.size().bytes();
        ByteArray bytes;
        char* out = bytes.zAlloc(n + 1);
        if (n > 0)
            std::memcpy(out, zData.text.constData(), static_cast<std::size_t>(n));
        out[n] = 0;
        return bytes;
    }
    case tpByteArray:
        return zData.bytes;
    default:
        break;
    }
    throw convertError("ByteArray");
}

Date Variant::asDate() const
{
    xCheckNull();
    switch (type()) {
    case tpString:
        return Date::fromISOStr(zData.text);
    case tpDate:
        return zData.date;
    case tpTimeStamp:
        return Date(zData.stamp.local());
    default:
        break;
    }
    throw convertError("Date");
}

Time Variant::asTime() const
{
    xCheckNull();
    switch (type()) {
    case tpString:
        return Time::fromISOStr(zData.text);
    case tpTime:
        return zData.time;
    case tpTimeStamp:
        return Time(zData.stamp.local());
    default:
        break;
    }
    throw convertError("Time");
}

TimeStamp Variant::asTimeStamp() const
{
    xCheckNull();
    switch (type()) {
    case tpDouble:
        return TimeStamp::fromMilleniumSec(zData.f64);
    case tpString:
        return TimeStamp::fromISOStr(zData.text);
    case tpTimeStamp:
        return zData.stamp;
    default:
        break;
    }
    throw convertError("TimeStamp");
}

void Variant::zHashImage(unsigned char* out) const
{
    const ByteArray bytes = asByteArray();
    if (bytes.size() != kHashSize)
        throw errFormatError("Can not convert Variant to Hash");
    std::memcpy(out, bytes.constData(), kHashSize);
}

const Variant::String& Variant::asStringRef() const
{
    if (type() != tpString)
        throw errTextConvert();
    return zData.text;
}

Variant& Variant::convert(Type t)
{
    if (static_cast<unsigned int>(t) > tpNone)
        return *this;
    if (isNull()) {
        zRelease();
        zType = static_cast<unsigned int>(t) | tpNull;
        if (t == tpString)
            new (&zData.text) String();
        return *this;
    }
    switch (t) {
    case tpBool:
        return setBool(asBool());
    case tpInt32:
        return setInt32(asInt32());
    case tpInt64:
        return setInt64(asInt64());
    case tpFloat:
        return setFloat(asFloat());
    case tpDouble:
        return setDouble(asDouble());
    case tpString:
        return setString(asString());
    case tpStringList:
        return setStringList(asStringList());
    case tpByteArray:
        return setByteArray(asByteArray());
    case tpDate:
        return setDate(asDate());
    case tpTime:
        return setTime(asTime());
    case tpTimeStamp:
        return setTimeStamp(asTimeStamp());
    case tpNone:
        clear();
        break;
    }
    return *this;
}

// ---- Comparison ----

bool Variant::operator==(const Variant& o) const
{
    const bool thisNull = isNull();
    const bool otherNull = o.isNull();
    if (thisNull || otherNull)
        return thisNull && otherNull;
    const Type t = type();
    if (isNumeric(t) ? !isNumeric(o.type()) : t != o.type())
        return false;
    switch (t) {
    case tpBool:
        return asBool() == o.asBool();
    case tpInt32:
        return asInt32() == o.asInt32();
    case tpInt64:
        return asInt64() == o.asInt64();
    case tpFloat:
        return asFloat() == o.asFloat();
    case tpDouble:
        return asDouble() == o.asDouble();
    case tpString:
        return sameText(zData.text, o.zData.text);
    case tpStringList: {
        const StringList& a = *zData.list;
        const StringList& b = *o.zData.list;
        if (a.size() != b.size())
            return false;
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (!sameText(*i, *j))
                return false;
        return true;
    }
    case tpByteArray:
        return zData.bytes == o.zData.bytes;
    case tpDate:
        return zData.date == o.zData.date;
    case tpTime:
        return zData.time == o.zData.time;
    case tpTimeStamp:
        return zData.stamp == o.zData.stamp;
    default:
        return false;
    }
}

bool Variant::cmpLess(const Variant& o) const
{
    if (isNull() || o.isNull())
        throw errInvalidArgument("isNull() || o.isNull()");
    const Type t = type();
    if (isNumeric(t) ? !isNumeric(o.type()) : t != o.type())
        throw errInvalidArgument("type() is incompatible with o.type()");
    switch (t) {
    case tpBool:
    case tpInt32:
        return asInt32() < o.asInt32();
    case tpInt64:
        return asInt64() < o.asInt64();
    case tpFloat:
        return asFloat() < o.asFloat();
    case tpDouble:
        return asDouble() < o.asDouble();
    case tpString:
        return zData.text < o.zData.text;
    case tpDate:
        return zData.date < o.zData.date;
    case tpTime:
        return zData.time < o.zData.time;
    case tpTimeStamp:
        return zData.stamp < o.zData.stamp;
    default:
        break;
    }
    throw errInvalidArgument("Invalid type for Less comparison");
}

} // namespace Vimu
