#pragma once
// The rows a read-only result has yielded, kept so that none is computed twice: encoded as
// they come from the statement, the newest in memory and the rest in a temporary file, found
// again by the offset of each block of rows.
#include "db/RowSource.h"
#include <QByteArray>
#include <QTemporaryFile>
#include <memory>
#include <vector>

struct sqlite3_stmt;
struct sqlite3_value;

class RowStore {
public:
    explicit RowStore(qint64 blockRows) : blockRows_(blockRows) {}

    qint64 Count() const { return count_; }
    // Appends the statement's current row, its first columns. Throws EDatabaseError if the
    // rows cannot be written to the temporary folder; the rows kept before stay readable.
    void Append(sqlite3_stmt* stmt, int columns);
    // The same for a row of values (a server's).
    void Append(const TRow& row);
    // Whether the statement's current row, its first columns, is the kept row at index, value
    // for value and kind for kind. Throws EDatabaseError if the kept rows cannot be read.
    bool Matches(qint64 index, sqlite3_stmt* stmt, int columns);
    bool Matches(qint64 index, const TRow& row);
    // The kept rows from start on (a block's first row), up to count of them, long values as
    // previews (TCellPreview).
    std::vector<TRow> Read(qint64 start, qint64 count, int columns);
    // The kept row at index with every value whole.
    TRow ReadWhole(qint64 index, int columns);
    // Drops every kept row, as for a new run.
    void Clear();
    // The bytes kept in memory, for the memory figures.
    size_t MemoryBytes() const;

private:
    template <typename Encode>
    void append(const Encode& encodeInto);
    template <typename Encode>
    bool matches(qint64 index, int columns, const Encode& encodeInto);
    // Appends the statement's current row, or a row of values, encoded, to into.
    void encode(sqlite3_stmt* stmt, int columns, QByteArray& into);
    void encode(const TRow& row, QByteArray& into);
    // Grows into by size bytes and returns where they start.
    char* room(QByteArray& into, qsizetype size);
    void flush();
    QByteArray bytesAt(qint64 from, qint64 to);
    QByteArray blockBytes(qint64 index);  // the block that holds the row at index
    // Decodes the row in at into row, or passes it when row is null.
    static void decodeRow(const char*& in, int columns, bool previews, TRow* row);

    const qint64 blockRows_;
    qint64 count_ = 0;
    std::vector<qint64> blockStarts_;  // offset of each block's first row
    QByteArray pending_;               // what follows the file's end
    qint64 fileBytes_ = 0;
    std::unique_ptr<QTemporaryFile> file_;
    std::vector<sqlite3_value*> values_;  // the current row's values
    std::vector<QByteArray> texts_;       // a row of values' texts as UTF-8
    // Where proving rows stands: the block of the next row to prove, and that row's offset.
    qint64 matchIndex_ = -1;
    QByteArray matchBlock_;
    qsizetype matchAt_ = 0;
    QByteArray scratch_;
};
