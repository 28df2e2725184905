// Statements and results of the PostgreSQL driver.
//
// A statement text has a "?" for each value; the connection puts the SQL literal of each
// value in its place in one pass that knows SQL's quoting (a "?" inside a string, a dollar
// quote, a quoted identifier or a comment is text, and nothing that a literal brings in is
// read again), puts the session's resume call in front and sends the whole text
// asynchronously. Its results are then read one by one:
//
//     PSql::QueryRef q = connection->query("select \"taskName\"(?, ?)", params, attached);
//     for (PSql::ResultRef r; ~(r = q->nextResult());) {    // waits for each result
//         if (r->status() == 2)
//             throw r->error();
//         for (int row = 0; row < r->rowCount(); ++row)
//             use(r->data(row, 0));                          // a typed Vimu::Variant
//     }
//
// The server interface waits on the driver's socket and asks isReady() before it reads, so
// that its thread keeps serving its queue while the server works. A connection runs one
// query at a time: starting the next one cancels an unfinished one on the server.
//
// Values always travel as literals inside the text (libpq's separate parameters are not
// used). Time stamps go out with their own offset from UTC and come back read with the
// offset the server wrote, so a daylight-saving change between the two does not shift them.
#pragma once

#include "engine/pg/driver.h"

#include <vimu/timer.h>
#include <vimu/variant.h>

#include <string>
#include <string_view>
#include <vector>

typedef struct pg_result PGresult;

namespace PSql {

// The text with the k-th placeholder replaced by literals[k - 1]: a "?" outside quoted
// strings, dollar quotes, quoted identifiers and comments (engine/sqlscan.h, the same
// reading the request's text was built with). Placeholders beyond the list stay as they are.
std::string bindPlaceholders(std::string_view sql, const std::vector<std::string>& literals);
// The number of placeholders that bindPlaceholders would replace.
int countPlaceholders(std::string_view sql);

// The SQL literal of a value: NULL, TRUE/FALSE, numbers, quoted strings (escaped by libpq),
// ARRAY[...] or '{...}' for string lists, bytea, dates, times, time stamps with their UTC
// offset; NaN and the infinities quoted.
std::string literal(PGconn* conn, const Vimu::Variant& value);

// The Variant type of a column of that PostgreSQL type oid.
Vimu::Variant::Type typeOfOid(unsigned int oid);

// A field's text in the server's ISO form as a Variant of the type (see Result::data).
Vimu::Variant fieldValue(Vimu::Variant::Type type, const char* text, int length);

class Query {
public:
    // Cancels and reads out the query when it is unfinished.
    virtual ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // The next result can be read without waiting. Raises the resume call's error (6402),
    // errObjectIsClosed once the query has finished.
    bool isReady();
    // The next result, waiting for it; empty once there is none (once: after that
    // errObjectIsClosed).
    ResultRef nextResult();
    // Cancels an unfinished query on the server and reads it out.
    void cancel();

    // The statement as given, with its placeholders (its values are not kept).
    const Vimu::String& text() const noexcept { return zText; }
    bool isFinished() const noexcept { return zFinished; }

private:
    friend class Connection;
    Query(Connection* connection, const Vimu::String& text, const Params& attached);
    // Before the first result: the resume call's result, once.
    void readResumeResult();
    void checkOpen(const char* operation) const;
    // PQcancel, then every remaining result read and cleared.
    void cancelAndDrain(bool raise);

    // Not owned. Only an unfinished query uses it, and that is always its connection's
    // running query, which the connection finishes before it goes.
    Connection* zConnection;
    Vimu::String zText;
    Params zAttached;
    Vimu::Timer zTimer;
    bool zFinished = false;
    bool zPrefixRead = false;
};

class Result {
public:
    enum Status : int { CommandDone = 0, Rows = 1, Failed = 2 };

    // Takes the libpq result.
    Result(PGresult* result, const Params& attached, double elapsed);
    virtual ~Result();
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    // Raises code 1 "Empty command was executed" or "Unrecognized SQL result".
    Status status() const;
    // The server's error, 6402 "<SQLSTATE>: message"; code 0 when there is none.
    Vimu::Error error() const;
    // An error after which the server ends the connection (severity FATAL or PANIC).
    bool endsConnection() const;
    int rowCount() const;
    int columnCount() const;
    Vimu::String columnName(int column) const;
    // errInvalidArgument for a column out of range.
    Vimu::Variant::Type type(int column) const;
    // The field as a Variant of its column's type (NULL: a null of that type); 6013 for a
    // column, then a row, out of range. bytes receives the field's length.
    Vimu::Variant data(int row, int column, int* bytes = nullptr) const;
    // The count of a command's rows; errFormatError when the server gave none.
    long long affectedRows() const;

    const Params& attached() const noexcept { return zAttached; }
    double elapsed() const noexcept { return zElapsed; }
    PGresult* pgResult() const noexcept { return zResult; }

private:
    PGresult* zResult;
    Params zAttached;
    double zElapsed;
};

} // namespace PSql
