#include <vimu/xmlvalue.h>

#include <vimu/binbase.h>
#include <vimu/strnumber.h>

namespace Vimu {

namespace {

StrCur sizeOf(const String& text) { return text.isNull() ? StrCur() : text.size(); }

String intText(long long value) { return Internal::longLongToString(value, "%d"); }

// The text itself when there is nothing to trim (a visible 7-bit character at each end, as
// almost every stored value has), else its trimmed copy, kept in `keep`.
const String& trimmedText(const String& text, String& keep)
{
    const auto visible = [](unsigned char c) { return c > 0x20 && c < 0x7F; };
    if (!text.isEmpty()) {
        const unsigned char* p = text.constData();
        if (visible(p[0]) && visible(p[text.size().bytes() - 1]))
            return text;
    }
    keep = text.trimmed();
    return keep;
}

} // namespace

// ---- xmlInt ----

String xmlInt::xValueType() const { return String("int32"); }

bool xmlInt::zFromStr(const String& text)
{
    const unsigned char* data = text.constData();
    StrCur size = sizeOf(text);
    int base = 10;
    String keep;
    if (size.bytes() >= 2 && data[0] == '0' && (data[1] == 'x' || data[1] == 'X')) {
        // Only the decimal form is trimmed: a hexadecimal text with blanks around it is no number.
        data += 2;
        size -= StrCur(2);
        const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        if (size.bytes() == 0 || blank(data[0]) || blank(data[size.bytes() - 1]))
            return false;
        base = 16;
    } else {
        const String& trimmed = trimmedText(text, keep);
        data = trimmed.constData();
        size = sizeOf(trimmed);
        if (size.bytes() == 0)
            return false;
    }
    bool ok = false;
    const int value = Internal::toInt(data, size, base, &ok, false);
    if (ok) {
        zValue = value;
        return true;
    }
    // Files written elsewhere keep unsigned bit patterns such as 0xFFFFFFFF.
    const unsigned int bits = Internal::toUInt(data, size, base, &ok, false);
    if (!ok)
        return false;
    zValue = static_cast<int>(bits);
    return true;
}

String xmlInt::zToStr() const { return intText(zValue); }

String xmlInt::zDefaultStr() const { return intText(zDefault); }

short xmlInt::xAsShort() const
{
    if (zValue > 65535 || zValue < -65535)
        throw Error(Error::codeInvalidArgument, "xmlConfig. Value is too big") << *xFullXMLPath();
    return static_cast<short>(static_cast<unsigned short>(static_cast<unsigned int>(zValue) & 0xFFFFu));
}

unsigned int xmlInt::xAsUnsigned() const
{
    if (zValue < 0)
        throw Error(Error::codeInvalidArgument, "xmlConfig. Value is negative") << *xFullXMLPath();
    return static_cast<unsigned int>(zValue);
}

// ---- xmlInt64 ----

String xmlInt64::xValueType() const { return String("int64"); }

bool xmlInt64::zFromStr(const String& text)
{
    String keep;
    const String& trimmed = trimmedText(text, keep);
    if (trimmed.isEmpty())
        return false;
    bool ok = false;
    const long long value = Internal::stringToLongLong(trimmed.constData(), trimmed.size(), 10, &ok, false);
    if (!ok)
        return false;
    zValue = value;
    return true;
}

String xmlInt64::zToStr() const { return intText(zValue); }

String xmlInt64::zDefaultStr() const { return intText(zDefault); }

int xmlInt64::xAsInt() const
{
    if (zValue > 4294967295LL || zValue < -4294967295LL)
        throw Error(Error::codeInvalidArgument, "xmlConfig. Value is too big") << *xFullXMLPath();
    return static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long long>(zValue) & 0xFFFFFFFFull));
}

unsigned long long xmlInt64::xAsUnsigned() const
{
    if (zValue < 0)
        throw Error(Error::codeInvalidArgument, "xmlConfig. Value is negative") << *xFullXMLPath();
    return static_cast<unsigned long long>(zValue);
}

// ---- xmlDouble ----

String xmlDouble::xValueType() const { return String("double"); }

bool xmlDouble::zFromStr(const String& text)
{
    String keep;
    const String& trimmed = trimmedText(text, keep);
    if (trimmed.isEmpty())
        return false;
    bool ok = false;
    const double value = Internal::stringToDouble(trimmed.constData(), trimmed.size(), &ok, false);
    if (!ok)
        return false;
    zValue = value;
    return true;
}

// 24 significant digits bring every double back exactly.
String xmlDouble::zToStr() const { return Internal::doubleToString(zValue, "%.24g"); }

String xmlDouble::zDefaultStr() const { return Internal::doubleToString(zDefault, "%.6g"); }

// ---- xmlBool ----

String xmlBool::xValueType() const { return String("bool"); }

bool xmlBool::zFromStr(const String& text)
{
    String keep;
    const String& trimmed = trimmedText(text, keep);
    if (trimmed.isEmpty())
        return false;
    bool ok = false;
    const bool value = Internal::toBool(trimmed.constData(), trimmed.size(), &ok);
    if (!ok)
        return false;
    zValue = value;
    return true;
}

String xmlBool::zToStr() const { return String(zValue ? Internal::sTrue() : Internal::sFalse()); }

String xmlBool::zDefaultStr() const { return String(zDefault ? Internal::sTrue() : Internal::sFalse()); }

// ---- xmlString ----

String xmlString::xValueType() const { return String("string"); }

bool xmlString::zFromStr(const String& text)
{
    zValue = text;
    return true;
}

String xmlString::zToStr() const { return zValue; }

String xmlString::zDefaultStr() const { return zDefault; }

bool xmlString::zLoadAsNull()
{
    zValue = String();
    zDefined = true;
    return true;
}

// ---- xmlSecret ----

const char* const xmlSecret::shown = "***";

String xmlSecret::zDefaultStr() const
{
    return zDefault.isEmpty() ? zDefault : String(shown);
}

// ---- xmlBinary ----

String xmlBinary::xValueType() const { return String("binary"); }

BufIn<512> xmlBinary::dataIn()
{
    zDefined = true;
    return BufIn<512>(zValue);
}

bool xmlBinary::zFromStr(const String& text)
{
    String keep;
    const String& trimmed = trimmedText(text, keep);
    const int length = trimmed.isNull() ? 0 : trimmed.size().bytes();
    if (length % 2 != 0)
        return false;
    Buffer<char, 512> bytes;
    const int room = binImportNeededLen(Base64, length);
    bytes.resize(room);
    const int decoded = room > 0 ? binImport(Base64, bytes.charPtr(), room, trimmed) : 0;
    bytes.resize(decoded);
    zValue = bytes;
    return true;
}

String xmlBinary::zToStr() const
{
    return zValue.isEmpty() ? String("") : binExport(Base64, zValue.constData(), zValue.length());
}

String xmlBinary::zDefaultStr() const
{
    return zDefault.isEmpty() ? String("") : binExport(Base64, zDefault.constData(), zDefault.length());
}

// ---- xmlTimeStamp ----

namespace {

String stampText(const TimeStamp& stamp)
{
    if (stamp.isNull())
        return String("");
    String text = stamp.utc().asString(IsoDateTime);
    text << 'Z';
    return text;
}

} // namespace

String xmlTimeStamp::xValueType() const { return String("timestamp"); }

bool xmlTimeStamp::zFromStr(const String& text)
{
    String keep;
    try {
        zValue = TimeStamp::fromISOStr(trimmedText(text, keep));
        return true;
    } catch (const Error&) {
        // Not a time: the caller reports the failed conversion with the node's path.
        return false;
    }
}

String xmlTimeStamp::zToStr() const { return stampText(zValue); }

String xmlTimeStamp::zDefaultStr() const { return stampText(zDefault); }

// ---- xmlIpAddrMask ----

String xmlIpAddrMask::xValueType() const { return String("ipmask"); }

bool xmlIpAddrMask::zFromStr(const String& text)
{
    String keep;
    try {
        zValue = IpAddrMask::fromStr(trimmedText(text, keep));
        return true;
    } catch (const Error&) {
        // As above: reported by the caller with the path.
        return false;
    }
}

String xmlIpAddrMask::zToStr() const { return zValue.asStr(); }

String xmlIpAddrMask::zDefaultStr() const { return zDefault.asStr(); }

} // namespace Vimu
