/*
 * Owns a prepared SQLite statement through its whole life: text is compiled on a connection,
 * values are bound, rows are stepped through and read as Qt values, and the handle is finalized at
 * the end. Column reads are meaningful only after Step has returned true and before the next Step
 * or Reset. Failed prepares and steps leave as EDatabaseError built by SqliteError from the
 * connection's state, so the error is taken before any cleanup call.
 */
#include "db/sqlite/Statement.h"
#include "db/sqlite/SqliteError.h"
#include <algorithm>
#include <sqlite3.h>

Statement::Statement(sqlite3* db, const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt_, nullptr);
    // Empty text, or text with only a comment, gives SQLITE_OK but no statement; that counts as a
    // failure too.
    if (rc != SQLITE_OK || !stmt_) {
        const EDatabaseError error = SqliteError(db, rc);
        // A constructor that throws gets no destructor call, so the handle is released here.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw error;
    }
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = other.stmt_;
        other.stmt_ = nullptr;
    }
    return *this;
}

sqlite3* Statement::Connection() const
{
    return stmt_ ? sqlite3_db_handle(stmt_) : nullptr;
}

bool Statement::IsQuery() const
{
    // The column count matters as well: SQLite calls BEGIN read-only, yet it yields no columns and
    // so is no query.
    return stmt_ && sqlite3_column_count(stmt_) > 0 && sqlite3_stmt_readonly(stmt_);
}

void Statement::Bind(int index, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        sqlite3_bind_null(stmt_, index);
        break;
    case QMetaType::LongLong:
    case QMetaType::Int:
        sqlite3_bind_int64(stmt_, index, value.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(stmt_, index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite take its own copy, since the local bytes are gone before
        // the statement runs.
        sqlite3_bind_blob(stmt_, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    // Types without a case go in as their text: a bool true is bound as 'true', not as 1.
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    }
}

void Statement::BindInt64(int index, qint64 value)
{
    sqlite3_bind_int64(stmt_, index, value);
}

bool Statement::Step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        // Bindings survive a reset, so another Step would run the statement again from its first
        // row with the same values.
        sqlite3_reset(stmt_);
        return false;
    }
    const EDatabaseError error = SqliteError(Connection(), rc);
    sqlite3_reset(stmt_);
    throw error;
}

void Statement::Reset() noexcept
{
    sqlite3_reset(stmt_);
}

qint64 Statement::Int64(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

QString Statement::Text(int column) const
{
    // The text is fetched before its length, because the fetch may convert the value and the byte
    // count must be that of the UTF-8 form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column)) : QString();
}

bool Statement::IsNull(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

bool Statement::IsLong(int column) const
{
    // The type is checked first, as asking a number for its bytes would convert it to text. A
    // value of exactly PreviewBytes is not long.
    const int type = sqlite3_column_type(stmt_, column);
    return (type == SQLITE_TEXT || type == SQLITE_BLOB) && sqlite3_column_bytes(stmt_, column) > PreviewBytes;
}

namespace {
// A column's value; an invalid QVariant is NULL.
QVariant valueOf(sqlite3_value* value, bool previews)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return sqlite3_value_double(value);
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        return TextValue(text, sqlite3_value_bytes(value), previews);
    }
    case SQLITE_BLOB: {
        // For a blob of no bytes SQLite returns a null pointer, so data may be null with a size of
        // 0.
        const auto* data = static_cast<const char*>(sqlite3_value_blob(value));
        return BlobValue(data, sqlite3_value_bytes(value), previews);
    }
    default:
        return {};
    }
}
}  // namespace

TRow DecodeRow(sqlite3_stmt* stmt, int columns, bool previews)
{
    TRow row;
    row.reserve(columns);
    // Read through the columns' values: each column call would check the statement again. The
    // values are unprotected, which is safe on a connection only one thread uses.
    for (int i = 0; i < columns; ++i)
        row.push_back(valueOf(sqlite3_column_value(stmt, i), previews));
    return row;
}

TRow Statement::Decode(int columns, bool previews) const
{
    return DecodeRow(stmt_, columns, previews);
}

void Statement::Fail() const
{
    throw SqliteError(Connection(), sqlite3_errcode(Connection()));
}
