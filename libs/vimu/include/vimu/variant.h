// The typed value of the system: database fields and query parameters, XML-RPC scalars and
// the cells of table rows.
//
// A Variant holds one value of eleven types, or nothing. A null Variant keeps its type (a
// NULL column read as an integer is a null tpInt64). Every value reads back as any type
// through a fixed set of conversions, each of which either succeeds by its rule or throws
// one stated error; nothing is guessed:
//
//     Vimu::Variant v(Vimu::String("42"));
//     int n = v.asInt32();                   // 42
//     v.convert(Vimu::Variant::tpDouble);    // now the double 42.0
//     Vimu::Variant(Vimu::Variant::tpInt64).isNull();   // true: a typed null
//     v.asDate();                            // throws 6008 "Convert to 'Date' failed"
//
// Equality and ordering work across the four numeric types (the left operand's type
// decides) and otherwise only between values of one type. Copies share the storage of
// texts and byte arrays; a string list is copied element by element. A content digest
// (tcrypt::Hash) travels as a byte array of exactly 32 bytes.
//
// Failures are Vimu::Error values thrown as the base class: 6007 "Variant is NULL" when a
// null value is read as a number, date or time, 6008 "Convert to '<Type>' failed" for a
// conversion the rules do not allow or a text that does not read as the target.
//
// A Variant has no lock: one writer, or several readers at once.
#pragma once

#include <vimu/cowbuffer.h>
#include <vimu/datetime.h>
#include <vimu/global.h>
#include <vimu/string.h>

#include <list>

namespace tcrypt {
class Hash;
}

namespace Vimu {

class VIMU_EXPORT Variant {
public:
    // The numbers are stored by callers and passed to the database layer.
    enum Type : unsigned int {
        tpBool = 0,
        tpInt32 = 1,
        tpInt64 = 2,
        tpFloat = 3,
        tpDouble = 4,
        tpString = 5,
        tpStringList = 6,
        tpByteArray = 7,
        tpDate = 8,
        tpTime = 9,
        tpTimeStamp = 10,
        tpNone = 11
    };

    // The text type of asString and setString: a Vimu::String.
    class String : public Vimu::String {
    public:
        using Vimu::String::String;
        String() noexcept = default;
        String(const Vimu::String& text) : Vimu::String(text) {}
        String(Vimu::String&& text) noexcept : Vimu::String(static_cast<Vimu::String&&>(text)) {}
    };

    using StringList = std::list<Vimu::String>;

    // Bytes with copy-on-write storage: up to 63 bytes in place, longer ones in a counted
    // block that copies share.
    class VIMU_EXPORT ByteArray {
    public:
        ByteArray() noexcept = default;
        // A negative length means up to the first zero byte.
        ByteArray(const char* bytes, int length);

        int size() const noexcept { return zBytes.length(); }
        // Null when there are no bytes.
        const char* constData() const noexcept { return zBytes.length() > 0 ? zBytes.constData() : nullptr; }
        // Makes a shared block private first.
        char* data() { return zBytes.data(); }

        bool operator==(const ByteArray& o) const noexcept;
        bool operator!=(const ByteArray& o) const noexcept { return !(*this == o); }

    private:
        friend class Variant;
        // Room for `length` bytes and the zero byte behind them, which is written; the
        // length is set. Returns where the bytes go.
        char* zAlloc(int length);

        // 64 units of room hold 63 bytes and the zero byte kept behind them.
        Buffer<char, 64> zBytes;
    };

    // The size of a Variant object.
    static const int sizeOf;

    // tpNone: empty, and null.
    Variant() noexcept;
    // A null value of type t.
    explicit Variant(Type t);
    Variant(bool value);
    Variant(int value);
    Variant(long long value);
    Variant(float value);
    Variant(double value);
    // A null text gives a null tpString.
    Variant(const Vimu::String& text);
    // UTF-8 text; without this a literal would turn into a bool.
    Variant(const char* utf8);
    Variant(const StringList& list);
    Variant(const ByteArray& bytes);
    Variant(const Date& date);
    Variant(const Time& time);
    Variant(const TimeStamp& stamp);
    // The digest's 32 bytes as a tpByteArray.
    Variant(const tcrypt::Hash& hash);
    // A null source gives a null of its type.
    Variant(const Variant& other);
    // Takes the other's value; the other becomes empty.
    Variant(Variant&& other) noexcept;
    ~Variant();

    // A self-assignment changes nothing.
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;

    // Each setter replaces the value and its type; only setString of a null text gives a
    // null value (a null TimeStamp set here is a value).
    Variant& setBool(bool value);
    Variant& setInt32(int value);
    Variant& setInt64(long long value);
    Variant& setFloat(float value);
    Variant& setDouble(double value);
    Variant& setString(const String& text);
    Variant& setStringList(const StringList& list);
    Variant& setByteArray(const ByteArray& bytes);
    Variant& setDate(const Date& date);
    Variant& setTime(const Time& time);
    Variant& setTimeStamp(const TimeStamp& stamp);
    Variant& setHash(const tcrypt::Hash& hash);

    // The type, null or not.
    Type type() const noexcept { return static_cast<Type>(zType & ~tpNull); }
    // A typed null, tpNone, or a tpString holding the null string.
    bool isNull() const noexcept;
    // Back to tpNone.
    void clear() noexcept;
    // Changes the value in place to type t; a null stays a null of type t. A failed
    // conversion leaves the value as it was. An unknown t changes nothing.
    Variant& convert(Type t);

    // The value as each type; the Variant itself is unchanged.
    bool asBool() const;
    int asInt32() const;
    long long asInt64() const;
    float asFloat() const;
    double asDouble() const;
    // Null for a null value; a time stamp reads as local time "2024-02-07T09:05:03".
    String asString() const;
    // Empty for a null value; a single value gives a list of its asString.
    StringList asStringList() const;
    // Empty for a null value; numbers as their bytes in memory, texts as UTF-8 with a zero
    // byte behind.
    ByteArray asByteArray() const;
    Date asDate() const;
    Time asTime() const;
    TimeStamp asTimeStamp() const;
    // The digest of a 32-byte value; any other length throws errFormatError "Can not
    // convert Variant to Hash". (A template only so that this header needs no hash type.)
    template <class H = tcrypt::Hash> H asHash() const
    {
        static_assert(sizeof(H) == 32, "a content digest has 32 bytes");
        H hash;
        zHashImage(reinterpret_cast<unsigned char*>(&hash));
        return hash;
    }
    // The held text of a tpString (the null string for a null one); other types throw
    // errTextConvert.
    const String& asStringRef() const;

    // Both null is equal; else the types must be both numeric or the same, and the values
    // compare in the left operand's type.
    bool operator==(const Variant& o) const;
    bool operator!=(const Variant& o) const { return !(*this == o); }
    // This value sorts before o. Nulls, string lists, byte arrays and types that do not
    // compare throw errInvalidArgument.
    bool cmpLess(const Variant& o) const;

private:
    static constexpr unsigned int tpNull = 0x08000000u;

    union Storage {
        Storage() noexcept {}
        ~Storage() {}

        int i32; // also tpBool, as 0 or 1
        long long i64;
        float f32;
        double f64;
        String text; // constructed for every tpString, null or not
        StringList* list;
        ByteArray bytes;
        Date date;
        Time time;
        TimeStamp stamp;
    };

    // The null error 6007 "Variant is NULL".
    void xCheckNull() const;
    // Releases what the storage holds; the type word is left to the caller.
    void zRelease() noexcept;
    // Takes the value of `other`, which becomes tpNone; this holds nothing before.
    void zTake(Variant& other) noexcept;
    // Replaces this value with `other`'s.
    void zAssign(Variant&& other) noexcept;
    // The 32 bytes of a digest value into `out`.
    void zHashImage(unsigned char* out) const;

    Storage zData;
    unsigned int zType;
};

} // namespace Vimu
