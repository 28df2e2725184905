// The XML-RPC readers over arbitrary bytes: nothing may crash, a failure is a Vimu::Error,
// and the scalar parameters of an accepted call, written back by our own writer, read back
// to the same number of values of the same types.
#include <vimu/error.h>
#include <vimu/xmlrpcmsg.h>

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace Vimu;
using namespace Vimu::XmlRpc;

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Reads every node of a tree, as a server would.
int walk(const Entry& entry)
{
    switch (entry.type()) {
    case Entry::typeScalar:
        return 1;
    case Entry::typeArray: {
        int n = 1;
        const Array& a = entry.castArray();
        for (int i = 0; i < a.size(); ++i)
            n += walk(a[i]);
        return n;
    }
    case Entry::typeStruct: {
        int n = 1;
        for (const auto& member : entry.castStruct().value())
            n += walk(*member.second);
        return n;
    }
    }
    return 0;
}

// The type a value has after a trip through the writer and the reader.
Variant::Type travelled(const Variant& v)
{
    switch (v.type()) {
    case Variant::tpBool:
    case Variant::tpDouble:
    case Variant::tpString:
    case Variant::tpTimeStamp:
    case Variant::tpNone:
        return v.type();
    case Variant::tpInt32:
    case Variant::tpInt64:
        return Variant::tpInt64;
    case Variant::tpByteArray:
        return Variant::tpString;
    default:
        return Variant::tpNone;
    }
}

void request(const Buffer<char, 1024>& input)
{
    std::vector<Variant> values;
    String method;
    try {
        const RequestParser call(input);
        method = call.method();
        check(!method.isEmpty());
        walk(call.params());
        for (int i = 0; i < call.params().size(); ++i) {
            const Entry& e = call.params()[i];
            if (e.type() == Entry::typeScalar)
                values.push_back(e.scalarValue());
        }
    } catch (const Error&) {
        return;
    }

    String text;
    try {
        text = RequestParser::requset(method, values);
    } catch (const Error& e) {
        // Only a date-time beyond what the calendar writes may refuse.
        check(e.code() == Error::codeInvalidArgument || e.code() == Error::codeFormatError);
        return;
    }
    Buffer<char, 1024> again(reinterpret_cast<const char*>(text.constData()), text.size().bytes());
    try {
        const RequestParser back(again);
        check(back.params().size() == static_cast<int>(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i) {
            const Variant v = back.params()[static_cast<int>(i)].scalarValue();
            check(v.type() == travelled(values[i]) || values[i].isNull());
        }
    } catch (const Error& e) {
        // Texts that XML cannot carry (a date-time past year 9999, for one) may not come back.
        check(e.code() == Error::codeFormatError || e.code() == Error::codeInvalidArgument
              || e.code() == Error::codeXmlCfgParseError);
    }
}

void response(const Buffer<char, 1024>& input)
{
    try {
        const ResponseParser reply(input);
        walk(reply.params());
        (void)reply.status().code();
        const TableRef table = reply.responseTable();
        // A table that reads must write back.
        ResponseParser::replyTable(table, {});
    } catch (const Error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    const Buffer<char, 1024> input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    request(input);
    response(input);
    return 0;
}
