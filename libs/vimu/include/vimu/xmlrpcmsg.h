// XML-RPC messages: reading a methodCall or a methodResponse held in memory into a value
// tree (<vimu/xmlrpcvalue.h>), and writing calls, table results and faults as text.
//
// The HTTP side collects a body, reads it with a parser and answers with one of the
// writers; a parser is complete when its constructor returns, or it throws:
//
//     Vimu::XmlRpc::RequestParser call(body);               // 6202 when it is no call
//     if (call.method() == "list")
//         return Vimu::XmlRpc::ResponseParser::replyTable(table);
//     ...
//     Vimu::XmlRpc::ResponseParser reply(answer);
//     if (reply.status()) throw reply.status();             // a fault
//     Vimu::TableRef rows = reply.responseTable();
//
// Beyond standard XML-RPC: "int" and "i4" both read as 64-bit integers (written
// as "int" and "i4"); booleans are written as "true"/"false"; byte arrays are written as
// "string" elements holding their Base64Alt text, and "base64" elements are read in either
// Base64 alphabet; a null value is written as a bare "<nil/>" and read back as a null
// Scalar in its place; date-times are written in UTC without a zone and read as UTC unless
// they name a zone; untyped values and unknown elements ("i8") are not read. A result is
// only ever written as one table: an array whose first element is the array of column names
// and whose further elements are the rows. The whitespace of every writer is fixed byte
// for byte; peers compare it.
//
// Failures: 6202 for a message that does not parse or has no place for a value, 6005 for
// a tree of the wrong shape (a fault without a struct, a result that is no table), 6008 for
// a value that cannot be written and for tables whose columns do not fit.
#pragma once

#include <vimu/cowbuffer.h>
#include <vimu/error.h>
#include <vimu/global.h>
#include <vimu/string.h>
#include <vimu/table.h>
#include <vimu/variant.h>
#include <vimu/xmlrpcvalue.h>

#include <vector>

namespace Vimu {
namespace XmlRpc {

// A message body being collected before it is parsed (by the server connection and the
// remote call).
class VIMU_EXPORT Abstarct {
public:
    Buffer<char, 1024>& body() noexcept { return zBody; }
    const Buffer<char, 1024>& body() const noexcept { return zBody; }

protected:
    Buffer<char, 1024> zBody;
};

class VIMU_EXPORT RequestParser : public Params {
public:
    // Reads the whole methodCall; errXmlCfgParseError "method name is empty" without a name.
    explicit RequestParser(const Buffer<char, 1024>& message);

    const String& method() const noexcept { return zMethod; }

    // The methodCall text of `method` with `params` as its parameters; a value of a type
    // that XML-RPC cannot carry throws errFormatError.
    static String requset(const String& method, const std::vector<Variant>& params);

private:
    String zMethod;
};

class VIMU_EXPORT ResponseParser : public Params {
public:
    // Reads the whole methodResponse. A fault becomes the status; its payload must be a
    // struct (errInvalidArgument "Entry is not Struct").
    explicit ResponseParser(const Buffer<char, 1024>& message);

    // Code 0 for a result; the fault's code and text otherwise.
    const Error& status() const noexcept { return zStatus; }
    // The one result value read as a table; errInvalidArgument when it is shaped otherwise.
    TableRef responseTable() const;

    // A result that carries the table under its own column names. A table without names
    // writes no rows, and one with rows is refused (errFormatError).
    static String replyTable(const Table& table);
    // The same under the protocol's column names: a table with names of its own must name
    // exactly these (errFormatError otherwise); an empty reference writes the names alone.
    static String replyTable(const TableRef& table, const std::vector<String>& columns);
    // A fault with the error's code and text.
    static String replyError(const Error& error);

private:
    Error zStatus;
};

} // namespace XmlRpc
} // namespace Vimu
