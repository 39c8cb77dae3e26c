#include "db/sqlite/CheckRows.h"
#include "db/sqlite/SqliteEngine.h"
#include <sqlite3.h>

SqliteCheckedRows::SqliteCheckedRows(Statement stmt) : stmt_(std::move(stmt)), columns_(sqlite3_column_count(stmt_.Handle())) {}

QStringList SqliteCheckedRows::Columns() const
{
    QStringList names;
    for (int i = 0; i < columns_; ++i)
        names << QString::fromUtf8(sqlite3_column_name(stmt_.Handle(), i));
    return names;
}

bool SqliteCheckedRows::Next(TRow& row)
{
    if (!stmt_.Step())
        return false;
    Current(row);
    return true;
}

bool SqliteCheckedRows::NextValues(std::vector<CheckedValue>& values)
{
    using Kind = CheckedValue::Kind;
    if (!stmt_.Step())
        return false;
    values.resize(columns_);
    for (int i = 0; i < columns_; ++i) {
        // Read through the column's value: each column call would check the statement again.
        sqlite3_value* value = sqlite3_column_value(stmt_.Handle(), i);
        CheckedValue& out = values[i];
        switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            out = {Kind::Integer, sqlite3_value_int64(value)};
            break;
        case SQLITE_FLOAT:
            out = {Kind::Real, 0, sqlite3_value_double(value)};
            break;
        case SQLITE_TEXT: {
            const void* text = sqlite3_value_text(value);  // before its size, which it may convert
            out = {Kind::Utf8, 0, 0, text, sqlite3_value_bytes(value)};
            break;
        }
        case SQLITE_BLOB: {
            const void* blob = sqlite3_value_blob(value);
            out = {Kind::Blob, 0, 0, blob, sqlite3_value_bytes(value)};
            break;
        }
        default:
            out = {};
            break;
        }
    }
    return true;
}

void SqliteCheckedRows::Current(TRow& row)
{
    // Into the row's values in place: the check reads every row of large results, and a text
    // column then keeps its string's room from row to row instead of allocating one each time.
    row.resize(columns_);
    QVariant* values = row.data();
    for (int i = 0; i < columns_; ++i) {
        sqlite3_value* value = sqlite3_column_value(stmt_.Handle(), i);
        QVariant& v = values[i];
        switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            v.setValue(qlonglong(sqlite3_value_int64(value)));
            break;
        case SQLITE_FLOAT:
            v.setValue(sqlite3_value_double(value));
            break;
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            const int bytes = sqlite3_value_bytes(value);
            if (v.typeId() != QMetaType::QString)
                v = QString();
            auto& string = *static_cast<QString*>(v.data());
            string.resize(bytes);  // UTF-16 takes no more units than UTF-8 bytes
            QChar* start = string.data();
            string.truncate(decoder_.appendToBuffer(start, QByteArrayView(text, bytes)) - start);
            break;
        }
        case SQLITE_BLOB:
            v.setValue(QByteArray(static_cast<const char*>(sqlite3_value_blob(value)), sqlite3_value_bytes(value)));
            break;
        default:
            if (v.isValid())
                v = QVariant();
            break;
        }
    }
}

SqliteCheckRead::SqliteCheckRead(SqliteEngine& engine)
    : guard_((engine.FollowFile(), engine.Connection()), &engine), read_(engine.Connection(), "quervo_check")
{
}

// The savepoint is undone: it only read, and undoing it cannot fail as ending it might.
SqliteCheckRead::~SqliteCheckRead() = default;

std::unique_ptr<CheckedRows> SqliteCheckRead::Query(const QString& engineSql)
{
    Statement stmt = guard_.Prepare(engineSql);
    if (!stmt.IsQuery())
        return nullptr;
    return std::make_unique<SqliteCheckedRows>(std::move(stmt));
}
