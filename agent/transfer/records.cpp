#include "transfer/records.h"

#include <vimu/log.h>
#include <vimu/file.h>
#include <vimu/netconnection.h>
#include <vimu/string.h>

#include <cstring>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

const Error& errProtocolStageOrder()
{
    static const Error error(Error::codeNetProtocolViolated, "protocol stage's order violated");
    return error;
}

Error errProtocolMismatch(int expected, int given)
{
    String text("Protocol version mismatch. Server:");
    text << String::number(expected) << ", client:" << String::number(given);
    return Vimu::errNetProtocolViolated(text);
}

const Error& errQueryNotSupported()
{
    static const Error error(Error::codeInvalidArgument, "Query not supported");
    return error;
}

void putHello(Vimu::NetSendBuffer& out, std::uint32_t type, std::uint32_t kind, int protocol, int minor)
{
    const std::uint32_t versions = (static_cast<std::uint32_t>(minor) & 0xFF) |
                                   ((static_cast<std::uint32_t>(protocol) & 0xFF) << 8);
    out << type << versions << kind;
}

Hello readHello(Vimu::BufOut<1024>& in)
{
    std::uint64_t v;
    in >> v;
    Hello hello;
    hello.minor = static_cast<int>(v & 0xFF);
    hello.protocol = static_cast<int>((v >> 8) & 0xFF);
    hello.kind = static_cast<std::uint32_t>(v >> 32);
    return hello;
}

void sendTransferHello(Vimu::NetConnection* connection, std::uint32_t kind, int protocol, int minor)
{
    Vimu::NetSender out(connection, 1024);
    putHello(out, pc_hello, kind, protocol, minor);
    out.send();
}

int checkHelloReply(Vimu::BufOut<1024>& in, int expectedProtocol, std::uint32_t expectedKind)
{
    const Hello hello = readHello(in);
    if (hello.kind != expectedKind)
        throw Vimu::errNetProtocolViolated("Wrong remote agent kind. May be, you connect on wrong port.");
    if (hello.protocol != (expectedProtocol & 0xFF)) {
        Error error = Vimu::errNetProtocolViolated("Protocol version mismatch. Server:");
        error << expectedProtocol;
        error << ", client:";
        error << static_cast<unsigned int>(hello.protocol);
        throw error;
    }
    return hello.minor;
}

bool isConnectionLevelError(int code)
{
    switch (code) {
    case Error::codeNetSuicide:
    case Error::codeNetConnOffline:
    case Error::codeNetHostNotFound:
    case Error::codeNetProtocolViolated:
    case Error::codeNetSendDataError:
    case Error::codeNetSslIOError:
        return true;
    default:
        return false;
    }
}

bool putErrorRecord(Vimu::NetSendBuffer& out, const Error& error, bool withMarker)
{
    if (isConnectionLevelError(error.code()))
        return false;
    out << static_cast<std::uint32_t>(pc_error);
    if (withMarker)
        out << std::int32_t(-1);
    out << std::int32_t(error.code());
    out.putStr(error.msg(), true);
    return true;
}

void sendErrorRecord(Vimu::NetConnection* connection, const Error& error, bool withMarker) noexcept
{
    try {
        try {
            Vimu::NetSender out(connection, 1024);
            if (putErrorRecord(out, error, withMarker))
                out.sendNonBlock();
        } catch (const Error& failure) {
            String prompt;
            try {
                prompt = connection->peerAddress().asStr();
            } catch (const Error&) {
                prompt = String("<offline>");
            }
            Error logged(failure);
            logged << "Send Error Info failed";
            Vimu::printDebug(1, prompt, logged.formatMsg());
        }
    } catch (...) {
        // Nothing may leave a receive handler through here, not even a failed log line.
    }
}

void raiseRemoteError(Vimu::BufOut<1024>& in)
{
    std::int32_t code;
    in >> code;
    const String text = in.str();
    Error error(code, code != 0 ? "remote durnavel returned error" : "remote durnavel says");
    error << text;
    if (code == 0)
        error = Error(0, error.msg());
    throw error;
}

void writeStartReply(Vimu::NetSendBuffer& out, const tcrypt::Hash* hash, std::uint64_t fileTime, std::int64_t size,
                     const Vimu::Path& path, std::int32_t unid)
{
    const tcrypt::Hash& digest = hash ? *hash : tcrypt::Hash::null();
    char zeros[56] = {};
    out << static_cast<std::uint32_t>(pc_startReply) << size
        << static_cast<std::int64_t>(Vimu::File::fromFTime(fileTime));
    out.zPutData(digest.words, 32);
    out << std::uint32_t(0) << unid;
    out.zPutData(zeros, sizeof zeros);
    out.putStr(path.fileName(true), true);
    out.putStr(String(""), true);
    out.putStr(String(""), true);
}

} // namespace Durnavel
