#pragma once
// One prepared SQLite statement, owned: finalized when the handle goes. It belongs to the
// connection it was prepared on, and its errors are that connection's messages.
#include "db/DB.h"
#include <QList>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

class Statement {
public:
    Statement() = default;
    // Prepares sql (which may carry parameters) on db; throws EDatabaseError if it cannot.
    Statement(sqlite3* db, const QString& sql);
    ~Statement();
    Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* Handle() const { return stmt_; }
    sqlite3* Connection() const;
    // Whether it is a query: it yields columns, and the engine says running it writes nothing
    // to the file (no insert … returning, no pragma that sets a value).
    bool IsQuery() const;

    // Binds a value to parameter index (1-based): NULL, integer, real, text or binary data.
    void Bind(int index, const QVariant& value);
    void BindInt64(int index, qint64 value);
    // The next row: true on a row, false at the end (the statement is then reset). Throws
    // EDatabaseError with the connection's message, after resetting, if the engine fails.
    bool Step();
    void Reset() noexcept;
    qint64 Int64(int column) const;
    QString Text(int column) const;  // empty for NULL
    bool IsNull(int column) const;
    // Whether the column holds a text or binary value too long to show whole.
    bool IsLong(int column) const;
    // The first columns of the current row as values; an invalid QVariant is NULL. With
    // previews, long texts and binary values come as TCellPreview.
    TRow Decode(int columns, bool previews = false) const;
    // Throws EDatabaseError with the connection's latest message.
    [[noreturn]] void Fail() const;

private:
    friend class SqliteEngine;  // prepares statements piece by piece from a longer text
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}

    sqlite3_stmt* stmt_ = nullptr;
};

// The first columns of a statement's current row as values; an invalid QVariant is NULL. With
// previews, long texts and binary values come as TCellPreview.
TRow DecodeRow(sqlite3_stmt* stmt, int columns, bool previews = false);
