// Reading XML-RPC messages: the tree builder and the two parsers built on it.
#include "xmlrpc/xmlrpcparser_p.h"

#include <vimu/binbase.h>
#include <vimu/datetime.h>
#include <vimu/error.h>
#include <vimu/xmlrpcmsg.h>

#include <cstring>
#include <string>

namespace Vimu {
namespace XmlRpc {

namespace {

struct KnownElement {
    const char* name;
    int kind;
};

constexpr KnownElement kElements[] = {
    {"methodResponse", XmlRpcParser::kindMethodResponse},
    {"methodCall", XmlRpcParser::kindMethodCall},
    {"methodName", XmlRpcParser::kindMethodName},
    {"fault", XmlRpcParser::kindFault},
    {"params", XmlRpcParser::kindParams},
    {"param", XmlRpcParser::kindParam},
    {"nil", XmlRpcParser::kindNil},
    {"array", XmlRpcParser::kindArray},
    {"data", XmlRpcParser::kindData},
    {"struct", XmlRpcParser::kindStruct},
    {"member", XmlRpcParser::kindMember},
    {"name", XmlRpcParser::kindName},
    {"value", XmlRpcParser::kindValue},
    {"int", XmlRpcParser::kindInt},
    {"i4", XmlRpcParser::kindInt},
    {"base64", XmlRpcParser::kindBase64},
    {"boolean", XmlRpcParser::kindBoolean},
    {"dateTime.iso8601", XmlRpcParser::kindDateTime},
    {"double", XmlRpcParser::kindDouble},
    {"string", XmlRpcParser::kindString},
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string bytesOf(const String& text)
{
    return text.isEmpty() ? std::string()
                          : std::string(reinterpret_cast<const char*>(text.constData()),
                                        static_cast<std::size_t>(text.size().bytes()));
}

// Peers send the standard alphabet, broken into lines; our own peers the file-name safe
// one. The two differ only in their last two digits and the padding, so the text says
// which one it is.
Variant bytesFromBase64(const String& text)
{
    std::string digits;
    for (char c : bytesOf(text))
        if (!isBlank(c))
            digits += c;
    const BinBase base = digits.find_first_of("+/=") != std::string::npos ? Base64 : Base64Alt;
    const int length = static_cast<int>(digits.size());
    std::vector<char> bytes(static_cast<std::size_t>(binImportNeededLen(base, length)) + 1);
    const int n = binImport(base, bytes.data(), static_cast<int>(bytes.size()), digits.data(), length);
    return Variant(Variant::ByteArray(bytes.data(), n));
}

int twoDigits(const std::string& text, std::size_t at)
{
    if (at + 2 > text.size() || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9')
        throw errFormatError();
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// A time without a zone is UTC: that is what our writer means by it, and the standard
// leaves the zone to the peers. A zone offset ("+03:00", "-0500", "+01") is honoured.
Variant stampFromIso(const String& text)
{
    std::string iso = bytesOf(text);
    const std::size_t first = iso.find_first_not_of(" \t\r\n");
    const std::size_t last = iso.find_last_not_of(" \t\r\n");
    iso = first == std::string::npos ? std::string() : iso.substr(first, last - first + 1);
    if (!iso.empty() && iso.back() == 'Z')
        return Variant(TimeStamp::fromISOStr(String::fromUtf8(iso.data(), static_cast<int>(iso.size()))));

    long long offset = 0;
    std::size_t timeAt = iso.find('T');
    if (timeAt == std::string::npos)
        timeAt = iso.find(' ');
    if (timeAt != std::string::npos) {
        const std::size_t sign = iso.find_first_of("+-", timeAt);
        if (sign != std::string::npos) {
            const std::string zone = iso.substr(sign + 1);
            int hours = 0;
            int minutes = 0;
            if (zone.size() == 2) {
                hours = twoDigits(zone, 0);
            } else if (zone.size() == 4) {
                hours = twoDigits(zone, 0);
                minutes = twoDigits(zone, 2);
            } else if (zone.size() == 5 && zone[2] == ':') {
                hours = twoDigits(zone, 0);
                minutes = twoDigits(zone, 3);
            } else {
                throw errFormatError();
            }
            if (hours > 23 || minutes > 59)
                throw errFormatError();
            offset = (hours * 3600LL + minutes * 60LL) * (iso[sign] == '-' ? -1 : 1);
            iso.erase(sign);
        }
    }
    iso += 'Z';
    TimeStamp stamp = TimeStamp::fromISOStr(String::fromUtf8(iso.data(), static_cast<int>(iso.size())));
    stamp -= static_cast<double>(offset);
    return Variant(stamp);
}

} // namespace

// ---- The builder ----

XmlRpcParser::XmlRpcParser() : zUnknownOpen(0)
{
    resetText();
}

void XmlRpcParser::run(const Buffer<char, 1024>& message)
{
    if (!parse(message.constData(), message.length()))
        throw Error(Error::codeXmlCfgParseError, errorText(String()));
}

int XmlRpcParser::kindOf(const String& name)
{
    const int length = name.size().bytes();
    for (const KnownElement& e : kElements) {
        if (static_cast<int>(std::strlen(e.name)) == length
            && std::memcmp(e.name, name.constData(), static_cast<std::size_t>(length)) == 0)
            return e.kind;
    }
    return kindUnknown;
}

void XmlRpcParser::resetText()
{
    // Empty, not null: an element without text holds the empty text.
    zText = String("");
}

Entry* XmlRpcParser::nearestEntry() const
{
    for (auto it = zStack.rbegin(); it != zStack.rend(); ++it)
        if (~it->zEntry)
            return it->zEntry.obj();
    return nullptr;
}

void XmlRpcParser::zStartElement(const String& name, const String&, int)
{
    if (static_cast<int>(zStack.size()) >= maxDepth)
        throw errXmlCfgParseError("XML-RPC message is nested too deep");
    const int kind = kindOf(name);
    const int parent = zStack.empty() ? 0 : zStack.back().zKind;
    Ref<Entry> entry;
    switch (kind) {
    case kindFault:
        if (~zParamsRoot)
            throw errXmlCfgParseError("failed response contains payload");
        zFaultRoot = Ref<Entry>(new Array);
        entry = zFaultRoot;
        break;
    case kindParams:
        if (~zFaultRoot)
            throw errXmlCfgParseError("payload with fail-section");
        zParamsRoot = Ref<Entry>(new Array);
        entry = zParamsRoot;
        break;
    case kindParam:
        if (zStack.empty() || zUnknownOpen > 0 || parent != kindParams)
            throw errXmlCfgParseError("<param> node is not under <params> section");
        break;
    case kindArray:
        entry = Ref<Entry>(new Array);
        break;
    case kindStruct:
        entry = Ref<Entry>(new Struct);
        break;
    case kindNil:
        // A nil is a null value in its place, whether the writer wrapped it in a value (the
        // standard) or left it bare (our own writer); elsewhere it means nothing.
        if (zUnknownOpen == 0
            && (parent == kindValue || parent == kindParam || parent == kindData || parent == kindMember))
            entry = Ref<Entry>(new Scalar);
        break;
    default:
        if (isScalarKind(kind)) {
            if (zStack.empty() || zUnknownOpen > 0 || parent != kindValue)
                throw errXmlCfgParseError("<data> node is not under <value> section");
            entry = Ref<Entry>(new Scalar);
        }
        break;
    }
    zStack.push_back(Frame{kind, entry});
    if (kind == kindUnknown)
        ++zUnknownOpen;
    resetText();
}

void XmlRpcParser::zCharacterData(String text)
{
    if (zStack.empty() || zUnknownOpen > 0)
        return;
    const int kind = zStack.back().zKind;
    if (isScalarKind(kind) || kind == kindName || kind == kindMethodName)
        zText << text;
}

void XmlRpcParser::zEndElement(const String&)
{
    if (zStack.empty())
        return;
    Frame frame = zStack.back();
    zStack.pop_back();
    if (zUnknownOpen > 0) {
        if (frame.zKind == kindUnknown)
            --zUnknownOpen;
        resetText();
        return;
    }
    switch (frame.zKind) {
    case kindMethodName:
        if (!zMethodName.isEmpty())
            throw errXmlCfgParseError("methodName specified twice");
        zMethodName = zText;
        break;
    case kindName: {
        Entry* holder = nearestEntry();
        if (!holder)
            throw errInvalidArgument("Entry is not Struct");
        holder->castStruct().zName = zText;
        break;
    }
    case kindArray:
    case kindStruct:
        attach(frame.zEntry);
        break;
    case kindNil:
        if (~frame.zEntry)
            attach(frame.zEntry);
        break;
    default:
        if (isScalarKind(frame.zKind)) {
            frame.zEntry->castScalar().setValue(scalarValueFromStr(frame.zKind, zText));
            attach(frame.zEntry);
        }
        break;
    }
    resetText();
}

void XmlRpcParser::attach(const Ref<Entry>& entry)
{
    Entry* holder = nearestEntry();
    // A value outside params, fault, array and struct has nowhere to go.
    if (!holder)
        return;
    switch (holder->type()) {
    case Entry::typeScalar:
        throw errXmlCfgParseError("onElementEnd: Value inside Value is not permitted");
    case Entry::typeStruct:
        static_cast<Struct*>(holder)->addChild(entry);
        break;
    case Entry::typeArray:
        static_cast<Array*>(holder)->addChild(entry);
        break;
    }
}

Variant XmlRpcParser::scalarValueFromStr(int kind, const String& text)
{
    switch (kind) {
    case kindInt:
        return Variant(text.asLongLong(nullptr, 10));
    case kindBase64:
        return bytesFromBase64(text);
    case kindBoolean:
        return Variant(text.asBool());
    case kindDateTime:
        return stampFromIso(text);
    case kindDouble:
        return Variant(text.asDouble());
    case kindString:
        return Variant(text);
    default:
        break;
    }
    throw errInvalidArgument("scalarValueFromStr: not a scalar element");
}

// ---- The parsers ----

RequestParser::RequestParser(const Buffer<char, 1024>& message)
{
    XmlRpcParser builder;
    builder.run(message);
    if (builder.methodName().isEmpty())
        throw errXmlCfgParseError("method name is empty");
    zMethod = builder.methodName();
    if (~builder.paramsRoot())
        zRoot = builder.paramsRoot();
}

ResponseParser::ResponseParser(const Buffer<char, 1024>& message)
{
    XmlRpcParser builder;
    builder.run(message);
    if (~builder.paramsRoot())
        zRoot = builder.paramsRoot();
    if (!builder.faultRoot())
        return;

    zStatus = Error(Error::codeGeneralSystemFailure, "UNKNOWN ERROR (Can not deduce error message)");
    const Array& fault = builder.faultRoot()->castArray();
    if (fault.size() == 0)
        return;
    const Struct::Members& members = fault[0].castStruct().value();
    // A member that does not read is reported inside the status rather than thrown: the
    // fault itself is what the caller has to see.
    if (auto it = members.find(String("faultCode")); it != members.end() && ~it->second) {
        try {
            zStatus = Error(it->second->castScalar().value().asInt32(), zStatus.msg());
        } catch (const Error& e) {
            zStatus << e;
        }
    }
    if (auto it = members.find(String("faultString")); it != members.end() && ~it->second) {
        try {
            zStatus = Error(zStatus.code(), it->second->castScalar().value().asString());
        } catch (const Error& e) {
            zStatus << e;
        }
    }
}

TableRef ResponseParser::responseTable() const
{
    const Array& root = params();
    if (root.size() != 1)
        throw errInvalidArgument("Result must contain only 1 parameter");
    const Array& result = root[0].castArray();
    if (result.size() == 0)
        throw errInvalidArgument("Result is empty");
    const Array& names = result[0].castArray();
    if (names.size() == 0)
        throw errInvalidArgument("Table has no columns");
    Table::Columns columns;
    columns.reserve(static_cast<std::size_t>(names.size()));
    for (int i = 0; i < names.size(); ++i)
        columns.push_back(names[i].castScalar().value().asString());

    TableRef table(new Table(columns));
    for (int r = 1; r < result.size(); ++r) {
        const Array& cells = result[r].castArray();
        if (cells.size() != names.size())
            throw errInvalidArgument("Row has different column size");
        Table::RowRef row(new Table::Row);
        row->reserve(static_cast<std::size_t>(cells.size()));
        for (int c = 0; c < cells.size(); ++c)
            row->push_back(cells[c].castScalar().value());
        table->push_back(row);
    }
    return table;
}

} // namespace XmlRpc
} // namespace Vimu
