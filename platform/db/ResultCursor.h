#pragma once
// Reads a result set on demand. Only the rows asked for are decoded, a bounded number of
// blocks of them is kept, and rows already passed are read again by re-running the statement
// and skipping ahead without decoding, so memory stays small whatever the result's size.
#include "db/DB.h"
#include <QVariant>
#include <list>
#include <unordered_map>
#include <vector>

struct sqlite3_stmt;

class ResultCursor {
public:
    using Row = std::vector<QVariant>;  // an invalid QVariant is NULL
    static constexpr qint64 BlockRows = 64;
    static constexpr size_t MaxBlocks = 32;

    // Takes over a prepared statement that yields columns.
    explicit ResultCursor(sqlite3_stmt* stmt);
    ~ResultCursor();
    ResultCursor(const ResultCursor&) = delete;
    ResultCursor& operator=(const ResultCursor&) = delete;

    const std::vector<TField>& Fields() const { return fields_; }
    // The row at index, or nullptr past the last row. Throws EDatabaseError if the engine fails.
    const Row* RowAt(qint64 index);
    // The number of rows, or -1 while the end has not been reached.
    qint64 KnownCount() const { return count_; }
    // Reaches the end without decoding rows, if it is not known yet.
    qint64 Count();
    // Lets go of the statement's read lock; the next read re-runs it.
    void Park();

private:
    struct Block {
        std::vector<Row> rows;
        std::list<qint64>::iterator lruPos;
    };
    const Block* block(qint64 b);
    void seek(qint64 index);
    bool step();
    Row decode() const;

    sqlite3_stmt* stmt_;
    std::vector<TField> fields_;
    qint64 stmtPos_ = 0;  // index of the row the next step yields
    qint64 count_ = -1;
    std::unordered_map<qint64, Block> blocks_;
    std::list<qint64> lru_;  // most recently used first
};
