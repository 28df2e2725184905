// Errors: the code table, joining texts, the log rendering, system and socket failures.
#include <vimu/error.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

using Vimu::Error;

namespace {

std::string str(const Vimu::String& s)
{
    return s.isNull() ? std::string("<null>") : std::string(reinterpret_cast<const char*>(s.constData()), s.size().bytes());
}

struct Row {
    int code;
    Error byClass;
    const char* text;
};

// Every well-known code, built through its subclass.
std::vector<Row> table()
{
    return {
        {0, Vimu::errNoError(), "success"},
        {1, Vimu::errDefault(), "unspecified"},
        {2, Vimu::errFileNotFound(), "Object not found"},
        {5, Vimu::errAccessDenied(), "Access is denied"},
        {38, Vimu::errEOF(), "End-of-file reached"},
        {997, Vimu::errPending(), "Operation is progress"},
        {6000, Vimu::errGeneralSystemFailure(), "General system failure"},
        {6001, Vimu::errBadCharacter(), "Invalid character"},
        {6002, Vimu::errBufferTooSmall(), "Buffer too small to contain all data"},
        {6003, Vimu::errMemAllocFailed(), "Memory allocation failed"},
        {6004, Vimu::errTimeout(), "Operation timed out"},
        {6005, Vimu::errInvalidArgument(), "Invalid argument value"},
        {6006, Vimu::errObjectIsOpened(), "Object is already opened/existed"},
        {6007, Vimu::errObjectIsClosed(), "Object is closed"},
        {6008, Vimu::errFormatError(), "String has bad format"},
        {6009, Vimu::errInterrupted(), "Interrupted"},
        {6010, Vimu::errTextConvert(), "Conversion failed"},
        {6011, Vimu::errShutdown(), "Session was shouted down"},
        {6012, Vimu::errNotSupported(), "Feature is not supported"},
        {6013, Vimu::errOutOfRange(), "Out of range"},
        {6014, Vimu::errLogicAlgorithm(), "Algorithm logic error"},
        {6100, Vimu::errNetSuicide(), "net: Connection suicided"},
        {6101, Vimu::errNetGetConnFailed(), "net: get connection failed"},
        {6102, Vimu::errNetConnOffline(), "net: connection is off line"},
        {6103, Vimu::errNetMaxAttachedCliantReached(), "net: limit of connection number per thread reached"},
        {6104, Vimu::errNetServicePortNotSpeciied(), "net: port not specified in adress string"},
        {6105, Vimu::errNetHostNotFound(), "net: host not found"},
        {6106, Vimu::errNetProtocolViolated(), "Protocol violation"},
        {6110, Vimu::errNetSendDataError(), "Send data error"},
        {6120, Vimu::errNetSslIOError(), "SSL IO error"},
        {6201, Vimu::errXmlCfgNodeMissed(), "xml.cfg: mandatory node or node-data missed"},
        {6202, Vimu::errXmlCfgParseError(), "xml.cfg: syntax parsing error"},
        {6203, Vimu::errXmlCfgTypeConverError(), "xml.cfg: data type conversion failed"},
        {6302, Vimu::errSeqFindOnlyOneFile(), "sqe.find: only one file is not threated as sequence"},
        {6303, Vimu::errSeqFindFormatInvalid(), "sqe.find: sequence format is invalid"},
        {6401, Vimu::errSQLBindError(), "sql.port: bind data failed"},
        {6402, Vimu::errSQLExecError(), "sql.port: query exec failed"},
        {6403, Vimu::errSQLConnectError(), "sql.port: connection failed"},
    };
}

} // namespace

TEST(Error, EveryCodeHasItsClassAndText)
{
    for (const Row& row : table()) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(row.byClass.code(), row.code);
        EXPECT_EQ(str(row.byClass.msg()), row.text);
        const Error viaErr = Error::err(static_cast<Error::ErrorCodes>(row.code));
        EXPECT_EQ(viaErr.code(), row.code);
        EXPECT_EQ(str(viaErr.msg()), row.text);
        // The standard text, except for the three codes that have none there.
        const bool silent = row.code == 6100 || row.code == 6120;
        EXPECT_EQ(str(Error(row.code).wellKnownErrorsText()), silent ? "" : row.text);
    }
    EXPECT_EQ(str(Error::err(Error::codeLogicError).msg()), "Logic error");
    EXPECT_EQ(str(Error::err(Error::codeNetPending).msg()), "Network operation is progress");
    // 10035 reports the text of 997; 6666 and unknown codes have none.
    EXPECT_EQ(str(Error(10035).wellKnownErrorsText()), "Operation is progress");
    EXPECT_EQ(str(Error(6666).wellKnownErrorsText()), "");
    EXPECT_EQ(str(Error(42).wellKnownErrorsText()), "");
}

TEST(Error, ErrRefusesCodesOutsideTheTable)
{
    try {
        Error::err(static_cast<Error::ErrorCodes>(42));
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 6666);
        EXPECT_EQ(str(e.msg()), "Logic error");
    }
}

TEST(Error, SubclassesAreCaughtAsErrorAndCarryGivenTexts)
{
    try {
        throw Vimu::errTimeout("MutexLocker.lock");
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 6004);
        EXPECT_EQ(str(e.msg()), "MutexLocker.lock");
    }
    const Vimu::errObjectIsClosed closed(Vimu::String("socket"));
    EXPECT_EQ(int(closed), 6007);
    EXPECT_EQ(str(closed.msg()), "socket");
    // Copies keep both fields.
    Error copy = closed;
    EXPECT_EQ(copy.code(), 6007);
    EXPECT_EQ(str(copy.msg()), "socket");
}

TEST(Error, Construction)
{
    const Error none;
    EXPECT_EQ(none.code(), 0);
    EXPECT_TRUE(none.msg().isNull());
    EXPECT_FALSE(~none);
    EXPECT_TRUE(Error(7).msg().isNull());
    EXPECT_TRUE(Error(7, static_cast<const char*>(nullptr)).msg().isNull());
    EXPECT_EQ(Error("boom").code(), 1);
    EXPECT_TRUE(Error("boom").isDefaultCode());
    EXPECT_EQ(Error(Vimu::String("boom")).code(), 1);
    EXPECT_EQ(str(Error(9, L"wide \u20ac").msg()), "wide \xE2\x82\xAC");
    EXPECT_EQ(Error(L"wide").code(), 1);
    EXPECT_TRUE(~Error(3, "x"));
    // Character pointers may hold UTF-8; bytes that are not text do not raise a second error.
    EXPECT_EQ(Error(3, "caf\xC3\xA9").msg().size(), Vimu::StrCur(4, 5));
    EXPECT_EQ(str(Error(3, "bad \xFF").msg()), "bad ?");

    // Asking for the text for writing turns a success into a failure.
    Error ok;
    ok.text() << "later";
    EXPECT_EQ(ok.code(), 1);
    EXPECT_EQ(str(ok.msg()), "later");
}

TEST(Error, JoiningTexts)
{
    struct Case {
        const char* first;
        const char* second;
        const char* joined;
    };
    const Case cases[] = {
        {"Can't open", "file", "Can't open : file"},
        {"Bad value:", "x", "Bad value: x"},         // ends in a separator
        {"Bad value", "(x)", "Bad value (x)"},       // next part begins with one
        {"Bad value ", "x", "Bad value : x"},        // own space, then the colon
        {"Bad value", "  x  ", "Bad value : x"},     // the new part is trimmed
        {"Bad value", "   ", "Bad value"},           // white space only adds nothing
        {"path", "\"a b\"", "path \"a b\""},
        {"a", "b", "a : b"},
        {"a\xC2\xA0", "b", "a\xC2\xA0: b"},          // NBSP counts as white space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined);
        Error e(7, c.first);
        e << Vimu::String(c.second);
        EXPECT_EQ(str(e.msg()), c.joined);
        EXPECT_EQ(e.code(), 7);
    }

    // Into an empty text: exactly the trimmed text, no separator.
    Error empty(7);
    empty << "  first  ";
    EXPECT_EQ(str(empty.msg()), "first");

    // Numbers and booleans join with one space only.
    Error numbers(7, "count");
    numbers << 5 << -3LL << 2.5 << true << static_cast<unsigned short>(9);
    EXPECT_EQ(str(numbers.msg()), "count 5 -3 2.5 true 9");
    Error precise(7, "v");
    precise << 1234567.0 << 0.1f;
    EXPECT_EQ(str(precise.msg()), "v 1.23457e+06 0.1");

    // One character.
    Error ch(7, "at");
    ch << Vimu::Char(0x20AC) << Vimu::Char::Space << Vimu::Char('x');
    EXPECT_EQ(str(ch.msg()), "at : \xE2\x82\xAC : x");
}

TEST(Error, AppendingToASuccessMakesAFailure)
{
    Error e;
    e << Vimu::String("");
    EXPECT_EQ(e.code(), 1);
    EXPECT_TRUE(e.msg().isEmpty());

    // A success that takes another error's text takes its code too.
    Error success;
    success << Error(6005, "Bad port");
    EXPECT_EQ(success.code(), 6005);
    EXPECT_EQ(str(success.msg()), "Bad port");

    Error failure(7, "open");
    failure << Error(6005, "Bad port");
    EXPECT_EQ(failure.code(), 7);
    EXPECT_EQ(str(failure.msg()), "open : Bad port");

    Error self(7, "twice");
    self << self;
    EXPECT_EQ(str(self.msg()), "twice : twice");
}

TEST(Error, ReadOnlyAppendLeavesTheOriginal)
{
    const Error original(7, "base");
    const Error joined = original << "more";
    EXPECT_EQ(str(original.msg()), "base");
    EXPECT_EQ(str(joined.msg()), "base : more");
    const Error fromString = original << Vimu::String("s");
    EXPECT_EQ(str(fromString.msg()), "base : s");
}

TEST(Error, FormatMsg)
{
    struct Case {
        Error error;
        const char* extra;
        const char* rendered;
    };
    const Case cases[] = {
        {Error(), "ignored", "{Success}"},
        {Error(0, "done"), "", "done"},
        {Error(0, "done"), "now", "done - now"},
        {Error(1), "", "{unspecified}"},
        {Error(1, "broken"), "x", "{broken} - x"},
        {Vimu::errTimeout(), "", "{Operation timed out}"},
        {Vimu::errTimeout(), "reading", "{Operation timed out} - reading"},
        {Error(6004, "wait: Operation timed out!"), "", "{wait: Operation timed out!}"},
        {Vimu::errTimeout("MutexLocker.lock"), "", "{code:(Operation timed out), 'MutexLocker.lock'}"},
        {Error(6100, "gone"), "", "{code:6100, 'gone'}"},
        {Error(42, "odd"), "ctx", "{code:42, 'odd'} - ctx"},
        {Error(-5, "neg"), "", "{code:-5, 'neg'}"},
        {Error(6005), "", "{code:(Invalid argument value), ''}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rendered);
        EXPECT_EQ(str(c.error.formatMsg(Vimu::String(c.extra))), c.rendered);
    }
    EXPECT_EQ(str(Error().formatMsg()), "{Success}");
}

TEST(Error, SystemErrorsMapToTheNumbersCallersCompare)
{
    struct Case {
        int errnoValue;
        int code;
    };
    const Case cases[] = {
        {ENOENT, 2},     {ENOTDIR, 3},       {EACCES, 5},         {EPERM, 5},          {EEXIST, 183},
        {ENOTEMPTY, 145}, {EIO, EIO},        {EINVAL, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errnoValue);
        errno = c.errnoValue;
        const Error e = Error::lastSysErr("open \"x\"");
        EXPECT_EQ(e.code(), c.code);
        // The system's description comes first, then the caller's text.
        const std::string text = str(e.msg());
        EXPECT_NE(text.find("\"x\""), std::string::npos) << text;
        EXPECT_GT(text.size(), std::string("open \"x\"").size()) << text;
        // The caller sees the same last error again.
        EXPECT_EQ(errno, c.errnoValue);
        // An explicit code gives the same.
        EXPECT_EQ(Error::lastSysErr("open", c.errnoValue).code(), c.code);
    }
    // A Windows number that is no errno value keeps its number.
    EXPECT_EQ(Error::lastSysErr("mkdir", 183).code(), 183);

    errno = 0;
    const Error zero = Error::lastSysErr("read");
    EXPECT_EQ(zero.code(), 6008);
    EXPECT_EQ(str(zero.msg()), "last system error is zero. Strange... read");

    const Error unknown = Error::lastSysErr("x", 987654);
    EXPECT_EQ(unknown.code(), 6008);
    EXPECT_EQ(str(unknown.msg()).rfind("Format Error has encountered error. Sorry :)", 0), 0u) << str(unknown.msg());
}

TEST(Error, SocketErrorsCarryTheirWsaNumbersAndTexts)
{
    struct Case {
        int errnoValue;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {EAGAIN, 10035, "ERR_WOULDBLOCK. connect"},
        {EINPROGRESS, 10035, "ERR_WOULDBLOCK. connect"},
        {ENETRESET, 10052, "Network reseted. connect"},
        {ECONNABORTED, 10053, "Connection Aborted. connect"},
        {ECONNRESET, 10054, "Connection Reseted. connect"},
        {EPIPE, 10054, "Connection Reseted. connect"},
        {ETIMEDOUT, 10060, "WSAETIMEDOU. connect"},
        {ECONNREFUSED, 10061, "Connection refused. connect"},
        {EADDRINUSE, 10048, "WSAEADDRINUS. connect"},
        {EADDRNOTAVAIL, 10049, "WSAEADDRNOTAVAI. connect"},
        {ENETUNREACH, 10051, "WSAENETUNREAC. connect"},
        {EHOSTUNREACH, 10065, "WSAEHOSTUNREAC. connect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errnoValue);
        errno = c.errnoValue;
        const Error e = Error::lastNetErr("connect");
        EXPECT_EQ(e.code(), c.code);
        EXPECT_EQ(str(e.msg()), c.text);
        EXPECT_EQ(Error::lastNetErr(Vimu::String("connect"), c.errnoValue).code(), c.code);
    }
    // Codes that are already socket numbers, and numbers that are neither.
    EXPECT_EQ(str(Error::lastNetErr("peer", 10061).msg()), "Connection refused. peer");
    EXPECT_EQ(str(Error::lastNetErr("peer", 10109).msg()), "The servname parameter is not supported. peer");
    EXPECT_EQ(str(Error::lastNetErr("peer", 10999).msg()), "Unknown Error. peer");
    const Error outside = Error::lastNetErr("peer", 5000);
    EXPECT_EQ(outside.code(), 5000);
    EXPECT_EQ(str(outside.msg()), "Error is not in WSA scope. peer");
    // Other errno values pass through with the system's description.
    const Error other = Error::lastNetErr("sock", EMFILE);
    EXPECT_EQ(other.code(), EMFILE);
    EXPECT_FALSE(other.msg().isEmpty());

    errno = 0;
    const Error zero = Error::lastNetErr("recv");
    EXPECT_EQ(zero.code(), 6008);
    EXPECT_EQ(str(zero.msg()), "last network error is zero. Strange. recv");
}
