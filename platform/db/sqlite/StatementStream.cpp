#include "db/sqlite/StatementStream.h"
#include <sqlite3.h>

bool StatementStream::Running() const
{
    return sqlite3_stmt_busy(stmt_.Handle()) != 0;
}

bool StatementStream::BlocksWriters() const
{
    // In WAL mode a read stands in the way of no other program's write; with a rollback
    // journal it keeps them from committing.
    try {
        Statement mode(stmt_.Connection(), QStringLiteral("PRAGMA main.journal_mode"));
        return !mode.Step() || mode.Text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0;
    } catch (const EDatabaseError&) {
        return true;
    }
}

void StatementStream::Encode(RowStore& store, QByteArray& into)
{
    // The row's size first, so that it goes in with one copy per value. Each value is looked
    // at through its column's value object, which costs less than asking the statement each
    // time; the connection is used by this thread alone.
    sqlite3_stmt* stmt = stmt_.Handle();
    values_.resize(size_t(columns_));
    qsizetype size = 0;
    for (int i = 0; i < columns_; ++i) {
        sqlite3_value* v = values_[size_t(i)] = sqlite3_column_value(stmt, i);
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: size += RowStore::NumberBytes; break;
        case SQLITE_TEXT: size += RowStore::BytesHead + qsizetype((sqlite3_value_text(v), sqlite3_value_bytes(v))); break;
        case SQLITE_BLOB: size += RowStore::BytesHead + qsizetype(sqlite3_value_bytes(v)); break;
        default: size += 1; break;
        }
    }
    char* out = store.Room(into, size);
    for (sqlite3_value* v : values_) {
        const int type = sqlite3_value_type(v);
        switch (type) {
        case SQLITE_INTEGER: out = RowStore::PutInteger(out, qint64(sqlite3_value_int64(v))); break;
        case SQLITE_FLOAT: out = RowStore::PutReal(out, sqlite3_value_double(v)); break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const void* data = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(v)) : sqlite3_value_blob(v);
            out = RowStore::PutBytes(out, type == SQLITE_TEXT ? RowStore::Text : RowStore::Blob, data,
                                     quint32(sqlite3_value_bytes(v)));
            break;
        }
        default:
            out = RowStore::PutNull(out);
        }
    }
}
