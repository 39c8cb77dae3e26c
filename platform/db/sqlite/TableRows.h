#pragma once
// The rows of a live result's table, reached by rowid through the connection the result was
// read through: read (again, when shown), counted, and written with the grid's changes. Values
// are bound, names quoted; every write is a transaction of its own (a savepoint, so it also
// nests inside a transaction the user has begun).
#include "db/sqlite/BlobPreview.h"
#include "db/sqlite/LiveResult.h"
#include "db/LiveRows.h"
#include "db/ResultCursor.h"
#include "db/sqlite/KeyedSource.h"
#include "db/sqlite/Statement.h"
#include <optional>
#include <utility>

class SqliteEngine;

class TableRows : public KeyedTable, public LiveRows {
public:
    // db: the session's connection the result is read through; fields: the live result's
    // fields, the hidden rowid last.
    TableRows(SqliteEngine& engine, sqlite3* db, LiveTable table, std::vector<TField> fields);
    ~TableRows();
    TableRows(const TableRows&) = delete;
    TableRows& operator=(const TableRows&) = delete;

    // Rows carry their rowid last. Update and Delete write only if the row is still the one
    // shown: every column holds what it held then.
    TRow Update(const TRow& original, const Changes& changes, QString* readFailure) override;
    TRow Insert(const Changes& values, QString* readFailure) override;
    void Delete(const TRow& original) override;
    // The row's fields as the table holds them now, its rowid last; false if it is gone. With
    // previews, long values come as TCellPreview.
    bool Read(qint64 rowId, ResultCursor::Row& row, bool previews = false) override;
    // The number of rows in the table.
    qint64 CountRows() override;
    qint64 CountRowIdsThrough(qint64 rowId, bool downwards) override;
    std::vector<qint64> RowIds(qint64 from, bool backwards, qint64 limit, qint64 offset) override;
    void LetGo() override;
    bool ReadsLongValuesInPart(const Statement& row) override;

private:
    // Each returns the row's rowid afterwards.
    qint64 update(const TRow& original, const Changes& changes);
    qint64 insert(const Changes& values);
    // The row as the table holds it after a write; written over row if it cannot be read (why
    // in readFailure).
    TRow readBack(qint64 rowId, TRow row, const Changes& written, QString* readFailure);
    // Runs stmt inside a savepoint; returns the rowid it yields, or -1 when it yields none.
    // Given the row shown, runs it only if that row is still in the table as shown: -1 when it
    // is gone, RowChanged when it is not as shown. On any failure the connection is left
    // outside every transaction it was not in before.
    qint64 write(Statement& statement, const TRow* shown = nullptr);
    // Whether the row shown is still in the table; throws RowChanged if not as shown.
    bool stillShown(const TRow& shown);
    void holdRead();
    // Read leaving out the columns that hold long values, whose previews come through the blob
    // interface; nullopt if the interface cannot read them.
    std::optional<bool> readWithPreviews(qint64 rowId, ResultCursor::Row& row);
    // The rows of the table that meet where (empty, or " WHERE …" with ?1 bound to rowId).
    qint64 count(const QString& where, std::optional<qint64> rowId);
    static qint64 rowIdOf(const ResultCursor::Row& original);
    QString target() const;
    void checkSameFile();
    // Why no row matched: gone, or changed by another program.
    QString whyNotFound(qint64 rowId);

    LiveTable table_;
    std::vector<TField> fields_;
    Statement read_;
    std::vector<int> long_;               // fields that have held long values
    std::vector<BlobPreview> longStarts_;  // one for each of them
    Statement readShort_;                  // the row without those values, their kinds after the rowid
    Statement hold_;  // stepped, it keeps one read open for the rows read together
    Statement columns_;           // the table's columns as the file holds them now
    Statement compare_;           // the compared columns of a row, for a write
    std::vector<int> compared_;   // the fields compare_ reads
    SqliteEngine& engine_;
    sqlite3* db_;  // the connection the result was read through
};
