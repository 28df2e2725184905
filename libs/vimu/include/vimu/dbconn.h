// The library's small API for local relational databases: a connection, the statements
// compiled from one SQL text, one statement, and one running query, each an abstract
// interface. Results come back as Vimu::Table values (<vimu/table.h>). The one engine behind
// it is SQLite; a connection is opened with Vimu::querySqliteConn (<vimu/sqlite.h>).
//
// The handles' call operators make the common cases one expression: compile a text once,
// keep the vector, run it with up to ten values.
//
//     Vimu::DbConnRef db = Vimu::querySqliteConn("file:///var/lib/app/store.db?mode=wal");
//     Vimu::StatementVectorRef insert = db("INSERT INTO files(name, size) VALUES(?, ?);");
//     Vimu::StatementVectorRef byName = db("SELECT size FROM files WHERE name = ?;");
//     insert(Vimu::Variant("a.txt"), Vimu::Variant(12LL));
//     Vimu::TableRef t = byName(Vimu::Variant("a.txt"));    // the last statement's table
//     long long size = t[0][0].asInt64();
//
//     Vimu::Ref<Vimu::Query> q = byName[0]->open(params);   // row by row
//     for (Vimu::Table::RowRef row = q->fetchRow(); ~row; row = q->fetchRow()) ...
//
// Every statement of a text is compiled before any of them runs, so a statement cannot name
// a table that an earlier statement of the same text creates: prepare the schema first.
//
// Lifetimes: a statement from StatementVector::at and every query opened on it borrow the
// vector's compiled statement, and a vector refers to its connection without a count.
// Release queries, then statements, then vectors, then the connection. One compiled
// statement runs one query at a time: opening it again restarts it.
//
// Every failure is a Vimu::Error; engine failures carry the engine's result code (5 busy,
// 6 locked, 19 constraint...) and its message.
#pragma once

#include <vimu/global.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/table.h>
#include <vimu/variant.h>

namespace Vimu {

class StatementRef;
class StatementVectorRef;

// One execution of a statement.
class VIMU_EXPORT Query {
public:
    virtual ~Query();
    // Whether the query can still deliver rows.
    virtual bool isActive() const = 0;
    // Detaches the query; every later fetch throws errInterrupted.
    virtual void interrupt() = 0;
    // The next row, or an empty reference at the end.
    virtual Table::RowRef fetchRow() = 0;
    // All remaining rows under the query's column names.
    virtual TableRef fetchTable() = 0;
    // Rows changed by the statement; errObjectIsClosed until the end has been fetched.
    virtual long long affectedRows() const = 0;
    // Seconds from opening to the first row or the end; errObjectIsClosed before that.
    virtual double execTime() const = 0;
};

// One compiled statement.
class VIMU_EXPORT Statement {
public:
    virtual ~Statement();
    // Value i of the row goes to parameter i + 1 (the first "?" is parameter 1).
    virtual Ref<Query> open(const Table::Row& params) = 0;
    // The ten values always reach parameters 1 to 10, null where not given.
    virtual TableRef execTable(const Variant& a1 = Variant(), const Variant& a2 = Variant(),
                               const Variant& a3 = Variant(), const Variant& a4 = Variant(),
                               const Variant& a5 = Variant(), const Variant& a6 = Variant(),
                               const Variant& a7 = Variant(), const Variant& a8 = Variant(),
                               const Variant& a9 = Variant(), const Variant& a10 = Variant()) = 0;
    virtual TableRef execTable(const Table::Row& params) = 0;
};

// The statements compiled from one text, in text order.
class VIMU_EXPORT StatementVector {
public:
    virtual ~StatementVector();
    // A new statement object on compiled statement `index`; errInvalidArgument outside.
    virtual StatementRef at(int index) = 0;
    virtual int size() const = 0;
    // Runs every statement in order with the same values; the result is the last
    // statement's table (an empty handle when there is no statement). A failure stops the
    // run; what ran stays done.
    virtual TableRef execAll(const Variant& a1 = Variant(), const Variant& a2 = Variant(),
                             const Variant& a3 = Variant(), const Variant& a4 = Variant(),
                             const Variant& a5 = Variant(), const Variant& a6 = Variant(),
                             const Variant& a7 = Variant(), const Variant& a8 = Variant(),
                             const Variant& a9 = Variant(), const Variant& a10 = Variant()) = 0;
    virtual TableRef execAll(const Table::Row& params) = 0;
};

// A connection.
class VIMU_EXPORT DbConn {
public:
    virtual ~DbConn();
    // Compiles every statement of the text (there may be several, or none).
    virtual StatementVectorRef prepare(const String& sql) = 0;
    virtual bool isOpen() const = 0;
    // The text with every single quote doubled, for a literal the caller puts in quotes.
    // Values are better passed as parameters.
    virtual String quote(const String& text) const = 0;
};

// Counted handles: copies (and moves, which share like copies) hold the same object; the
// last one deletes it.
class VIMU_EXPORT StatementRef : public Ref<Statement> {
public:
    StatementRef() noexcept = default;
    explicit StatementRef(Statement* statement) : Ref<Statement>(statement) {}
    StatementRef(const StatementRef& other) : Ref<Statement>(other) {}
    StatementRef(StatementRef&& other) : Ref<Statement>(other) {}
    ~StatementRef() = default;
    StatementRef& operator=(const StatementRef& other)
    {
        Ref<Statement>::operator=(other);
        return *this;
    }
    StatementRef& operator=(StatementRef&& other)
    {
        Ref<Statement>::operator=(other);
        return *this;
    }

    // Statement::execTable, ten-value form.
    TableRef operator()(const Variant& a1 = Variant(), const Variant& a2 = Variant(),
                        const Variant& a3 = Variant(), const Variant& a4 = Variant(),
                        const Variant& a5 = Variant(), const Variant& a6 = Variant(),
                        const Variant& a7 = Variant(), const Variant& a8 = Variant(),
                        const Variant& a9 = Variant(), const Variant& a10 = Variant()) const
    {
        return obj()->execTable(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10);
    }
};

class VIMU_EXPORT StatementVectorRef : public Ref<StatementVector> {
public:
    StatementVectorRef() noexcept = default;
    explicit StatementVectorRef(StatementVector* vector) : Ref<StatementVector>(vector) {}
    StatementVectorRef(const StatementVectorRef& other) : Ref<StatementVector>(other) {}
    StatementVectorRef(StatementVectorRef&& other) : Ref<StatementVector>(other) {}
    ~StatementVectorRef() = default;
    StatementVectorRef& operator=(const StatementVectorRef& other)
    {
        Ref<StatementVector>::operator=(other);
        return *this;
    }
    StatementVectorRef& operator=(StatementVectorRef&& other)
    {
        Ref<StatementVector>::operator=(other);
        return *this;
    }

    // StatementVector::execAll, ten-value form.
    TableRef operator()(const Variant& a1 = Variant(), const Variant& a2 = Variant(),
                        const Variant& a3 = Variant(), const Variant& a4 = Variant(),
                        const Variant& a5 = Variant(), const Variant& a6 = Variant(),
                        const Variant& a7 = Variant(), const Variant& a8 = Variant(),
                        const Variant& a9 = Variant(), const Variant& a10 = Variant()) const
    {
        return obj()->execAll(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10);
    }
    StatementRef operator[](int index) const { return obj()->at(index); }
    int size() const { return obj()->size(); }
};

class VIMU_EXPORT DbConnRef : public Ref<DbConn> {
public:
    DbConnRef() noexcept = default;
    explicit DbConnRef(DbConn* conn) : Ref<DbConn>(conn) {}
    DbConnRef(const DbConnRef& other) : Ref<DbConn>(other) {}
    DbConnRef(DbConnRef&& other) : Ref<DbConn>(other) {}
    ~DbConnRef() = default;
    DbConnRef& operator=(const DbConnRef& other)
    {
        Ref<DbConn>::operator=(other);
        return *this;
    }
    DbConnRef& operator=(DbConnRef&& other)
    {
        Ref<DbConn>::operator=(other);
        return *this;
    }

    // DbConn::prepare of the UTF-8 text (a null pointer gives the null text).
    StatementVectorRef operator()(const char* sql) const { return obj()->prepare(String(sql)); }
};

} // namespace Vimu
