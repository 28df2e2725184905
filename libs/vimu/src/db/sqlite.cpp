// The database API over SQLite: LDbConn, LStatementVector, LStatement and LQuery stay
// inside the library; other code sees Vimu::querySqliteConn and the interfaces only.
#include <vimu/error.h>
#include <vimu/path.h>
#include <vimu/sqlite.h>
#include <vimu/timer.h>
#include <vimu/url.h>

#include <sqlite3.h>

#include <mutex>
#include <set>
#include <vector>

namespace Vimu {

namespace {

// Which statement vectors of which connection are alive. A connection released before its
// vectors finalises their statements itself and tells them so, so that they do not
// finalise them a second time. Taken only when vectors come and go and when a connection
// closes, never while the engine's own lock is held.
std::mutex& vectorRegistryLock()
{
    static std::mutex lock;
    return lock;
}

// The engine's failure on `db` as an Error: its primary result code (extended codes are
// never switched on) and its trimmed message, then the context when there is one. `rc` is
// the code the failing call returned, preferred to the connection's last code, which
// another thread may already have replaced.
Error engineError(sqlite3* db, const String& context, int rc = SQLITE_OK)
{
    int code = rc != SQLITE_OK ? rc & 0xFF : (db ? sqlite3_errcode(db) : SQLITE_ERROR);
    String text(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    Error error(code, text.trim());
    if (!context.isEmpty())
        error << context;
    return error;
}

// A text cell as it is stored, every byte of it: zero bytes inside the text stay, and
// bytes that are not UTF-8 fail instead of turning into other text.
String importUtf8(const unsigned char* text, int length)
{
    if (!text || length <= 0)
        return String("");
    try {
        if (!Internal::checkUTf8(text, length))
            throw errBadCharacter();
    } catch (const Error& failure) {
        Error error(failure);
        error << "Sqlite::Query():import-Utf8";
        throw error;
    }
    int chars = 0;
    for (int i = 0; i < length; ++i)
        if ((text[i] & 0xC0) != 0x80)
            ++chars;
    return String(text, StrCur(chars, length));
}

Variant columnVariant(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return Variant(static_cast<long long>(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return Variant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
        const unsigned char* text = sqlite3_column_text(stmt, column);
        return Variant(importUtf8(text, sqlite3_column_bytes(stmt, column)));
    }
    case SQLITE_BLOB: {
        const void* bytes = sqlite3_column_blob(stmt, column);
        const int length = sqlite3_column_bytes(stmt, column);
        if (!bytes || length <= 0)
            return Variant(Variant::ByteArray());
        return Variant(Variant::ByteArray(static_cast<const char*>(bytes), length));
    }
    default:
        return Variant();
    }
}

// The engine's bind results are not checked: a value beyond the statement's parameters has
// no effect, so that callers may pass one row to statements of different widths.
void bindVariant(sqlite3_stmt* stmt, int index, const Variant& value)
{
    if (value.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (value.type()) {
    case Variant::tpBool:
    case Variant::tpInt32:
        sqlite3_bind_int(stmt, index, value.asInt32());
        break;
    case Variant::tpInt64:
        sqlite3_bind_int64(stmt, index, value.asInt64());
        break;
    case Variant::tpFloat:
    case Variant::tpDouble:
        sqlite3_bind_double(stmt, index, value.asDouble());
        break;
    case Variant::tpString: {
        const String& text = value.asStringRef();
        const char* bytes = text.utf8();
        sqlite3_bind_text(stmt, index, bytes ? bytes : "", text.size().bytes(), SQLITE_TRANSIENT);
        break;
    }
    case Variant::tpByteArray: {
        const Variant::ByteArray bytes = value.asByteArray();
        // A null pointer would bind NULL; an empty value is an empty blob.
        static const char kNoBytes = 0;
        sqlite3_bind_blob(stmt, index, bytes.constData() ? bytes.constData() : &kNoBytes, bytes.size(),
                          SQLITE_TRANSIENT);
        break;
    }
    case Variant::tpTimeStamp:
        sqlite3_bind_double(stmt, index, value.asTimeStamp().asSecFromMillenium());
        break;
    default:
        throw Error(1, "ASSERT! Type not in 'switch'");
    }
}

Table::Row tenValues(const Variant& a1, const Variant& a2, const Variant& a3, const Variant& a4, const Variant& a5,
                     const Variant& a6, const Variant& a7, const Variant& a8, const Variant& a9, const Variant& a10)
{
    return Table::Row{a1, a2, a3, a4, a5, a6, a7, a8, a9, a10};
}

} // namespace

class LStatementVector;

class LDbConn : public DbConn {
public:
    // Opens the file; throws (and leaves nothing open) when the engine refuses.
    LDbConn(const String& connText, const String& file, int flags);
    ~LDbConn() override;

    StatementVectorRef prepare(const String& sql) override;
    bool isOpen() const override { return true; }
    String quote(const String& text) const override;
    virtual Error lastError(const String& context) const { return engineError(zDb, context); }

    sqlite3* handle() const noexcept { return zDb; }

private:
    friend class LStatementVector;

    sqlite3* zDb;
    String zConnText;
    // Guarded by vectorRegistryLock().
    std::set<LStatementVector*> zVectors;
};

class LStatementVector : public StatementVector {
public:
    explicit LStatementVector(LDbConn* conn) : zConn(conn)
    {
        std::lock_guard<std::mutex> lock(vectorRegistryLock());
        zConn->zVectors.insert(this);
    }
    ~LStatementVector() override
    {
        std::lock_guard<std::mutex> lock(vectorRegistryLock());
        if (zConn)
            zConn->zVectors.erase(this);
        for (sqlite3_stmt* stmt : zStatements)
            sqlite3_finalize(stmt);
    }

    StatementRef at(int index) override { return statement(index); }
    int size() const override { return static_cast<int>(zStatements.size()); }
    TableRef execAll(const Variant& a1, const Variant& a2, const Variant& a3, const Variant& a4, const Variant& a5,
                     const Variant& a6, const Variant& a7, const Variant& a8, const Variant& a9,
                     const Variant& a10) override
    {
        return execAll(tenValues(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10));
    }
    TableRef execAll(const Table::Row& params) override;
    virtual StatementRef statement(int index);

    void append(sqlite3_stmt* stmt) { zStatements.push_back(stmt); }
    // The connection is closing and finalises every statement on its handle; the caller
    // holds the registry lock.
    void connectionGone_noLock()
    {
        zConn = nullptr;
        zStatements.clear();
    }

private:
    LDbConn* zConn;
    std::vector<sqlite3_stmt*> zStatements;
};

class LQuery : public Query {
public:
    LQuery(sqlite3_stmt* stmt, const Table::Row& params) : zStmt(stmt), zParams(&params) {}

    // Restarts the engine statement and binds the row.
    void start();

    bool isActive() const override { return true; }
    void interrupt() override { zStmt = nullptr; }
    Table::RowRef fetchRow() override;
    TableRef fetchTable() override;
    long long affectedRows() const override
    {
        if (zAffectedRows < 0)
            throw errObjectIsClosed("AffecterRows is not known");
        return zAffectedRows;
    }
    double execTime() const override
    {
        if (zExecTime < 0)
            throw errObjectIsClosed("Query is not completed");
        return zExecTime;
    }

private:
    sqlite3_stmt* zStmt;
    const Table::Row* zParams;
    Timer zTimer;
    Table::Columns zColumns;
    long long zAffectedRows = -1;
    double zExecTime = -1.0;
    // Stepping a finished statement again would run it again (an INSERT twice).
    bool zFinished = false;
};

class LStatement : public Statement {
public:
    explicit LStatement(sqlite3_stmt* stmt) : zStmt(stmt) {}

    Ref<Query> open(const Table::Row& params) override
    {
        Ref<Query> query(new LQuery(zStmt, params));
        static_cast<LQuery*>(query.obj())->start();
        return query;
    }
    TableRef execTable(const Variant& a1, const Variant& a2, const Variant& a3, const Variant& a4, const Variant& a5,
                       const Variant& a6, const Variant& a7, const Variant& a8, const Variant& a9,
                       const Variant& a10) override
    {
        return execTable(tenValues(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10));
    }
    TableRef execTable(const Table::Row& params) override
    {
        Ref<Query> query = open(params);
        return query->fetchTable();
    }

private:
    sqlite3_stmt* zStmt;
};

// ---- LDbConn ----

LDbConn::LDbConn(const String& connText, const String& file, int flags) : zDb(nullptr), zConnText(connText)
{
    const int rc = sqlite3_open_v2(file.utf8(), &zDb, flags, nullptr);
    if (rc != SQLITE_OK || !zDb) {
        // Without a handle there is no message to ask for; the code's own text stands in.
        String text(zDb ? sqlite3_errmsg(zDb) : sqlite3_errstr(rc != SQLITE_OK ? rc : SQLITE_NOMEM));
        text << " : " << connText;
        Error error(rc != SQLITE_OK ? rc : SQLITE_NOMEM, text);
        if (zDb)
            sqlite3_close(zDb);
        zDb = nullptr;
        throw error;
    }
}

LDbConn::~LDbConn()
{
    {
        std::lock_guard<std::mutex> lock(vectorRegistryLock());
        for (LStatementVector* vector : zVectors)
            vector->connectionGone_noLock();
        zVectors.clear();
        while (sqlite3_stmt* stmt = sqlite3_next_stmt(zDb, nullptr))
            sqlite3_finalize(stmt);
    }
    sqlite3_close(zDb);
}

StatementVectorRef LDbConn::prepare(const String& sql)
{
    LStatementVector* vector = new LStatementVector(this);
    StatementVectorRef result(vector);
    if (sql.isEmpty())
        return result;
    const char* pos = sql.utf8();
    int remaining = sql.size().bytes();
    while (remaining > 0) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(zDb, pos, remaining, &stmt, &tail);
        if (rc != SQLITE_OK) {
            Error error = engineError(zDb, String("SQLite::prepare(). while compiling: "), rc);
            error << String(reinterpret_cast<const unsigned char*>(pos), remaining);
            // The statements compiled so far go with the vector.
            throw error;
        }
        if (stmt)
            vector->append(stmt);
        // A zero byte inside the text ends the engine's reading without progress.
        if (!tail || tail <= pos)
            break;
        remaining -= static_cast<int>(tail - pos);
        pos = tail;
    }
    return result;
}

String LDbConn::quote(const String& text) const
{
    String quoted(text);
    quoted.replace(String("'"), String("''"), true);
    return quoted;
}

// ---- LStatementVector ----

StatementRef LStatementVector::statement(int index)
{
    if (index < 0 || index >= size())
        throw errInvalidArgument("LStatementVector::statement: bad index");
    return StatementRef(new LStatement(zStatements[static_cast<std::size_t>(index)]));
}

TableRef LStatementVector::execAll(const Table::Row& params)
{
    TableRef result;
    // The count is read again after each statement.
    for (int i = 0; i < size(); ++i) {
        StatementRef statement = at(i);
        Ref<Query> query = statement->open(params);
        result = query->fetchTable();
    }
    return result;
}

// ---- LQuery ----

void LQuery::start()
{
    const int rc = sqlite3_reset(zStmt);
    if (rc != SQLITE_OK)
        throw engineError(sqlite3_db_handle(zStmt), String(), rc);
    // A parameter the row does not reach is NULL, not whatever an earlier opening left.
    sqlite3_clear_bindings(zStmt);
    const Table::Row& params = *zParams;
    for (std::size_t i = 0; i < params.size(); ++i)
        bindVariant(zStmt, static_cast<int>(i) + 1, params[i]);
    zParams = nullptr;
    const int columns = sqlite3_column_count(zStmt);
    zColumns.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i)
        zColumns.push_back(String(sqlite3_column_name(zStmt, i)));
}

Table::RowRef LQuery::fetchRow()
{
    if (!zStmt)
        throw errInterrupted();
    if (zFinished)
        return Table::RowRef();
    const int rc = sqlite3_step(zStmt);
    if (rc == SQLITE_ROW) {
        if (zExecTime < 0)
            zExecTime = zTimer.elapsedSec();
        Table::RowRef row(new Table::Row());
        row->reserve(zColumns.size());
        for (std::size_t i = 0; i < zColumns.size(); ++i)
            row->push_back(columnVariant(zStmt, static_cast<int>(i)));
        return row;
    }
    if (rc == SQLITE_DONE || rc == SQLITE_OK) {
        zAffectedRows = sqlite3_changes(sqlite3_db_handle(zStmt));
        zFinished = true;
        if (zExecTime < 0)
            zExecTime = zTimer.elapsedSec();
        return Table::RowRef();
    }
    throw engineError(sqlite3_db_handle(zStmt), String(), rc);
}

TableRef LQuery::fetchTable()
{
    TableRef table(new Table(zColumns));
    for (Table::RowRef row = fetchRow(); ~row; row = fetchRow())
        table->push_back(row);
    return table;
}

// ---- Opening ----

DbConnRef querySqliteConn(const String& sqliteConnUri)
{
    const Url url(sqliteConnUri);
    if (url.protocol() != String("file"))
        throw Error(1, "Protocol must be file://");
    const Path path = url.host().isEmpty() ? Path::root() / url.resource() : Path(url.host()) / url.resource();
    // The engine here reads any name that starts with "file:" as a URI with parameters of
    // its own, and ":memory:" as no file at all; a relative name is put behind "./" so that
    // it always names a file.
    String file = *path;
    if (!file.startsWith(String("/")))
        file = String("./") + file;

    const String openMode = url.arg(String("mode"), String("wa"));
    int flags = SQLITE_OPEN_SHAREDCACHE;
    flags |= openMode.contains(Char('w')) ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    if (openMode.contains(Char('a')))
        flags |= SQLITE_OPEN_CREATE;
    DbConnRef conn(new LDbConn(sqliteConnUri, file, flags));

    const String pragmaMode = url.arg(String("mode"), String(""));
    if (pragmaMode.contains(Char('l')))
        conn->prepare(String("PRAGMA journal_mode=WAL;"))->execAll();
    if (pragmaMode.contains(Char('0')))
        conn->prepare(String("PRAGMA synchronous=OFF;"))->execAll();
    return conn;
}

} // namespace Vimu
