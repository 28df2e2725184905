#include "engine/pg/query.h"

#include "engine/sqlscan.h"

#include <vimu/datetime.h>
#include <vimu/log.h>
#include <vimu/strnumber.h>

#include <libpq-fe.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace PSql {

namespace {

// ---- literals ----

std::string quoted(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    out += text;
    out += '\'';
    return out;
}

// A number's text, in parentheses when it is negative: a cast binds tighter than the minus,
// so -5::text would be -(5::text) and -2147483648::int4 out of range.
std::string numberText(const Vimu::String& text)
{
    std::string out = text.utf8();
    return out[0] == '-' ? "(" + out + ")" : out;
}

// NaN and the infinities are no SQL numbers: their literals are quoted texts.
std::string number(double value, const char* format)
{
    if (std::isnan(value))
        return "'NaN'";
    if (std::isinf(value))
        return value > 0 ? "'Infinity'" : "'-Infinity'";
    return numberText(Vimu::String::number(value, format));
}

std::string offsetText(long long seconds)
{
    const char sign = seconds < 0 ? '-' : '+';
    if (seconds < 0)
        seconds = -seconds;
    char text[32];
    if (seconds % 60)
        std::snprintf(text, sizeof text, "%c%02lld:%02lld:%02lld", sign, seconds / 3600, seconds % 3600 / 60,
                      seconds % 60);
    else
        std::snprintf(text, sizeof text, "%c%02lld:%02lld", sign, seconds / 3600, seconds % 3600 / 60);
    return text;
}

// The list goes out as '{1,-2,3.5}' when every element is a plain number, else as
// ARRAY['a','b'] of quoted strings (an empty element would make '{1,,2}', which no server
// reads).
std::string listLiteral(PGconn* conn, const Vimu::Variant::StringList& list)
{
    bool numbers = !list.empty();
    for (const Vimu::String& item : list) {
        if (item.isEmpty()) {
            numbers = false;
            break;
        }
        for (const char* p = item.utf8(); *p && numbers; ++p)
            numbers = std::isdigit(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-' || *p == '.';
        if (!numbers)
            break;
    }
    std::string out = numbers ? "'{" : "array[";
    bool first = true;
    for (const Vimu::String& item : list) {
        if (!first)
            out += ',';
        first = false;
        out += numbers ? std::string(item.utf8()) : std::string(quoteString(conn, item).utf8());
    }
    out += numbers ? "}'" : "]";
    return out;
}

// ---- fields ----

bool readDigits(const char* s, int n, int& i, int count, int& value)
{
    value = 0;
    for (int k = 0; k < count; ++k, ++i) {
        if (i >= n || !std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

// The server's ISO time stamp, "2024-03-31 01:30:00.5+02" or without a zone; false for any
// other form (BC dates, infinities).
bool readTimeStamp(const char* s, int n, Vimu::TimeStamp& stamp)
{
    int i = 0, year = 0, month, day, hour, minute, second;
    while (i < n && std::isdigit(static_cast<unsigned char>(s[i])) && i < 6)
        year = year * 10 + (s[i++] - '0');
    if (i < 4 || i >= n || s[i++] != '-' || !readDigits(s, n, i, 2, month) || i >= n || s[i++] != '-'
        || !readDigits(s, n, i, 2, day) || i >= n || (s[i] != ' ' && s[i] != 'T'))
        return false;
    ++i;
    if (!readDigits(s, n, i, 2, hour) || i >= n || s[i++] != ':' || !readDigits(s, n, i, 2, minute) || i >= n
        || s[i++] != ':' || !readDigits(s, n, i, 2, second))
        return false;
    int micro = 0;
    if (i < n && s[i] == '.') {
        ++i;
        int digits = 0;
        for (; i < n && std::isdigit(static_cast<unsigned char>(s[i])); ++i, ++digits)
            if (digits < 6)
                micro = micro * 10 + (s[i] - '0');
        for (; digits < 6; ++digits)
            micro *= 10;
    }
    bool zoned = false;
    long long offset = 0;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        const int sign = s[i++] == '-' ? -1 : 1;
        int part;
        if (!readDigits(s, n, i, 2, part))
            return false;
        offset = part * 3600LL;
        for (int unit = 60; unit >= 1 && i < n && s[i] == ':'; unit /= 60) {
            ++i;
            if (!readDigits(s, n, i, 2, part))
                return false;
            offset += part * static_cast<long long>(unit);
        }
        offset *= sign;
        zoned = true;
    } else if (i < n && s[i] == 'Z') {
        ++i;
        zoned = true;
    }
    if (i != n || month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second > 60)
        return false;
    const Vimu::DateTime reading(Vimu::Date(year, static_cast<Vimu::Date::Month>(month), day),
                                 Vimu::Time(hour, minute, second == 60 ? 59 : second, micro));
    stamp = zoned ? Vimu::TimeStamp::fromLocalDateTime(reading, offset) : Vimu::TimeStamp(reading, false);
    return true;
}

double readDouble(const char* s, int n)
{
    // The server's words for what has no digits.
    if (n == 3 && std::memcmp(s, "NaN", 3) == 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (n == 8 && std::memcmp(s, "Infinity", 8) == 0)
        return std::numeric_limits<double>::infinity();
    if (n == 9 && std::memcmp(s, "-Infinity", 9) == 0)
        return -std::numeric_limits<double>::infinity();
    bool ok;
    return Vimu::Internal::stringToDouble(reinterpret_cast<const unsigned char*>(s), Vimu::StrCur(n), &ok, false);
}

} // namespace

std::string bindPlaceholders(std::string_view sql, const std::vector<std::string>& literals)
{
    const std::vector<std::size_t> at = sqlPlaceholderOffsets(sql);
    std::string out;
    std::size_t size = sql.size();
    for (std::size_t k = 0; k < at.size() && k < literals.size(); ++k)
        size += literals[k].size();
    out.reserve(size);
    std::size_t from = 0;
    for (std::size_t k = 0; k < at.size() && k < literals.size(); ++k) {
        out.append(sql.substr(from, at[k] - from));
        out += literals[k];
        from = at[k] + 1;
    }
    out.append(sql.substr(from));
    return out;
}

int countPlaceholders(std::string_view sql)
{
    return static_cast<int>(sqlPlaceholderOffsets(sql).size());
}

std::string literal(PGconn* conn, const Vimu::Variant& value)
{
    if (value.isNull())
        return "NULL";
    switch (value.type()) {
    case Vimu::Variant::tpBool:
        return value.asBool() ? "TRUE" : "FALSE";
    case Vimu::Variant::tpInt32:
    case Vimu::Variant::tpInt64:
        return numberText(value.asString());
    case Vimu::Variant::tpFloat:
        return number(value.asFloat(), "%.6g");
    case Vimu::Variant::tpDouble:
        return number(value.asDouble(), "%.12e");
    case Vimu::Variant::tpString:
        return quoteString(conn, value.asString()).utf8();
    case Vimu::Variant::tpStringList:
        return listLiteral(conn, value.asStringList());
    case Vimu::Variant::tpByteArray: {
        // Content hashes travel as byte arrays too.
        const Vimu::Variant::ByteArray bytes = value.asByteArray();
        std::size_t length = 0;
        static const unsigned char none = 0;
        unsigned char* escaped = PQescapeByteaConn(
            conn, bytes.size() ? reinterpret_cast<const unsigned char*>(bytes.constData()) : &none,
            static_cast<std::size_t>(bytes.size()), &length);
        if (!escaped)
            throw Vimu::Error("Escape bytes failed");
        std::string out = quoted(std::string_view(reinterpret_cast<const char*>(escaped), length ? length - 1 : 0));
        PQfreemem(escaped);
        return out;
    }
    case Vimu::Variant::tpDate:
        return quoted(value.asDate().dateISOString().utf8());
    case Vimu::Variant::tpTime:
        return quoted(value.asTime().timeISOString(true).utf8());
    case Vimu::Variant::tpTimeStamp: {
        // The local reading with the offset of that instant, not of today: the server then
        // reads the same instant whatever its session's zone, across daylight saving too.
        const Vimu::TimeStamp stamp = value.asTimeStamp();
        return quoted(std::string(stamp.local().asString(Vimu::IsoDateTimeMs).utf8()) + offsetText(stamp.utcDeltaSec()));
    }
    default:
        return "NULL";
    }
}

Vimu::Variant::Type typeOfOid(unsigned int oid)
{
    switch (oid) {
    case 16:
        return Vimu::Variant::tpBool;
    case 17:
        return Vimu::Variant::tpByteArray;
    case 20:
        return Vimu::Variant::tpInt64;
    case 21:
    case 23:
    case 24:
    case 28:
    case 29:
    case 2278:
        return Vimu::Variant::tpInt32;
    case 700:
    case 701:
    case 1700:
        return Vimu::Variant::tpDouble;
    case 702:
    case 703:
    case 1082:
        return Vimu::Variant::tpDate;
    case 1083:
    case 1266:
        return Vimu::Variant::tpTime;
    case 1114:
    case 1184:
        return Vimu::Variant::tpTimeStamp;
    default:
        return Vimu::Variant::tpString;
    }
}

Vimu::Variant fieldValue(Vimu::Variant::Type type, const char* text, int length)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    bool ok;
    switch (type) {
    case Vimu::Variant::tpBool:
        return Vimu::Variant(length > 0 && text[0] == 't');
    case Vimu::Variant::tpInt32:
        return Vimu::Variant(Vimu::Internal::toInt(bytes, Vimu::StrCur(length), 10, &ok, false));
    case Vimu::Variant::tpInt64:
        return Vimu::Variant(Vimu::Internal::stringToLongLong(bytes, Vimu::StrCur(length), 10, &ok, false));
    case Vimu::Variant::tpDouble:
        return Vimu::Variant(readDouble(text, length));
    case Vimu::Variant::tpString:
        return Vimu::Variant(Vimu::String::fromUtf8(text, length));
    case Vimu::Variant::tpByteArray: {
        std::size_t size = 0;
        unsigned char* raw = PQunescapeBytea(bytes, &size);
        if (!raw)
            throw Vimu::Error("Result::data: bytea could not be read");
        Vimu::Variant value(Vimu::Variant::ByteArray(reinterpret_cast<const char*>(raw), static_cast<int>(size)));
        PQfreemem(raw);
        return value;
    }
    case Vimu::Variant::tpDate:
        return Vimu::Variant(Vimu::Date::fromISOStr(Vimu::String::fromUtf8(text, length)));
    case Vimu::Variant::tpTime:
        return Vimu::Variant(Vimu::Time::fromISOStr(Vimu::String::fromUtf8(text, length)));
    case Vimu::Variant::tpTimeStamp: {
        // Read with the offset the server wrote, not the session's zone of today.
        Vimu::TimeStamp stamp;
        if (readTimeStamp(text, length, stamp))
            return Vimu::Variant(stamp);
        return Vimu::Variant(Vimu::TimeStamp::fromISOStr(Vimu::String::fromUtf8(text, length)));
    }
    default:
        throw Vimu::Error("Result::data: unknown data type");
    }
}

// ---- Connection: statements ----

QueryRef Connection::query(const Vimu::String& sql, const Params& params, const Params& attached)
{
    // An unfinished predecessor is cancelled on the server before anything else is sent.
    dropRunning(false);
    const ConnectionRef checked = zDriver->connection(2);
    if (checked.constObj() != this)
        throw Vimu::errNetConnOffline("Database connection is off-line");

    std::string text = resumePrefix().utf8();
    PGconn* conn = handle();
    if (~params) {
        std::vector<std::string> literals;
        literals.reserve(params->size());
        for (const Vimu::Variant& value : *params)
            literals.push_back(literal(conn, value));
        text += bindPlaceholders(sql.isEmpty() ? std::string_view() : std::string_view(sql.utf8()), literals);
    } else if (!sql.isEmpty()) {
        text += sql.utf8();
    }
    if (!PQsendQuery(conn, text.c_str()))
        throw lastSqlErr("Send query failed");
    // Made once the text is on its way: a query that never started has nothing to cancel.
    QueryRef query(new Query(this, sql, attached));
    zRunning = query;
    zIdle.mark();
    return query;
}

void Connection::finishQuery()
{
    if (~zRunning && !zRunning->isFinished())
        zRunning->cancelAndDrain(true);
    zRunning.drop();
}

void Connection::dropRunning(bool raise)
{
    if (!zRunning)
        return;
    QueryRef running = zRunning;
    zRunning.drop();
    if (!running->isFinished()) {
        try {
            running->cancelAndDrain(true);
        } catch (const Vimu::Error& e) {
            running->zFinished = true;
            if (raise)
                throw;
            Vimu::printWarning(e, "PSql: cancelling the running query");
        }
    }
}

// ---- Query ----

Query::Query(Connection* connection, const Vimu::String& text, const Params& attached)
    : zConnection(connection), zText(text), zAttached(attached), zTimer()
{
}

Query::~Query()
{
    if (!zFinished && zConnection) {
        try {
            cancelAndDrain(false);
        } catch (const Vimu::Error& e) {
            Vimu::printWarning(e, "PSql: cancelling a query that was let go");
        }
    }
}

void Query::checkOpen(const char* operation) const
{
    if (!zConnection)
        throw Vimu::errNetConnOffline();
    if (zFinished)
        throw Vimu::errObjectIsClosed() << operation;
}

void Query::readResumeResult()
{
    if (zPrefixRead)
        return;
    zPrefixRead = true;
    PGconn* conn = zConnection->current();
    PGresult* result = PQgetResult(conn);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        PQclear(result);
        return;
    }
    Vimu::String message = Vimu::String::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(conn));
    message.trimEOL();
    PQclear(result);
    // The server skips the statements behind a failed one: read the rest out, so that the
    // connection is free for the next query.
    while (PGresult* rest = PQgetResult(conn))
        PQclear(rest);
    zFinished = true;
    throw Vimu::Error(Vimu::Error::codeSQLExecError, message);
}

bool Query::isReady()
{
    checkOpen("Query::isReady()");
    PGconn* conn = zConnection->current();
    PQconsumeInput(conn);
    if (PQisBusy(conn))
        return false;
    if (zPrefixRead)
        return true;
    readResumeResult();
    return !PQisBusy(conn);
}

ResultRef Query::nextResult()
{
    checkOpen("Query::nextResult()");
    PGconn* conn = zConnection->current();
    readResumeResult();
    PGresult* result = PQgetResult(conn);
    if (!result) {
        zFinished = true;
        return ResultRef();
    }
    const double elapsed = zTimer.elapsedSec();
    zTimer.mark();
    return ResultRef(new Result(result, zAttached, elapsed));
}

void Query::cancel()
{
    if (!zConnection)
        throw Vimu::errNetConnOffline();
    if (!zFinished)
        cancelAndDrain(true);
}

void Query::cancelAndDrain(bool raise)
{
    PGconn* conn = ~zConnection->zHandle ? zConnection->zHandle->conn() : nullptr;
    if (!conn) {
        zFinished = true;
        return;
    }
    char error[256] = "";
    PGcancel* cancel = PQgetCancel(conn);
    const bool sent = cancel && PQcancel(cancel, error, sizeof error);
    PQfreeCancel(cancel);
    if (!sent && raise) {
        Vimu::Error failure(Vimu::Error::codeDefault, Vimu::String::fromUtf8(error));
        failure << "requestCancel failed";
        throw failure;
    }
    while (PGresult* rest = PQgetResult(conn))
        PQclear(rest);
    zFinished = true;
}

// ---- Result ----

Result::Result(PGresult* result, const Params& attached, double elapsed)
    : zResult(result), zAttached(attached), zElapsed(elapsed)
{
}

Result::~Result()
{
    PQclear(zResult);
}

Result::Status Result::status() const
{
    switch (PQresultStatus(zResult)) {
    case PGRES_EMPTY_QUERY:
        throw Vimu::Error("Empty command was executed");
    case PGRES_COMMAND_OK:
        return CommandDone;
    case PGRES_TUPLES_OK:
        return Rows;
    case PGRES_NONFATAL_ERROR:
    case PGRES_FATAL_ERROR:
        return Failed;
    default:
        throw Vimu::Error("Unrecognized SQL result");
    }
}

Vimu::Error Result::error() const
{
    const char* state = PQresultErrorField(zResult, PG_DIAG_SQLSTATE);
    if (!state)
        return Vimu::Error();
    Vimu::String text("<");
    text << Vimu::String::fromUtf8(state) << ">: " << Vimu::String::fromUtf8(PQresultErrorMessage(zResult));
    text.trimEOL();
    return Vimu::Error(Vimu::Error::codeSQLExecError, text);
}

bool Result::endsConnection() const
{
    const char* severity = PQresultErrorField(zResult, PG_DIAG_SEVERITY_NONLOCALIZED);
    return severity && (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0);
}

int Result::rowCount() const
{
    return PQntuples(zResult);
}

int Result::columnCount() const
{
    return PQnfields(zResult);
}

Vimu::String Result::columnName(int column) const
{
    return Vimu::String::fromUtf8(PQfname(zResult, column));
}

Vimu::Variant::Type Result::type(int column) const
{
    if (column < 0 || column >= PQnfields(zResult))
        throw Vimu::errInvalidArgument() << "Result::type: Column index out of range";
    return typeOfOid(PQftype(zResult, column));
}

Vimu::Variant Result::data(int row, int column, int* bytes) const
{
    if (column < 0 || column >= PQnfields(zResult))
        throw Vimu::errOutOfRange("Result::data: Column index out of range");
    if (row < 0 || row >= PQntuples(zResult))
        throw Vimu::errOutOfRange("Result::data: Row index out of range");
    const Vimu::Variant::Type type = typeOfOid(PQftype(zResult, column));
    const int length = PQgetlength(zResult, row, column);
    if (bytes)
        *bytes = length;
    if (PQgetisnull(zResult, row, column))
        return Vimu::Variant(type);
    return fieldValue(type, PQgetvalue(zResult, row, column), length);
}

long long Result::affectedRows() const
{
    const char* count = PQcmdTuples(zResult);
    bool ok = false;
    const long long rows = Vimu::Internal::stringToLongLong(reinterpret_cast<const unsigned char*>(count),
                                                            Vimu::StrCur(static_cast<int>(std::strlen(count))), 10,
                                                            &ok, false);
    if (!ok || !*count)
        throw Vimu::errFormatError();
    return rows;
}

} // namespace PSql
