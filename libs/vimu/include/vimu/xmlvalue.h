// The typed values of the configuration tree (<vimu/xmltree.h>) and their text forms.
//
//     Vimu::xmlInt port(this, "port", 8080);       // <port>8080</port>
//     Vimu::xmlString name(this, "name");          // mandatory
//     port.xSet(9090);
//     int p = port.xGet();
//
// | class          | value         | type name   | text                                   |
// |----------------|---------------|-------------|----------------------------------------|
// | xmlInt         | int           | "int32"     | decimal; "0x.." hexadecimal on input   |
// | xmlInt64       | long long     | "int64"     | decimal                                |
// | xmlDouble      | double        | "double"    | "%.24g" (exact), defaults "%.6g"       |
// | xmlBool        | bool          | "bool"      | "true"/"false"; on/off, t/f, numbers   |
// | xmlString      | String        | "string"    | as it is, blanks kept                  |
// | xmlSecret      | String        | "string"    | as it is; shown as "***"               |
// | xmlBinary      | Buffer<512>   | "binary"    | Base64                                 |
// | xmlTimeStamp   | TimeStamp     | "timestamp" | UTC "2024-02-07T09:05:03Z"             |
// | xmlIpAddrMask  | IpAddrMask    | "ipmask"    | "10.0.0.0/8"                           |
//
// Every type but the string reads its text trimmed. An element with no text leaves a value
// as it was, except a string, which becomes the null string.
#pragma once

#include <vimu/bufstream.h>
#include <vimu/binbase.h>
#include <vimu/cowbuffer.h>
#include <vimu/datetime.h>
#include <vimu/global.h>
#include <vimu/ipaddrmask.h>
#include <vimu/string.h>
#include <vimu/xmltree.h>

namespace Vimu {

class VIMU_EXPORT xmlInt : public xmlValue<int> {
public:
    using xmlValue<int>::xmlValue;
    using xmlValue<int>::operator=;

    String xValueType() const override;
    // The low 16 bits when the magnitude is at most 65535 (40000 gives -25536); 6005
    // "xmlConfig. Value is too big" with the path otherwise.
    short xAsShort() const;
    // 6005 "xmlConfig. Value is negative" with the path for a negative value.
    unsigned int xAsUnsigned() const;

protected:
    // Signed first, then as an unsigned bit pattern, so 4294967295 and 0xFFFFFFFF give -1.
    bool zFromStr(const String& text) override;
    String zToStr() const override;
    String zDefaultStr() const override;
};

class VIMU_EXPORT xmlInt64 : public xmlValue<long long> {
public:
    using xmlValue<long long>::xmlValue;
    using xmlValue<long long>::operator=;

    String xValueType() const override;
    // The low 32 bits when the magnitude is at most 4294967295; 6005 otherwise.
    int xAsInt() const;
    unsigned long long xAsUnsigned() const;

protected:
    bool zFromStr(const String& text) override;
    String zToStr() const override;
    String zDefaultStr() const override;
};

class VIMU_EXPORT xmlDouble : public xmlValue<double> {
public:
    using xmlValue<double>::xmlValue;
    using xmlValue<double>::operator=;

    String xValueType() const override;

protected:
    bool zFromStr(const String& text) override;
    String zToStr() const override;
    String zDefaultStr() const override;
};

class VIMU_EXPORT xmlBool : public xmlValue<bool> {
public:
    using xmlValue<bool>::xmlValue;
    using xmlValue<bool>::operator=;

    String xValueType() const override;

protected:
    bool zFromStr(const String& text) override;
    String zToStr() const override;
    String zDefaultStr() const override;
};

class VIMU_EXPORT xmlString : public xmlValue<String> {
public:
    using xmlValue<String>::xmlValue;
    using xmlValue<String>::operator=;

    String xValueType() const override;

protected:
    bool zFromStr(const String& text) override;
    String zToStr() const override;
    String zDefaultStr() const override;
    // Defined, and the null string.
    bool zLoadAsNull() override;
};

// A string that is a secret (a key password, a proxy password). The stored file keeps it as
// it is, since the file format says so, but no print shows it: a schema (and so
// "--describe_xml_conf") gives "***" for a set default.
class VIMU_EXPORT xmlSecret : public xmlString {
public:
    using xmlString::xmlString;
    using xmlString::operator=;

    // What is shown in place of a set value.
    static const char* const shown;

protected:
    String zDefaultStr() const override;
};

class VIMU_EXPORT xmlBinary : public xmlValue<Buffer<char, 512>> {
public:
    using xmlValue<Buffer<char, 512>>::xmlValue;
    using xmlValue<Buffer<char, 512>>::operator=;

    String xValueType() const override;
    // Marks the value defined and returns a writer that appends to its bytes.
    BufIn<512> dataIn();

protected:
    // An odd length fails; a length that is not a whole number of Base64 groups or text
    // that is not 7-bit throws 6005 from the decoder.
    bool zFromStr(const String& text) override;
    String zToStr() const override;
    String zDefaultStr() const override;
};

class VIMU_EXPORT xmlTimeStamp : public xmlValue<TimeStamp> {
public:
    using xmlValue<TimeStamp>::xmlValue;
    using xmlValue<TimeStamp>::operator=;

    String xValueType() const override;

protected:
    bool zFromStr(const String& text) override;
    // UTC, whole seconds; a null stamp gives the empty text.
    String zToStr() const override;
    String zDefaultStr() const override;
};

class VIMU_EXPORT xmlIpAddrMask : public xmlValue<IpAddrMask> {
public:
    using xmlValue<IpAddrMask>::xmlValue;
    using xmlValue<IpAddrMask>::operator=;

    String xValueType() const override;

protected:
    bool zFromStr(const String& text) override;
    String zToStr() const override;
    String zDefaultStr() const override;
};

} // namespace Vimu
