// Writing XML-RPC messages: calls, table results and faults. Peers compare the texts byte
// for byte, so every blank and line feed below is part of the format.
#include <vimu/binbase.h>
#include <vimu/datetime.h>
#include <vimu/error.h>
#include <vimu/xmlrpcmsg.h>

namespace Vimu {
namespace XmlRpc {

namespace {

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr const char* kNil = "<nil/>";
constexpr const char* kRowBegin = "\t\t\t <value><array><data> ";
constexpr const char* kRowEnd = " </data></array></value>\n";

String quoted(const String& text)
{
    String copy = text;
    return copy.quoteHTML();
}

void framed(String& out, const char* before, const String& text, const char* after)
{
    out << before << text << after;
}

// The value text of one Variant; structs and arrays are never written as values.
void writeValue(String& out, const Variant& value)
{
    const Variant::Type type = value.type();
    // A typed null has no text its element could hold ("<int></int>" reads nowhere), so it
    // goes out as the null it is. Texts and byte arrays have an empty form and keep it.
    if (type == Variant::tpNone
        || (value.isNull() && type != Variant::tpString && type != Variant::tpByteArray)) {
        out << kNil;
        return;
    }
    switch (type) {
    case Variant::tpBool:
        framed(out, " <value><boolean>", value.asString(), "</boolean></value> ");
        return;
    case Variant::tpInt32:
        framed(out, " <value><i4>", value.asString(), "</i4></value> ");
        return;
    case Variant::tpInt64:
        framed(out, " <value><int>", value.asString(), "</int></value> ");
        return;
    case Variant::tpDouble:
        framed(out, " <value><double>", value.asString(), "</double></value> ");
        return;
    case Variant::tpString:
        framed(out, " <value><string>", quoted(value.asString()), "</string></value> ");
        return;
    case Variant::tpByteArray: {
        const Variant::ByteArray bytes = value.asByteArray();
        framed(out, " <value><string>", binExport(Base64Alt, bytes.constData(), bytes.size()),
               "</string></value> ");
        return;
    }
    case Variant::tpTimeStamp: {
        const TimeStamp stamp = value.asTimeStamp();
        if (stamp.isNull()) {
            out << kNil;
            return;
        }
        framed(out, " <value><dateTime.iso8601>", stamp.utc().asString(IsoDateTime),
               "</dateTime.iso8601></value> ");
        return;
    }
    default:
        break;
    }
    throw errFormatError("Can't convert Vimu::Variant to RPC-XML type");
}

void writeNames(String& out, const std::vector<String>& names)
{
    out << kRowBegin;
    for (const String& name : names)
        framed(out, " <value><string>", quoted(name), "</string></value> ");
    out << kRowEnd;
}

// The first `cells` values of every row. A row with fewer cells than the column row names
// would give a table that no reader takes back, so it is refused here.
void writeRows(String& out, const Table& table, std::size_t cells)
{
    for (int r = 0; r < table.size(); ++r) {
        const Table::Row& row = table.row(r);
        if (row.size() < cells)
            throw errFormatError("row is inconsistent with table");
        out << kRowBegin;
        for (std::size_t c = 0; c < cells; ++c)
            writeValue(out, row[c]);
        out << kRowEnd;
    }
}

String tableHead()
{
    String out(kXmlHead);
    out << "<methodResponse>\n\t<params><param>\n\t\t<value><array><data>\n";
    return out;
}

void tableTail(String& out)
{
    out << "\t\t</data></array></value>\n\t</param></params>\n</methodResponse>";
}

} // namespace

String RequestParser::requset(const String& method, const std::vector<Variant>& params)
{
    String out(kXmlHead);
    out << "<methodCall><methodName>" << quoted(method) << "</methodName>\n<params>\n";
    for (const Variant& value : params) {
        out << "<param>";
        writeValue(out, value);
        out << "</param>";
    }
    out << "</params>\n</methodCall>";
    return out;
}

String ResponseParser::replyTable(const Table& table)
{
    const Table::Columns& columns = table.columns();
    if (columns.empty() && table.size() > 0)
        throw errFormatError("table(): table.columns must be defined");
    String out = tableHead();
    if (!columns.empty()) {
        writeNames(out, columns);
        writeRows(out, table, columns.size());
    }
    tableTail(out);
    return out;
}

String ResponseParser::replyTable(const TableRef& table, const std::vector<String>& columns)
{
    static const Table::Columns noColumns;
    const Table* t = table.constObj();
    const Table::Columns& own = t ? t->columns() : noColumns;
    if (!own.empty() && !columns.empty()) {
        bool same = own.size() == columns.size();
        for (std::size_t i = 0; same && i < own.size(); ++i)
            same = own[i].compare(columns[i]) == 0;
        if (!same)
            throw errFormatError("returning table columns differs from protocol");
    }
    // A table without names of its own is written under the protocol's names, its rows
    // included: the names say how many cells each row carries.
    const Table::Columns& names = own.empty() ? columns : own;
    if (t && t->size() > 0 && names.empty())
        throw errFormatError("table(): columns must be defined");
    String out = tableHead();
    writeNames(out, names);
    if (t)
        writeRows(out, *t, names.size());
    tableTail(out);
    return out;
}

String ResponseParser::replyError(const Error& error)
{
    static const String tmpl(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<methodResponse>\n  <fault>\n\t <value>\n\t   <struct>\n"
        "\t\t <member>\n\t\t   <name>faultCode</name>\n\t\t   <value><int>$CODE$</int></value>\n\t\t </member>\n"
        "\t\t <member>\n\t\t   <name>faultString</name>\n\t\t   <value><string>$STR$</string></value>\n"
        "\t\t </member>\n\t   </struct>\n\t </value>\n  </fault>\n</methodResponse>");
    String out = tmpl;
    out.replace(String("$CODE$"), String::number(error.code(), "%d"));
    out.replace(String("$STR$"), quoted(error.msg()));
    return out;
}

} // namespace XmlRpc
} // namespace Vimu
